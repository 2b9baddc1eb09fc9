// Two plovik-server processes on one PostgreSQL schema and one S3 bucket, behind nginx with the
// shipped configuration: they must behave as one server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/url_encoding.h"
#include "tests/server/scaled_backend.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

// Starts two server processes that share records and blobs, with nginx in front, and checks over
// HTTP that work done through one shows on the other. The helpers here each open a client to a
// given port, so the same request can go to instance a_, instance b_ or the proxy. Each test first
// calls start(), which makes a new schema and bucket, brings up the instances and then nginx, and
// fetches one token from each instance. Most tests then write on one side and read on the other;
// the last kills an instance under load.
constexpr const char* kAnn = "ann@example.org";
constexpr const char* kBob = "bob@example.org";

// A free function, since TwoInstances does not derive from ServerTest and so lacks its bearer().
HeaderList bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// The level is stored under game + "_CustomLevel" and read back at /levels/ with ".txt" added:
// "Castle" becomes /levels/Castle_CustomLevel.txt. Both values are percent-encoded, as a bare "&"
// or "=" in the data would break the form apart.
HttpReply uploadLevel(std::uint16_t port, const std::string& token, const std::string& game, const std::string& data) {
    HttpClient c("127.0.0.1", port);
    const std::string body = "name=" + net::percentEncode(game + "_CustomLevel") + "&data=" + net::percentEncode(data);
    auto headers = bearer(token);
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return c.request("POST", "/upload.php", body, headers);
}

// The boundary in the header must match the one given to multipartBody. The part's file name
// decides where the image is read: "Castle" is served at /images/Castle.png.
HttpReply uploadImage(std::uint16_t port, const std::string& token, const std::string& game, const std::string& png) {
    HttpClient c("127.0.0.1", port);
    auto headers = bearer(token);
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=XyZ");
    return c.request("POST", "/uploadimage.php",
                     multipartBody("XyZ", {{"frameCount", "1"}}, {{"file", game + ".png", "image/png", png}}), headers);
}

// Everything travels in the query and the body stays empty; the token has to belong to the account
// named by email.
HttpReply addGame(std::uint16_t port, const std::string& token, const std::string& email, const std::string& game) {
    HttpClient c("127.0.0.1", port);
    return c.request("POST", "/api/addgame?username=" + net::percentEncode(email) + "&gamename=" + net::percentEncode(game),
                     "", bearer(token));
}

// Sends no token, so what the tests read this way is readable without signing in.
HttpReply get(std::uint16_t port, const std::string& target) {
    HttpClient c("127.0.0.1", port);
    return c.request("GET", target);
}

// Starting is left to start() rather than SetUp, so that a test can pass its own server arguments.
class TwoInstances : public ::testing::Test {
protected:
    void SetUp() override {
        services_ = Services::fromEnvironment();
        PLOVIK_NEED(!services_.postgres.empty(), "PostgreSQL (PLOVIK_TEST_POSTGRES)");
        PLOVIK_NEED(!services_.s3.empty(), "an S3 store (PLOVIK_TEST_S3 and the AWS keys)");
        PLOVIK_NEED(!testsupport::nginxBinary().empty(), "nginx");
    }

    // Two instances (and nginx) on a schema and a bucket of this test's own.
    void start(std::vector<std::string> extraArgs = {}) {
        // The schema has to exist before the instances start, since its URI is part of their
        // options.
        schema_ = std::make_unique<Schema>(services_.postgres);
        ASSERT_TRUE(schema_->made());
        InstanceOptions o;
        o.records = schema_->uri();
        // The random tag keeps the objects of one test out of the bucket of another.
        o.blobs = bucketUri(services_.s3, randomTag());
        o.env = services_.credentials;
        o.extraArgs = std::move(extraArgs);
        instances_ = std::make_unique<Instances>(o, 2, dir_.path());
        ASSERT_TRUE(instances_->ready()) << instances_->whatFailed();
        // nginx comes after both instances are ready.
        ASSERT_TRUE(instances_->startNginx().ready()) << instances_->whatFailed();
        a_ = instances_->port(0);
        b_ = instances_->port(1);
        proxy_ = instances_->nginxPort();
        // Fetched from the instances directly, because nginx answers 404 for /dev/token. Ann's
        // token is issued by a_ and Bob's by b_, so using either on the other side also tests that
        // tokens are shared.
        annToken_ = devToken(a_, kAnn);
        bobToken_ = devToken(b_, kBob);
        ASSERT_FALSE(annToken_.empty());
        ASSERT_FALSE(bobToken_.empty());
    }

