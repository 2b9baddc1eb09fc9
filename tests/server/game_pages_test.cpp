// "GET /api/games": pages newest first by an opaque cursor, steady while games are published
// between pages, with plays and likes; an owner's page only with that owner's token; bad limits
// and cursors refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net/base64url.h"
#include "net/url_encoding.h"
#include "server/game_pages.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

// Once on the data folder's records, once on PostgreSQL's.
class GamePagesTest : public ServerTest, public ::testing::WithParamInterface<RecordsKind> {
protected:
    // The order matters: the records are chosen before the server starts, and the tokens are
    // fetched once it runs.
    void SetUp() override {
        ServerTest::SetUp();
        if (GetParam() == RecordsKind::postgresql) {
            PLOVIK_NEED_POSTGRES();
            usePostgresRecords();
        }
        startServer();
        ann_ = tokenFor("ann@example.org");
        bob_ = tokenFor("bob@example.org");
    }
    // The name is put into the URL unescaped, so callers encode odd ones themselves. A failed
    // ASSERT here returns only from this helper; the test is marked as failed but goes on.
    void addGame(const std::string& game, const std::string& email, const std::string& token) {
        ASSERT_EQ(client().request("POST", "/api/addgame?username=" + email + "&gamename=" + game, "", bearer(token)).status,
                  200);
    }
    // The query includes its '?', or is empty. A wrong status is reported without ending the test,
    // and a body that is not JSON comes back as a discarded value instead of an exception.
    nlohmann::json page(const std::string& query, const HeaderList& headers = {}) {
        const HttpReply r = client().request("GET", "/api/games" + query, "", headers);
        EXPECT_EQ(r.status, 200) << query << ": " << r.body;
        return nlohmann::json::parse(r.body, nullptr, false);
    }
    static std::vector<std::string> names(const nlohmann::json& p) {
        std::vector<std::string> out;
        for (const auto& g : p["games"]) out.push_back(g["name"].get<std::string>());
        return out;
    }
    std::string ann_, bob_;
};

INSTANTIATE_TEST_SUITE_P(Records, GamePagesTest, ::testing::ValuesIn(kRecordsKinds), recordsKindName);

// Seven games at three a page give G7 to G5, G4 to G2, then G1 alone: three pages, with two games
// published in between.
TEST_P(GamePagesTest, PagesStayInPlaceWhileGamesArePublishedBetweenThem) {
    for (int i = 1; i <= 7; ++i) addGame("G" + std::to_string(i), "ann@example.org", ann_);
    std::vector<std::string> seen;
    auto p = page("?limit=3");
    EXPECT_EQ(names(p), (std::vector<std::string>{"G7", "G6", "G5"}));
    int pages = 1;
    int added = 0;
    // The body collects a page and then fetches the next one, so the last page, whose next is
    // null, is collected after the loop.
    while (!p["next"].is_null()) {
        for (auto& n : names(p)) seen.push_back(n);
        // New games between pages go to the head and move nothing the cursor points past.
        addGame("New" + std::to_string(++added), "bob@example.org", bob_);
        p = page("?limit=3&after=" + p["next"].get<std::string>());
        ++pages;
    }
    for (auto& n : names(p)) seen.push_back(n);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"G7", "G6", "G5", "G4", "G3", "G2", "G1"}));
    // Shows that the two new games really were at the head, although the walk above never met
    // them.
    EXPECT_EQ(names(page("?limit=2")), (std::vector<std::string>{"New2", "New1"}));
    // A full page may point to an empty last one; that one says there is no next.
    const auto all = page("?limit=9");
    EXPECT_EQ(all["games"].size(), 9u);
    // Seven games and two new ones exactly fill a page of nine. Whether the server then gives a
    // cursor is left open, but if it does, the page behind it must be empty and final.
    if (!all["next"].is_null()) {
        const auto last = page("?limit=9&after=" + all["next"].get<std::string>());
        EXPECT_TRUE(last["games"].empty());
        EXPECT_TRUE(last["next"].is_null());
    }
    // Ten is more than the nine games there are, so here a cursor would be wrong.
    EXPECT_TRUE(page("?limit=10")["next"].is_null());
}

