#pragma once
// The platform services the app's screens are wired with. main() owns every service and keeps
// them alive while the frame loop runs; screen builders hand the pointers to the components that
// need them. Frame-loop thread only.
#include "level/data_folder.h"
#include "platform/engine.h"
#include "platform/engine/http.h"

namespace content {

struct AppServices {
    explicit AppServices(level::DataFolder folder) : dataFolder(std::move(folder)) {}
    level::DataFolder dataFolder;
    engine::HttpClient* http = nullptr;
};

}  // namespace content