    Services services_;
    testsupport::TempDir dir_{"two-instances"};
    std::unique_ptr<Schema> schema_;
    // Declared after schema_ and dir_, so it is destroyed before them, while the schema and the
    // folder still exist.
    std::unique_ptr<Instances> instances_;
    std::uint16_t a_ = 0, b_ = 0, proxy_ = 0;
    std::string annToken_, bobToken_;
};

TEST_F(TwoInstances, ATokenFromOneIsAcceptedByTheOther) {
    // A failed ASSERT inside start() returns only from start(); this wrapper also ends the test,
    // which would otherwise go on without working ports.
    ASSERT_NO_FATAL_FAILURE(start());
    for (const std::uint16_t port : {a_, b_, proxy_}) {
        HttpClient c("127.0.0.1", port);
        const auto r = c.request("POST", "/auth/signin", "", bearer(annToken_));
        EXPECT_EQ(r.status, 200) << "port " << port << ": " << r.body;
        EXPECT_NE(r.body.find(kAnn), std::string::npos) << r.body;
    }
    // Through nginx every client is on loopback, so the dev issuer must not be reachable there.
    HttpClient c("127.0.0.1", proxy_);
    EXPECT_EQ(c.request("POST", "/dev/token", "email=eve%40example.org",
                        {{"Content-Type", "application/x-www-form-urlencoded"}})
                  .status,
              404);
}

TEST_F(TwoInstances, AnUploadOnOneIsReadOnTheOther) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string level = R"({"InSceneObjects":[{"name":"House"}]})";
    // The 8-byte PNG signature and 50000 filler bytes, 50008 in all.
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(50000, 'p');
    ASSERT_EQ(uploadImage(a_, annToken_, "Castle", png).status, 200);
    ASSERT_EQ(uploadLevel(a_, annToken_, "Castle", level).status, 200);
    ASSERT_EQ(addGame(a_, annToken_, kAnn, "Castle").status, 200);
    for (const std::uint16_t port : {b_, proxy_}) {
        SCOPED_TRACE("port " + std::to_string(port));
        EXPECT_EQ(get(port, "/levels/Castle_CustomLevel.txt").body, level);
        const auto image = get(port, "/images/Castle.png");
        EXPECT_EQ(image.status, 200);
        // Compared with == inside EXPECT_TRUE so that a failure prints the size rather than the
        // whole binary body.
        EXPECT_TRUE(image.body == png) << image.body.size() << " bytes";
        const auto list = nlohmann::json::parse(get(port, "/api/checkgames").body, nullptr, false);
        ASSERT_TRUE(list.is_array());
        // The schema is new for this test, so the game just added must be the only one.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["gamename"], "Castle");
        EXPECT_EQ(list[0]["username"], kAnn);
    }
}

// Through nginx's unbuffered upload path: a body near the largest route limit arrives whole at an
// instance; one past nginx's limit is refused before any instance sees it.
TEST_F(TwoInstances, LargeUploadsThroughNginxArriveWhole) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::string png = "\x89PNG\r\n\x1a\n";
    // Grows the body to 6 MiB, 6291456 bytes. The repeating alphabet makes most dropped or shifted
    // chunks visible in the comparison, which a single repeated letter would not.
    for (int i = 0; png.size() < (6u << 20); ++i) png += static_cast<char>('a' + i % 26);
    ASSERT_EQ(uploadImage(proxy_, annToken_, "Big", png).status, 200);
    for (const std::uint16_t port : {a_, b_}) {
        const auto image = get(port, "/images/Big.png");
        EXPECT_EQ(image.status, 200);
        EXPECT_TRUE(image.body == png) << "port " << port << ": " << image.body.size() << " bytes";
    }
    HttpClient c("127.0.0.1", proxy_, std::chrono::seconds(20));
    // One byte over 16 MiB: 16777217.
    EXPECT_EQ(c.request("POST", "/uploadfile.php?name=huge.bin", std::string((16u << 20) + 1, 'h'), bearer(annToken_)).status,
              413);
    EXPECT_EQ(get(a_, "/Levels/huge.bin").status, 404);
}

