// What the server refuses: hostile names, oversized bodies and headers, slow clients; and what it
// must not lose: concurrent counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "net/url_encoding.h"
#include "server/backend_api.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

using server::testing::rawExchange;
using server::testing::StalledReader;
using server::testing::statusOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// How long a raw exchange waits for the server to answer or close. Passing runs end as soon as it
// does; the bound is only a safety net, generous for a loaded machine under the sanitizers.
constexpr std::chrono::seconds kReplyBound{30};

class LimitsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        startServer();
        token_ = tokenFor("ann@example.org");
    }
    std::string raw(const std::vector<std::string>& pieces) {
        auto r = rawExchange("127.0.0.1", server_->port(), pieces, kReplyBound);
        EXPECT_FALSE(r.timedOut);
        return r.received;
    }
    std::string token_;
};

TEST_F(LimitsTest, HostileNamesAreRefusedAndNothingIsWritten) {
    const std::string ok = "Castle";
    ASSERT_EQ(publish(ok, "ann@example.org", token_, "png", "doc"), (std::vector<int>{200, 200, 200}));
    const auto before = snapshotFolder(dir_);
    const std::vector<std::string> hostile = {
        "",          "../etc",   "a/b",     "a\\b",         "..",           ".",       std::string("a\0b", 3),
        "line\nend", "tab\there", "bell\x07", "del\x7f",     std::string(129, 'x'), "\xff\xfe", "\xC0\xAF",
        "..%2f",     "x..y",     "\xC2\x85next-line"};
    const std::string boundary = "BoUnDaRy";
    for (const auto& name : hostile) {
        SCOPED_TRACE(net::percentEncode(name));
        const std::string q = net::percentEncode(name);
        std::vector<int> statuses = publish(name, "ann@example.org", token_, "png", "doc");
        statuses.push_back(client().request("POST", "/api/addscore?username=" + q + "&score=1").status);
        statuses.push_back(client().request("POST", "/api/addlikes?username=" + q + "&score=1").status);
        statuses.push_back(client().request("GET", "/api/checkscorepergame?gamename=" + q).status);
        statuses.push_back(client().request("GET", "/api/checklikespergame?gamename=" + q).status);
        statuses.push_back(client().request("POST", "/uploadfile.php?name=" + q, "<level></level>", bearer(token_)).status);
        HeaderList h = bearer(token_);
        h.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
        statuses.push_back(client()
                               .request("POST", "/uploadfile.php",
                                        multipartBody(boundary, {}, {{"file", name, "text/xml", "<level></level>"}}), h)
                               .status);
        for (int s : statuses) EXPECT_TRUE(s >= 400 && s < 500) << s;
        for (const char* prefix : {"/images/", "/levels/", "/Levels/"}) {
            const int s = client().request("GET", prefix + q + ".png").status;
            EXPECT_TRUE(s == 400 || s == 404) << prefix << " " << s;
        }
    }
    EXPECT_EQ(changedFiles(before, snapshotFolder(dir_)), "");
    EXPECT_EQ(client().request("GET", "/api/checkgames").body, R"([{"gamename":"Castle","username":"ann@example.org"}])");
    // Malformed escapes in the query are refused too.
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=%zz").status, 400);
    HttpReply reason = client().request("GET", "/api/checkscorepergame?gamename=a%2Fb");
    EXPECT_EQ(reason.status, 400);
    EXPECT_EQ(std::count(reason.body.begin(), reason.body.end(), '\n'), 1) << reason.body;
}

