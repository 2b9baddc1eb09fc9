#pragma once
// What the tests of the scaled backend share: the services scripts/test-services started (found
// through PLOVIK_TEST_POSTGRES, PLOVIK_TEST_S3 and the AWS keys), a schema and a bucket of each
// test's own so tests run in parallel, plovik-server instances as child processes on those stores,
// and nginx in front of them with the shipped configuration.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/testing/http_client.h"
#include "tests/support/nginx_proxy.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"

namespace server::test {

// Where the services are; unset fields mean "not started".
struct Services {
    std::string postgres;  // libpq URI without password
    std::string s3;        // s3://BUCKET-PREFIX@http://HOST:PORT
    std::map<std::string, std::string> credentials;  // AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, PGPASSWORD

    static Services fromEnvironment();
    // True when PLOVIK_REQUIRE_SERVICES=1: a missing service fails the test instead of skipping it.
    static bool required();
};

// Skips the test (or fails it, when services are required) unless cond holds.
#define PLOVIK_NEED(cond, what)                                                      \
    do {                                                                             \
        if (!(cond)) {                                                               \
            if (::server::test::Services::required()) FAIL() << what << " is needed"; \
            GTEST_SKIP() << what << " is not there; skipped";                        \
        }                                                                            \
    } while (0)

// A random lower-case tag for names of schemas and buckets.
std::string randomTag();

// A schema of its own in the database at uri, dropped with everything in it when the owner goes.
class Schema {
public:
    explicit Schema(const std::string& uri);
    ~Schema();
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;
    bool made() const { return made_; }
    // uri with the schema as the connections' search path.
    const std::string& uri() const { return scopedUri_; }

private:
    std::string uri_;
    std::string name_;
    std::string scopedUri_;
    bool made_ = false;
};

// s3 (s3://PREFIX@ENDPOINT) with the bucket PREFIX-tag.
std::string bucketUri(const std::string& s3, const std::string& tag);

// Runs SQL against uri: the first column of the rows, one a line, or an error text starting with
// "sql failed".
std::string runSql(const std::string& uri, const std::string& sql);

// Instances of plovik-server on one schema and one bucket, sharing one dev-issuer key, and nginx
// in front of them.
struct InstanceOptions {
    std::string records;  // --records; empty: SQLite in each instance's folder
    std::string blobs;    // --blobs; empty: files in each instance's folder
    std::map<std::string, std::string> env;
    std::vector<std::string> extraArgs;  // e.g. {"--max-stored-mib", "1"}
};

class Instances {
public:
    Instances(const InstanceOptions& options, int count, const std::filesystem::path& folder);
    bool ready() const;
    std::string whatFailed() const;

    std::uint16_t port(int i) const { return servers_[static_cast<std::size_t>(i)]->port(); }
    testsupport::ServerProcess& server(int i) { return *servers_[static_cast<std::size_t>(i)]; }
    // Starts one more instance on the same stores (e.g. in place of a killed one).
    testsupport::ServerProcess& add();
    // nginx in front of every instance started so far.
    testsupport::NginxProxy& startNginx();
    std::uint16_t nginxPort() const { return nginx_ ? nginx_->port() : 0; }

private:
    InstanceOptions options_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<testsupport::ServerProcess>> servers_;
    std::unique_ptr<testsupport::NginxProxy> nginx_;
};

// A token for email from instance port's dev issuer (loopback only, so asked of the instance).
std::string devToken(std::uint16_t port, const std::string& email);

}  // namespace server::test
