#pragma once
// The fixture of the cloud tests: a cloud service opened on a fresh temporary folder with its
// routes in a router, as plovik-server wires it, and requests sent straight through that router
// the way the server hands them over (path and query still encoded, query also decoded, headers in
// lower case, the route's body limit enforced first, a file reply read whole as a client would).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/url_encoding.h"
#include "server/cloud/cloud_service.h"
#include "server/http_types.h"
#include "server/router.h"
#include "server/storage/postgres_records.h"
#include "server/storage/stored_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_postgres.h"

namespace cloudtest {

inline server::Response send(const server::Router& router, const std::string& method, const std::string& target,
                             std::string body = {}, std::map<std::string, std::string> headers = {}) {
    server::Request r;
    r.method = method;
    r.target = target;
    const size_t q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) {
        r.rawQuery = target.substr(q + 1);
        auto fields = net::formDecode(r.rawQuery);
        if (!fields) return server::Response::text(400, "bad query");
        r.query = *fields;
    }
    r.headers = std::move(headers);
    r.body = std::move(body);
    r.remoteAddress = "127.0.0.1";
    r.fromLoopback = true;
    const server::Route* route = router.find(method, r.path);
    if (!route) return server::Response::text(router.hasPath(r.path) ? 405 : 404, "no route");
    if (r.body.size() > route->maxBody) return server::Response::text(413, "too large");
    server::Response response = route->handler(r);
    if (response.file) {
        auto bytes = response.file->readAll();
        EXPECT_TRUE(bytes) << bytes.error().message;
        response.body = bytes.valueOr("");
        response.file.reset();
    }
    return response;
}

// Every regular file below dir, relative to it, sorted.
inline std::vector<std::string> filesBelow(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

class CloudTest : public ::testing::Test {
protected:
    // Opens the service on the test's folder (options.dataDir is filled in) and registers its
    // routes in a fresh router; a service opened before is closed first. Fails the test when the
    // service does not open.
    void open(server::cloud::CloudOptions options = {}) {
        service_.reset();
        router_ = server::Router();
        options.dataDir = dir_.path();
        if (!options.records) options.records = records_;
        if (!options.storedBytes) options.storedBytes = storedBytes_;
        auto opened = server::cloud::CloudService::open(options);
        ASSERT_TRUE(opened) << opened.error().message;
        service_ = std::move(opened).value();
        service_->registerRoutes(router_);
    }

    server::Response send(const std::string& method, const std::string& target, std::string body = {},
                          std::map<std::string, std::string> headers = {}) {
        return cloudtest::send(router_, method, target, std::move(body), std::move(headers));
    }
    std::vector<std::string> objectFiles() const { return filesBelow(dir_.path() / "cloud" / "objects"); }

    testsupport::TempDir dir_{"cloud"};
    // Records and bound for open() when set (PostgreSQL); otherwise the service's own.
    server::storage::CloudRecords* records_ = nullptr;
    server::storage::StoredBytes* storedBytes_ = nullptr;
    std::unique_ptr<server::cloud::CloudService> service_;
    server::Router router_;
};

// Where a parameterised cloud test keeps its records: the data folder's SQLite file, or the test
// services' PostgreSQL (a schema of the test's own), as servers that share records do.
enum class Records { sqlite, postgresql };
inline const Records kRecords[] = {Records::sqlite, Records::postgresql};
inline std::string recordsName(const ::testing::TestParamInfo<Records>& info) {
    return info.param == Records::sqlite ? "sqlite" : "postgresql";
}

class CloudRecordsTest : public CloudTest, public ::testing::WithParamInterface<Records> {
protected:
    // First in SetUp(): skips (or fails, when services are required) without PostgreSQL.
    void useRecords() {
        if (GetParam() != Records::postgresql) return;
        PLOVIK_NEED_POSTGRES();
        schema_.emplace();
        server::storage::PgOptions o;
        o.conninfo = *testsupport::testPostgresUri();
        o.schema = schema_->name();
        o.poolSize = 4;
        auto opened = server::storage::PostgresRecords::open(o);
        ASSERT_TRUE(opened) << opened.error().message;
        postgres_ = std::move(opened).value();
        bound_ = std::make_unique<server::storage::StoredBytes>(server::storage::StoredBytes::kUnlimited,
                                                                postgres_->sharedStoredTotal());
        records_ = postgres_->cloudRecords();
        storedBytes_ = bound_.get();
    }
    void TearDown() override {
        service_.reset();
        bound_.reset();
        postgres_.reset();
    }

    std::optional<testsupport::PostgresSchema> schema_;
    std::unique_ptr<server::storage::PostgresRecords> postgres_;
    std::unique_ptr<server::storage::StoredBytes> bound_;
};

}  // namespace cloudtest
