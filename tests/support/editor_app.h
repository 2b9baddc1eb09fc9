#pragma once
// The app's editor screen for tests: the built-in templates in a catalogue and the services the
// screen is wired with. Register the screens before the engine is made, wire once it is; the
// catalogue answers through the engine, so the engine must go first (declare this before it).
#include <filesystem>
#include <memory>

#include "content/app_services.h"
#include "content/screens/editor_screen.h"
#include "content/templates/asset_templates.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"

namespace testsupport {

class EditorApp {
public:
    // An empty screen "Start" and the editor screen.
    void registerScreens(engine::ScreenRegistry& screens) {
        screens.add("Start", [](engine::Scene&) {});
        screens.add(content::kEditorScreen, [this](engine::Scene& s) { content::buildEditorScreen(s, *services); });
    }
    void wire(engine::Engine& engine, const std::filesystem::path& dataDir) {
        catalogue = std::make_unique<platform::assets::TemplateCatalogue>(engine);
        content::registerAssetTemplates(*catalogue);
        services = std::make_unique<content::AppServices>(level::DataFolder(dataDir));
        services->assets = catalogue.get();
        services->templates = catalogue.get();
    }

    std::unique_ptr<platform::assets::TemplateCatalogue> catalogue;
    std::unique_ptr<content::AppServices> services;
};

}  // namespace testsupport
