#pragma once
// A small lane-runner screen for tests: a ground whose top is at y = 0, the lanes at x = -1, 0, 1,
// the screen's globals, the running and final labels and the restart panel, and a runner player
// (the RunnerPlayer template's capsule, tagged "Player") with a body and a Movement wired to them.
// The manual clock steps one physics step per frame (frameSeconds 0.02), so a test can count
// steps. The built-in templates are in a catalogue for the tests that place coins and blocks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/templates/asset_templates.h"
#include "play/components/game_controller.h"
#include "play/components/movement.h"
#include "play/components/runner_player_movement.h"
#include "platform/asset_catalogue.h"
#include "platform/character.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"

namespace runner_test {

using namespace engine;
namespace ch = platform::character;

class RunnerTest : public ::testing::Test {
protected:
    // Where the player stands when the screen starts.
    virtual Vec3 playerStart() const { return {0, 0, 0}; }
    // Whether the player gets a Movement (the score keeper's tests leave it out).
    virtual bool withMover() const { return true; }

    void SetUp() override {
        fx.frameSeconds = Time::kFixedDeltaTime;
        fx.screens.add("run", [this](Scene& s) { build(s); });
        fx.create();
        catalogue = std::make_unique<platform::assets::TemplateCatalogue>(*fx.engine);
        content::registerAssetTemplates(*catalogue);
        fx.engine->time().setTimeScale(1);
        fx.engine->loadScreenNow("run");
    }
    void TearDown() override {
        fx.engine.reset();
        catalogue.reset();
    }

    void build(Scene& s) {
        auto& store = s.createObject("GlobalVariables").addComponent<ch::GlobalVariables>();
        store.define("CoinCount", std::string("0"));
        store.define("HitObstacl", int64_t{0});
        GameObject& ground = s.createObject("Ground");
        auto& box = ground.addComponent<BoxCollider>();
        box.center = {0, -0.5f, 0};
        box.size = {40, 1, 400};
        for (int i = 0; i < 3; ++i) {
            lane[i] = &s.createObject(std::string("Lane") + "LMR"[i]);
            lane[i]->transform().setPosition({static_cast<float>(i - 1), 0, 0});
        }
        GameObject& canvas = s.createObject("Canvas");
        auto label = [&](const char* name) { return &s.createObject(name, &canvas).addComponent<Text>(); };
        score = label("Score");
        coins = label("Coins");
        score1 = label("Score1");
        coins1 = label("Coins1");
        panel = &s.createObject("RestartPanel", &canvas);
        panel->setActive(false);
        controller = &s.createObject("GameController").addComponent<GameController>();
        controller->CanvastoHide = Handle<GameObject>(panel);

        player = &s.createObject("RunnerPlayer");
        player->setTag("Player");
        player->transform().setPosition(playerStart());
        auto& capsule = player->addComponent<CapsuleCollider>();
        capsule.center = {0, 1, 0};
        if (!withMover()) return;
        body = &player->addComponent<RigidBody>();
        body->setFreezeRotation(true);
        body->setInterpolation(Interpolation::None);
        mover = &player->addComponent<Movement>();
        wire(*mover);
    }
    void wire(LaneRunnerBase& c) {
        c.l = Handle<GameObject>(lane[0]);
        c.m = Handle<GameObject>(lane[1]);
        c.r = Handle<GameObject>(lane[2]);
        c.Score = Handle<Text>(score);
        c.Coins = Handle<Text>(coins);
        c.Score1 = Handle<Text>(score1);
        c.Coins1 = Handle<Text>(coins1);
        c.RestartPanel = Handle<GameObject>(panel);
        c.times_in_1_second = 10;
        c.speedLerp = 1.5f;
    }

    // A built-in template's first prototype, copied into the screen at p.
    GameObject& place(const std::string& key, const Vec3& p, const Vec3& scale = {1, 1, 1}) {
        GameObject& g = fx.scene().instantiate(*catalogue->prototype(key));
        g.transform().setPosition(p);
        g.transform().setLocalScale(scale);
        return g;
    }
    float x() const { return player->transform().position().x; }
    ch::GlobalVariables& globals() { return *ch::GlobalVariables::of(fx.scene()); }
    float timeScale() { return fx.engine->time().timeScale(); }
    // Frames until the player stands on the ground (it starts there; the first contact makes it
    // ground).
    void settle() {
        ASSERT_TRUE(fx.runUntil([&] { return mover->isGround; }, 30));
    }

    testsupport::EngineFixture fx;
    std::unique_ptr<platform::assets::TemplateCatalogue> catalogue;
    GameObject* lane[3] = {};
    Text *score = nullptr, *coins = nullptr, *score1 = nullptr, *coins1 = nullptr;
    GameObject* panel = nullptr;
    GameController* controller = nullptr;
    GameObject* player = nullptr;
    RigidBody* body = nullptr;
    Movement* mover = nullptr;
};

}  // namespace runner_test
