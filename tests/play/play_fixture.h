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

#include "content/app_services.h"
#include "content/levels/built_in_levels.h"
#include "content/screen_list.h"
#include "content/templates/asset_templates.h"
#include "level/level_document_writer.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"
#include "tests/support/engine_fixture.h"

namespace play_test {

using namespace engine;

inline LevelData::InSceneObject entry(std::string name, Vec3 p = {0, 0, 0}, Vec3 r = {0, 0, 0}, Vec3 s = {1, 1, 1}) {
    LevelData::InSceneObject o;
    o.name = std::move(name);
    o.transform.position = {p.x, p.y, p.z};
    o.transform.rotation = {r.x, r.y, r.z};
    o.transform.localScale = {s.x, s.y, s.z};
    return o;
}

class PlayTest : public ::testing::Test {
protected:
    virtual void beforeScreens() {}

    void SetUp() override {
        fx.screenSize = {576, 1024};
        fx.create();
        fx.engine->time().setTimeScale(1);
        catalogue = std::make_unique<platform::assets::TemplateCatalogue>(*fx.engine);
        content::registerAssetTemplates(*catalogue);
        services = std::make_unique<content::AppServices>(level::DataFolder(fx.dataDir));
        services->assets = catalogue.get();
        services->templates = catalogue.get();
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
        LevelData::CustomLevel l;
        l.LevelName = "Editor";
        l.ObjectsInScene.objects = std::move(objects);
        writeText(name, LevelData::writeLevelDocument(l));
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
    std::unique_ptr<platform::assets::TemplateCatalogue> catalogue;
    std::unique_ptr<content::AppServices> services;
};

}  // namespace play_test
