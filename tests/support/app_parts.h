#pragma once
// The built-in templates in a catalogue and the app's services over a data folder, wired as the
// app wires them: the catalogue serves as the services' assets and templates. Tests and benchmarks
// add what else their screens need (a cloud store, sign-in) to the services. The catalogue answers
// through the engine, so the engine must go first (declare this before it, or reset the engine
// first).
#include <filesystem>
#include <memory>

#include "content/app_services.h"
#include "content/templates/asset_templates.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"

namespace testsupport {

struct AppParts {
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
