/*
 * Turns arrow keys, swipes and button calls into lane changes and jumps. Each command looks up the
 * Movement afresh through mover(), so a replaced player is picked up and a missing one makes the
 * command do nothing.
 */
#include "play/components/runner_controls.h"

#include <cmath>

#include "play/components/movement.h"

Movement* RunnerControls::mover() const {
    if (!isActiveAndEnabled()) return nullptr;
    const ObstacleSpawner* s = spawner.get();
    engine::GameObject* player = s ? s->player.get() : nullptr;
    return player ? player->getComponent<Movement>() : nullptr;
}

void RunnerControls::left() {
    if (Movement* m = mover()) m->MoveLeft();
}

void RunnerControls::right() {
    if (Movement* m = mover()) m->MoveRight();
}

void RunnerControls::jump() {
    if (Movement* m = mover()) m->Jump();
}

void RunnerControls::update() {
    const engine::Input& in = input();
    if (in.getKeyDown(engine::Key::LeftArrow)) left();
    if (in.getKeyDown(engine::Key::RightArrow)) right();
    if (in.getKeyDown(engine::Key::UpArrow)) jump();

    if (in.getMouseButtonDown(0)) {
        pressed_ = true;
        pressAt_ = in.mousePosition();
        pressTime_ = time().unscaledTime();
    }
    // A release counts only after a press seen here, and clearing pressed_ first means a rejected
    // stroke is finished too.
    if (pressed_ && in.getMouseButtonUp(0)) {
        pressed_ = false;
        const engine::Vec2 d = in.mousePosition() - pressAt_;
        // A stroke of (-60, 20) in 0.3 s is about 63 pixels long, so it passes and moves left;
        // equal x and y count as sideways.
        if (time().unscaledTime() - pressTime_ > kSwipeSeconds || glm::length(d) < kSwipePixels) return;
        if (std::abs(d.x) >= std::abs(d.y)) {
            if (d.x < 0) left();
            else right();
        } else if (d.y > 0) {  // screen points grow upwards
            jump();
        }
    }
}
