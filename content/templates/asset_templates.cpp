#include "content/templates/asset_templates.h"
#include "content/templates/template_parts.h"

#include "content/templates/platform_tile.h"

#include "content/templates/car_template.h"
#include "content/templates/track_templates.h"
#include "play/components/rotate_coins.h"
#include "play/lane_step.h"
#include "platform/character.h"
#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/runtime_editor.h"

namespace content {

namespace {

using engine::GameObject;
using engine::PrimitiveType;
using engine::Vec3;
using engine::Vec4;

// The root of a template that the editor's panel places: the editor shows and edits it.
std::unique_ptr<GameObject> root(std::string name, std::string tag = "Untagged") {
    auto g = GameObject::create(std::move(name));
    g->setTag(std::move(tag));
    g->addComponent<platform::runtime_editor::ExposeToEditor>();
    return g;
}

engine::BoxCollider& box(GameObject& g, Vec3 center, Vec3 size) {
    auto& c = g.addComponent<engine::BoxCollider>();
    c.center = center;
    c.size = size;
    return c;
}

const Vec4 kWall{0.93f, 0.87f, 0.72f, 1};
const Vec4 kRoof{0.62f, 0.2f, 0.15f, 1};
const Vec4 kWood{0.45f, 0.3f, 0.16f, 1};
const Vec4 kLeaves{0.18f, 0.55f, 0.2f, 1};
const Vec4 kStone{0.5f, 0.5f, 0.52f, 1};
const Vec4 kGold{1.0f, 0.82f, 0.1f, 1};
const Vec4 kDanger{0.85f, 0.12f, 0.1f, 1};
const Vec4 kPlayer{0.15f, 0.35f, 0.9f, 1};
const Vec4 kConcrete{0.7f, 0.7f, 0.68f, 1};

std::unique_ptr<GameObject> house(std::string name) {
    auto g = root(std::move(name));
    shapePart(*g, PrimitiveType::Cube, "Walls", {0, 0.8f, 0}, {2, 1.6f, 2}, kWall);
    shapePart(*g, PrimitiveType::Cube, "Roof", {0, 1.6f, 0}, {1.5f, 1.5f, 2.1f}, kRoof, {0, 0, 45});
    shapePart(*g, PrimitiveType::Cube, "Door", {0, 0.4f, -1.01f}, {0.4f, 0.8f, 0.05f}, kWood);
    // From the ground to the ridge (1.6 + 1.5 / sqrt 2), so what lands on the roof stands on it.
    box(*g, {0, 1.35f, 0}, {2.2f, 2.7f, 2.2f});
    return g;
}

std::unique_ptr<GameObject> tree(std::string name) {
    auto g = root(std::move(name));
    shapePart(*g, PrimitiveType::Cylinder, "Trunk", {0, 0.75f, 0}, {0.3f, 0.75f, 0.3f}, kWood);
    shapePart(*g, PrimitiveType::Sphere, "Crown", {0, 2.2f, 0}, {1.6f, 1.6f, 1.6f}, kLeaves);
    auto& c = g->addComponent<engine::CapsuleCollider>();
    c.center = {0, 1.5f, 0};
    c.radius = 0.8f;
    c.height = 3.0f;
    return g;
}

std::unique_ptr<GameObject> rock(std::string name) {
    auto g = root(std::move(name));
    shapePart(*g, PrimitiveType::Sphere, "Stone", {0, 0.35f, 0}, {1.2f, 0.7f, 1.0f}, kStone);
    box(*g, {0, 0.35f, 0}, {1.2f, 0.7f, 1.0f});
    return g;
}

std::unique_ptr<GameObject> fence(std::string name) {
    auto g = root(std::move(name));
    for (float x : {-0.9f, 0.9f}) shapePart(*g, PrimitiveType::Cube, "Post", {x, 0.5f, 0}, {0.15f, 1, 0.15f}, kWood);
    for (float y : {0.35f, 0.75f}) shapePart(*g, PrimitiveType::Cube, "Rail", {0, y, 0}, {2, 0.1f, 0.06f}, kWood);
    box(*g, {0, 0.5f, 0}, {2, 1, 0.2f});
    return g;
}

std::unique_ptr<GameObject> ramp(std::string name) {
    auto g = root(std::move(name));
    shapePart(*g, PrimitiveType::Cube, "Slope", {0, 0.5f, 0}, {2, 0.2f, 4}, kConcrete, {-14, 0, 0});
    box(*g, {0, 0.55f, 0}, {2, 1.2f, 4});
    return g;
}

// The player entering the coin counts it in "CoinCount" and takes it away.
void coinParts(GameObject& g) {
    namespace ch = platform::character;
    shapePart(g, PrimitiveType::Cylinder, "Face", {0, 1, 0}, {0.8f, 0.05f, 0.8f}, kGold, {90, 0, 0});
    auto& c = g.addComponent<engine::SphereCollider>();
    c.center = {0, 1, 0};
    c.radius = 0.4f;
    c.isTrigger = true;
    auto& actions = g.addComponent<ch::Actions>();
    actions.add<ch::ActionVariableAdd>("CoinCount", 1);
    actions.add<ch::ActionDestroy>(ch::DestroyWhat::Self);
    auto& trigger = g.addComponent<ch::Trigger>();
    trigger.on = ch::TriggerOn::Enter;
    trigger.otherTag = "Player";
}

std::unique_ptr<GameObject> coin(std::string name) {
    auto g = root(std::move(name), "Coin");
    coinParts(*g);
    return g;
}

// What makes an obstacle one, after its shapes and collider: the player running into it sets
// "HitObstacl".
void obstacleParts(GameObject& g) {
    namespace ch = platform::character;
    g.addComponent<ch::Actions>().add<ch::ActionVariableSet>("HitObstacl", int64_t{1});
    auto& trigger = g.addComponent<ch::Trigger>();
    trigger.on = ch::TriggerOn::Collision;
    trigger.otherTag = "Player";
}

std::unique_ptr<GameObject> obstacle(std::string name) {
    auto g = root(std::move(name), "Obstacle");
    shapePart(*g, PrimitiveType::Cube, "Block", {0, 0.5f, 0}, {1.5f, 1, 0.5f}, kDanger);
    box(*g, {0, 0.5f, 0}, {1.5f, 1, 0.5f});
    obstacleParts(*g);
    return g;
}

std::unique_ptr<GameObject> runnerPlayer(std::string name) {
    auto g = root(std::move(name), "Player");
    shapePart(*g, PrimitiveType::Capsule, "Body", {0, 1, 0}, {1, 1, 1}, kPlayer);
    auto& c = g->addComponent<engine::CapsuleCollider>();
    c.center = {0, 1, 0};
    return g;
}

// A fighter: a capsule body that stands upright on the ground, with a head and fists to tell where
// it faces. The player fights from the keyboard and the attack button; the opponent walks up.
std::unique_ptr<GameObject> fighter(std::string name, std::string tag, Vec4 color) {
    namespace ch = platform::character;
    auto g = root(std::move(name), std::move(tag));
    shapePart(*g, PrimitiveType::Capsule, "Body", {0, 0.9f, 0}, {0.7f, 0.9f, 0.7f}, color);
    shapePart(*g, PrimitiveType::Sphere, "Head", {0, 2.0f, 0}, {0.5f, 0.5f, 0.5f}, kWall);
    for (float x : {-0.3f, 0.3f}) shapePart(*g, PrimitiveType::Sphere, "Fist", {x, 1.2f, 0.45f}, Vec3(0.25f), kWall);
    auto& c = g->addComponent<engine::CapsuleCollider>();
    c.center = {0, 1.1f, 0};
    c.radius = 0.35f;
    c.height = 2.2f;
    auto& body = g->addComponent<engine::RigidBody>();
    body.setMass(70);
    body.setFreezeRotation(true);
    g->addComponent<ch::Character>();
    return g;
}

std::unique_ptr<GameObject> fighterPlayer(std::string name) {
    auto g = fighter(std::move(name), "Player", kPlayer);
    g->addComponent<platform::character::PlayerFighter>();
    return g;
}

std::unique_ptr<GameObject> fighterOpponent(std::string name) {
    auto g = fighter(std::move(name), "Enemy", kDanger);
    g->getComponent<platform::character::Character>()->moveSpeed = 2;
    g->addComponent<platform::character::OpponentFighter>();
    return g;
}

// ---- the lane runner's track ----

const Vec4 kAsphalt{0.27f, 0.28f, 0.31f, 1};
const Vec4 kLaneLine{0.92f, 0.92f, 0.88f, 1};
const Vec4 kCurb{0.86f, 0.3f, 0.24f, 1};
const Vec4 kVerge{0.36f, 0.58f, 0.3f, 1};
constexpr float kSegmentLength = 20;  // placed 19.9 apart, so neighbours overlap a hair

// A coin on the track: counts into "CoinCount" and goes when the player enters it, and spins.
void trackCoin(GameObject& segment, float lane, float z) {
    auto c = GameObject::create("Coin");
    c->setTag("Coin");
    coinParts(*c);
    c->transform().setLocalPosition({lane, 0, z});
    c->addComponent<RotateCoins>().rotationSpeed = 120;
    segment.addChild(std::move(c));
}

// A block that fills one lane (lanes are 1 apart): the player running into it ends the run.
void trackBlock(GameObject& segment, float lane, float z) {
    auto g = GameObject::create("Obstacle");
    g->setTag("Obstacle");
    g->transform().setLocalPosition({lane, 0, z});
    shapePart(*g, PrimitiveType::Cube, "Block", {0, 0.5f, 0}, {0.8f, 1, 0.5f}, kDanger);
    shapePart(*g, PrimitiveType::Cube, "Stripe", {0, 0.75f, -0.26f}, {0.82f, 0.14f, 0.02f}, kLaneLine);
    box(*g, {0, 0.5f, 0}, {0.8f, 1, 0.5f});
    obstacleParts(*g);
    segment.addChild(std::move(g));
}

}  // namespace

std::unique_ptr<GameObject> trackGround(std::string name) {
    auto g = GameObject::create(std::move(name));
    // The road's top at y = 0.02, just above a ground grid at 0; its collider's top at 0.
    shapePart(*g, PrimitiveType::Cube, "Road", {0, -0.24f, 0}, {3.6f, 0.52f, kSegmentLength}, kAsphalt);
    for (float x : {-0.5f, 0.5f})
        shapePart(*g, PrimitiveType::Cube, "LaneLine", {x, 0.025f, 0}, {0.06f, 0.02f, kSegmentLength}, kLaneLine);
    for (float x : {-1.85f, 1.85f})
        shapePart(*g, PrimitiveType::Cube, "Curb", {x, 0.06f, 0}, {0.12f, 0.14f, kSegmentLength}, kCurb);
    for (float x : {-3.4f, 3.4f})
        shapePart(*g, PrimitiveType::Cube, "Verge", {x, -0.26f, 0}, {3.0f, 0.5f, kSegmentLength}, kVerge);
    box(*g, {0, -0.25f, 0}, {3.6f, 0.5f, kSegmentLength});
    return g;
}

namespace {

// Trees along the verges, without colliders: scenery that shows the speed.
void verges(GameObject& segment, float offset) {
    for (float z : {-7.0f, 3.0f}) {
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * 3.6f;
            const float zz = z + offset * side;
            shapePart(segment, PrimitiveType::Cylinder, "Trunk", {x, 0.6f, zz}, {0.25f, 0.6f, 0.25f}, kWood);
            shapePart(segment, PrimitiveType::Sphere, "Crown", {x, 1.7f, zz}, {1.3f, 1.3f, 1.3f}, kLeaves);
        }
    }
}

// The three segments the spawner chooses from: coins down the middle; a block in the middle with
// coins beside it; blocks left and right with coins down the middle. Every stretch leaves a lane
// free; the blocks can be jumped.
std::unique_ptr<GameObject> trackSegment(std::string name, int layout) {
    auto g = trackGround(std::move(name));
    switch (layout) {
        case 0:
            for (float z : {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f}) trackCoin(*g, 0, z);
            verges(*g, 0);
            break;
        case 1:
            trackBlock(*g, 0, 0);
            for (float z : {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f}) trackCoin(*g, -1, z);
            verges(*g, 2);
            break;
        default:
            trackBlock(*g, -1, -5);
            trackBlock(*g, 1, 5);
            for (float z : {-6.0f, -2.0f, 2.0f, 6.0f}) trackCoin(*g, 0, z);
            verges(*g, 4);
            break;
    }
    return g;
}

}  // namespace

