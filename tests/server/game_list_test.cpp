// "/api/checkgames" served from its cache: the reply form, the strong ETag and 304, a rebuild only
// when the listing changes (also when another instance on the same records publishes), and
// --list-limit.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "server/game_list_cache.h"
#include "server/storage/game_store.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

// Once on the data folder's records, once on PostgreSQL's (where the second instance of the
// shared-records test is a second server on the same database).
class GameListTest : public ServerTest, public ::testing::WithParamInterface<RecordsKind> {
protected:
    // Chooses the records but does not start the server: each test calls startServer() itself, so
    // it can change options_ first, as the list-limit test does.
    void SetUp() override {
        ServerTest::SetUp();
        if (GetParam() == RecordsKind::postgresql) {
            PLOVIK_NEED_POSTGRES();
            usePostgresRecords();
        }
    }
    // Publishes as ann and returns the status for the caller to assert. The name goes into the URL
    // as it is, so it must need no percent-encoding.
    int addGame(HttpClient& c, const std::string& game, const std::string& token) {
        return c.request("POST", "/api/addgame?username=ann%40example.org&gamename=" + game, "", bearer(token)).status;
    }
};

// Runs every TEST_P of this suite once for each entry of kRecordsKinds.
INSTANTIATE_TEST_SUITE_P(Records, GameListTest, ::testing::ValuesIn(kRecordsKinds), recordsKindName);

TEST_P(GameListTest, StrongEtagAnswers304UntilTheListingChanges) {
    startServer();
    const std::string token = tokenFor("ann@example.org");
    ASSERT_EQ(addGame(client(), "Castle", token), 200);
    ASSERT_EQ(addGame(client(), "Tower", token), 200);

    const HttpReply first = client().request("GET", "/api/checkgames");
    ASSERT_EQ(first.status, 200);
    // Compared as raw text, so the order and the form of the reply are both fixed: Tower was
    // published last and comes first.
    EXPECT_EQ(first.body, R"([{"gamename":"Tower","username":"ann@example.org"},)"
                          R"({"gamename":"Castle","username":"ann@example.org"}])");
    const std::string etag = first.header("etag");
    // Two quotes and at least one character between them. This also keeps front(), back() and the
    // substr() with size() - 2 below within the string.
    ASSERT_GE(etag.size(), 3u);
    EXPECT_EQ(etag.front(), '"') << "a strong tag, not W/";
    EXPECT_EQ(etag.back(), '"');

    // A 304 is expected when the current tag is anywhere in the list, also with the W/ prefix, and
    // for "*". The last entry drops the tag's final character: "abcd" in its quotes becomes "abc"
    // in quotes, well formed but no match, so a comparison by prefix would be caught.
    struct Case {
        std::string ifNoneMatch;
        int status;
    } cases[] = {
        {etag, 304},
        {"W/" + etag, 304},
        {"\"other\", " + etag, 304},
        {"*", 304},
        {"\"other\"", 200},
        {etag.substr(0, etag.size() - 2) + "\"", 200},
    };
    for (const auto& c : cases) {
        const HttpReply r = client().request("GET", "/api/checkgames", "", {{"If-None-Match", c.ifNoneMatch}});
        EXPECT_EQ(r.status, c.status) << c.ifNoneMatch;
        // The tag is sent with the 304 as well as with the 200, while only the 200 carries a body.
        EXPECT_EQ(r.header("etag"), etag) << c.ifNoneMatch;
        EXPECT_EQ(r.body, c.status == 304 ? "" : first.body) << c.ifNoneMatch;
    }

    // A play does not change the listing; a publish does, and the old tag then gets the new list.
    ASSERT_EQ(client().request("POST", "/api/addscore?username=Castle&score=1").status, 200);
    EXPECT_EQ(client().request("GET", "/api/checkgames", "", {{"If-None-Match", etag}}).status, 304);
    // Castle is already listed, so publishing it again adds no entry but moves it from second
    // place to first. The tag has to change for a new order alone, not just for a new set of
    // games.
    ASSERT_EQ(addGame(client(), "Castle", token), 200);
    const HttpReply after = client().request("GET", "/api/checkgames", "", {{"If-None-Match", etag}});
    EXPECT_EQ(after.status, 200);
    EXPECT_NE(after.header("etag"), etag);
    EXPECT_EQ(nlohmann::json::parse(after.body)[0]["gamename"], "Castle");
}

