#include "content/templates/asset_templates.h"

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

// A coloured shape as a child of parent, without a collider of its own (the root's covers it).
GameObject& shape(GameObject& parent, PrimitiveType type, std::string name, Vec3 position, Vec3 scale, Vec4 color,
                  Vec3 euler = Vec3(0)) {
    auto g = GameObject::create(std::move(name));
    g->addComponent<engine::MeshFilter>().sharedMesh = engine::primitiveMesh(type);
    g->addComponent<engine::MeshRenderer>();
    g->transform().setLocalPosition(position);
    g->transform().setLocalScale(scale);
    g->transform().setLocalEulerAngles(euler);
    g->getComponent<engine::MeshRenderer>()->setColor(color);
    return parent.addChild(std::move(g));
}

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
    shape(*g, PrimitiveType::Cube, "Walls", {0, 0.8f, 0}, {2, 1.6f, 2}, kWall);
    shape(*g, PrimitiveType::Cube, "Roof", {0, 1.6f, 0}, {1.5f, 1.5f, 2.1f}, kRoof, {0, 0, 45});
    shape(*g, PrimitiveType::Cube, "Door", {0, 0.4f, -1.01f}, {0.4f, 0.8f, 0.05f}, kWood);
    // From the ground to the ridge (1.6 + 1.5 / sqrt 2), so what lands on the roof stands on it.
    box(*g, {0, 1.35f, 0}, {2.2f, 2.7f, 2.2f});
    return g;
}

std::unique_ptr<GameObject> tree(std::string name) {
    auto g = root(std::move(name));
    shape(*g, PrimitiveType::Cylinder, "Trunk", {0, 0.75f, 0}, {0.3f, 0.75f, 0.3f}, kWood);
    shape(*g, PrimitiveType::Sphere, "Crown", {0, 2.2f, 0}, {1.6f, 1.6f, 1.6f}, kLeaves);
    auto& c = g->addComponent<engine::CapsuleCollider>();
    c.center = {0, 1.5f, 0};
    c.radius = 0.8f;
    c.height = 3.0f;
    return g;
}

std::unique_ptr<GameObject> rock(std::string name) {
    auto g = root(std::move(name));
    shape(*g, PrimitiveType::Sphere, "Stone", {0, 0.35f, 0}, {1.2f, 0.7f, 1.0f}, kStone);
    box(*g, {0, 0.35f, 0}, {1.2f, 0.7f, 1.0f});
    return g;
}

std::unique_ptr<GameObject> fence(std::string name) {
    auto g = root(std::move(name));
    for (float x : {-0.9f, 0.9f}) shape(*g, PrimitiveType::Cube, "Post", {x, 0.5f, 0}, {0.15f, 1, 0.15f}, kWood);
    for (float y : {0.35f, 0.75f}) shape(*g, PrimitiveType::Cube, "Rail", {0, y, 0}, {2, 0.1f, 0.06f}, kWood);
    box(*g, {0, 0.5f, 0}, {2, 1, 0.2f});
    return g;
}

std::unique_ptr<GameObject> ramp(std::string name) {
    auto g = root(std::move(name));
    shape(*g, PrimitiveType::Cube, "Slope", {0, 0.5f, 0}, {2, 0.2f, 4}, kConcrete, {-14, 0, 0});
    box(*g, {0, 0.55f, 0}, {2, 1.2f, 4});
    return g;
}

// The player entering the coin counts it in "CoinCount" and takes it away.
std::unique_ptr<GameObject> coin(std::string name) {
    namespace ch = platform::character;
    auto g = root(std::move(name), "Coin");
    shape(*g, PrimitiveType::Cylinder, "Face", {0, 1, 0}, {0.8f, 0.05f, 0.8f}, kGold, {90, 0, 0});
    auto& c = g->addComponent<engine::SphereCollider>();
    c.center = {0, 1, 0};
    c.radius = 0.4f;
    c.isTrigger = true;
    auto& actions = g->addComponent<ch::Actions>();
    actions.add<ch::ActionVariableAdd>("CoinCount", 1);
    actions.add<ch::ActionDestroy>(ch::DestroyWhat::Self);
    auto& trigger = g->addComponent<ch::Trigger>();
    trigger.on = ch::TriggerOn::Enter;
    trigger.otherTag = "Player";
    return g;
}

// The player running into the obstacle sets "HitObstacl".
std::unique_ptr<GameObject> obstacle(std::string name) {
    namespace ch = platform::character;
    auto g = root(std::move(name), "Obstacle");
    shape(*g, PrimitiveType::Cube, "Block", {0, 0.5f, 0}, {1.5f, 1, 0.5f}, kDanger);
    box(*g, {0, 0.5f, 0}, {1.5f, 1, 0.5f});
    g->addComponent<ch::Actions>().add<ch::ActionVariableSet>("HitObstacl", int64_t{1});
    auto& trigger = g->addComponent<ch::Trigger>();
    trigger.on = ch::TriggerOn::Collision;
    trigger.otherTag = "Player";
    return g;
}

std::unique_ptr<GameObject> runnerPlayer(std::string name) {
    auto g = root(std::move(name), "Player");
    shape(*g, PrimitiveType::Capsule, "Body", {0, 1, 0}, {1, 1, 1}, kPlayer);
    auto& c = g->addComponent<engine::CapsuleCollider>();
    c.center = {0, 1, 0};
    return g;
}

// A fighter: a capsule body that stands upright on the ground, with a head and fists to tell where
// it faces. The player fights from the keyboard and the attack button; the opponent walks up.
std::unique_ptr<GameObject> fighter(std::string name, std::string tag, Vec4 color) {
    namespace ch = platform::character;
    auto g = root(std::move(name), std::move(tag));
    shape(*g, PrimitiveType::Capsule, "Body", {0, 0.9f, 0}, {0.7f, 0.9f, 0.7f}, color);
    shape(*g, PrimitiveType::Sphere, "Head", {0, 2.0f, 0}, {0.5f, 0.5f, 0.5f}, kWall);
    for (float x : {-0.3f, 0.3f}) shape(*g, PrimitiveType::Sphere, "Fist", {x, 1.2f, 0.45f}, Vec3(0.25f), kWall);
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

}  // namespace

const std::vector<std::string>& placeableTemplateKeys() {
    static const std::vector<std::string> keys = {"House", "Tree", "Rock", "Fence", "Ramp", "Coin", "Obstacle",
                                                  "RunnerPlayer"};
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
    catalogue.add("FighterPlayer", fighterPlayer("FighterPlayer"));
    catalogue.add("FighterOpponent", fighterOpponent("FighterOpponent"));
    // One key, two templates, each named differently from the key.
    catalogue.add("Garden", tree("GardenTree"));
    catalogue.add("Garden", fence("GardenFence"));
    for (auto t : {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder,
                   PrimitiveType::Plane})
        catalogue.add(engine::primitiveName(t), engine::createPrimitive(t));
}

}  // namespace content