TEST_P(GamePagesTest, EachGameCarriesItsCountsAndNoEmailInThePublicPage) {
    // Quotes and commas must not upset a store that passes the page's names as one array.
    const std::string odd = "Say \"hi\", {x}";
    // The name holds quotes, a comma, braces and spaces, and the helper does not escape, so it is
    // encoded here. The reply must give it back unchanged.
    addGame(net::percentEncode(odd), "ann@example.org", ann_);
    ASSERT_EQ(client().request("POST", "/api/addlikes?username=" + net::percentEncode(odd) + "&score=1").status, 200);
    addGame("Castle", "ann@example.org", ann_);
    addGame("Tower", "bob@example.org", bob_);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(client().request("POST", "/api/addscore?username=Castle&score=1").status, 200);
    ASSERT_EQ(client().request("POST", "/api/addlikes?username=Castle&score=1").status, 200);
    const HttpReply r = client().request("GET", "/api/games");
    ASSERT_EQ(r.status, 200);
    // Looks for '@' in the raw text, so an address is caught under whatever field it might appear.
    EXPECT_EQ(r.body.find('@'), std::string::npos) << r.body;
    // Parsed on both sides, so spacing and the order of keys do not matter, while the order of the
    // games still does.
    EXPECT_EQ(nlohmann::json::parse(r.body), nlohmann::json::parse(R"({"games":[{"name":"Tower","plays":0,"likes":0},
        {"name":"Castle","plays":3,"likes":1},{"name":"Say \"hi\", {x}","plays":0,"likes":1}],"next":null})"));
}

TEST_P(GamePagesTest, AnOwnersPageNeedsThatOwnersToken) {
    addGame("Castle", "ann@example.org", ann_);
    addGame("Tower", "bob@example.org", bob_);
    addGame("Bridge", "ann@example.org", ann_);
    // Without a token the answer is 401; with a valid token of somebody else it is 403.
    EXPECT_EQ(client().request("GET", "/api/games?owner=ann%40example.org").status, 401);
    EXPECT_EQ(client().request("GET", "/api/games?owner=ann%40example.org", "", bearer(bob_)).status, 403);
    // The owner is matched regardless of case, and the reply gives the address in lower case. Ann
    // has two games, so a limit of 1 leaves a cursor for the second.
    const auto mine = page("?owner=ANN%40example.org&limit=1", bearer(ann_));
    EXPECT_EQ(mine["games"], nlohmann::json::parse(R"([{"name":"Bridge","plays":0,"likes":0,"owner":"ann@example.org"}])"));
    ASSERT_TRUE(mine["next"].is_string());
    // The owner and the token are sent again with the cursor. Tower was published between Ann's
    // two games and must not turn up here.
    const auto rest = page("?owner=ann%40example.org&after=" + mine["next"].get<std::string>(), bearer(ann_));
    EXPECT_EQ(names(rest), (std::vector<std::string>{"Castle"}));
    EXPECT_TRUE(rest["next"].is_null());
}

TEST_P(GamePagesTest, BadLimitsAndCursorsAre400) {
    addGame("Castle", "ann@example.org", ann_);
    // A well-formed cursor made by hand, not taken from a page. The bad ones below are broken
    // variants, and the last of them is this one with a character added.
    const std::string real = encodePageCursor({1, "Castle"});
    ASSERT_TRUE(decodePageCursor(real));
    // The limits 0 and 101 lie just outside the range, %2B5 decodes to "+5", and the long number
    // overflows. The cursors fail in turn as empty, undecodable, without a dot, without a name,
    // without a number, with a number that is not plain digits, with a slash in the name, with an
    // overflowing number and with trailing text.
    const std::string queries[] = {
        "?limit=0",
        "?limit=101",
        "?limit=-1",
        "?limit=%2B5",
        "?limit=abc",
        "?limit=",
        "?limit=5x",
        "?limit=99999999999999999999999",
        "?after=",
        "?after=%%%",
        "?after=" + net::base64UrlEncode("Castle"),
        "?after=" + net::base64UrlEncode("1."),
        "?after=" + net::base64UrlEncode(".Castle"),
        "?after=" + net::base64UrlEncode("x1.Castle"),
        "?after=" + net::base64UrlEncode("-1.Castle"),
        "?after=" + net::base64UrlEncode("1.../etc"),
        "?after=" + net::base64UrlEncode("1.a/b"),
        "?after=" + net::base64UrlEncode("99999999999999999999.Castle"),
        "?after=" + real + "!",
    };
    for (const auto& q : queries) EXPECT_EQ(client().request("GET", "/api/games" + q).status, 400) << q;
    // The counterpart to the refusals: the largest limit and the well-formed cursor are accepted
    // together, so the 400 answers above come from the broken part of each query.
    EXPECT_EQ(client().request("GET", "/api/games?limit=100&after=" + real).status, 200);
}

}  // namespace
}  // namespace server::test
