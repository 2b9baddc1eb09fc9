#pragma once
// The editor screen of the app with the built-in templates, a fresh data folder and the manual
// clock; level documents are placed straight into "DownloadedLevels" (the storage manager has no
// cloud store here unless a test puts one into the services in beforeScreen).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/components/storage_manager.h"
#include "content/screens/editor_screen.h"
#include "editor/components/in_scene_object_button.h"
#include "editor/components/object_in_scene_inventory.h"
#include "editor/components/ui_manager.h"
#include "level/components/spawn_manager.h"
#include "level/level_document_writer.h"
#include "platform/engine/files.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/level_entries.h"

namespace rebuild_test {

using testsupport::entry;
using testsupport::levelOf;

class RebuildTest : public ::testing::Test, protected testsupport::AppParts {
protected:
    // Extra templates a test adds before the screen starts.
    virtual void addTemplates(platform::assets::TemplateCatalogue&) {}
    // Services that need the engine's queue are made here, before the screen is built.
    virtual void beforeScreen() {}

    void SetUp() override {
        fx.create();
        wire(*fx.engine, fx.dataDir);
        addTemplates(*catalogue);
        beforeScreen();
        fx.screens.add(content::kEditorScreen, [this](engine::Scene& s) { content::buildEditorScreen(s, *services); });
        openEditor();
    }
    // Loads the editor screen, runs its first frame and unfolds the inventory (it starts folded
    // away; the tests read and press its rows, as a person does once it is open).
    void openEditor() {
        fx.engine->loadScreenNow(content::kEditorScreen);
        fx.frames(1);
        fx.scene().find("ObjectsHeader")->getComponent<engine::Button>()->press();
    }
    void TearDown() override {
        fx.engine.reset();
        catalogue.reset();
    }

    void writeLevel(const std::string& name, const LevelData::CustomLevel& l) { writeText(name, LevelData::writeLevelDocument(l)); }
    void writeText(const std::string& name, const std::string& text) {
        auto path = level::DataFolder(fx.dataDir).downloadedLevel(name);
        ASSERT_TRUE(path);
        ASSERT_TRUE(engine::files::writeFileAtomic(*path, text));
    }
    // Rebuilds run one frame per catalogue answer; this is ample for the documents used here.
    void settle() { fx.frames(8); }

    SpawnManager& spawner() { return *SpawnManager::_instance.get(); }
    ObjectInSceneInventory& inventory() { return *ObjectInSceneInventory::_instance.get(); }
    std::string sceneNameField() { return UIManager::_instance->getloadedSceneName(); }

    // Root objects of the screen bearing a name.
    std::vector<engine::GameObject*> roots(const std::string& name) {
        std::vector<engine::GameObject*> out;
        for (auto* g : fx.scene().rootObjects())
            if (g->name() == name) out.push_back(g);
        return out;
    }
    // The inventory's row labels, in order.
    std::vector<std::string> rowLabels() {
        std::vector<std::string> out;
        for (auto* row : inventory().gameObject().children())
            if (auto* t = row->getComponentInChildren<engine::Text>()) out.push_back(t->text);
        return out;
    }
    engine::GameObject& row(size_t i) { return inventory().gameObject().child(i); }
    void press(engine::GameObject& rowObject) { rowObject.getComponent<engine::Button>()->press(); }
    // The roots that the app itself made (on the delete list and still alive).
    std::vector<engine::GameObject*> deleteList() {
        std::vector<engine::GameObject*> out;
        for (auto& h : spawner().objsInScene)
            if (auto* g = h.get()) out.push_back(g);
        return out;
    }
    bool logged(const std::string& line) { return fx.capture.contains(line); }

    testsupport::EngineFixture fx;
};

}  // namespace rebuild_test
