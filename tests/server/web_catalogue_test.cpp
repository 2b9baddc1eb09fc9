// The web catalogue's pages from a real server: names escaped wherever they are written, paging
// by cursor both ways while games keep being published, the author by display name and never an
// e-mail, ETags and the security headers, and 404 for unknown or refused names. (The pages in a
// real browser: tests/web.)
#include <gtest/gtest.h>

#include <regex>

#include "net/url_encoding.h"
#include "server/web/html.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

// The "&amp;" row pins that an ampersand is escaped even when it already begins an entity.
// Otherwise a game published under that literal name would be shown as a bare "&".
TEST(WebHtml, EveryCharacterThatCouldLeaveTextOrAnAttributeIsEscaped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Castle", "Castle"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"\"onmouseover=\"x", "&quot;onmouseover=&quot;x"},
        {"it's", "it&#39;s"},
        {"&amp;", "&amp;amp;"},
        {"\xC3\xA4 \xE2\x9C\x93", "\xC3\xA4 \xE2\x9C\x93"},  // UTF-8 passes as it is
    };
    for (const auto& c : cases) EXPECT_EQ(web::escapeHtml(c.in), c.out) << c.in;
    // A space becomes %20 rather than "+", and the slash is encoded too, so a name containing one
    // stays a single path segment in a link.
    EXPECT_EQ(web::urlPart("a b/\"<>?#&"), "a%20b%2F%22%3C%3E%3F%23%26");
}

class WebCatalogueTest : public ServerTest {
protected:
    // Publishes in the order given, so the last name ends up newest. The username is fixed, so the
    // token must be Ann's. A failed assertion leaves just this helper; the calling test carries
    // on.
    void publishAll(const std::vector<std::string>& names, const std::string& token) {
        for (const auto& n : names) {
            const auto r = client().request("POST", "/api/addgame",
                                            net::formEncode({{"username", "ann@example.org"}, {"gamename", n}}),
                                            {{"Content-Type", "application/x-www-form-urlencoded"},
                                             {"Authorization", "Bearer " + token}});
            ASSERT_EQ(r.status, 200) << n << r.body;
        }
    }
    // The tile names of a page, in order.
    static std::vector<std::string> tiles(const std::string& html) {
        std::vector<std::string> out;
        // Stopping at the next "<" is enough because escaped names contain none. The names come
        // back as they stand in the HTML, still escaped, and the pattern is compiled once for all
        // calls.
        static const std::regex name(R"(<span class="name">([^<]*)</span>)");
        for (std::sregex_iterator it(html.begin(), html.end(), name), end; it != end; ++it) out.push_back((*it)[1]);
        return out;
    }
    // Returns the href exactly as written in the page, without decoding entities, or an empty
    // string when there is no such link. The pattern relies on rel coming directly before href in
    // the tag.
    static std::string link(const std::string& html, const std::string& rel) {
        const std::regex a("<a rel=\"" + rel + "\" href=\"([^\"]*)\"");
        std::smatch m;
        return std::regex_search(html, m, a) ? m[1].str() : std::string();
    }
};

TEST_F(WebCatalogueTest, PagesOlderAndNewerStayInOrderWhileGamesArePublished) {
    startServer();
    const std::string token = tokenFor("ann@example.org", "Ann Smith");
    std::vector<std::string> names;
    for (int i = 1; i <= 50; ++i) names.push_back("G" + std::to_string(100 + i));  // G150 is the newest
    publishAll(names, token);

    const HttpReply first = client().request("GET", "/");
    ASSERT_EQ(first.status, 200);
    const auto page1 = tiles(first.body);
    // The 50 games split into pages of 24, 24 and 2: G150 to G127, G126 to G103, then G102 and
    // G101.
    ASSERT_EQ(page1.size(), 24u);
    EXPECT_EQ(page1.front(), "G150");
    EXPECT_EQ(page1.back(), "G127");
    EXPECT_EQ(link(first.body, "prev"), "");
    const std::string older = link(first.body, "next");
    ASSERT_FALSE(older.empty());

    // New games do not shift the older pages: the cursor holds the place.
    publishAll({"Late1", "Late2"}, token);
    // There are 52 games by now. Counting 24 entries from the top would start this page at G128
    // and repeat two games; the link taken before the late ones were published still leads to
    // G126.
    const HttpReply second = client().request("GET", older);
    const auto page2 = tiles(second.body);
    ASSERT_EQ(page2.size(), 24u);
    EXPECT_EQ(page2.front(), "G126");
    EXPECT_EQ(page2.back(), "G103");
    const HttpReply third = client().request("GET", link(second.body, "next"));
    EXPECT_EQ(tiles(third.body), (std::vector<std::string>{"G102", "G101"}));
    EXPECT_EQ(link(third.body, "next"), "");

    // Newer from the oldest page comes back to the second, then to the newest two and the top.
    const HttpReply back = client().request("GET", link(third.body, "prev"));
    // Going newer must take the 24 games nearest above G102, which are G103 to G126, and still
    // show them newest first. Taking the newest 24 of all would skip this page.
    EXPECT_EQ(tiles(back.body), page2);
    const HttpReply top = client().request("GET", link(back.body, "prev"));
    EXPECT_EQ(tiles(top.body), page1);  // the 24 right above the second page
    const HttpReply newest = client().request("GET", link(top.body, "prev"));
    // Just two games lie above G150, so the last step gives a short page instead of filling up
    // with games already shown, and it offers no further newer link.
    EXPECT_EQ(tiles(newest.body), (std::vector<std::string>{"Late2", "Late1"}));
    EXPECT_EQ(link(newest.body, "prev"), "");

    // A cursor that cannot be read is refused rather than taken as a request for the first page.
    EXPECT_EQ(client().request("GET", "/?after=nonsense").status, 400);
    // The lower-case query finds both capitalised names, so the search ignores case, and its
    // results come newest first like the list.
    EXPECT_EQ(tiles(client().request("GET", "/?q=late").body), (std::vector<std::string>{"Late2", "Late1"}));
}