TEST_P(GameListTest, APublishThroughAnotherInstanceOnTheSameRecordsShowsAtOnce) {
    startServer();
    // Copied from the first server's options so that both work on the same records; only the log
    // is replaced, by one that drops its lines.
    ServerOptions second = options_;
    second.log = [](std::string_view) {};
    auto other = Server::start(second);
    ASSERT_TRUE(other) << other.error().message;
    HttpClient otherClient("127.0.0.1", (*other)->port());
    const std::string token = tokenFor("ann@example.org");
    ASSERT_EQ(addGame(client(), "Castle", token), 200);
    // This request puts a list without Tower into the first server's cache. Without it the later
    // read could build its list afresh and would prove nothing about noticing the other server's
    // publish.
    ASSERT_EQ(client().request("GET", "/api/checkgames").body.find("Tower"), std::string::npos);  // cached here

    // The token is the one already used on the first server, so the second one has to accept it
    // too.
    ASSERT_EQ(addGame(otherClient, "Tower", token), 200);
    // Asked once, without waiting or retrying: the first server must notice the change on the very
    // next request.
    const auto list = nlohmann::json::parse(client().request("GET", "/api/checkgames").body);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["gamename"], "Tower");
    (*other)->stop();
}

TEST_P(GameListTest, ListLimitKeepsTheNewestGames) {
    // Set before startServer(), since the server is started with these options.
    options_.listLimit = 2;
    startServer();
    const std::string token = tokenFor("ann@example.org");
    // Published oldest first, so with a limit of 2 it is A1 that drops out.
    for (const char* game : {"A1", "B2", "C3"}) ASSERT_EQ(addGame(client(), game, token), 200);
    EXPECT_EQ(client().request("GET", "/api/checkgames").body,
              R"([{"gamename":"C3","username":"ann@example.org"},{"gamename":"B2","username":"ann@example.org"}])");
    // The paged list still reaches every game.
    EXPECT_EQ(nlohmann::json::parse(client().request("GET", "/api/games?limit=10").body)["games"].size(), 3u);
}

