// The HTTP client's outcomes: success, HTTP errors, connection failures, size caps, timeouts,
// downloads to a file, progress, many requests at once, and cancellation by destruction.
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/engine/files.h"
#include "tests/platform_http/http_test_fixture.h"

namespace test_http {
namespace {

using engine::HttpOutcome;
using engine::HttpRequest;
namespace errors = engine::http_errors;

// A file that cannot be read comes back as "<missing>", so a comparison with "" passes only for a
// file that exists and is empty. MissingFolderIsCreated depends on that difference.
std::string readAll(const std::filesystem::path& p) {
    auto r = engine::files::readFile(p);
    return r ? *r : std::string("<missing>");
}

// Counts direct children without descending into subfolders. The folder must exist, because
// directory_iterator throws otherwise. The download tests expect 1, the target itself, so a
// leftover temporary would make it 2.
size_t entriesIn(const std::filesystem::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

TEST_F(HttpFixture, GetSuccessReportsStatusTextBytesAndHeaders) {
    LoopbackServer server([](const RecordedRequest&) {
        // The explicit length 8 keeps the NUL in the body. Built from the bare literal, the string
        // would end after "hi", and the test would no longer show that text and bytes survive an
        // embedded zero.
        return ServerAction::reply(200, "OK", std::string("hi\0there", 8), {{"X-Kind", "canned"}});
    });
    const auto r = run(HttpRequest::get(server.url("/api/checkgames")));
    EXPECT_EQ(r.outcome, HttpOutcome::Success);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.text(), std::string("hi\0there", 8));
    ASSERT_EQ(r.bytes().size(), 8u);
    EXPECT_EQ(r.bytes()[2], 0u);
    // The server sends the name as "X-Kind". Looking it up in lower and in upper case shows that
    // response header names match whatever their case.
    EXPECT_EQ(r.header("x-kind"), "canned");
    EXPECT_EQ(r.header("X-KIND"), "canned");
    EXPECT_EQ(r.downloadedBytes, 8u);
    EXPECT_FLOAT_EQ(r.progress, 1.0f);
    // ASSERT rather than EXPECT, since indexing element 0 of an empty vector in the next lines
    // would be undefined behaviour.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/api/checkgames");
}

TEST_F(HttpFixture, ErrorStatusesAreHttpErrorsWithStableTextAndBody) {
    struct Case {
        int status;
        const char* serverReason;
        const char* error;
    };
    // The expected text is built from the status number and a standard phrase. 599 has no such
    // phrase, so its text stops after the number, and the server's "Odd" must not appear.
    const Case cases[] = {
        {400, "Bad Request", "HTTP/1.1 400 Bad Request"},
        {404, "Not Found", "HTTP/1.1 404 Not Found"},
        {404, "Nope", "HTTP/1.1 404 Not Found"},  // the server's own phrase does not leak into the text
        {500, "Internal Server Error", "HTTP/1.1 500 Internal Server Error"},
        {599, "Odd", "HTTP/1.1 599"},
    };
    for (const auto& c : cases) {
        // The handler runs on a server thread and reads c by reference. That holds because the
        // server is created inside the loop body, and its destructor joins its threads before c
        // moves to the next case.
        LoopbackServer server([&](const RecordedRequest&) { return ServerAction::reply(c.status, c.serverReason, "why"); });
        const auto r = run(HttpRequest::get(server.url("/x")));
        EXPECT_EQ(r.outcome, HttpOutcome::HttpError) << c.status;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.text(), "why");
    }
}

TEST_F(HttpFixture, StatusesBelow400AreSuccess) {
    // 399 is the last status below the error range. Together with 400 in the test above it pins
    // the boundary from both sides. A redirect-range status without a Location header still counts
    // as a success.
    for (int status : {200, 201, 204, 399}) {
        LoopbackServer server([&](const RecordedRequest&) { return ServerAction::reply(status, "Whatever", ""); });
        const auto r = run(HttpRequest::get(server.url("/")));
        EXPECT_EQ(r.outcome, HttpOutcome::Success) << status;
        EXPECT_EQ(r.status, status);
    }
}

TEST_F(HttpFixture, RefusedPortIsConnectionFailure) {
    // closedPort() gives a port on which nothing listens, so the connection attempt is refused at
    // once instead of timing out.
    const auto r = run(HttpRequest::get("http://127.0.0.1:" + std::to_string(closedPort()) + "/"));
    EXPECT_EQ(r.outcome, HttpOutcome::ConnectionFailure);
    EXPECT_EQ(r.error, errors::kCannotConnect);
    // Status 0 means that no response line was received, which sets this apart from failures that
    // happen after a reply has begun.
    EXPECT_EQ(r.status, 0);
}

TEST_F(HttpFixture, OnlyHttpAndHttpsAreAllowedIncludingRedirects) {
    // The two redirects differ in their target alone: "/to-file" points at a file URL and must
    // fail, while "/to-ok" stays on this server and proves that redirects work in general.
    LoopbackServer server([](const RecordedRequest& rq) {
        if (rq.target == "/to-file") return ServerAction::reply(302, "Found", "", {{"Location", "file:///etc/passwd"}});
        if (rq.target == "/to-ok") return ServerAction::reply(302, "Found", "", {{"Location", "/ok"}});
        return ServerAction::reply(200, "OK", "landed");
    });
    struct Case {
        std::string url;
        HttpOutcome outcome;
        std::string error;
        std::string body;
    };
    // The first two URLs are refused for their own scheme, and the third starts as http and meets
    // the bad scheme in a redirect. All three must report the same error, so callers need not tell
    // the cases apart.
    const Case cases[] = {
        {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/", HttpOutcome::ConnectionFailure,
         std::string(errors::kUnsupportedProtocol), ""},
        {"file:///etc/passwd", HttpOutcome::ConnectionFailure, std::string(errors::kUnsupportedProtocol), ""},
        {server.url("/to-file"), HttpOutcome::ConnectionFailure, std::string(errors::kUnsupportedProtocol), ""},
        {server.url("/to-ok"), HttpOutcome::Success, "", "landed"},
    };
    for (const auto& c : cases) {
        const auto r = run(HttpRequest::get(c.url));
        EXPECT_EQ(r.outcome, c.outcome) << c.url;
        EXPECT_EQ(r.error, c.error) << c.url;
        EXPECT_EQ(r.text(), c.body) << c.url;
    }
}

// Redirects are followed only to the same scheme and host; the request that would go elsewhere is
// never sent. "localhost" names this machine too, so a client that followed anyway would reach
// the same server, which would record it.
TEST_F(HttpFixture, RedirectsAreFollowedOnlyToTheSameSchemeAndHost) {
    // This server and the string below are declared before the main server, so they are destroyed
    // after it. The main server's handler refers to the string until its threads have been joined.
    LoopbackServer otherPort([](const RecordedRequest&) { return ServerAction::reply(200, "OK", "other port"); });
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(otherPort.port()) + "/ok";
    LoopbackServer server([&](const RecordedRequest& rq) {
        const std::string self = rq.header("host").value_or("");  // 127.0.0.1:PORT
        const std::string port = self.substr(self.find(':') + 1);
        if (rq.target == "/relative") return ServerAction::reply(302, "Found", "", {{"Location", "/ok"}});
        if (rq.target == "/absolute") return ServerAction::reply(301, "Moved", "", {{"Location", "http://" + self + "/ok"}});
        if (rq.target == "/chain") return ServerAction::reply(307, "Temporary", "", {{"Location", "/relative"}});
        if (rq.target == "/other-port")
            return ServerAction::reply(308, "Permanent", "", {{"Location", elsewhere}});
        if (rq.target == "/other-host")
            return ServerAction::reply(302, "Found", "", {{"Location", "http://localhost:" + port + "/ok"}});
        if (rq.target == "/other-scheme") return ServerAction::reply(302, "Found", "", {{"Location", "https://" + self + "/ok"}});
        // The first hop is allowed and the second is not, which shows that the check applies to
        // each redirect in a chain and not just to the first.
        if (rq.target == "/hop-then-away") return ServerAction::reply(303, "See Other", "", {{"Location", "/other-host"}});
        return ServerAction::reply(200, "OK", "landed");
    });
    struct Case {
        const char* path;
        HttpOutcome outcome;
        std::string_view error;
        long status;
        const char* body;
        size_t requests;  // that reached the server
    };
    // The count includes the first request. "/chain" makes three: /chain, /relative and /ok.
    // "/hop-then-away" makes two, as /other-host is still requested but its localhost target is
    // not. "/other-port" makes one, since its second request lands on the other server. A refused
    // redirect keeps the 302 it was refused on, with an empty body.
    const Case cases[] = {
        {"/relative", HttpOutcome::Success, "", 200, "landed", 2},
        {"/absolute", HttpOutcome::Success, "", 200, "landed", 2},
        {"/chain", HttpOutcome::Success, "", 200, "landed", 3},
        {"/other-port", HttpOutcome::Success, "", 200, "other port", 1},
        {"/other-host", HttpOutcome::ConnectionFailure, errors::kRedirectRefused, 302, "", 1},
        {"/other-scheme", HttpOutcome::ConnectionFailure, errors::kRedirectRefused, 302, "", 1},
        {"/hop-then-away", HttpOutcome::ConnectionFailure, errors::kRedirectRefused, 302, "", 2},
    };
    // The server's list of requests keeps growing across the cases, so each case looks just at the
    // entries added since the last one.
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = run(HttpRequest::get(server.url(c.path)));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text(), c.body);
        const auto all = server.requests();
        EXPECT_EQ(all.size() - seen, c.requests);
        // A client that went to localhost would reach this same server, but with "localhost:PORT"
        // as its Host header. Checking that header catches what the count alone might not explain.
        for (size_t i = seen; i < all.size(); ++i) EXPECT_EQ(all[i].header("host"), "127.0.0.1:" + std::to_string(server.port()));
        seen = all.size();
    }
}

