// The engine's download cache against a real plovik-server: entries keyed by address and version,
// taken from the disk without a request, written whole, and bounded with the oldest out first.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "platform/engine/download_cache.h"
#include "platform/engine/files.h"
#include "tests/platform_http/http_test_fixture.h"
#include "tests/support/test_server.h"

namespace test_http {
namespace {

namespace fs = std::filesystem;
using engine::CachedDownload;

// Runs the cache against a server living in the test process and counts the downloads that reach
// it, so a test can tell a disk hit from a new request.
class DownloadCacheTest : public HttpFixture {
protected:
    void SetUp() override {
        server::ServerOptions options;
        options.threads = 2;
        options.log = [this](std::string_view line) {
            // Only reads of stored objects count. An upload by put() goes to ".../o?name=a", which
            // has neither "alt=media" nor "/o/", and is a POST besides.
            if (line.find("alt=media") != std::string_view::npos || line.find("/o/") != std::string_view::npos)
                if (line.starts_with("GET")) ++gets;
        };
        backend.emplace(options);
        ASSERT_TRUE(backend->running());
    }
    // The client goes first, so the server stops with no client still using it. The server must
    // also end here, not with the members: gets is declared after backend and would be destroyed
    // before it, while the log callback still refers to it.
    void TearDown() override {
        client.reset();
        backend.reset();
        HttpFixture::TearDown();
    }

    // Stores bytes as object name of the bucket; its media address.
    std::string put(const std::string& name, const std::string& bytes) {
        // The name goes into the address unescaped, so tests must pick names that need no URL
        // encoding.
        const std::string base = backend->baseUrl() + "/v0/b/plovik-levels/o";
        const auto r = run(engine::HttpRequest::postBytes(base + "?name=" + name, bytes, "application/octet-stream"));
        EXPECT_TRUE(r.ok()) << r.error << " " << r.text();
        return base + "/" + name + "?alt=media";
    }

    // Waits for a download by draining the queue for up to 10 seconds. An operation still
    // unfinished then fails the test and yields an empty result, as result() is read only once it
    // is done. EXPECT is used because ASSERT cannot return from a function with a value.
    CachedDownload fetch(engine::DownloadCache& cache, const std::string& address, std::uint32_t version) {
        auto op = cache.fetch(address, version);
        EXPECT_TRUE(queue.settle(std::chrono::seconds(10)));
        EXPECT_TRUE(op.isDone());
        return op.isDone() ? op.result() : CachedDownload{};
    }

    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to compare alike on every
        // run.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::optional<testsupport::TestServer> backend;
    // Atomic, so the log callback may raise it from another thread than the one the test reads it
    // on.
    std::atomic<int> gets{0};
};

TEST_F(DownloadCacheTest, ASecondFetchOfTheSameAddressAndVersionMakesNoRequest) {
    const std::string address = put("new2", "pack bytes");
    engine::DownloadCache cache(*client, tempDir() / "DownloadCache", 1 << 20, log);
    ASSERT_TRUE(cache.ready());

    const CachedDownload first = fetch(cache, address, 0);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(engine::files::readFile(first.path).value(), "pack bytes");
    const int afterFirst = gets.load();
    EXPECT_EQ(afterFirst, 1);

    // Calls the cache directly, not the fixture's fetch(), because that would drain the queue and
    // hide whether the result was there on return.
    auto again = cache.fetch(address, 0);
    ASSERT_TRUE(again.isDone());  // from the disk, at once
    EXPECT_TRUE(again.result().ok);
    EXPECT_TRUE(again.result().fromCache);
    EXPECT_EQ(again.result().path, first.path);
    EXPECT_EQ(gets.load(), afterFirst);

    // Another cache version is another entry, fetched anew.
    const CachedDownload other = fetch(cache, address, 1);
    ASSERT_TRUE(other.ok) << other.error;
    EXPECT_FALSE(other.fromCache);
    EXPECT_NE(other.path, first.path);
    EXPECT_EQ(gets.load(), afterFirst + 1);
}

TEST_F(DownloadCacheTest, TheOldestEntriesGoFirstOnceTheBoundIsPassed) {
    // Two entries of 1000 bytes fit in 2500, a third makes 3000; dropping one brings it back to
    // 2000, so exactly one has to go.
    engine::DownloadCache cache(*client, tempDir() / "DownloadCache", 2500, log);
    const std::string a = put("a", std::string(1000, 'a'));
    const std::string b = put("b", std::string(1000, 'b'));
    const std::string c = put("c", std::string(1000, 'c'));
    ASSERT_TRUE(fetch(cache, a, 0).ok);
    ASSERT_TRUE(fetch(cache, b, 0).ok);
    // Written times set apart, so the order does not hang on the clock's resolution.
    const auto now = fs::file_time_type::clock::now();
    // Both files must already be on the disk, as last_write_time throws for a missing path. With c
    // written last, a is the oldest by 100 seconds.
    fs::last_write_time(cache.entryPath(a, 0), now - std::chrono::seconds(200));
    fs::last_write_time(cache.entryPath(b, 0), now - std::chrono::seconds(100));
    ASSERT_TRUE(fetch(cache, c, 0).ok);
    EXPECT_FALSE(cache.contains(a, 0));
    EXPECT_TRUE(cache.contains(b, 0));
    EXPECT_TRUE(cache.contains(c, 0));
}

TEST_F(DownloadCacheTest, FailedAndOversizedDownloadsLeaveNothingBehind) {
    // The bound also limits a single download: 4000 bytes could never fit in 1000, so the fetch
    // fails instead of emptying the cache for it.
    engine::DownloadCache cache(*client, tempDir() / "DownloadCache", 1000, log);
    const std::string big = put("big", std::string(4000, 'x'));
    const CachedDownload tooBig = fetch(cache, big, 0);
    EXPECT_FALSE(tooBig.ok);
    EXPECT_EQ(tooBig.error, engine::http_errors::kTooLarge);

    const CachedDownload missing = fetch(cache, backend->baseUrl() + "/v0/b/plovik-levels/o/none?alt=media", 0);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "HTTP/1.1 404 Not Found");
    // Checked after both failures, so a partial file left by either one would show up here.
    EXPECT_TRUE(namesIn(cache.folder()).empty());
}

}  // namespace
}  // namespace test_http