// Records that count how often the full list is read.
class CountingRecords final : public storage::Records {
public:
    // Keeps only a reference, so the wrapped records must outlive this object.
    explicit CountingRecords(storage::Records& inner) : inner_(inner) {}
    // Raised by listGames() and by listPage(), so a rebuild is noticed whichever of the two the
    // cache reads through. The other calls pass straight on uncounted.
    std::atomic<int> fullReads{0};
    base::Result<storage::Claim> claimGame(const std::string& n, const std::string& e) override { return inner_.claimGame(n, e); }
    // Overriding one publishGame hides the base class's other overloads of that name; the
    // using-declaration below keeps them callable on this type.
    base::Result<storage::Claim> publishGame(const std::string& n, const storage::Publisher& by) override {
        return inner_.publishGame(n, by);
    }
    using storage::Records::publishGame;
    base::Result<storage::Claim> claimUpload(const std::string& n, const std::string& e) override {
        return inner_.claimUpload(n, e);
    }
    base::Result<std::vector<storage::GameEntry>> listGames(const std::optional<std::string>& owner) override {
        ++fullReads;
        return inner_.listGames(owner);
    }
    // Counts as a full read whatever the cursor and the limit are, so even a short page raises the
    // counter.
    base::Result<storage::ListPage> listPage(const std::optional<storage::ListCursor>& after, std::size_t limit,
                                             const std::optional<std::string>& owner) override {
        ++fullReads;
        return inner_.listPage(after, limit, owner);
    }
    // Not counted: asking for the version does not read the list, and the cache may do so on each
    // call without failing the test.
    base::Result<std::int64_t> listVersion() override { return inner_.listVersion(); }
    base::Result<storage::ListPage> listNewer(const storage::ListCursor& before, std::size_t limit) override {
        return inner_.listNewer(before, limit);
    }
    base::Result<std::optional<storage::GameEntry>> findGame(const std::string& n) override { return inner_.findGame(n); }
    base::Result<std::vector<storage::GameEntry>> searchGames(const std::string& t, std::size_t limit) override {
        return inner_.searchGames(t, limit);
    }
    base::Result<storage::Counted> addPlay(const std::string& n) override { return inner_.addPlay(n); }
    base::Result<storage::Counted> addLike(const std::string& n) override { return inner_.addLike(n); }
    base::Result<storage::Counts> counts(const std::string& n) override { return inner_.counts(n); }
    base::Result<std::optional<std::string>> issuerKey() override { return inner_.issuerKey(); }
    base::Result<std::string> keepIssuerKey(const std::string& pem) override { return inner_.keepIssuerKey(pem); }
    // This and cloudRecords() hand out the wrapped object's own pointers, so whatever is called
    // through them bypasses the counter.
    storage::StoredTotal* sharedStoredTotal() override { return inner_.sharedStoredTotal(); }
    storage::CloudRecords* cloudRecords() override { return inner_.cloudRecords(); }

private:
    storage::Records& inner_;
};

TEST(GameListCacheTest, RebuildsOnlyWhenTheListingChanges) {
    testsupport::TempDir dir("list-cache");
    auto store = storage::GameStore::open(dir.path() / "plovik.db");
    ASSERT_TRUE(store) << store.error().message;
    CountingRecords records(**store);
    // The cache works on the counting wrapper, which works on the store. Declared in this order,
    // they are destroyed in reverse, and no reference is left dangling.
    GameListCache cache(records, std::nullopt);
    ASSERT_TRUE(records.publishGame("Castle", "ann@example.org"));

    auto a = cache.current();
    auto b = cache.current();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(records.fullReads, 1);
    // Compares addresses, not contents: the second call must hand out the very same object and not
    // an equal copy.
    EXPECT_EQ(a->get(), b->get()) << "the same serialized reply is shared";
    ASSERT_TRUE(records.addPlay("Castle"));
    // A claimed name is not a published one: Unlisted is missing from the list expected at the
    // end. Neither this claim nor the play before it may cause a second read.
    ASSERT_TRUE(records.claimGame("Unlisted", "bob@example.org"));
    ASSERT_TRUE(cache.current());
    EXPECT_EQ(records.fullReads, 1);

    ASSERT_TRUE(records.publishGame("Tower", "bob@example.org"));
    auto c = cache.current();
    ASSERT_TRUE(c);
    EXPECT_EQ(records.fullReads, 2);
    // The result in a still holds the old reply after the rebuild, so both tags can be compared.
    EXPECT_NE((*c)->etag, (*a)->etag);
    EXPECT_EQ(*(*c)->body, R"([{"gamename":"Tower","username":"bob@example.org"},)"
                           R"({"gamename":"Castle","username":"ann@example.org"}])");
}

// All headers are compared with the tag "abc" in its quotes. Spaces and tabs around list entries
// are ignored, but the quotes are required. The last case would match only if the pieces "ab" and
// "c" were joined or compared in part.
TEST(GameListCacheTest, IfNoneMatchComparison) {
    struct Case {
        const char* header;
        bool matches;
    } cases[] = {
        {"\"abc\"", true},      {"W/\"abc\"", true},  {" \"x\" ,\t\"abc\" ", true}, {"*", true},
        {"", false},            {"\"abcd\"", false},  {"abc", false},               {"\"ab\", \"c\"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(etagMatches(c.header, "\"abc\""), c.matches) << c.header;
}

}  // namespace
}  // namespace server::test
