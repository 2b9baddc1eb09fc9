// The database client, and the ID token on writes.
#include <thread>

#include <nlohmann/json.hpp>

#include "net/url_encoding.h"
#include "server/testing/http_client.h"
#include "tests/platform_cloud/cloud_client_fixture.h"

namespace {

using cloudclienttest::writeAll;
using platform::cloud::DatabaseCallbacks;
using platform::cloud::DatabaseRead;
using platform::cloud::DatabaseWrite;

// Each check goes through the fixture's await, which drains the queue on the test's own thread and
// returns a copy of the result. The const references below bind to those copies, which keeps them
// alive to the end of the test.
class DatabaseClientTest : public cloudclienttest::CloudClientTest {};

TEST_F(DatabaseClientTest, SavedLevelsSetReadOnceAndRemove) {
    const auto saved = store_->database().child("SavedLevels");
    EXPECT_EQ(saved.key(), "SavedLevels");
    const DatabaseRead& empty = await(saved.getValueOnce());
    ASSERT_TRUE(empty.ok()) << empty.error().message;
    EXPECT_FALSE(empty->exists);
    EXPECT_TRUE(empty->children.empty());

    // Written in the order town, beach, alps, so the sorted keys expected further down can't be
    // mere insertion order.
    for (const std::string name : {"town", "beach", "alps"})
        ASSERT_TRUE(await(saved.child(name).setString(name + "_CustomLevel.json")).ok()) << name;

    const std::thread::id mainThread = std::this_thread::get_id();
    bool onMain = false;
    DatabaseCallbacks<DatabaseRead> cb;
    // The lambda holds references to locals; await drains the queue before they leave scope. The
    // flag starts false, so a callback that never runs, runs on another thread or carries an error
    // fails the check.
    cb.onMainThread = [&](const DatabaseRead& r) {
        onMain = r.ok() && std::this_thread::get_id() == mainThread;
    };
    const DatabaseRead& all = await(saved.getValueOnce(cb));
    ASSERT_TRUE(all.ok()) << all.error().message;
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(all->exists);
    EXPECT_EQ(all->key, "SavedLevels");
    EXPECT_EQ(all->childKeys(), (std::vector<std::string>{"alps", "beach", "town"}));
    // Index 2 is town because the children come sorted by key: alps, beach, town.
    EXPECT_EQ(all->children[2].stringValue(), "town_CustomLevel.json");

    // A slash in the path steps down a level, so this removes the same record that
    // saved.child("beach") wrote.
    ASSERT_TRUE(await(store_->database().child("SavedLevels/beach").removeValue()).ok());
    EXPECT_EQ(await(saved.getValueOnce())->childKeys(), (std::vector<std::string>{"alps", "town"}));
    const DatabaseRead& one = await(saved.child("town").getValueOnce());
    EXPECT_EQ(one->key, "town");
    // A leaf carries its text as its own value and has no children.
    EXPECT_TRUE(one->children.empty());
    EXPECT_EQ(one->stringValue(), "town_CustomLevel.json");

    // Names with characters that need encoding reach the right key.
    ASSERT_TRUE(await(saved.child("my town ä&=+").setString("x")).ok());
    EXPECT_EQ(await(saved.child("my town ä&=+").getValueOnce())->stringValue(), "x");
    // A key the database refuses is a failure, not a silent success.
    const DatabaseWrite& bad = await(saved.child("a.b").setString("x"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, 400);
}

class SignedInWritesTest : public cloudclienttest::CloudClientTest {
protected:
    // Set in the constructor because SetUp reads the flag when it builds the server options, and
    // gtest runs SetUp only after construction.
    SignedInWritesTest() { signedInWrites_ = true; }
};

TEST_F(SignedInWritesTest, TheIdTokenIsSentWhenGivenAndNeverLogged) {
    // Capturing starts before the first request, so the final search covers the refused calls as
    // well as the signed-in ones.
    engine::LogCapture capture(log_);
    writeAll(appFile("town.png"), "png bytes");
    const auto image = store_->rootA().child("images/town.png");
    const auto record = store_->database().child("SavedLevels/town");

    const platform::cloud::TransferResult& refusedUpload = await(image.uploadFile(appFile("town.png"), "image/png"));
    ASSERT_FALSE(refusedUpload.ok());
    EXPECT_EQ(refusedUpload.error().code, 401);
    EXPECT_EQ(await(record.setString("town_CustomLevel.json")).error().code, 401);

    server::testing::HttpClient http("127.0.0.1", server_->server().port());
    // The server offers this route's tokens here because SetUp turns on devIssuer together with
    // signed-in writes.
    const auto reply = http.request("POST", "/dev/token",
                                    net::formEncode({{"name", "Ann"}, {"email", "ann@example.com"}}),
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const std::string token = nlohmann::json::parse(reply.body)["idToken"];
    store_->setIdToken(token);

    // Both handles were made before the token was set, so these writes pass only if the token is
    // looked up when a request is made.
    EXPECT_TRUE(await(image.uploadFile(appFile("town.png"), "image/png")).ok());
    EXPECT_TRUE(await(record.setString("town_CustomLevel.json")).ok());
    EXPECT_TRUE(await(image.remove()).ok());
    // Reads need none.
    store_->setIdToken("");
    EXPECT_EQ(await(record.getValueOnce())->stringValue(), "town_CustomLevel.json");
    for (const auto& line : capture.texts()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

}  // namespace

TEST(DataSnapshotValue, AValueWithANulByteIsNoString) {
    using namespace std::string_literals;
    platform::cloud::DataSnapshot snapshot;
    snapshot.valueJson = R"("town_CustomLevel.json")";
    EXPECT_EQ(snapshot.stringValue(), std::optional<std::string>("town_CustomLevel.json"));
    // The s suffix keeps all 14 bytes. A plain literal would end at the NUL, leaving the 6 bytes
    // of a valid JSON string, and the case would test nothing.
    snapshot.valueJson = "\"town\"\0\"other\""s;
    EXPECT_EQ(snapshot.stringValue(), std::nullopt);
}
