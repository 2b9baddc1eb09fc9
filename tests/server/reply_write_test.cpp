// How the listener writes replies: head and body in one gathered write, a shared body sent as it
// is, a file that cannot give its first piece answered 500 instead of a head that promises bytes
// never sent, and header fields that cannot break the head.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "server/file_body.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

class ReplyWriteTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        auto created = Server::create(options_);
        ASSERT_TRUE(created) << created.error().message;
        server_ = std::move(created).value();
    }
    void listen() {
        auto listening = server_->listen();
        ASSERT_TRUE(listening) << listening.error().message;
        client_ = std::make_unique<HttpClient>("127.0.0.1", server_->port());
    }
    std::string raw(const std::string& target) {
        const auto got = server::testing::rawExchange(
            "127.0.0.1", server_->port(), {"GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
            std::chrono::seconds(10));
        return got.received;
    }
};

TEST_F(ReplyWriteTest, AFileThatCannotGiveItsFirstPieceIs500) {
    const auto path = dir_ / "shrinking.bin";
    std::ofstream(path, std::ios::binary) << std::string(3000, 'a');
    server_->router().add("GET", "/test/shrunk", 0, [&](const Request&) {
        auto body = FileBody::open(path);
        if (!body) return Response::text(500, "open failed\n");
        // Cut in place after the size was taken: the promised bytes are not there any more.
        if (::truncate(path.c_str(), 10) != 0) return Response::text(500, "truncate failed\n");
        return Response::withFile(200, "application/octet-stream", std::move(body).value());
    });
    listen();
    const std::string reply = raw("/test/shrunk");
    EXPECT_EQ(server::testing::statusOf(reply), 500) << reply;
    EXPECT_NE(reply.find("cannot read the file"), std::string::npos) << reply;
}

TEST_F(ReplyWriteTest, SharedAndOwnBodiesAndFilesArriveWhole) {
    auto shared = std::make_shared<const std::string>(100000, 's');
    const auto path = dir_ / "big.bin";
    std::string fileBytes;
    for (int i = 0; i < 200000; ++i) fileBytes.push_back(static_cast<char>('a' + i % 26));
    std::ofstream(path, std::ios::binary) << fileBytes;
    server_->router().add("GET", "/test/shared", 0, [&](const Request&) {
        Response r = Response::shared(200, "text/plain", shared);
        r.body = "ignored";
        return r;
    });
    server_->router().add("GET", "/test/file", 0, [&](const Request&) {
        return Response::withFile(200, "application/octet-stream", FileBody::open(path).value());
    });
    server_->router().add("GET", "/test/empty", 0, [&](const Request&) { return Response::text(204, "dropped"); });
    listen();
    for (int round = 0; round < 2; ++round) {  // the same connection, twice
        const HttpReply a = client().request("GET", "/test/shared");
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, *shared);
        const HttpReply f = client().request("GET", "/test/file");
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.header("content-length"), std::to_string(fileBytes.size()));
        EXPECT_EQ(f.body, fileBytes);
        const HttpReply e = client().request("GET", "/test/empty");
        EXPECT_EQ(e.status, 204);
        EXPECT_EQ(e.body, "");
        EXPECT_EQ(e.header("content-length"), "");
    }
}

TEST_F(ReplyWriteTest, AHeaderWithALineBreakIsLeftOut) {
    server_->router().add("GET", "/test/headers", 0, [&](const Request&) {
        Response r = Response::text(200, "ok\n");
        r.headers.emplace_back("X-Fine", "yes");
        r.headers.emplace_back("X-Split", "a\r\nSet-Cookie: stolen=1");
        r.headers.emplace_back("Bad Name", "v");
        r.headers.emplace_back("X-Bare", "a\nInjected: 1");
        return r;
    });
    listen();
    const std::string reply = raw("/test/headers");
    EXPECT_EQ(server::testing::statusOf(reply), 200) << reply;
    EXPECT_NE(reply.find("\r\nX-Fine: yes\r\n"), std::string::npos) << reply;
    for (const char* absent : {"Set-Cookie", "X-Split", "Bad Name", "Injected", "X-Bare"})
        EXPECT_EQ(reply.find(absent), std::string::npos) << absent << " in " << reply;
}

}  // namespace
}  // namespace server::test
