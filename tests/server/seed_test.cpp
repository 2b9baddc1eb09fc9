// Sample games published into a new data folder, and only into a new one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/seed.h"
#include "server/storage/atomic_file.h"
#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;

// Adds a seed folder separate from the data folder the server writes to. Tests fill it and set
// options_.seedDir before startServer, because the options are handed over at the start.
class SeedTest : public ServerTest {
protected:
    void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(storage::writeFileAtomically(seed_ / name, bytes));
    }
    // A seed of games a (2 plays, 1 like) and b (no counts), listed in that order.
    void writeSeed() {
        put("seed.json", R"({"account":"samples@plovik.app","games":[{"name":"a","plays":2,"likes":1},{"name":"b"}]})");
        for (const char* g : {"a", "b"}) {
            put(std::string(g) + ".png", std::string("png of ") + g);
            put(std::string(g) + "_CustomLevel.txt", std::string("level of ") + g);
        }
    }
    // Must stay declared before seed_, which is initialised from its path.
    testsupport::TempDir seedFolder_{"seed"};
    const fs::path seed_ = seedFolder_.path();
};

TEST_F(SeedTest, ANewFolderGetsTheSeedsGamesInOrderWithTheirCounts) {
    writeSeed();
    options_.seedDir = seed_;
    startServer();
    // The whole body is compared as text, so the order of the games and of the JSON keys both
    // count.
    EXPECT_EQ(client().request("GET", "/api/checkgames").body,
              R"([{"gamename":"a","username":"samples@plovik.app"},{"gamename":"b","username":"samples@plovik.app"}])");
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=a").body, R"({"gamename":"a","played":"2"})");
    const auto likes = nlohmann::json::parse(client().request("GET", "/api/checklikespergame?gamename=a").body);
    EXPECT_EQ(likes["likes"], "1");
    EXPECT_EQ(client().request("GET", "/api/checkscorepergame?gamename=b").body, R"({"gamename":"b","played":"0"})");
    EXPECT_EQ(client().request("GET", "/images/a.png").body, "png of a");
    EXPECT_EQ(client().request("GET", "/levels/b_CustomLevel.txt").body, "level of b");
    // The sample account owns its names: another account cannot publish over them.
    const std::string token = tokenFor("someone@example.com");
    // Index 0 is the status of the image upload, the first step of publish, so the refusal comes
    // before the level is sent.
    EXPECT_EQ(publish("a", "someone@example.com", token, "x", "y")[0], 403);
}

TEST_F(SeedTest, AFolderThatAlreadyHasADatabaseIsNotSeededAndNoSeedMeansNoGames) {
    startServer();  // made without a seed: stays empty
    EXPECT_EQ(client().request("GET", "/api/checkgames").body, "[]");
    // The first server has to be gone before another opens the same data folder. options_ and dir_
    // stay, so the second start finds the database the first one left.
    server_->stop();
    server_.reset();
    writeSeed();
    options_.seedDir = seed_;
    startServer();
    EXPECT_EQ(client().request("GET", "/api/checkgames").body, "[]");
    // Looks on disk as well, since a copied file would not show in the game list.
    EXPECT_FALSE(fs::exists(dir_ / "images" / "a.png"));
}

TEST_F(SeedTest, ABrokenSeedStopsTheStartAndWritesNothing) {
    struct Case {
        const char* name;
        // An empty string means the seed has no seed.json at all, not an empty one.
        std::string manifest;
        const char* missing;  // a file of the seed to remove, or nullptr
        std::string error;
    };
    // Each error is the expected start of the message, so details may follow it. In the last case
    // game a is complete and b lacks its thumbnail: finding no files afterwards shows that a was
    // not published before b was checked.
    const Case cases[] = {
        {"no manifest", "", nullptr, "seed: cannot read"},
        {"not JSON", "{", nullptr, "seed: seed.json is not a JSON object"},
        {"no account", R"({"games":[]})", nullptr, "seed: the account is not an e-mail address"},
        {"a path in a name", R"({"account":"s@p","games":[{"name":"../a"}]})", nullptr, "seed: game name:"},
        {"a count too large", R"({"account":"s@p","games":[{"name":"a","plays":99999999}]})", nullptr,
         "seed: a: plays must be a whole number from 0 to 10000"},
        {"a missing thumbnail", R"({"account":"s@p","games":[{"name":"a"},{"name":"b"}]})", "b.png",
         "seed: b: missing b.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new data folder for each case keeps a database or file left by an earlier case from
        // affecting the next start.
        testsupport::TempDir data("server");
        placeTestKey(data.path(), 0);
        // Restores what the previous case overwrote or removed; the seed folder is shared by all
        // the cases.
        writeSeed();
        if (c.manifest.empty()) fs::remove(seed_ / "seed.json");
        else put("seed.json", c.manifest);
        if (c.missing) fs::remove(seed_ / c.missing);
        options_.dataDir = data.path();
        options_.seedDir = seed_;
        // Called directly because startServer treats a failed start as a test failure.
        auto started = Server::start(options_);
        ASSERT_FALSE(started);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(started.error().message.rfind(c.error, 0), 0u) << started.error().message;
        // is_empty throws for a path that does not exist, so the failed start must still have
        // created both folders.
        EXPECT_TRUE(fs::is_empty(data.path() / "images"));
        EXPECT_TRUE(fs::is_empty(data.path() / "levels"));
    }
}

// Reads four bytes, highest first; at + 4 must not exceed the size. The cast to unsigned char
// stops bytes from 0x80 up from being sign-extended over the higher bits. For example, 00 00 02 40
// gives 2 * 256 + 64 = 576.
uint32_t bigEndian(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

TEST_F(SeedTest, TheBuildsSampleGamesServeTheirDrawnThumbnailsAndDocuments) {
    options_.seedDir = PLOVIK_SEED_DIR;
    startServer();
    const auto list = nlohmann::json::parse(client().request("GET", "/api/checkgames").body);
    ASSERT_TRUE(list.is_array());
    // Keeps the loop below from passing on an empty or nearly empty list.
    ASSERT_GE(list.size(), 5u);
    for (const auto& game : list) {
        const std::string name = game["gamename"];
        EXPECT_EQ(game["username"], "samples@plovik.app");
        const HttpReply png = client().request("GET", "/images/" + name + ".png");
        ASSERT_EQ(png.status, 200) << name;
        // The width is in bytes 16 to 19 of a PNG and the height in bytes 20 to 23, after the
        // 8-byte signature and the length and type of the first chunk. This check must come before
        // those reads.
        ASSERT_GT(png.body.size(), 24u);
        EXPECT_EQ(png.body.substr(1, 3), "PNG") << name;
        EXPECT_EQ(bigEndian(png.body, 16), 576u) << name;
        EXPECT_EQ(bigEndian(png.body, 20), 1024u) << name;
        const HttpReply level = client().request("GET", "/levels/" + name + "_CustomLevel.txt");
        EXPECT_EQ(level.status, 200) << name;
        EXPECT_NE(level.body.find("\"ObjectsInScene\""), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace server::test
