#pragma once
// Addresses and identifiers the app is built with. Each has a build-time default (a CMake cache
// variable of the same name) and may be overridden by an environment variable, so tests and
// deployments can point elsewhere without a rebuild. There is no settings file.
//
// None of these is a secret; still, nothing here is ever logged in full by the app.
#include <cstdint>
#include <string>

namespace engine {

struct Settings {
    std::string backendHost;      // PLOVIK_BACKEND_HOST: base URL, no trailing slash; empty = embedded
    std::string bucketA;          // PLOVIK_BUCKET_A: "gs://name"
    std::string bucketB;          // PLOVIK_BUCKET_B
    std::string bucketC;          // PLOVIK_BUCKET_C
    std::string cloudHost;        // PLOVIK_CLOUD_HOST: object store and database base URL; empty = backendHost
    std::string oauthWebClientId; // PLOVIK_OAUTH_WEB_CLIENT_ID
    std::string storeLink;        // PLOVIK_STORE_LINK
    std::string levelFileHost;    // PLOVIK_LEVEL_FILE_HOST: empty = backendHost
    std::string scenePackAddress; // PLOVIK_SCENE_PACK_ADDRESS
    std::string uploadLocalFile;  // PLOVIK_UPLOAD_LOCAL_FILE: relative to the data folder unless absolute
    // PLOVIK_OAUTH_DISCOVERY_URL: the sign-in issuer's discovery document
    // (".../.well-known/openid-configuration"); empty = the backend host's own dev issuer.
    std::string oauthDiscoveryUrl;
    // PLOVIK_OAUTH_CLIENT_SECRET: sent with the code exchange when the issuer asks for one (an
    // installed app's client secret is not confidential, but it is never logged). Empty: none.
    std::string oauthClientSecret;
    // PLOVIK_SIGN_IN_PROVIDER: "browser" (the system browser), "scripted" (automation script
    // steps), or empty: scripted when the app runs a script, else browser.
    std::string signInProvider;
    std::string ads;              // PLOVIK_ADS: "off" turns adverts off; anything else keeps them on
    // PLOVIK_DOWNLOAD_CACHE_BYTES: the download cache's bound in bytes (platform/engine/
    // download_cache.h), a decimal number; anything else means kDefaultDownloadCacheBytes.
    std::string downloadCacheBytes;
    static constexpr std::uint64_t kDefaultDownloadCacheBytes = 64ull * 1024 * 1024;
    // PLOVIK_CATALOGUE_ENTRY_LIMIT: how many entries of a game list the loader that takes every
    // entry (LoadingScene2) takes at most, a decimal number from 1; anything else means
    // kDefaultCatalogueEntryLimit. A list can come from any server: its length alone must not
    // decide how much the app downloads.
    std::string catalogueEntryLimit;
    static constexpr int kDefaultCatalogueEntryLimit = 500;

    // The build defaults only.
    static Settings buildDefaults();
    // Build defaults, then every PLOVIK_* variable that is set in the environment.
    static Settings fromEnvironment();

    // The effective hosts, with the fallbacks above applied.
    const std::string& effectiveCloudHost() const { return cloudHost.empty() ? backendHost : cloudHost; }
    const std::string& effectiveLevelFileHost() const {
        return levelFileHost.empty() ? backendHost : levelFileHost;
    }
    std::string effectiveOauthDiscoveryUrl() const {
        return oauthDiscoveryUrl.empty() ? backendHost + "/.well-known/openid-configuration" : oauthDiscoveryUrl;
    }
    bool adsEnabled() const { return ads != "off"; }
    std::uint64_t downloadCacheLimit() const;
    int catalogueEntries() const;
};

}  // namespace engine
