// A store that cannot be reached (its errors carry kUnavailableStatus) is answered 503 with
// Retry-After by the routes, while other store failures stay 500 without it: clients and nginx
// must be told to come back only when coming back can help.
#include <gtest/gtest.h>

#include "server/backend_api.h"
#include "server/cloud/cloud_errors.h"
#include "server/storage/file_blobs.h"
#include "server/storage/records.h"
#include "server/storage/stored_bytes.h"
#include "tests/support/temp_dir.h"

namespace server {
namespace {

// Records whose every operation fails with one error.
class FailingRecords final : public storage::Records {
public:
    // Each override that can fail converts a copy of this one error into its own result type, so
    // whichever call a handler makes first, it sees the same code and message.
    explicit FailingRecords(base::Error e) : e_(std::move(e)) {}
    base::Result<storage::Claim> claimGame(const std::string&, const std::string&) override { return e_; }
    base::Result<storage::Claim> publishGame(const std::string&, const storage::Publisher&) override { return e_; }
    base::Result<storage::Claim> claimUpload(const std::string&, const std::string&) override { return e_; }
    base::Result<std::vector<storage::GameEntry>> listGames(const std::optional<std::string>&) override { return e_; }
    base::Result<std::int64_t> listVersion() override { return e_; }
    base::Result<storage::ListPage> listPage(const std::optional<storage::ListCursor>&, std::size_t,
                                             const std::optional<std::string>&) override {
        return e_;
    }
    base::Result<storage::ListPage> listNewer(const storage::ListCursor&, std::size_t) override { return e_; }
    base::Result<std::optional<storage::GameEntry>> findGame(const std::string&) override { return e_; }
    base::Result<std::vector<storage::GameEntry>> searchGames(const std::string&, std::size_t) override { return e_; }
    base::Result<storage::Counted> addPlay(const std::string&) override { return e_; }
    base::Result<storage::Counted> addLike(const std::string&) override { return e_; }
    base::Result<storage::Counts> counts(const std::string&) override { return e_; }
    base::Result<std::optional<std::string>> issuerKey() override { return e_; }
    base::Result<std::string> keepIssuerKey(const std::string&) override { return e_; }
    // This and cloudRecords() return plain pointers, not results, so they have no way to carry the
    // error; null is the answer here, and the test hands the routes a StoredBytes of its own.
    storage::StoredTotal* sharedStoredTotal() override { return nullptr; }
    storage::CloudRecords* cloudRecords() override { return nullptr; }

private:
    base::Error e_;
};

class AnyoneIsAnn final : public TokenVerifier {
public:
    // The request is not looked at, so authorization cannot be what fails a case. The e-mail has
    // to equal the username that the owner's list and publishing cases send.
    base::Result<Identity> verify(const Request&) const override { return Identity{"ann@example.org", "Ann"}; }
};

Request request(std::string method, std::string path, std::vector<std::pair<std::string, std::string>> query = {}) {
    Request r;
    r.method = std::move(method);
    // Assignment runs from right to left: target takes the moved string and path is then copied
    // from it. The query is not part of target here; it is handed over already decoded in r.query.
    r.path = r.target = std::move(path);
    r.query = std::move(query);
    // The key is in lower case because no server parses this request: the handlers get the map
    // exactly as it is built here.
    r.headers["authorization"] = "Bearer x";
    return r;
}

struct Case {
    const char* what;
    Request request;
};

// Builds the list anew on each call, so the test may change the requests it loops over without
// affecting the next round.
std::vector<Case> routesThatReadOrWriteRecords() {
    return {
        {"list", request("GET", "/api/checkgames")},
        {"owner's list", request("GET", "/api/checkgames2", {{"username", "ann@example.org"}})},
        {"plays", request("GET", "/api/checkscorepergame", {{"gamename", "Castle"}})},
        {"a play", request("POST", "/api/addscore", {{"username", "Castle"}, {"score", "1"}})},
        {"a like", request("POST", "/api/addlikes", {{"username", "Castle"}, {"score", "1"}})},
        {"publishing", request("POST", "/api/addgame", {{"username", "ann@example.org"}, {"gamename", "Castle"}})},
        {"a file upload", request("POST", "/uploadfile.php", {{"name", "a.bin"}})},
    };
}

// Compares the name exactly, case included, and returns the first match. A missing header gives an
// empty string, which is how the tables below write "no Retry-After" as "".
std::string header(const Response& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return {};
}

TEST(Unavailable, RecordsThatCannotBeReachedAre503WithRetryAfterAndOtherFailures500Without) {
    struct Store {
        long code;
        int status;
        const char* retryAfter;
    };
    // Code 0 stands for a failure with no status of its own. Both rows run the same requests, so
    // the difference in the replies can come from the error code alone.
    for (const Store& s : {Store{storage::kUnavailableStatus, 503, "1"}, Store{0, 500, ""}}) {
        // Everything is made afresh for each row. The router is declared after the objects that
        // deps points to, so it and its handlers are destroyed before them.
        testsupport::TempDir dir("unavailable");
        FailingRecords records({"connection to the database lost", s.code});
        storage::FileBlobs blobs(dir.path());
        storage::StoredBytes stored;
        AnyoneIsAnn verifier;
        Router router;
        BackendDeps deps;
        deps.dataDir = dir.path();
        deps.store = &records;
        deps.blobs = &blobs;
        deps.storedBytes = &stored;
        deps.verifier = &verifier;
        registerBackendRoutes(router, deps);
        for (auto& c : routesThatReadOrWriteRecords()) {
            SCOPED_TRACE(std::string(c.what) + ", error code " + std::to_string(s.code));
            // The handler is looked up and called directly, with no socket between. The assertion
            // must stop the test on a missing route, as the pointer is dereferenced below.
            const Route* route = router.find(c.request.method, c.request.path);
            ASSERT_NE(route, nullptr);
            // The upload alone needs content; the other cases carry all their input in the query.
            c.request.body = c.request.method == "POST" && c.request.path == "/uploadfile.php" ? "bytes" : "";
            const Response r = route->handler(c.request);
            EXPECT_EQ(r.status, s.status) << r.body;
            EXPECT_EQ(header(r, "Retry-After"), s.retryAfter);
        }
        // Nothing was stored for the refused upload.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "uploads" / "a.bin"));
    }
}

TEST(Unavailable, CloudStorageFailuresKeepTheirStatusAndOnly503HasRetryAfter) {
    struct Row {
        long code;
        int status;
        const char* retryAfter;
    };
    // A full store is told apart from an unreachable one: 507 comes without Retry-After, since
    // waiting a second does not free space.
    for (const Row& row : {Row{storage::kUnavailableStatus, 503, "1"}, Row{storage::kStorageFullStatus, 507, ""},
                           Row{0, 500, ""}}) {
        SCOPED_TRACE(row.code);
        const Response r = cloud::storageFailure({"store error", row.code});
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(header(r, "Retry-After"), row.retryAfter);
        // The JSON body must repeat the HTTP status, not the store's code: for the row with code 0
        // the text looked for is "code":500.
        EXPECT_NE(r.body.find("\"code\":" + std::to_string(row.status)), std::string::npos) << r.body;
    }
}

}  // namespace
}  // namespace server