TEST_F(TwoInstances, AnObjectStoredThroughOneIsReadThroughTheOther) {
    ASSERT_NO_FATAL_FAILURE(start());
    HttpClient c("127.0.0.1", a_);
    // The encoded slash keeps "Saved/town.json" a single object name; the reads below must encode
    // it the same way to stay in one path segment.
    ASSERT_EQ(c.request("POST", "/v0/b/plovik-levels/o?name=Saved%2Ftown.json", "{\"a\":1}",
                        {{"Content-Type", "application/json"}})
                  .status,
              200);
    for (const std::uint16_t port : {b_, proxy_})
        EXPECT_EQ(get(port, "/v0/b/plovik-levels/o/Saved%2Ftown.json?alt=media").body, "{\"a\":1}") << "port " << port;
}

TEST_F(TwoInstances, ConcurrentPlaysOnBothAreAllCounted) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(uploadLevel(a_, annToken_, "Race", "{}").status, 200);
    ASSERT_EQ(addGame(a_, annToken_, kAnn, "Race").status, 200);
    // 1000 / 8 gives 125 plays per thread. The count per instance must stay divisible by the
    // threads, or the division drops plays and the expected total is never reached.
    constexpr int kPerInstance = 1000, kThreadsPerInstance = 8;
    std::atomic<int> failed{0};
    std::vector<std::thread> players;
    for (const std::uint16_t port : {a_, b_})
        for (int t = 0; t < kThreadsPerInstance; ++t)
            players.emplace_back([&, port] {
                // One client per thread, so the plays arrive on separate connections at the same
                // time.
                HttpClient c("127.0.0.1", port);
                for (int i = 0; i < kPerInstance / kThreadsPerInstance; ++i)
                    if (c.request("POST", "/api/addscore?username=Race&score=1").status != 200) ++failed;
            });
    for (auto& p : players) p.join();
    EXPECT_EQ(failed.load(), 0);
    for (const std::uint16_t port : {a_, b_}) {
        // With exceptions off, a body that is not JSON gives a discarded value, which the
        // is_object check catches.
        const auto counted = nlohmann::json::parse(get(port, "/api/checkscorepergame?gamename=Race").body, nullptr, false);
        ASSERT_TRUE(counted.is_object());
        // The count is sent as a string: "2000" for the two instances together.
        EXPECT_EQ(counted["played"], std::to_string(2 * kPerInstance)) << "port " << port;
    }
}

TEST_F(TwoInstances, ANameClaimedOnOneCannotBeClaimedOnTheOther) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Ann claims the name with a level alone, so the refused thumbnail and publication below show
    // that the claim covers those as well.
    ASSERT_EQ(uploadLevel(a_, annToken_, "Castle", "ann's").status, 200);
    struct Attempt {
        const char* what;
        std::function<HttpReply()> send;
    };
    const std::vector<Attempt> attempts = {
        {"level", [&] { return uploadLevel(b_, bobToken_, "Castle", "bob's"); }},
        {"thumbnail", [&] { return uploadImage(b_, bobToken_, "Castle", "\x89PNG bob"); }},
        {"publication", [&] { return addGame(b_, bobToken_, kBob, "Castle"); }},
    };
    for (const auto& a : attempts) EXPECT_EQ(a.send().status, 403) << a.what;
    EXPECT_EQ(get(b_, "/levels/Castle_CustomLevel.txt").body, "ann's");
    // Ann never sent a thumbnail, so any image here would be Bob's refused one.
    EXPECT_EQ(get(b_, "/images/Castle.png").status, 404);

    // Claims raced on the two instances at once: one account wins each name, and its bytes stay.
    for (int round = 0; round < 8; ++round) {
        // A new name each round, so every race starts unclaimed.
        const std::string game = "Race" + std::to_string(round);
        HttpReply ann, bob;
        std::thread t([&] { ann = uploadLevel(a_, annToken_, game, "ann's"); });
        bob = uploadLevel(b_, bobToken_, game, "bob's");
        // The thread writes ann, so it must be joined before the reply is read.
        t.join();
        SCOPED_TRACE(game);
        // A multiset ignores who won but still fails on two winners or two refusals.
        EXPECT_EQ(std::multiset<int>({ann.status, bob.status}), std::multiset<int>({200, 403}));
        EXPECT_EQ(get(a_, "/levels/" + game + "_CustomLevel.txt").body, ann.status == 200 ? "ann's" : "bob's");
    }
}

