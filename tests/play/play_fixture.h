#pragma once
// The app's play screens (or screens a test builds) with the built-in templates in a catalogue, a
// fresh data folder and the manual clock; level documents are put straight into
// "DownloadedLevels". Services that need the engine's queue (a cloud store) are made in
// beforeScreens.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/levels/built_in_levels.h"
#include "content/screen_list.h"
#include "level/level_document_writer.h"
#include "platform/engine.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/level_entries.h"

namespace play_test {

using namespace engine;

using testsupport::entry;

class PlayTest : public ::testing::Test, protected testsupport::AppParts {
protected:
    virtual void beforeScreens() {}

    void SetUp() override {
        fx.screenSize = {576, 1024};
        fx.create();
        fx.engine->time().setTimeScale(1);
        wire(*fx.engine, fx.dataDir);
        beforeScreens();
        content::registerScreens(fx.screens, *services);
    }
    void TearDown() override {
        fx.engine.reset();
        catalogue.reset();
    }

    // A screen of the test's own (registered before the first load).
    void addScreen(const std::string& name, std::function<void(Scene&)> build) { fx.screens.add(name, std::move(build)); }
    void open(const std::string& screen) { ASSERT_TRUE(fx.engine->loadScreenNow(screen)); }
    void writeLevel(const std::string& name, std::vector<LevelData::InSceneObject> objects) {
        writeText(name, LevelData::writeLevelDocument(testsupport::levelOf(std::move(objects))));
    }
    void writeText(const std::string& name, const std::string& text) {
        auto path = services->dataFolder.downloadedLevel(name);
        ASSERT_TRUE(path);
        ASSERT_TRUE(files::writeFileAtomic(*path, text));
    }
    void installBuiltIns() { ASSERT_TRUE(content::installBuiltInLevels(services->dataFolder)); }
    // Rebuilds take a frame per catalogue answer; this is ample for the documents used here.
    void settle() { fx.frames(8); }
    std::vector<GameObject*> roots(const std::string& name) {
        std::vector<GameObject*> out;
        for (GameObject* g : fx.scene().rootObjects())
            if (g->name() == name) out.push_back(g);
        return out;
    }
    GameObject& find(const std::string& name) {
        GameObject* g = fx.scene().find(name);
        EXPECT_NE(g, nullptr) << name;
        return *g;
    }
    // Finds inactive objects too.
    GameObject* anyNamed(const std::string& name) {
        GameObject* found = nullptr;
        fx.scene().forEachObject([&](GameObject& g) {
            if (!found && g.name() == name) found = &g;
        });
        return found;
    }
    bool logged(const std::string& line) const { return fx.capture.contains(line); }
    void press(const std::string& button) {
        GameObject* g = anyNamed(button);
        ASSERT_NE(g, nullptr) << button;
        ASSERT_TRUE(fx.engine->eventSystem().tap(*g)) << button;
    }
    float timeScale() { return fx.engine->time().timeScale(); }

    testsupport::EngineFixture fx;
};

}  // namespace play_test
