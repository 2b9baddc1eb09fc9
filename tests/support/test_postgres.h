#pragma once
// The PostgreSQL of the test services (scripts/test-services): PLOVIK_TEST_POSTGRES names it (a
// libpq URI without a password). Each test takes a schema of its own, dropped when the test ends,
// so that tests share the server and still run in parallel.
// Without the variable a test skips, unless PLOVIK_REQUIRE_SERVICES=1 (CI), where it fails:
//     PLOVIK_NEED_POSTGRES();   // first in a test body or SetUp()
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

namespace testsupport {

inline std::optional<std::string> testPostgresUri() {
    const char* uri = std::getenv("PLOVIK_TEST_POSTGRES");
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

inline bool servicesRequired() {
    const char* required = std::getenv("PLOVIK_REQUIRE_SERVICES");
    return required && std::string(required) == "1";
}

#define PLOVIK_NEED_POSTGRES()                                                                        \
    do {                                                                                              \
        if (!::testsupport::testPostgresUri()) {                                                      \
            if (::testsupport::servicesRequired()) FAIL() << "PLOVIK_TEST_POSTGRES is not set";       \
            GTEST_SKIP() << "PLOVIK_TEST_POSTGRES is not set (scripts/test-services start DIR)";       \
        }                                                                                             \
    } while (false)

// A schema name no other test (in this or another process) uses; the schema itself is made by
// whatever opens records in it, and dropped with everything in it when this goes.
class PostgresSchema {
public:
    PostgresSchema() {
        static std::atomic<int> counter{0};
        std::random_device random;
        name_ = "plovik_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                std::to_string(random() % 1000000);
    }
    ~PostgresSchema() {
        auto uri = testPostgresUri();
        if (!uri) return;
        PGconn* c = PQconnectdb(uri->c_str());
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        if (PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, ("DROP SCHEMA IF EXISTS " + name_ + " CASCADE").c_str()));
        PQfinish(c);
    }
    PostgresSchema(const PostgresSchema&) = delete;
    PostgresSchema& operator=(const PostgresSchema&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

}  // namespace testsupport
