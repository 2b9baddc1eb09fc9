// plovik-server with --blobs on the test services' S3 store: the same routes, the bytes in the
// bucket, and files served from it streamed through the listener.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/storage/s3_blobs.h"
#include "tests/server/server_fixture.h"
#include "tests/support/test_s3.h"

namespace server::test {
namespace {

class S3ServerTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        PLOVIK_NEED_S3();
        auto s3 = testsupport::testS3Options();
        ASSERT_TRUE(s3);
        s3_ = *s3;
        options_.blobs = "s3://" + s3_.address.bucket + "@" + s3_.address.endpoint;
        options_.s3Credentials = s3_.credentials;
    }
    storage::S3Options s3_;
};

TEST_F(S3ServerTest, UploadsAndObjectsGoToTheBucketAndLargeFilesStreamBack) {
    startServer();
    const std::string token = tokenFor("ann@example.org");
    const std::string upload(3u << 20, 'u');
    ASSERT_EQ(client().request("POST", "/uploadfile.php?name=big.bin", upload, bearer(token)).status, 200);
    ASSERT_EQ(client().request("POST", "/v0/b/bk/o?name=note.txt", "an object").status, 200);

    // What the server stored is in the bucket, not the data folder.
    auto bucket = storage::S3Blobs::open(s3_);
    ASSERT_TRUE(bucket) << bucket.error().message;
    auto listed = (*bucket)->list("");
    ASSERT_TRUE(listed) << listed.error().message;
    std::vector<std::string> keys;
    for (const auto& entry : *listed) keys.push_back(entry.key.substr(0, entry.key.find('/') + 1));
    EXPECT_EQ(keys, (std::vector<std::string>{"cloud/", "uploads/"}));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "uploads" / "big.bin"));

    // A level far larger than a reply piece, put into the bucket by another instance.
    std::string level(24u << 20, '\0');
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    ASSERT_TRUE((*bucket)->put("levels/Big_CustomLevel.txt", level, "text/plain; charset=utf-8"));
    const HttpReply served = client().request("GET", "/levels/Big_CustomLevel.txt");
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.body == level) << "got " << served.body.size() << " bytes";
    EXPECT_EQ(client().request("GET", "/Levels/big.bin").body, upload);
    EXPECT_EQ(client().request("GET", "/v0/b/bk/o/note.txt?alt=media").body, "an object");
    EXPECT_LE(server_->stats().peakReplyBytesHeld, 1u << 20);
}

// A loopback port nobody listens on: bound, then closed.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

using S3ServerStart = ServerTest;

TEST_F(S3ServerStart, AStoreThatCannotBeReachedStopsTheStartWithoutTheKey) {
    options_.blobs = "s3://plovik-gone@http://127.0.0.1:" + std::to_string(closedPort());
    options_.s3Credentials.accessKey = "plovik:tester";
    options_.s3Credentials.secretKey = "secret-that-must-not-show";
    auto started = Server::start(options_);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, storage::kUnavailableStatus);
    EXPECT_EQ(started.error().message.find("secret-that-must-not-show"), std::string::npos);
}

}  // namespace
}  // namespace server::test