TEST_F(WebCatalogueTest, AGamePageNamesItsAuthorNeverAnEmailAndEscapesTheName) {
    startServer();
    // The name holds both angle brackets and quotes, so it would break out of text as well as of a
    // quoted attribute if it were written raw.
    const std::string hostile = "<img src=x onerror=alert(\"x\")>";
    publishAll({hostile}, tokenFor("ann@example.org", "Ann Smith"));
    const HttpReply page = client().request("GET", "/games/" + net::percentEncode(hostile));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("<img src=x"), std::string::npos);
    EXPECT_NE(page.body.find("<h1>&lt;img src=x onerror=alert(&quot;x&quot;)&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.body.find("by Ann Smith"), std::string::npos);
    // Looking for the domain alone catches the address in whatever form it might be written, on
    // the list as well as on the game's own page.
    for (const auto& target : {std::string("/"), "/games/" + net::percentEncode(hostile)})
        EXPECT_EQ(client().request("GET", target).body.find("example.org"), std::string::npos) << target;

    // The only script is the server's own file; the headers forbid any other.
    EXPECT_NE(page.header("content-security-policy").find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
    const HttpReply again = client().request("GET", "/games/" + net::percentEncode(hostile), "",
                                             {{"If-None-Match", page.header("etag")}});
    // A browser may refresh its stored headers from a 304, so the short reply has to carry the
    // same policy as the full page.
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.header("content-security-policy"), page.header("content-security-policy"));
}

TEST_F(WebCatalogueTest, UnknownAndRefusedNamesGetTheNotFoundPage) {
    startServer();
    // The four targets are an unpublished name, a name that decodes to "a/b", a broken percent
    // escape and an empty name. All must end in the same page with the same headers, not in a bare
    // error.
    for (const char* target : {"/games/NoSuchGame", "/games/a%2Fb", "/games/%", "/games/"}) {
        const HttpReply r = client().request("GET", target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_NE(r.body.find("No such game"), std::string::npos) << target;
        EXPECT_FALSE(r.header("content-security-policy").empty()) << target;
    }
    const HttpReply css = client().request("GET", "/web/catalogue.css");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(client().request("GET", "/web/catalogue.css", "", {{"If-None-Match", css.header("etag")}}).status, 304);
}

TEST_F(WebCatalogueTest, APictureCarriesATagThatChangesWhenItIsReplaced) {
    startServer();
    const std::string token = tokenFor("ann@example.org", "Ann");
    // Eight signature bytes followed by 64 copies of salt. Both pictures are therefore 72 bytes
    // long, so a tag made from the size alone would not change between them and the test would
    // fail.
    const auto picture = [](char salt) { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, salt); };
    ASSERT_EQ(publish("Castle", "ann@example.org", token, picture('a'), "{}"), (std::vector<int>{200, 200, 200}));
    const HttpReply first = client().request("GET", "/images/Castle.png");
    ASSERT_EQ(first.status, 200);
    const std::string tag = first.header("etag");
    ASSERT_FALSE(tag.empty());
    EXPECT_FALSE(first.header("cache-control").empty());
    EXPECT_EQ(client().request("GET", "/images/Castle.png", "", {{"If-None-Match", tag}}).status, 304);

    ASSERT_EQ(publish("Castle", "ann@example.org", token, picture('b'), "{}"), (std::vector<int>{200, 200, 200}));
    // The old tag is sent on purpose: it no longer matches, so the new bytes must come in full
    // instead of a 304 that would leave the client with the replaced picture.
    const HttpReply again = client().request("GET", "/images/Castle.png", "", {{"If-None-Match", tag}});
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, picture('b'));
    EXPECT_NE(again.header("etag"), tag);
}

}  // namespace
}  // namespace server::test