// The ID token travels as "Authorization: Bearer" to the backend and nowhere else: a redirect to
// another port of the same host is followed, but without it.
TEST_F(HttpFixture, ARedirectToAnotherPortLeavesTheAuthorizationBehind) {
    LoopbackServer otherPort([](const RecordedRequest&) { return ServerAction::reply(200, "OK", "other port"); });
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(otherPort.port()) + "/ok";
    LoopbackServer server([&](const RecordedRequest&) {
        return ServerAction::reply(302, "Found", "", {{"Location", elsewhere}});
    });
    auto request = HttpRequest::get(server.url("/away"));
    request.header("Authorization", "Bearer t0k3n");
    const auto r = run(std::move(request));
    EXPECT_EQ(r.text(), "other port");
    ASSERT_EQ(server.requests().size(), 1u);
    // Checking the first server as well proves that the token was really sent, so its absence on
    // the second server is due to the redirect.
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer t0k3n");
    ASSERT_EQ(otherPort.requests().size(), 1u);
    // nullopt stands for a header that was not sent. An empty Authorization header would be a
    // present value and would fail here.
    EXPECT_EQ(otherPort.requests()[0].header("authorization"), std::nullopt);
}

TEST_F(HttpFixture, SizeCapStopsTheReplyAsDataProcessingFailure) {
    constexpr std::uint64_t kCap = 256 * 1024;
    LoopbackServer server([&](const RecordedRequest& rq) {
        // Without a Content-Length the client cannot know the size beforehand, so it has to count
        // the bytes as they arrive. The next path does declare its length, 262145 bytes, one more
        // than the cap of 262144.
        if (rq.target == "/flood") return ServerAction::flood();                                 // no length
        if (rq.target == "/declared") return ServerAction::reply(200, "OK", std::string(kCap + 1, 'd'));
        // The cap is inclusive: a body of exactly 262144 bytes must arrive whole.
        return ServerAction::reply(200, "OK", std::string(kCap, 'e'));                          // exactly at cap
    });
    struct Case {
        const char* path;
        HttpOutcome outcome;
    };
    for (const Case c : {Case{"/flood", HttpOutcome::DataProcessingFailure},
                         Case{"/declared", HttpOutcome::DataProcessingFailure}, Case{"/exact", HttpOutcome::Success}}) {
        auto rq = HttpRequest::get(server.url(c.path));
        rq.maxResponseBytes = kCap;
        const auto r = run(rq);
        EXPECT_EQ(r.outcome, c.outcome) << c.path;
        if (c.outcome == HttpOutcome::Success) {
            EXPECT_EQ(r.text().size(), kCap);
        } else {
            EXPECT_EQ(r.error, errors::kTooLarge) << c.path;
            EXPECT_TRUE(r.text().empty()) << "a truncated reply must not be handed on";
            // Even when the reply is cut off, the reported count must not go past the cap,
            // whatever the size of the last chunk received.
            EXPECT_LE(r.downloadedBytes, kCap);
        }
    }
}