TEST_F(LimitsTest, OversizedBodiesGet413) {
    ASSERT_EQ(publish("G", "ann@example.org", token_, "png", "doc"), (std::vector<int>{200, 200, 200}));
    const std::string auth = "Authorization: Bearer " + token_ + "\r\n";
    struct Case {
        const char* what;
        std::string path;
        std::size_t limit;
    };
    const std::vector<Case> cases = {{"thumbnail", "/uploadimage.php", kThumbnailLimit},
                                     {"level document", "/upload.php", kLevelDocumentLimit},
                                     {"form", "/api/addscore?username=G", kFormLimit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared length over the limit: refused from the header alone.
        const std::string declared = "POST " + c.path + " HTTP/1.1\r\nHost: x\r\n" + auth +
                                     "Content-Length: " + std::to_string(c.limit + 1) + "\r\n\r\n";
        EXPECT_EQ(statusOf(raw({declared})), 413);
    }
    // Chunked: refused once the chunks pass the limit.
    std::vector<std::string> pieces = {"POST /api/addscore?username=G HTTP/1.1\r\nHost: x\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n"};
    const std::string chunk(64 * 1024, 'a');
    for (std::size_t sent = 0; sent <= kFormLimit; sent += chunk.size()) pieces.push_back("10000\r\n" + chunk + "\r\n");
    pieces.push_back("0\r\n\r\n");
    EXPECT_EQ(statusOf(raw(pieces)), 413);
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=G").body, R"({"gamename":"G","played":"0"})");
    // A small gzip body that expands past the limit.
    HeaderList form = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Content-Encoding", "gzip"}};
    const std::string bomb = gzip("username=G&pad=" + std::string(kFormLimit, 'x'));
    ASSERT_LT(bomb.size(), 100000u);
    EXPECT_EQ(client().request("POST", "/api/addscore", bomb, form).status, 413);
    // Within the limit, gzip and deflate bodies are decoded.
    HeaderList h = bearer(token_);
    h.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    h.emplace_back("Content-Encoding", "gzip");
    EXPECT_EQ(client().request("POST", "/upload.php", gzip("name=Zip_CustomLevel&data=zipped"), h).status, 200);
    EXPECT_EQ(client().request("GET", "/levels/Zip_CustomLevel.txt").body, "zipped");
    h.back().second = "deflate";
    EXPECT_EQ(client().request("POST", "/upload.php", zlibDeflate("name=Def_CustomLevel&data=deflated"), h).status, 200);
    EXPECT_EQ(client().request("GET", "/levels/Def_CustomLevel.txt").body, "deflated");
    h.back().second = "br";
    EXPECT_EQ(client().request("POST", "/upload.php", "name=Br_CustomLevel&data=x", h).status, 415);
    h.back().second = "gzip";
    EXPECT_EQ(client().request("POST", "/upload.php", "not gzip at all, really", h).status, 400);
    EXPECT_EQ(client().request("GET", "/levels/Br_CustomLevel.txt").status, 404);
    // Just at the limit is fine.
    const std::string prefix = "username=G&pad=";
    EXPECT_EQ(client()
                  .request("POST", "/api/addscore", prefix + std::string(kFormLimit - prefix.size(), 'p'),
                           {{"Content-Type", "application/x-www-form-urlencoded"}})
                  .status,
              200);
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=G").body, R"({"gamename":"G","played":"1"})");
}

// Chunked text that is not chunk data (extensions on the chunk-size lines, trailers after the last
// chunk) is held to the header bound, whether it arrives whole or never ends.
TEST_F(LimitsTest, ChunkExtensionsAndTrailersAreBoundLikeHeaders) {
    ASSERT_EQ(publish("G", "ann@example.org", token_, "png", "doc"), (std::vector<int>{200, 200, 200}));
    const std::string head = "POST /api/addscore?username=G HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n";
    const std::string big(20 * 1024, 'e');  // over the 16 KiB header bound
    const std::string flood(2 * kFormLimit, 'e');
    std::string manySmall;
    for (int i = 0; i < 6; ++i) manySmall += "1;a=" + std::string(4 * 1024, 'v') + "\r\nx\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"one long extension", {head, "1;" + big + "\r\nx\r\n0\r\n\r\n"}},
        {"extensions that add up", {head, manySmall + "0\r\n\r\n"}},
        {"one long trailer", {head, "1\r\nx\r\n0\r\nX-Trailer: " + big + "\r\n\r\n"}},
        {"an extension that never ends", {head, "1;", flood}},
        {"a trailer that never ends", {head, "0\r\nX-Trailer: ", flood}},
    };
    for (const auto& c : cases) EXPECT_EQ(statusOf(raw(c.pieces)), 431) << c.what;
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=G").body, R"({"gamename":"G","played":"0"})");
    // Small ones are fine.
    EXPECT_EQ(statusOf(raw({head, "1;a=b\r\nx\r\n0\r\nX-Trailer: y\r\n\r\n"})), 200);
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=G").body, R"({"gamename":"G","played":"1"})");
}

TEST_F(LimitsTest, OversizedHeadersGet431) {
    const std::string big = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(64 * 1024, 'f') + "\r\n\r\n";
    EXPECT_EQ(statusOf(raw({big})), 431);
    const std::string longTarget = "GET /healthz?" + std::string(64 * 1024, 'q') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    EXPECT_EQ(statusOf(raw({longTarget})), 431);
}

TEST_F(LimitsTest, UnknownRoutesAndMethods) {
    EXPECT_EQ(client().request("GET", "/nothing/here").status, 404);
    EXPECT_EQ(client().request("GET", "/api/addscore?username=G").status, 405);
    EXPECT_EQ(client().request("POST", "/api/checkgames").status, 405);
    EXPECT_EQ(statusOf(raw({"this is not http\r\n\r\n"})), 400);
    EXPECT_EQ(client().request("GET", "/healthz").status, 200);
}