TEST_F(TwoInstances, TheBoundOnStoredBytesHoldsAcrossBoth) {
    ASSERT_NO_FATAL_FAILURE(start({"--max-stored-mib", "1"}));
    const std::string big(700 * 1024, 'x');
    // Of the 1048576 bytes allowed this takes 716800 and leaves 331776. Another 716800 cannot fit,
    // while the 204800 of the third upload can, provided the refused one was not counted.
    ASSERT_EQ(uploadLevel(a_, annToken_, "First", big).status, 200);
    EXPECT_EQ(uploadLevel(b_, bobToken_, "Second", big).status, 507);
    EXPECT_EQ(get(a_, "/levels/Second_CustomLevel.txt").status, 404);
    // What is left of the bound is still given, on either instance.
    EXPECT_EQ(uploadLevel(b_, bobToken_, "Third", std::string(200 * 1024, 'y')).status, 200);
}

TEST_F(TwoInstances, AnInstanceKilledMidUploadLosesNothingAcknowledgedAndTheOtherServes) {
    ASSERT_NO_FATAL_FAILURE(start());
    // An upload whose body is still coming when the instance dies.
    const int stalled = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(a_);
        ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // The header announces 100000 bytes but only 50000 follow, so the request stays
        // unfinished. The socket is closed only after the kill, so it is the instance's death that
        // cuts the upload off.
        const std::string head = "POST /uploadfile.php?name=unfinished.bin HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                 annToken_ + "\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, 'u');
        ASSERT_EQ(::send(stalled, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    }
    std::mutex mutex;
    std::condition_variable more;
    std::vector<std::pair<std::string, std::string>> acknowledged;  // name, bytes
    std::atomic<bool> stop{false};
    std::vector<std::thread> uploaders;
    for (int t = 0; t < 4; ++t)
        uploaders.emplace_back([&, t] {
            // The short timeout keeps an uploader from waiting long on an instance that has died.
            HttpClient c("127.0.0.1", a_, std::chrono::seconds(5));
            for (int i = 0; !stop; ++i) {
                const std::string name = "f" + std::to_string(t) + "-" + std::to_string(i) + ".bin";
                // Length and letter vary with thread and round, so mixed-up files would show:
                // thread 2 at round 3 sends 22003 times "d".
                const std::string bytes(20000 + 1000 * t + i, static_cast<char>('a' + (i % 26)));
                // Only a 200 puts a file on the list. An upload cut off by the kill may or may not
                // have been stored, so nothing is expected of it.
                if (c.request("POST", "/uploadfile.php?name=" + name, bytes, bearer(annToken_)).status == 200) {
                    std::lock_guard lock(mutex);
                    acknowledged.emplace_back(name, bytes);
                    more.notify_all();
                }
            }
        });
    {
        std::unique_lock lock(mutex);
        // Waits for 40 acknowledged files so that the kill lands in the middle of steady
        // uploading; the time limit keeps a failing instance from hanging the test.
        more.wait_for(lock, std::chrono::seconds(20), [&] { return acknowledged.size() >= 40; });
    }
    // The kill comes before stop is set, so the uploaders are still sending when the instance
    // dies.
    instances_->server(0).kill();
    stop = true;
    // After the joins nothing else touches the list, so it is read below without the lock.
    for (auto& u : uploaders) u.join();
    ::close(stalled);

    ASSERT_GE(acknowledged.size(), 40u);
    for (const auto& [name, bytes] : acknowledged) {
        const auto r = get(b_, "/Levels/" + name);
        EXPECT_EQ(r.status, 200) << name;
        EXPECT_TRUE(r.body == bytes) << name << ": " << r.body.size() << " bytes of " << bytes.size();
    }
    EXPECT_EQ(get(b_, "/Levels/unfinished.bin").status, 404);
    // nginx sends everything to the instance that is left.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(get(proxy_, "/api/checkgames").status, 200) << i;
    HttpClient c("127.0.0.1", proxy_);
    // The token was issued by the instance that is now dead, and the one left must still accept
    // it.
    EXPECT_EQ(c.request("POST", "/uploadfile.php?name=after.bin", "after", bearer(annToken_)).status, 200);
    EXPECT_EQ(get(b_, "/Levels/after.bin").body, "after");
}

}  // namespace
}  // namespace server::test