TEST_F(HttpFixture, StalledReplyTimesOut) {
    LoopbackServer server([](const RecordedRequest&) { return ServerAction::stall(); });
    auto rq = HttpRequest::get(server.url("/slow"));
    // Far below the 10 seconds that run() allows, so the request fails through its own limit and
    // not through the fixture's. The server holds the connection open until it is destroyed.
    rq.totalTimeout = std::chrono::milliseconds(200);
    const auto r = run(rq);
    EXPECT_EQ(r.outcome, HttpOutcome::ConnectionFailure);
    EXPECT_EQ(r.error, errors::kTimeout);
}

TEST_F(HttpFixture, CompletionWaitsForTheFrameLoopToDrain) {
    LoopbackServer server([](const RecordedRequest&) { return ServerAction::reply(200, "OK", "x"); });
    auto op = client->start(HttpRequest::get(server.url("/")));
    EXPECT_EQ(queue.inFlight(), 1);
    // Waits for the worker's result to reach the queue without delivering it. That exposes the
    // state in between: the client has no active request any more, yet the operation is still
    // pending.
    ASSERT_TRUE(queue.waitForWork(std::chrono::seconds(10)));
    EXPECT_FALSE(op.isDone()) << "the worker must not complete the operation itself";
    EXPECT_EQ(client->activeRequests(), 0);
    // Draining on this thread is what completes the operation, and the queue's in-flight count
    // falls to 0 with it. Code that polls isDone() without draining would never see the result.
    EXPECT_EQ(queue.drain(), 1u);
    ASSERT_TRUE(op.isDone());
    EXPECT_EQ(op.result().text(), "x");
    EXPECT_EQ(queue.inFlight(), 0);
}