TEST_F(LimitsTest, ConcurrentPlaysAreAllCounted) {
    ASSERT_EQ(publish("Rush", "ann@example.org", token_, "png", "doc"), (std::vector<int>{200, 200, 200}));
    constexpr int kClients = 16;
    constexpr int kPlays = 500;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&] {
            HttpClient own("127.0.0.1", server_->port());
            for (int i = 0; i < kPlays; ++i)
                if (own.request("POST", "/api/addscore?username=Rush&score=1").status != 200) ++failures;
            if (own.request("POST", "/api/addlikes?username=Rush&score=1").status != 200) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=Rush").body,
              R"({"gamename":"Rush","played":"8000"})");
    EXPECT_EQ(client().request("GET", "/api/checklikespergame?gamename=Rush").body,
              R"({"gamename":"Rush","likes":"16","played":"16"})");
}

// Clients that ask for large replies and read none of them hold the server to one piece of each
// reply, not the reply: file and object bodies are read from disk while they are sent.
TEST_F(LimitsTest, LargeRepliesAreSentInPiecesNotHeldWhole) {
    const std::string png(4u << 20, 'p');
    ASSERT_EQ(publish("Big", "ann@example.org", token_, png, "doc"), (std::vector<int>{200, 200, 200}));
    const std::string object(4u << 20, 'o');
    ASSERT_EQ(client().request("POST", "/v0/b/b/o?name=big", object).status, 200);
    constexpr int kEach = 8;
    std::vector<std::unique_ptr<StalledReader>> readers;
    for (int i = 0; i < kEach; ++i)
        for (const char* target : {"/images/Big.png", "/v0/b/b/o/big?alt=media"})
            readers.push_back(std::make_unique<StalledReader>("127.0.0.1", server_->port(),
                                                              std::string("GET ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    for (auto& r : readers) EXPECT_THAT(r->readHead(kReplyBound), StartsWith("HTTP/1.1 200"));
    constexpr std::uint64_t kPiece = 64u << 10;
    EXPECT_LE(server_->stats().peakReplyBytesHeld, (2 * kEach + 1) * kPiece);
    readers.clear();
    // A reader that takes them gets them whole.
    EXPECT_EQ(client().request("GET", "/images/Big.png").body, png);
    EXPECT_EQ(client().request("GET", "/v0/b/b/o/big?alt=media").body, object);
}

class ConnectionCapTest : public ServerTest {};

TEST_F(ConnectionCapTest, ConnectionsBeyondTheCapAreAnswered503) {
    options_.maxConnections = 2;
    startServer();
    HttpClient first("127.0.0.1", server_->port());
    auto second = std::make_unique<HttpClient>("127.0.0.1", server_->port());
    ASSERT_EQ(first.request("GET", "/healthz").status, 200);  // both stay open (keep-alive)
    ASSERT_EQ(second->request("GET", "/healthz").status, 200);
    const auto third = rawExchange("127.0.0.1", server_->port(), {"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"},
                                   kReplyBound);
    EXPECT_FALSE(third.timedOut);
    EXPECT_EQ(statusOf(third.received), 503);
    EXPECT_THAT(third.received, HasSubstr("Connection: close"));
    EXPECT_EQ(first.request("GET", "/healthz").status, 200);
    // Once one goes and the server has seen it go, a new connection is served again. The bound
    // only keeps a server that never notices from hanging the test.
    second.reset();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server_->stats().openConnections > 1 && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    ASSERT_EQ(server_->stats().openConnections, 1u);
    EXPECT_EQ(HttpClient("127.0.0.1", server_->port()).request("GET", "/healthz").status, 200);
    EXPECT_THAT(logLines(), ::testing::Contains(::testing::MatchesRegex("- - 503 12 [0-9.]+ms")));
}

// Uploads that are small on the wire (compressed) but large once decoded stop at the bound on
// stored bytes: 507, and nothing of the refused upload is kept.
// Once on the data folder's records, once on PostgreSQL's (the bound counted there).
class StoredBytesTest : public ServerTest, public ::testing::WithParamInterface<RecordsKind> {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (GetParam() == RecordsKind::postgresql) {
            PLOVIK_NEED_POSTGRES();
            usePostgresRecords();
        }
        options_.maxStoredBytes = 8u << 20;
        startServer();
        token_ = tokenFor("ann@example.org");
    }
    int putObject(const std::string& name, std::size_t decodedBytes) {
        return client()
            .request("POST", "/v0/b/b/o?name=" + name, gzip(std::string(decodedBytes, 'z')),
                     {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}})
            .status;
    }
    std::size_t objectFiles() {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "cloud" / "objects")) n += e.is_regular_file();
        return n;
    }
    std::string token_;
};
INSTANTIATE_TEST_SUITE_P(Records, StoredBytesTest, ::testing::ValuesIn(kRecordsKinds), recordsKindName);

