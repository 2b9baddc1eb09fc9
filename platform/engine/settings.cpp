/*
 * Fills a Settings value in two layers, compiled-in defaults and then environment variables, all
 * kept as plain text. The two numeric limits are parsed only when their accessors are called, so a
 * malformed number goes unnoticed at load and turns into the built-in limit on each read.
 */
#include "platform/engine/settings.h"

#include <charconv>
#include <cstdlib>

#include "platform/engine/settings_defaults.h"

namespace engine {
namespace {

// An unset variable leaves the field alone, but one set to an empty string overwrites it: an empty
// PLOVIK_CLOUD_HOST clears the default, and effectiveCloudHost() then returns backendHost. The
// text is copied, so later environment changes don't reach the field.
void overrideFrom(const char* variable, std::string& field) {
    if (const char* v = std::getenv(variable)) field = v;
}

}  // namespace

Settings Settings::buildDefaults() {
    Settings s;
    s.backendHost = PLOVIK_DEFAULT_BACKEND_HOST;
    s.bucketA = PLOVIK_DEFAULT_BUCKET_A;
    s.bucketB = PLOVIK_DEFAULT_BUCKET_B;
    s.bucketC = PLOVIK_DEFAULT_BUCKET_C;
    s.cloudHost = PLOVIK_DEFAULT_CLOUD_HOST;
    s.oauthWebClientId = PLOVIK_DEFAULT_OAUTH_WEB_CLIENT_ID;
    s.storeLink = PLOVIK_DEFAULT_STORE_LINK;
    s.levelFileHost = PLOVIK_DEFAULT_LEVEL_FILE_HOST;
    s.scenePackAddress = PLOVIK_DEFAULT_SCENE_PACK_ADDRESS;
    s.uploadLocalFile = PLOVIK_DEFAULT_UPLOAD_LOCAL_FILE;
    s.oauthDiscoveryUrl = PLOVIK_DEFAULT_OAUTH_DISCOVERY_URL;
    s.oauthClientSecret = PLOVIK_DEFAULT_OAUTH_CLIENT_SECRET;
    s.signInProvider = PLOVIK_DEFAULT_SIGN_IN_PROVIDER;
    s.ads = PLOVIK_DEFAULT_ADS;
    s.downloadCacheBytes = PLOVIK_DEFAULT_DOWNLOAD_CACHE_BYTES;
    s.catalogueEntryLimit = PLOVIK_DEFAULT_CATALOGUE_ENTRY_LIMIT;
    return s;
}

Settings Settings::fromEnvironment() {
    // Defaults must come first, since overrideFrom writes only the variables it finds.
    Settings s = buildDefaults();
    overrideFrom("PLOVIK_BACKEND_HOST", s.backendHost);
    overrideFrom("PLOVIK_BUCKET_A", s.bucketA);
    overrideFrom("PLOVIK_BUCKET_B", s.bucketB);
    overrideFrom("PLOVIK_BUCKET_C", s.bucketC);
    overrideFrom("PLOVIK_CLOUD_HOST", s.cloudHost);
    overrideFrom("PLOVIK_OAUTH_WEB_CLIENT_ID", s.oauthWebClientId);
    overrideFrom("PLOVIK_STORE_LINK", s.storeLink);
    overrideFrom("PLOVIK_LEVEL_FILE_HOST", s.levelFileHost);
    overrideFrom("PLOVIK_SCENE_PACK_ADDRESS", s.scenePackAddress);
    overrideFrom("PLOVIK_UPLOAD_LOCAL_FILE", s.uploadLocalFile);
    overrideFrom("PLOVIK_OAUTH_DISCOVERY_URL", s.oauthDiscoveryUrl);
    overrideFrom("PLOVIK_OAUTH_CLIENT_SECRET", s.oauthClientSecret);
    overrideFrom("PLOVIK_SIGN_IN_PROVIDER", s.signInProvider);
    overrideFrom("PLOVIK_ADS", s.ads);
    overrideFrom("PLOVIK_DOWNLOAD_CACHE_BYTES", s.downloadCacheBytes);
    overrideFrom("PLOVIK_CATALOGUE_ENTRY_LIMIT", s.catalogueEntryLimit);
    return s;
}

std::uint64_t Settings::downloadCacheLimit() const {
    std::uint64_t value = 0;
    const char* end = downloadCacheBytes.data() + downloadCacheBytes.size();
    const auto [at, ec] = std::from_chars(downloadCacheBytes.data(), end, value);
    // The whole text must be digits: "64MB" parses as 64 but stops at the M, so at != end rejects
    // it. Empty text, a sign, a leading space or a value beyond 64 bits sets ec.
    if (ec != std::errc{} || at != end || value == 0) return kDefaultDownloadCacheBytes;
    return value;
}

int Settings::catalogueEntries() const {
    int value = 0;
    const char* end = catalogueEntryLimit.data() + catalogueEntryLimit.size();
    const auto [at, ec] = std::from_chars(catalogueEntryLimit.data(), end, value);
    // Unlike the unsigned parse above, this one accepts a minus sign, so "-3" parses cleanly and
    // only value < 1 turns it away.
    if (ec != std::errc{} || at != end || value < 1) return kDefaultCatalogueEntryLimit;
    return value;
}

}  // namespace engine
