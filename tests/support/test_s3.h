#pragma once
// The S3 object store of the test services (scripts/test-services): PLOVIK_TEST_S3 names it
// ("s3://BUCKET@http://127.0.0.1:PORT"), AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY sign for it.
// Each test takes a bucket of its own, named from that bucket as a prefix, so that tests share
// the store and still run in parallel.
// Without the variable a test skips, unless PLOVIK_REQUIRE_SERVICES=1 (CI), where it fails:
//     PLOVIK_NEED_S3();   // first in a test body or SetUp()
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "server/storage/s3_blobs.h"

namespace testsupport {

inline std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

inline bool testS3Given() { return !environmentText("PLOVIK_TEST_S3").empty(); }

#define PLOVIK_NEED_S3()                                                                                \
    do {                                                                                                \
        if (!::testsupport::testS3Given()) {                                                            \
            if (::testsupport::environmentText("PLOVIK_REQUIRE_SERVICES") == "1")                       \
                FAIL() << "PLOVIK_TEST_S3 is not set";                                                  \
            GTEST_SKIP() << "PLOVIK_TEST_S3 is not set (scripts/test-services start DIR)";               \
        }                                                                                               \
    } while (false)

// The options of a bucket no other test (in this or another process) uses; nullopt without
// PLOVIK_TEST_S3, or when it is malformed (the test then fails).
inline std::optional<server::storage::S3Options> testS3Options() {
    if (!testS3Given()) return std::nullopt;
    auto address = server::storage::parseS3Address(environmentText("PLOVIK_TEST_S3"));
    EXPECT_TRUE(address) << "PLOVIK_TEST_S3: " << address.error().message;
    if (!address) return std::nullopt;
    static std::atomic<int> counter{0};
    std::random_device random;
    server::storage::S3Options options;
    options.address = *address;
    options.address.bucket = address->bucket.substr(0, 30) + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
    options.credentials.accessKey = environmentText("AWS_ACCESS_KEY_ID");
    options.credentials.secretKey = environmentText("AWS_SECRET_ACCESS_KEY");
    if (const std::string region = environmentText("AWS_REGION"); !region.empty()) options.credentials.region = region;
    return options;
}

}  // namespace testsupport