const std::vector<std::string>& trackSegmentKeys() {
    static const std::vector<std::string> keys = {"TrackCoins", "TrackBlockMiddle", "TrackBlocksSides"};
    return keys;
}

const std::vector<std::string>& placeableTemplateKeys() {
    static const std::vector<std::string> keys = {"House", "Tree", "Rock", "Fence", "Ramp", "Coin", "Obstacle",
                                                  "RunnerPlayer", "Car"};
    return keys;
}

void registerAssetTemplates(platform::assets::TemplateCatalogue& catalogue) {
    catalogue.add("House", house("House"));
    catalogue.add("Tree", tree("Tree"));
    catalogue.add("Rock", rock("Rock"));
    catalogue.add("Fence", fence("Fence"));
    catalogue.add("Ramp", ramp("Ramp"));
    catalogue.add("Coin", coin("Coin"));
    catalogue.add("Obstacle", obstacle("Obstacle"));
    catalogue.add("RunnerPlayer", runnerPlayer("RunnerPlayer"));
    catalogue.add("Car", carTemplate("Car"));
    catalogue.add("Checkpoint", checkpointTemplate("Checkpoint"));
    catalogue.add("RoadSlab", roadSlabTemplate("RoadSlab"));
    catalogue.add("FighterPlayer", fighterPlayer("FighterPlayer"));
    catalogue.add("FighterOpponent", fighterOpponent("FighterOpponent"));
    for (size_t i = 0; i < trackSegmentKeys().size(); ++i)
        catalogue.add(trackSegmentKeys()[i], trackSegment(trackSegmentKeys()[i], static_cast<int>(i)));
    catalogue.add("PlatformTile", platformTile("PlatformTile"));
    // One key, two templates, each named differently from the key.
    catalogue.add("Garden", tree("GardenTree"));
    catalogue.add("Garden", fence("GardenFence"));
    for (auto t : {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder,
                   PrimitiveType::Plane})
        catalogue.add(engine::primitiveName(t), engine::createPrimitive(t));
}

}  // namespace content