TEST_F(HttpFixture, ProgressIsReadableInFlightAndReportedOnTheWorker) {
    const std::string body(200'000, 'p');
    // The reply announces 200,000 bytes but sends 100,000 and then waits for openGate(). This
    // gives a stable halfway point to inspect, with no dependence on timing.
    LoopbackServer server([&](const RecordedRequest&) { return ServerAction::partial(body); });
    std::mutex m;
    std::condition_variable cv;
    bool halfSeen = false;
    // Atomic because the callback writes it from another thread. halfSeen is guarded by the mutex
    // instead, since the condition variable waits on it.
    std::atomic<bool> onFrameThread{false};
    // The test's own thread plays the frame loop, because it is the one that drains the queue.
    const auto frameThread = std::this_thread::get_id();
    auto rq = HttpRequest::get(server.url("/big"));
    rq.onProgress = [&](const engine::HttpProgress& p) {
        if (std::this_thread::get_id() == frameThread) onFrameThread = true;
        // Needs the total as well as the bytes so far, so this also checks that the length from
        // the reply's header reaches the callback.
        if (p.downloaded >= body.size() / 2 && p.downloadTotal == body.size()) {
            std::lock_guard lock(m);
            halfSeen = true;
            cv.notify_all();
        }
    };
    auto op = client->start(std::move(rq));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return halfSeen; }));
    }
    EXPECT_FALSE(op.isDone());
    // 100,000 of 200,000 bytes gives 0.5, read through the operation while the request is still
    // running.
    EXPECT_NEAR(op.progress(), 0.5f, 0.01f);
    // Must come before settle(), as the second half of the body is held back until then and the
    // request could not finish.
    server.openGate();
    ASSERT_TRUE(queue.settle(std::chrono::seconds(10)));
    ASSERT_TRUE(op.isDone());
    EXPECT_EQ(op.result().outcome, HttpOutcome::Success);
    EXPECT_EQ(op.result().text(), body);
    EXPECT_FLOAT_EQ(op.progress(), 1.0f);
    EXPECT_FALSE(onFrameThread);
}

