/*
 * Sets environment variables, builds Settings from them and checks which value wins: the variable,
 * the build default or a fallback. The environment belongs to the whole process, so each test
 * unsets what it set before it ends, and Settings are built anew through fromEnvironment after
 * each change.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/settings.h"

TEST(Settings, EnvironmentOverridesBuildDefaultsAndHostsFallBack) {
    const engine::Settings defaults = engine::Settings::buildDefaults();
    ::setenv("PLOVIK_BACKEND_HOST", "http://127.0.0.1:9", 1);
    ::setenv("PLOVIK_BUCKET_B", "gs://other", 1);
    ::unsetenv("PLOVIK_CLOUD_HOST");
    ::unsetenv("PLOVIK_LEVEL_FILE_HOST");
    const engine::Settings s = engine::Settings::fromEnvironment();
    ::unsetenv("PLOVIK_BACKEND_HOST");
    ::unsetenv("PLOVIK_BUCKET_B");
    EXPECT_EQ(s.backendHost, "http://127.0.0.1:9");
    EXPECT_EQ(s.bucketB, "gs://other");
    EXPECT_EQ(s.bucketA, defaults.bucketA) << "unset variables keep the build default";
    // Neither the cloud host nor the level file host has a variable here, so both take the backend
    // host.
    EXPECT_EQ(s.effectiveCloudHost(), "http://127.0.0.1:9");
    EXPECT_EQ(s.effectiveLevelFileHost(), "http://127.0.0.1:9");
}

TEST(Settings, DownloadCacheBoundComesFromItsVariableAndFallsBackWhenUnreadable) {
    EXPECT_EQ(engine::Settings::buildDefaults().downloadCacheLimit(), 64ull * 1024 * 1024);
    struct Case {
        const char* value;
        std::uint64_t limit;
    };
    // The whole text has to be a positive number: 12kb is not read as 12, and 0 means the default
    // rather than no cache.
    for (const Case& c : {Case{"1000", 1000}, Case{"0", engine::Settings::kDefaultDownloadCacheBytes},
                          Case{"12kb", engine::Settings::kDefaultDownloadCacheBytes},
                          Case{"", engine::Settings::kDefaultDownloadCacheBytes}}) {
        ::setenv("PLOVIK_DOWNLOAD_CACHE_BYTES", c.value, 1);
        EXPECT_EQ(engine::Settings::fromEnvironment().downloadCacheLimit(), c.limit) << c.value;
    }
    ::unsetenv("PLOVIK_DOWNLOAD_CACHE_BYTES");
}

TEST(Settings, CatalogueEntryBoundComesFromItsVariableAndFallsBackWhenUnreadable) {
    EXPECT_EQ(engine::Settings::buildDefaults().catalogueEntries(), 500);
    struct Case {
        const char* value;
        int limit;
    };
    constexpr int kDefault = engine::Settings::kDefaultCatalogueEntryLimit;
    // 99999999999 does not fit a 32-bit int, and it gives the default rather than a wrapped or
    // clamped number.
    for (const Case& c : {Case{"3", 3}, Case{"100000", 100000}, Case{"0", kDefault}, Case{"-5", kDefault},
                          Case{"5x", kDefault}, Case{"99999999999", kDefault}, Case{"", kDefault}}) {
        ::setenv("PLOVIK_CATALOGUE_ENTRY_LIMIT", c.value, 1);
        EXPECT_EQ(engine::Settings::fromEnvironment().catalogueEntries(), c.limit) << c.value;
    }
    ::unsetenv("PLOVIK_CATALOGUE_ENTRY_LIMIT");
}
