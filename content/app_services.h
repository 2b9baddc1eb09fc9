#pragma once
// The platform services the app's screens are wired with. main() owns every service and keeps
// them alive while the frame loop runs; screen builders hand the pointers to the components that
// need them. Frame-loop thread only.
#include "level/data_folder.h"
#include "platform/ads.h"
#include "platform/asset_catalogue.h"
#include "platform/cloud.h"
#include "platform/engine.h"
#include "platform/engine/download_cache.h"
#include "platform/engine/http.h"
#include "platform/share.h"
#include "platform/toast.h"
#include "platform/sign_in.h"

namespace content {

struct AppServices {
    explicit AppServices(level::DataFolder folder) : dataFolder(std::move(folder)) {}
    level::DataFolder dataFolder;
    engine::HttpClient* http = nullptr;
    // The object store and JSON database (main owns it).
    platform::cloud::CloudStore* cloud = nullptr;
    // The asset templates by address key (main owns the catalogue; content/templates fills it).
    platform::assets::AssetCatalogue* assets = nullptr;
    // The advert placements (main owns the service and ticks it after every frame).
    platform::ads::Ads* ads = nullptr;
    // Signing in (main owns them): the account provider, the cloud authentication service's
    // default instance, and the credentials of this run.
    platform::sign_in::AccountProvider* signInProvider = nullptr;
    platform::sign_in::CloudAuth* cloudAuth = nullptr;
    platform::sign_in::Session* session = nullptr;
    // The built-in templates themselves, for authored content that refers to a template directly
    // (the editor's template panel). Usually the same catalogue as `assets`; main owns it.
    const platform::assets::TemplateCatalogue* templates = nullptr;
    // Pictures decoded off the frame loop (the grids' thumbnails, the detail view's picture).
    engine::ImageLoader* images = nullptr;
    // The share sheet and the toasts (main owns them).
    platform::share::ShareSheet* share = nullptr;
    platform::toast::Toasts* toasts = nullptr;
    // Packed scenes fetched from web addresses, kept under the data folder (main owns it).
    engine::DownloadCache* downloads = nullptr;
};

}  // namespace content