TEST_F(HttpFixture, ManyRequestsInFlightAllComplete) {
    LoopbackServer server([](const RecordedRequest& rq) { return ServerAction::reply(200, "OK", "echo " + rq.target); });
    std::vector<engine::AsyncOperation<engine::HttpResponse>> ops;
    for (int i = 0; i < 40; ++i) ops.push_back(client->start(HttpRequest::get(server.url("/n/" + std::to_string(i)))));
    // The count is 40 even if some replies have already arrived, because a request stays in flight
    // until its completion is drained, and nothing has drained yet.
    EXPECT_EQ(queue.inFlight(), 40);
    ASSERT_TRUE(queue.settle(std::chrono::seconds(20)));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(ops[i].isDone());
        EXPECT_EQ(ops[i].result().outcome, HttpOutcome::Success);
        // Each reply echoes its own path, so a result delivered to the wrong operation would show
        // up as a wrong number.
        EXPECT_EQ(ops[i].result().text(), "echo /n/" + std::to_string(i));
    }
    EXPECT_EQ(server.requests().size(), 40u);
}

TEST_F(HttpFixture, RequestsMayBeStartedFromOtherThreads) {
    LoopbackServer server([](const RecordedRequest& rq) { return ServerAction::reply(200, "OK", rq.target); });
    // Sized up front so that each thread assigns its own element. Growing the vector from several
    // threads would need a lock and could move elements while they are being written.
    std::vector<engine::AsyncOperation<engine::HttpResponse>> ops(8);
    std::vector<std::thread> starters;
    // The index is captured by value, since the loop variable changes while the threads run.
    for (size_t i = 0; i < ops.size(); ++i)
        starters.emplace_back([&, i] { ops[i] = client->start(HttpRequest::get(server.url("/t/" + std::to_string(i)))); });
    // Joining first ensures that the eight requests have been started and their handles stored
    // before the queue is settled and the results are read.
    for (auto& t : starters) t.join();
    ASSERT_TRUE(queue.settle(std::chrono::seconds(10)));
    for (size_t i = 0; i < ops.size(); ++i) {
        ASSERT_TRUE(ops[i].isDone());
        EXPECT_EQ(ops[i].result().text(), "/t/" + std::to_string(i));
    }
}

TEST_F(HttpFixture, DestructionAbortsInFlightRequestsAndStillDeliversThem) {
    LoopbackServer server([](const RecordedRequest&) { return ServerAction::stall(); });
    auto op = client->start(HttpRequest::get(server.url("/never")));
    auto second = client->start(HttpRequest::get(server.url("/never2")));
    // Destroying the client must end both stalled requests. Their operations are still not done
    // afterwards, because the aborted results also have to pass through the queue, which outlives
    // the client.
    client.reset();
    EXPECT_FALSE(op.isDone());
    // The server never answers these requests, so settling can succeed only if the abort itself
    // produced the completions.
    ASSERT_TRUE(queue.settle(std::chrono::seconds(30)));
    for (const auto* o : {&op, &second}) {
        ASSERT_TRUE(o->isDone());
        EXPECT_EQ(o->result().outcome, HttpOutcome::ConnectionFailure);
        EXPECT_EQ(o->result().error, errors::kAborted);
        EXPECT_EQ(o->result().status, 0);
    }
    EXPECT_EQ(queue.inFlight(), 0);
}

// Gives the download tests a target in a subfolder of its own, so that counting the folder's
// entries finds nothing but the target and possible leftovers.
class DownloadFixture : public HttpFixture {
protected:
    // Builds the path without creating "images". A test that skips writeOld() therefore begins
    // with the folder absent.
    std::filesystem::path target() { return tempDir() / "images" / "town.png"; }
    // Returns void because ASSERT_TRUE needs a function that does.
    void writeOld() {
        ASSERT_TRUE(engine::files::writeFileAtomic(target(), "old"));
    }
};