TEST_P(StoredBytesTest, UploadsPastTheBoundAre507AndNothingIsKept) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(putObject("o" + std::to_string(i), 2u << 20), 200) << i;  // exactly full
    EXPECT_EQ(putObject("o4", 2u << 20), 507);
    EXPECT_EQ(client().request("GET", "/v0/b/b/o/o4").status, 404);
    EXPECT_EQ(objectFiles(), 4u);
    EXPECT_EQ(client().request("PUT", "/db/SavedLevels/x.json", "\"x_CustomLevel.json\"").status, 507);
    EXPECT_EQ(client().request("GET", "/db/SavedLevels.json").body, "null");
    HeaderList image = bearer(token_);
    image.emplace_back("Content-Type", "multipart/form-data; boundary=B");
    EXPECT_EQ(client()
                  .request("POST", "/uploadimage.php", multipartBody("B", {}, {{"file", "G.png", "image/png", "png"}}), image)
                  .status,
              507);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "images" / "G.png"));
    // A decoded body past the route's own limit is refused before anything counts.
    EXPECT_EQ(putObject("huge", (16u << 20) + 1), 413);
    // What is removed makes room again, and a replaced object counts once.
    EXPECT_EQ(client().request("DELETE", "/v0/b/b/o/o0").status, 204);
    EXPECT_EQ(putObject("o4", 1u << 20), 200);
    EXPECT_EQ(putObject("o4", 1u << 20), 200);
    EXPECT_EQ(client().request("PUT", "/db/SavedLevels/x.json", "\"x_CustomLevel.json\"").status, 200);
    EXPECT_EQ(objectFiles(), 4u);
}

// A refused upload leaves no trace in the database either: the name it would have stored stays free
// for whoever stores it first once there is room.
TEST_P(StoredBytesTest, AnUploadRefusedForWantOfRoomClaimsNoName) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(putObject("o" + std::to_string(i), 2u << 20), 200) << i;
    auto uploads = [this](const std::string& token) {
        HeaderList image = bearer(token);
        image.emplace_back("Content-Type", "multipart/form-data; boundary=B");
        HeaderList form = bearer(token);
        form.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        return std::vector<int>{
            client()
                .request("POST", "/uploadimage.php", multipartBody("B", {}, {{"file", "G.png", "image/png", "png"}}), image)
                .status,
            client().request("POST", "/upload.php", "name=G_CustomLevel&data=doc", form).status,
            client().request("POST", "/uploadfile.php?name=f.xml", "<level></level>", bearer(token)).status};
    };
    EXPECT_EQ(uploads(token_), (std::vector<int>{507, 507, 507}));
    ASSERT_EQ(client().request("DELETE", "/v0/b/b/o/o0").status, 204);
    EXPECT_EQ(uploads(tokenFor("bob@example.org")), (std::vector<int>{200, 200, 200}));
}

TEST_P(StoredBytesTest, TheBoundCountsWhatIsAlreadyStoredAtStart) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(putObject("o" + std::to_string(i), 2u << 20), 200);
    server_->stop();
    server_.reset();
    startServer();
    EXPECT_EQ(putObject("fits", 2u << 20), 200);
    EXPECT_EQ(putObject("over", 1024), 507);
}

class SlowClientTest : public ServerTest {};

TEST_F(SlowClientTest, ASlowClientIsCutOff) {
    options_.requestDeadline = std::chrono::milliseconds(300);
    options_.idleTimeout = std::chrono::milliseconds(300);
    startServer();
    // Half a header, then nothing: the server closes the connection at its deadline.
    auto half = rawExchange("127.0.0.1", server_->port(), {"POST /api/addscore?username=G HTTP/1.1\r\nHost: x\r\n"},
                            kReplyBound);
    EXPECT_FALSE(half.timedOut);
    EXPECT_EQ(half.received, "");
    // A body that never completes.
    auto body = rawExchange("127.0.0.1", server_->port(),
                            {"POST /api/addscore?username=G HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab"},
                            kReplyBound);
    EXPECT_FALSE(body.timedOut);
    EXPECT_EQ(body.received, "");
    // A connection that sends nothing at all.
    auto silent = rawExchange("127.0.0.1", server_->port(), {}, kReplyBound);
    EXPECT_FALSE(silent.timedOut);
    // Meanwhile and afterwards, the server serves others, and the cut-off request counted nothing.
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=G").body, R"({"gamename":"G","played":"0"})");
}

}  // namespace
}  // namespace server::test
