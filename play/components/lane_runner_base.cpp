#include "play/components/lane_runner_base.h"

#include "play/lane_step.h"

namespace {

// A contact is ground when it holds the runner up from below (a surface tilted at most 60 degrees)
// and the runner is not leaving it upwards: the step a jump takes off in can begin a contact with
// the ground it leaves (its feet settling, the next stretch of track), and a wall brushed in the
// air touches only the runner's side. Neither lets it jump again before it lands.
constexpr float kFloorNormalY = 0.5f;
constexpr float kLeavingSpeed = 1.0f;  // units per second upwards, relative to the other side

bool holdsUp(const engine::Collision& collision) {
    if (-collision.relativeVelocity.y > kLeavingSpeed) return false;
    for (const engine::ContactPoint& p : collision.contacts)
        if (p.normal.y >= kFloorNormalY) return true;
    return false;
}

// A missing lane object reads as x = 0, the same as the middle lane.
float xOf(const engine::Handle<engine::GameObject>& lane) {
    const engine::GameObject* g = lane.get();
    return g ? g->transform().position().x : 0.0f;
}

}  // namespace

void LaneRunnerBase::MoveLeft() {
    isOnce = false;
    direction = -1;
    // laneStep compares the runner's x with both the old and the new target, so the old one must
    // be saved before it is overwritten.
    prev_target = target;
    if (currentLine == "r") {
        target = {xOf(m), 0, 0};
        currentLine = "m";
    } else if (currentLine == "m") {
        target = {xOf(l), 0, 0};
        currentLine = "l";
    }
}

void LaneRunnerBase::MoveRight() {
    isOnce = false;
    direction = 1;
    prev_target = target;
    if (currentLine == "l") {
        target = {xOf(m), 0, 0};
        currentLine = "m";
    } else if (currentLine == "m") {
        target = {xOf(r), 0, 0};
        currentLine = "r";
    }
}

void LaneRunnerBase::laneStep() {
    // Reset every frame, so a sideways push lasts only while the step still says Slide.
    movePositionPoint = {0, 0, 1};
    const engine::Vec3 p = transform().position();
    switch (play::laneStep(target.x, prev_target.x, p.x)) {
        case play::LaneAction::None:
            break;
        case play::LaneAction::Slide:
            // A move left at the default speedLerp gives (-1.5, 0, 1).
            movePositionPoint = {speedLerp * static_cast<float>(direction), 0, 1};
            break;
        case play::LaneAction::Snap:
            // Without this flag the x would be set and logged again in each frame that still
            // answers Snap.
            if (isOnce) break;
            isOnce = true;
            transform().setPosition({target.x, p.y, p.z});
            log().info("Uhu");
            break;
    }
}

void LaneRunnerBase::reactToCollision(const engine::Collision& collision) {
    if (collision.compareTag("Slope")) isGround = false;
    else if (collision.compareTag("Obstacle")) gameOver();
    else if (holdsUp(collision)) isGround = true;
}

bool LaneRunnerBase::pickUpIfCoin(engine::Collider& other) {
    if (!other.gameObject().compareTag("Coin")) return false;
    ++coins;
    show(Coins, std::to_string(coins));
    scene().destroy(other.gameObject());
    return true;
}

void LaneRunnerBase::gameOver() {
    engine().time().setTimeScale(0);
    // The panel copies the text on the running labels, not the counters, so it shows exactly what
    // the player last saw.
    show(Score1, textOf(Score));
    show(Coins1, textOf(Coins));
    if (engine::GameObject* panel = RestartPanel.get()) panel->setActive(true);
}

void LaneRunnerBase::show(const engine::Handle<engine::Text>& label, const std::string& text) {
    if (engine::Text* t = label.get()) t->text = text;
}

std::string LaneRunnerBase::textOf(const engine::Handle<engine::Text>& label) {
    const engine::Text* t = label.get();
    return t ? t->text : std::string();
}