TEST_F(DownloadFixture, SuccessReplacesTheFileAtomically) {
    writeOld();
    LoopbackServer server([](const RecordedRequest&) { return ServerAction::reply(200, "OK", "new bytes"); });
    auto rq = HttpRequest::get(server.url("/images/town.png"));
    rq.downloadTo = target();
    const auto r = run(rq);
    EXPECT_EQ(r.outcome, HttpOutcome::Success);
    EXPECT_EQ(readAll(target()), "new bytes");
    EXPECT_EQ(r.text(), "") << "a download to a file does not also keep the body";
    // "new bytes" is 9 bytes long. The count is kept even though the body went to the file and the
    // text is empty.
    EXPECT_EQ(r.downloadedBytes, 9u);
    EXPECT_EQ(entriesIn(target().parent_path()), 1u) << "no temporary left behind";
}

TEST_F(DownloadFixture, MissingFolderIsCreated) {
    // An empty body is the hardest case for creating the file, as no data ever arrives to trigger
    // a write. The comparison with "" below still requires the file to exist.
    LoopbackServer server([](const RecordedRequest&) { return ServerAction::reply(200, "OK", ""); });
    auto rq = HttpRequest::get(server.url("/empty"));
    rq.downloadTo = target();
    EXPECT_EQ(run(rq).outcome, HttpOutcome::Success);
    EXPECT_EQ(readAll(target()), "");
}

TEST_F(DownloadFixture, AnyFailureKeepsTheOldFile) {
    // Written once, before the loop, so the same old file has to survive the four failures one
    // after another.
    writeOld();
    LoopbackServer server([](const RecordedRequest& rq) {
        if (rq.target == "/missing") return ServerAction::reply(404, "Not Found", "no such image");
        if (rq.target == "/flood") return ServerAction::flood();
        return ServerAction::stall();
    });
    struct Case {
        std::string url;
        HttpOutcome outcome;
        std::string body;
    };
    // The body of an HTTP error is handed back as text and must not be written to the target. The
    // other three end without a usable body: one over the cap, one timed out and one refused.
    const Case cases[] = {
        {server.url("/missing"), HttpOutcome::HttpError, "no such image"},
        {server.url("/flood"), HttpOutcome::DataProcessingFailure, ""},
        {server.url("/stall"), HttpOutcome::ConnectionFailure, ""},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", HttpOutcome::ConnectionFailure, ""},
    };
    for (const auto& c : cases) {
        auto rq = HttpRequest::get(c.url);
        rq.downloadTo = target();
        rq.maxResponseBytes = 128 * 1024;
        // Only the stalled reply needs a short limit; the others must not race one on a busy machine.
        if (c.url == server.url("/stall")) rq.totalTimeout = std::chrono::milliseconds(200);
        const auto r = run(rq);
        EXPECT_EQ(r.outcome, c.outcome) << c.url;
        EXPECT_EQ(r.text(), c.body) << c.url;
        EXPECT_EQ(readAll(target()), "old") << c.url;
        EXPECT_EQ(entriesIn(target().parent_path()), 1u) << c.url << ": no temporary left behind";
    }
}

// A download follows no redirect, not even to its own host: the old file stays.
TEST_F(DownloadFixture, ARedirectIsNotFollowedAndKeepsTheOldFile) {
    writeOld();
    LoopbackServer server([](const RecordedRequest& rq) {
        // The redirect carries a body of its own, which must not be saved as if it were the image.
        // If the client did follow, "/new" would answer with different content and the request
        // count would be 2.
        if (rq.target == "/moved") return ServerAction::reply(302, "Found", "a page about moving", {{"Location", "/new"}});
        return ServerAction::reply(200, "OK", "new bytes");
    });
    auto rq = HttpRequest::get(server.url("/moved"));
    rq.downloadTo = target();
    const auto r = run(rq);
    EXPECT_EQ(r.outcome, HttpOutcome::ConnectionFailure);
    EXPECT_EQ(r.error, errors::kRedirectRefused);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(readAll(target()), "old");
    EXPECT_EQ(entriesIn(target().parent_path()), 1u) << "no temporary left behind";
    EXPECT_EQ(server.requests().size(), 1u);
}

// A plain TEST, as statusText needs neither a client nor a server. 777 has no standard phrase, and
// its text ends at the number with no trailing space.
TEST(HttpStatusText, StandardPhrases) {
    EXPECT_EQ(engine::http_errors::statusText(404), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(engine::http_errors::statusText(413), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(engine::http_errors::statusText(503), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(engine::http_errors::statusText(777), "HTTP/1.1 777");
}

}  // namespace
}  // namespace test_http
