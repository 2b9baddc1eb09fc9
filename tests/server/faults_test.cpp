// The scaled backend when a store goes away under it: requests are answered 503 with Retry-After
// (never a 500, never a hang), nothing half-written stays behind, and the server comes back by
// itself once the store is there again.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "net/url_encoding.h"
#include "tests/server/scaled_backend.h"
#include "tests/server/server_fixture.h"
#include "tests/support/tcp_forwarder.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;
// Both tests get their token for this address. The addgame query in the first test spells it again
// percent-encoded (ann%40example.org), so change the two together.
constexpr const char* kAnn = "ann@example.org";

HeaderList bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// A PostgreSQL cluster of this test's own (scripts/services/postgres in a temporary folder), so
// that stopping it hurts no other test. It keeps its port when started again.
class OwnCluster {
public:
    explicit OwnCluster(const fs::path& dir) : dir_(dir) {}
    // Stops the cluster also when an ASSERT leaves the test early. After an explicit stop() this
    // does nothing, because running_ is already false.
    ~OwnCluster() { stop(); }
    static fs::path script() { return fs::path(PLOVIK_SOURCE_DIR) / "scripts" / "services" / "postgres"; }

    // The cluster's URI once it runs; empty (and a test failure) when it does not start.
    std::string start() {
        // The log is a sibling of the cluster's folder (dir_ plus ".log"), not a file inside it;
        // log() reads the same path for the failure message.
        testsupport::ChildProcess p({{"/bin/bash", script().string(), "start", dir_.string()}, {}, {}, dir_.string() + ".log"});
        const std::string prefix = "export PLOVIK_TEST_POSTGRES=";
        std::string uri;
        // Reads until no further line comes instead of stopping at the match, so the script can
        // finish its output before wait() asks for the exit code. rfind(prefix, 0) == 0 is a
        // starts-with test: "export PLOVIK_TEST_POSTGRES=U" yields "U", and a later matching line
        // would replace an earlier one.
        while (auto line = p.readLine(std::chrono::seconds(60)))
            if (line->rfind(prefix, 0) == 0) uri = line->substr(prefix.size());
        const auto code = p.wait(std::chrono::seconds(60));
        EXPECT_EQ(code.value_or(-1), 0) << log();
        // A printed URI is not enough: the script must also have exited with 0. Otherwise the
        // caller gets an empty string, even if a URI was read.
        running_ = !uri.empty() && code == 0;
        return running_ ? uri : std::string();
    }
    // Can be called repeatedly: only a cluster that start() reported as running is stopped. The
    // load test stops it in the middle, starts it again, and leaves the last stop to the
    // destructor.
    void stop() {
        if (!running_) return;
        testsupport::ChildProcess p({{"/bin/bash", script().string(), "stop", dir_.string()}, {}, dir_.string() + ".stop.log", {}});
        EXPECT_EQ(p.wait(std::chrono::seconds(60)).value_or(-1), 0);
        running_ = false;
    }
    // Returns the whole log, or an empty string when the file cannot be opened.
    std::string log() const {
        std::ifstream in(dir_.string() + ".log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path dir_;
    bool running_ = false;
};

// What a stream of requests received, from several threads.
struct Tally {
    // add() and waitFor() hold this while they use the counters, which the load threads and the
    // test thread share. Once the load threads are joined, the test reads the counters without it.
    std::mutex mutex;
    std::condition_variable changed;
    // Each reply raises exactly one of ok, unavailable and other. withoutRetryAfter counts a
    // subset of unavailable.
    int ok = 0, unavailable = 0, other = 0, withoutRetryAfter = 0;
    // playsSent goes up whatever the reply was, playsAcknowledged only on a 200. Together they
    // bound the number of plays the server may report at the end.
    int playsSent = 0, playsAcknowledged = 0;
    // The current run of 200 replies over all threads together, in the order in which they took
    // the lock. Any other status sets it back to 0.
    int okInARow = 0;
    std::vector<std::string> others;

    void add(const HttpReply& r, bool play) {
        std::lock_guard lock(mutex);
        if (play) ++playsSent;
        if (r.status == 200) {
            ++ok;
            ++okInARow;
            if (play) ++playsAcknowledged;
        } else if (r.status == 503) {
            ++unavailable;
            okInARow = 0;
            if (r.header("retry-after").empty()) ++withoutRetryAfter;
        } else {
            ++other;
            okInARow = 0;
            // Keeps only the first five texts, so a long outage with wrong answers cannot pile up
            // thousands of them.
            if (others.size() < 5) others.push_back(std::to_string(r.status) + " " + r.error + r.body);
        }
        // Every reply can make a waiter's condition true, so each one wakes waitFor() to check
        // again.
        changed.notify_all();
    }
    // Waits (bounded) until done() holds; false when it did not.
    bool waitFor(const std::function<bool()>& done) {
        // done() is evaluated with the mutex held, so it may read the counters directly but must
        // not lock the mutex or call add(). On timeout wait_for returns done()'s last value, so a
        // condition met at the last moment still counts.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), done);
    }
};

// The phases follow counted replies, not sleeps: 200 good answers, stop the database, 100 answers
// of 503, start it again, then 200 good answers in a row. A slow machine therefore only takes
// longer, up to the 30 seconds of each wait.
TEST(Faults, TheRecordsDatabaseStoppedUnderLoadGives503AndTheServerRecoversByItself) {
    PLOVIK_NEED(fs::exists("/usr/lib/postgresql/15/bin/initdb") && fs::exists(OwnCluster::script()),
                "PostgreSQL 15 and scripts/services/postgres");
    testsupport::TempDir dir("records-down");
    OwnCluster cluster(dir.path() / "postgres");
    const std::string uri = cluster.start();
    ASSERT_FALSE(uri.empty());
    InstanceOptions o;
    o.records = uri;
    Instances instances(o, 1, dir.path() / "servers");
    ASSERT_TRUE(instances.ready()) << instances.whatFailed();
    const std::uint16_t port = instances.port(0);
    const std::string token = devToken(port, kAnn);
    {
        HttpClient c("127.0.0.1", port);
        ASSERT_EQ(c.request("POST", "/upload.php", "name=Game_CustomLevel&data=%7B%7D",
                            {{"Authorization", "Bearer " + token}, {"Content-Type", "application/x-www-form-urlencoded"}})
                      .status,
                  200);
        ASSERT_EQ(c.request("POST", "/api/addgame?username=ann%40example.org&gamename=Game", "", bearer(token)).status, 200);
    }

    Tally tally;
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int t = 0; t < 4; ++t)
        load.emplace_back([&] {
            // Each thread has a client of its own and sends its requests one after another; what
            // the threads write to in common is the tally.
            HttpClient c("127.0.0.1", port, std::chrono::seconds(10));
            while (!stop) {
                // Only addscore is marked as a play; the three GET requests below just read.
                tally.add(c.request("POST", "/api/addscore?username=Game&score=1"), true);
                tally.add(c.request("GET", "/api/checkgames"), false);
                tally.add(c.request("GET", "/db/SavedLevels.json"), false);
                tally.add(c.request("GET", "/v0/b/plovik-levels/o"), false);
            }
        });
    EXPECT_TRUE(tally.waitFor([&] { return tally.ok >= 200; }));
    cluster.stop();
    EXPECT_TRUE(tally.waitFor([&] { return tally.unavailable >= 100; })) << tally.unavailable << " answers 503";
    ASSERT_FALSE(cluster.start().empty());
    // ok had already passed 200 before the database stopped, so it would be satisfied at once.
    // okInARow was set back to 0 by the 503 answers and has to be earned anew.
    EXPECT_TRUE(tally.waitFor([&] { return tally.okInARow >= 200; })) << "no recovery";
    stop = true;
    // A thread looks at stop only between rounds, so it still tallies its current four requests.
    // The join makes the numbers final before they are compared below.
    for (auto& t : load) t.join();

    EXPECT_EQ(tally.other, 0) << (tally.others.empty() ? "" : tally.others.front());
    EXPECT_EQ(tally.withoutRetryAfter, 0);
    HttpClient c("127.0.0.1", port);
    // With these arguments parse() returns a discarded value on bad JSON instead of throwing, and
    // the is_object() check then fails the test cleanly.
    const auto counted = nlohmann::json::parse(c.request("GET", "/api/checkscorepergame?gamename=Game").body, nullptr, false);
    ASSERT_TRUE(counted.is_object());
    // Every acknowledged play is counted; a play whose answer was lost with the database may be too.
    const int plays = std::stoi(counted["played"].get<std::string>());
    // With 500 plays sent and 420 answered 200, any total from 420 to 500 passes.
    EXPECT_GE(plays, tally.playsAcknowledged);
    EXPECT_LE(plays, tally.playsSent);
}

// The S3 endpoint of PLOVIK_TEST_S3 ("s3://BUCKET@http://127.0.0.1:PORT"): its port, or 0.
std::uint16_t s3Port(const std::string& s3) {
    const auto colon = s3.rfind(':');
    if (colon == std::string::npos) return 0;
    std::string digits;
    for (std::size_t i = colon + 1; i < s3.size() && std::isdigit(static_cast<unsigned char>(s3[i])); ++i) digits += s3[i];
    // More than five digits also gives 0, which keeps stoul within its range.
    return digits.empty() || digits.size() > 5 ? 0 : static_cast<std::uint16_t>(std::stoul(digits));
}

TEST(Faults, TheObjectStoreDownGives503AndLeavesNoRecordWithoutItsBlob) {
    const auto services = Services::fromEnvironment();
    PLOVIK_NEED(!services.postgres.empty(), "PostgreSQL (PLOVIK_TEST_POSTGRES)");
    PLOVIK_NEED(!services.s3.empty() && s3Port(services.s3) != 0, "an S3 store (PLOVIK_TEST_S3 and the AWS keys)");
    testsupport::TempDir dir("blobs-down");
    Schema schema(services.postgres);
    ASSERT_TRUE(schema.made());
    // The server reaches the store through a relay this test can cut without stopping the store.
    testsupport::TcpForwarder relay(s3Port(services.s3));
    ASSERT_NE(relay.port(), 0);
    const std::string s3 = services.s3.substr(0, services.s3.find('@')) + "@http://127.0.0.1:" + std::to_string(relay.port());
    InstanceOptions o;
    o.records = schema.uri();
    o.blobs = bucketUri(s3, randomTag());
    o.env = services.credentials;
    Instances instances(o, 1, dir.path() / "servers");
    ASSERT_TRUE(instances.ready()) << instances.whatFailed();
    const std::uint16_t port = instances.port(0);
    const std::string token = devToken(port, kAnn);
    HttpClient c("127.0.0.1", port, std::chrono::seconds(20));
    const HeaderList form = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/x-www-form-urlencoded"}};
    const HeaderList json = {{"Content-Type", "application/json"}};
    // Stored while the relay still works, so that the two read cases have something to read. For a
    // name never stored the server would answer 404, which says nothing about the store being
    // down.
    ASSERT_EQ(c.request("POST", "/upload.php", "name=Kept_CustomLevel&data=kept", form).status, 200);
    ASSERT_EQ(c.request("POST", "/v0/b/plovik-levels/o?name=kept.json", "{}", json).status, 200);

    // One request of the table below. The table is sent twice, first with the relay cut and then
    // with it restored, so each entry must be able to succeed.
    struct Case {
        const char* what;
        std::string method, target, body;
        HeaderList headers;
    };
    const std::vector<Case> cases = {
        {"level upload", "POST", "/upload.php", "name=Lost_CustomLevel&data=lost", form},
        {"file upload", "POST", "/uploadfile.php?name=lost.bin", "lost", bearer(token)},
        {"object upload", "POST", "/v0/b/plovik-levels/o?name=lost.json", "{}", json},
        {"level read", "GET", "/levels/Kept_CustomLevel.txt", "", {}},
        {"object read", "GET", "/v0/b/plovik-levels/o/kept.json?alt=media", "", {}},
    };
    relay.cut();
    for (const auto& k : cases) {
        const auto r = c.request(k.method, k.target, k.body, k.headers);
        EXPECT_EQ(r.status, 503) << k.what << ": " << r.error << r.body;
        // Stricter than the database test, which only wants the header to be present: here the
        // value itself is fixed.
        EXPECT_EQ(r.header("retry-after"), "1") << k.what;
    }
    // Restored before the checks, so that a 404 below means there is no record and is not mixed up
    // with a store that cannot be reached.
    relay.restore();

    // The refused uploads left no record: no object, no file, and the store lists only what was kept.
    EXPECT_EQ(c.request("GET", "/v0/b/plovik-levels/o/lost.json").status, 404);
    EXPECT_EQ(c.request("GET", "/Levels/lost.bin").status, 404);
    EXPECT_EQ(c.request("GET", "/levels/Lost_CustomLevel.txt").status, 404);
    const auto listing = nlohmann::json::parse(c.request("GET", "/v0/b/plovik-levels/o").body, nullptr, false);
    ASSERT_TRUE(listing.is_object()) << listing;
    ASSERT_TRUE(listing.contains("items")) << listing;
    // Only kept.json is expected although Kept_CustomLevel was stored too, since a level sent to
    // upload.php does not appear in this listing. The check must come before the requests are
    // repeated, because that stores lost.json.
    ASSERT_EQ(listing["items"].size(), 1u) << listing;
    EXPECT_EQ(listing["items"][0]["name"], "kept.json");
    // And the same requests go through again, on the same server.
    for (const auto& k : cases) EXPECT_EQ(c.request(k.method, k.target, k.body, k.headers).status, 200) << k.what;
}

}  // namespace
}  // namespace server::test
