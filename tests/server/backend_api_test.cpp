// The game endpoints against a real server: the publish chain and what the app reads back,
// query encodings, ownership and tokens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/wall_clock.h"
#include "net/url_encoding.h"
#include "server/auth/dev_issuer.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string pngBytes(char salt) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 300; ++i) png.push_back(static_cast<char>((i * 7 + salt) & 0xFF));
    png.push_back('\0');
    return png;
}

// With exceptions switched off, a body that is not JSON becomes a discarded value, so comparing
// the whole document gives a failed expectation rather than a parse exception that ends the test.
nlohmann::json parseJson(const HttpReply& r) { return nlohmann::json::parse(r.body, nullptr, false); }

// Once on the data folder's records and files, once on PostgreSQL's records with the bytes in an
// S3 store (Swift), as the scaled form runs.
class BackendApiTest : public ServerTest, public ::testing::WithParamInterface<RecordsKind> {
protected:
    // The order matters: the base fixture is set up first, then the kind of records and blobs is
    // chosen, and only then does the server start, so that it starts on the chosen stores. The
    // service checks stand before the calls that rely on those services.
    void SetUp() override {
        ServerTest::SetUp();
        if (GetParam() == RecordsKind::postgresql) {
            PLOVIK_NEED_POSTGRES();
            PLOVIK_NEED_S3();
            usePostgresRecords();
            useS3Blobs();
        }
        startServer();
    }
};
// Each TEST_P below runs once for each entry of kRecordsKinds, so an expectation written there has
// to hold for both forms of storage.
INSTANTIATE_TEST_SUITE_P(Records, BackendApiTest, ::testing::ValuesIn(kRecordsKinds), recordsKindName);

TEST_P(BackendApiTest, PublishChainThenListsCountsAndFiles) {
    const std::string email = "ann@example.org";
    const std::string token = tokenFor(email, "Ann");
    const std::string png = pngBytes(1);
    // The text goes on after the closing brace with a line feed and a two-byte UTF-8 letter, so it
    // is not plain ASCII. The byte comparison further down therefore fails if the server parses,
    // trims or re-encodes the document.
    const std::string level = "{\"objects\":[{\"name\":\"House\",\"p\":[1,2,3]}]}\n\xC3\xA9";
    // publish gives back three statuses, one for each step of the chain, so a failure shows which
    // step was refused.
    EXPECT_EQ(publish("Castle", email, token, png, level), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(publish("Bridge", email, token, pngBytes(2), "{}"), (std::vector<int>{200, 200, 200}));
    const std::string bob = tokenFor("bob@example.org", "Bob");
    EXPECT_EQ(publish("Tower", "bob@example.org", bob, pngBytes(3), "{}"), (std::vector<int>{200, 200, 200}));

    HttpReply all = client().request("GET", "/api/checkgames");
    ASSERT_EQ(all.status, 200);
    EXPECT_THAT(all.header("content-type"), HasSubstr("application/json"));
    // Array order counts in this comparison and key order inside an object does not. The games
    // were published as Castle, Bridge, Tower, so the newest-first answer is Tower, Bridge,
    // Castle.
    EXPECT_EQ(parseJson(all), nlohmann::json::parse(R"([{"gamename":"Tower","username":"bob@example.org"},
        {"gamename":"Bridge","username":"ann@example.org"},{"gamename":"Castle","username":"ann@example.org"}])"));

    // The same order holds when the list is narrowed to one account: Tower drops out and Bridge
    // stays ahead of Castle.
    HttpReply mine = client().request("GET", "/api/checkgames2?username=" + net::percentEncode(email));
    EXPECT_EQ(parseJson(mine), nlohmann::json::parse(R"([{"gamename":"Bridge","username":"ann@example.org"},
        {"gamename":"Castle","username":"ann@example.org"}])"));
    EXPECT_EQ(client().request("GET", "/api/checkgames2?username=nobody%40example.org").body, "[]");

    // Republishing by the owner moves the game to the head of the list.
    EXPECT_EQ(publish("Castle", email, token, png, level), (std::vector<int>{200, 200, 200}));
    // The list was Tower, Bridge, Castle, and Castle was last until its second publish.
    EXPECT_EQ(parseJson(client().request("GET", "/api/checkgames"))[0]["gamename"], "Castle");

    HttpReply image = client().request("GET", "/images/Castle.png");
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.header("content-type"), "image/png");
    // Castle was published twice with the same bytes, so this also shows that the second upload
    // left a whole image in place.
    EXPECT_EQ(image.body, png);
    HttpReply doc = client().request("GET", "/levels/Castle_CustomLevel.txt");
    EXPECT_EQ(doc.status, 200);
    EXPECT_EQ(doc.body, level);
    EXPECT_EQ(client().request("GET", "/images/Nothing.png").status, 404);
    EXPECT_EQ(client().request("GET", "/levels/Nothing_CustomLevel.txt").status, 404);

    // The counts are JSON strings, not numbers, and the comparison is strict about that: an answer
    // with a bare 0 would fail here. A listed game nobody has played answers "0" rather than an
    // error.
    EXPECT_EQ(parseJson(client().request("GET", "/api/checkscorepergame?gamename=Castle")),
              nlohmann::json::parse(R"({"played":"0","gamename":"Castle"})"));
    // In both counter calls the username parameter carries the name of the game. Each call adds
    // one, so three posts take the plays from "0" to "3".
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client().request("POST", "/api/addscore?username=Castle&score=1").status, 200);
    EXPECT_EQ(client().request("POST", "/api/addlikes?username=Castle&score=1").status, 200);
    EXPECT_EQ(parseJson(client().request("GET", "/api/checkscorepergame?gamename=Castle")),
              nlohmann::json::parse(R"({"played":"3","gamename":"Castle"})"));
    // In the likes answer the played field follows the likes and not the plays: after three plays
    // and one like it reads "1", while checkscorepergame says "3" for the same game.
    EXPECT_EQ(parseJson(client().request("GET", "/api/checklikespergame?gamename=Castle")),
              nlohmann::json::parse(R"({"played":"1","likes":"1","gamename":"Castle"})"));
    // Bridge was neither played nor liked, so its zeros show that the counts of Castle stay with
    // Castle.
    EXPECT_EQ(parseJson(client().request("GET", "/api/checklikespergame?gamename=Bridge")),
              nlohmann::json::parse(R"({"played":"0","likes":"0","gamename":"Bridge"})"));
}

// Counters exist for listed games only: a name that is not one is refused and leaves no count,
// whether it was never seen or only claimed by a stored level.
TEST_P(BackendApiTest, PlaysAndLikesOfNamesThatAreNotListedGamesAre404) {
    const std::string token = tokenFor("ann@example.org");
    HeaderList form = bearer(token);
    form.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // Only the level document is stored and addgame is not called, so Draft has an owner and a
    // file but no entry in the list. That is the second kind of name the loop below tries.
    ASSERT_EQ(client().request("POST", "/upload.php", net::formEncode({{"name", "Draft_CustomLevel"}, {"data", "doc"}}),
                               form)
                  .status,
              200);
    // Nowhere was never stored at all, and Draft has only its document. Both must be refused in
    // the same way.
    for (const char* name : {"Nowhere", "Draft"}) {
        SCOPED_TRACE(name);
        for (const char* route : {"/api/addscore", "/api/addlikes"})
            EXPECT_EQ(client().request("POST", std::string(route) + "?username=" + name + "&score=1").status, 404);
        // Reading is more lenient than counting: an unlisted name still answers with zeros and its
        // own name, which also proves that the refused posts left nothing behind.
        EXPECT_EQ(parseJson(client().request("GET", std::string("/api/checklikespergame?gamename=") + name)),
                  nlohmann::json({{"played", "0"}, {"likes", "0"}, {"gamename", name}}));
    }
}

// The raw text is compared instead of parsed JSON, so null, an object around the list or added
// white space would all fail.
TEST_P(BackendApiTest, EmptyListIsABareArray) {
    HttpReply r = client().request("GET", "/api/checkgames");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "[]");
}

TEST_P(BackendApiTest, NamesRoundTripThroughTheQueryEncoding) {
    const std::string email = "zoë+test@example.org";
    const std::string token = tokenFor(email, "Zoë");
    // Each name breaks a different careless step: & and = split a query, # starts a fragment, +
    // may turn into a space, and a space or a non-ASCII letter must be escaped. With x%41y,
    // decoding twice would give xAy. The account's address has a plus sign and an accented letter
    // for the same reason.
    const std::vector<std::string> names = {"a&b", "c#d", "e=f", "g+h", "i j", "Žluťoučký kůň", "日本語", "x%41y"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(publish(name, email, token, pngBytes(5), "level of " + name), (std::vector<int>{200, 200, 200}));
        EXPECT_EQ(client().request("POST", "/api/addscore?username=" + net::percentEncode(name) + "&score=1").status,
                  200);
        auto count = parseJson(client().request("GET", "/api/checkscorepergame?gamename=" + net::percentEncode(name)));
        EXPECT_EQ(count["played"], "1");
        // The answer repeats the name as the server decoded it, so a wrong decoding shows here
        // even where the count happens to fit.
        EXPECT_EQ(count["gamename"], name);
        // The suffix is encoded together with the name and only the extension is added afterwards.
        // Each level text contains its own name, so a mix-up between two names is noticed.
        EXPECT_EQ(client().request("GET", "/levels/" + net::percentEncode(name + "_CustomLevel") + ".txt").body,
                  "level of " + name);
        EXPECT_EQ(client().request("GET", "/images/" + net::percentEncode(name) + ".png").body, pngBytes(5));
    }
    auto mine = parseJson(client().request("GET", "/api/checkgames2?username=" + net::percentEncode(email)));
    ASSERT_EQ(mine.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The list is newest first, so it runs backwards through names: with eight of them, entry
        // 0 is names[7] and entry 7 is names[0].
        EXPECT_EQ(mine[i]["gamename"], names[names.size() - 1 - i]);
        EXPECT_EQ(mine[i]["username"], email);
    }
    // A browser-style "+" in a query is a space.
    EXPECT_EQ(parseJson(client().request("GET", "/api/checkscorepergame?gamename=i+j"))["played"], "1");
}

TEST_P(BackendApiTest, PublishingNeedsAValidToken) {
    // A second issuer with its own key: its tokens are well formed but not trusted.
    const auto strangerDir = dir_ / "stranger";
    placeTestKey(strangerDir, 1);
    auto openedStranger = auth::DevIssuer::openOrCreate(strangerDir, auth::kDevIssuer, kDefaultAudience);
    ASSERT_TRUE(openedStranger) << openedStranger.error().message;
    auto& stranger = *openedStranger;
    const std::string good = tokenFor("ann@example.org");
    const std::int64_t now = base::unixSeconds();
    // Builds a payload in which the audience, the issuer and the expiry can vary. Each signed case
    // below changes just one of them from a valid value, so its 401 can only come from that claim.
    auto claims = [&](const std::string& aud, const std::string& iss, std::int64_t exp) {
        return nlohmann::json{{"iss", iss}, {"aud", aud}, {"email", "ann@example.org"}, {"exp", exp}}.dump();
    };
    // Same key as the server's own issuer: sign claims through a DevIssuer opened on the server's key.
    auto openedOwn = auth::DevIssuer::openOrCreate(dir_, auth::kDevIssuer, kDefaultAudience);
    ASSERT_TRUE(openedOwn) << openedOwn.error().message;
    auto& own = *openedOwn;
    std::string tampered = good;
    // The replacement always differs from what was there: an A becomes B, and anything else
    // becomes A. The length stays the same, so only the content of the token is damaged.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';

    struct Case {
        const char* what;
        HeaderList headers;
    };
    const std::vector<Case> cases = {
        {"missing", {}},
        {"not bearer", {{"Authorization", "Basic YW5uOnB3"}}},
        {"garbage", bearer("not.a.jwt")},
        {"tampered", bearer(tampered)},
        {"badly signed", bearer(stranger->mint("ann@example.org", "Ann", now, 3600))},
        {"other audience", bearer(own->signClaims(claims("someone-else", auth::kDevIssuer, now + 3600)))},
        {"other issuer", bearer(own->signClaims(claims(kDefaultAudience, "https://evil.example", now + 3600)))},
        {"expired", bearer(own->signClaims(claims(kDefaultAudience, auth::kDevIssuer, now - 10)))},
    };
    // Taken before the first refused request and compared after the last, so one check covers
    // every case and also catches files the later GETs do not ask for.
    const auto before = snapshotFolder(dir_ / "images");
    // Every case goes through all four ways to write: registering a game, a form upload, a
    // multipart image and a raw level file. A route that skipped the token check would fail under
    // the name of the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(client().request("POST", "/api/addgame?username=ann%40example.org&gamename=G", "", c.headers).status,
                  401);
        // The list is copied for each request because every route needs a Content-Type of its own,
        // and a second one added to the same list would leave two.
        HeaderList h = c.headers;
        h.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        EXPECT_EQ(client().request("POST", "/upload.php", "name=G_CustomLevel&data=x", h).status, 401);
        h = c.headers;
        h.emplace_back("Content-Type", "multipart/form-data; boundary=B");
        EXPECT_EQ(client()
                      .request("POST", "/uploadimage.php", multipartBody("B", {}, {{"file", "G.png", "image/png", "x"}}), h)
                      .status,
                  401);
        EXPECT_EQ(client().request("POST", "/uploadfile.php?name=G.xml", "<level></level>", c.headers).status, 401);
    }
    EXPECT_EQ(changedFiles(before, snapshotFolder(dir_ / "images")), "");
    // The refused requests must leave nothing to read either: no game in the list and no level
    // under either path, whichever store holds the bytes.
    EXPECT_EQ(client().request("GET", "/api/checkgames").body, "[]");
    EXPECT_EQ(client().request("GET", "/levels/G_CustomLevel.txt").status, 404);
    EXPECT_EQ(client().request("GET", "/Levels/G.xml").status, 404);
    // The good token still works.
    EXPECT_EQ(client().request("POST", "/api/addgame?username=ann%40example.org&gamename=G", "", bearer(good)).status,
              200);
}

TEST_P(BackendApiTest, AGameNameBelongsToItsFirstPublisher) {
    const std::string ann = tokenFor("ann@example.org");
    const std::string eve = tokenFor("eve@example.org");
    // Ann takes the name with this first publish. The texts and the salts differ between the two
    // accounts, so the reads below can tell whose bytes are served.
    EXPECT_EQ(publish("Castle", "ann@example.org", ann, pngBytes(1), "ann's level"), (std::vector<int>{200, 200, 200}));
    // Another account can neither overwrite the files nor register the name.
    EXPECT_EQ(publish("Castle", "eve@example.org", eve, pngBytes(9), "eve's level"), (std::vector<int>{403, 403, 403}));
    EXPECT_EQ(client().request("GET", "/images/Castle.png").body, pngBytes(1));
    EXPECT_EQ(client().request("GET", "/levels/Castle_CustomLevel.txt").body, "ann's level");
    EXPECT_EQ(publish("Moat", "eve@example.org", eve, pngBytes(2), "x"), (std::vector<int>{200, 200, 200}));
    // The same rule in the other direction: Moat is Eve's by now, and Ann's valid token with her
    // own address does not help her.
    EXPECT_EQ(client().request("POST", "/api/addgame?username=ann%40example.org&gamename=Moat", "", bearer(ann)).status,
              403);
    // The username of addgame must be the token's e-mail (ASCII case aside).
    EXPECT_EQ(client().request("POST", "/api/addgame?username=eve%40example.org&gamename=Keep", "", bearer(ann)).status,
              403);
    EXPECT_EQ(client().request("POST", "/api/addgame?username=ANN%40example.org&gamename=Keep", "", bearer(ann)).status,
              200);
    EXPECT_EQ(parseJson(client().request("GET", "/api/checkgames")), nlohmann::json::parse(R"([
        {"gamename":"Keep","username":"ann@example.org"},{"gamename":"Moat","username":"eve@example.org"},
        {"gamename":"Castle","username":"ann@example.org"}])"));
    // Uploaded level files are owned the same way.
    EXPECT_EQ(client().request("POST", "/uploadfile.php?name=AB12CD.xml", "<level></level>", bearer(ann)).status, 200);
    EXPECT_EQ(client().request("POST", "/uploadfile.php?name=AB12CD.xml", "<evil/>", bearer(eve)).status, 403);
    EXPECT_EQ(client().request("GET", "/Levels/AB12CD.xml").body, "<level></level>");
}

// The address in the token has a capital. All requests for Tower come from that one account, and
// only the spelling of the username in the query varies.
TEST_P(BackendApiTest, AnAccountWhoseEmailHasCapitalsPublishesUnderAnyCaseOfIt) {
    const std::string email = "Alice@x.test";
    const std::string token = tokenFor(email);
    EXPECT_EQ(publish("Tower", email, token, pngBytes(4), "doc"), (std::vector<int>{200, 200, 200}));
    struct Case {
        const char* username;
        int status;
    };
    // The first three differ in ASCII case only and match the token. The last has another domain,
    // so it is another address and is refused.
    const std::vector<Case> cases = {
        {"Alice@x.test", 200}, {"alice@x.test", 200}, {"ALICE@X.TEST", 200}, {"Alice@y.test", 403}};
    for (const auto& c : cases)
        EXPECT_EQ(client()
                      .request("POST", "/api/addgame?username=" + net::percentEncode(c.username) + "&gamename=Tower",
                               "", bearer(token))
                      .status,
                  c.status)
            << c.username;
    // Registering again under other spellings neither adds a second entry nor changes the stored
    // address: one Tower remains, spelled as in the token.
    EXPECT_EQ(parseJson(client().request("GET", "/api/checkgames2?username=Alice%40x.test")),
              nlohmann::json::parse(R"([{"gamename":"Tower","username":"Alice@x.test"}])"));
}

TEST_P(BackendApiTest, LevelFileUploadIsServedUnderLevels) {
    const std::string token = tokenFor("ann@example.org");
    HeaderList h = bearer(token);
    h.emplace_back("Content-Type", "multipart/form-data; boundary=----b0und4ry");
    // The form has a plain field called file besides the uploaded part of the same name. The
    // server has to take the part with the file name, QX7ZK2.xml, and not the field's text.
    const std::string body = multipartBody("----b0und4ry", {{"action", "level upload"}, {"file", "file"}},
                                           {{"file", "QX7ZK2.xml", "text/xml", "<level></level>"}});
    HttpReply up = client().request("POST", "/uploadfile.php", body, h);
    EXPECT_EQ(up.status, 200) << up.body;
    HttpReply back = client().request("GET", "/Levels/QX7ZK2.xml");
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.body, "<level></level>");
    EXPECT_THAT(back.header("content-type"), HasSubstr("text/xml"));

    // A raw body without a name gets a made-up one, told in the answer.
    HttpReply raw = client().request("POST", "/uploadfile.php", std::string("\x01\x02raw\x00", 6), bearer(token));
    ASSERT_EQ(raw.status, 200);
    ASSERT_THAT(raw.body, HasSubstr("/Levels/"));
    // The path is cut from its first slash to the end of the answer, which works as long as the
    // path comes last and just one line-end character follows it.
    std::string path = raw.body.substr(raw.body.find("/Levels/"));
    path.pop_back();  // line end
    EXPECT_EQ(client().request("GET", path).body, std::string("\x01\x02raw\x00", 6));
}

class BackendStartTest : public ServerTest {};  // starts the server itself

TEST_F(BackendStartTest, OldTemporariesOfInterruptedWritesAreSweptLaterAndNoneIsServed) {
    namespace fs = std::filesystem;
    const fs::path uploads = dir_ / "uploads";
    fs::create_directories(uploads);
    // One left by a write interrupted two hours ago, and one another instance is writing now.
    std::ofstream(uploads / "..left.xml.tmp.999.0") << "half";
    fs::last_write_time(uploads / "..left.xml.tmp.999.0", fs::file_time_type::clock::now() - std::chrono::hours(2));
    std::ofstream(uploads / "..live.xml.tmp.999.1") << "half";
    std::ofstream(uploads / "kept.xml") << "<whole/>";
    // It starts with one dot where the temporaries have two, and its ending is no pair of numbers,
    // so it counts as a stored file: it is neither swept nor hidden.
    std::ofstream(uploads / ".a.tmp.b") << "a stored name that only looks like a temporary";
    startServer();
    EXPECT_TRUE(fs::exists(uploads / "..left.xml.tmp.999.0"));  // starting sweeps nothing
    auto swept = server_->sweepBlobs();
    ASSERT_TRUE(swept) << swept.error().message;
    // Only the two-hour-old file counts. The fresh temporary is too young, and the other two files
    // are not temporaries by their names.
    EXPECT_EQ(swept->unfinished, 1u);
    EXPECT_FALSE(fs::exists(uploads / "..left.xml.tmp.999.0"));
    EXPECT_TRUE(fs::exists(uploads / "..live.xml.tmp.999.1"));
    EXPECT_EQ(client().request("GET", "/Levels/kept.xml").body, "<whole/>");
    EXPECT_EQ(client().request("GET", "/Levels/.a.tmp.b").status, 200);
    // A write in progress is never served, nor can such a name be stored.
    const int served = client().request("GET", "/Levels/..live.xml.tmp.999.1").status;
    // Either refusal will do: the name may be turned down as invalid or reported as not found.
    // What matters is that the half-written content is not sent.
    EXPECT_TRUE(served == 400 || served == 404) << served;
    EXPECT_EQ(client().request("POST", "/uploadfile.php?name=..live.xml.tmp.999.1", "x", bearer(tokenFor("a@b.org"))).status,
              400);
}

// One leading dot must not be taken for the two dots of an unfinished write, so both files of such
// a game can be stored and read like any others.
TEST_P(BackendApiTest, AGameWhoseNameStartsWithADotIsPublishedAndServed) {
    const std::string token = tokenFor("ann@example.org");
    ASSERT_EQ(publish(".hidden", "ann@example.org", token, pngBytes('h'), "dotted"), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(client().request("GET", "/levels/.hidden_CustomLevel.txt").body, "dotted");
    EXPECT_EQ(client().request("GET", "/images/.hidden.png").body, pngBytes('h'));
}

TEST_P(BackendApiTest, DevTokenNeedsAnEmailAndNeverReachesTheLog) {
    EXPECT_EQ(client().request("POST", "/dev/token", "name=Ann", {{"Content-Type", "application/x-www-form-urlencoded"}})
                  .status,
              400);
    EXPECT_EQ(client().request("GET", "/dev/token").status, 405);
    const std::string token = tokenFor("ann@example.org", "Ann");
    ASSERT_FALSE(token.empty());
    // This request and the next put the token in a header and the address in a query string, so
    // the log has had the chance to leak both.
    publish("Castle", "ann@example.org", token, pngBytes(1), "{}");
    client().request("GET", "/api/checkgames2?username=ann%40example.org");
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // What follows the last dot of the token is its signature. Looking for that part alone
        // also catches a line that logged only the end of the token.
        EXPECT_THAT(line, Not(HasSubstr(token.substr(token.rfind('.') + 1))));
        EXPECT_THAT(line, Not(HasSubstr("ann")));
        // No question mark means that query strings are left out altogether, not just the
        // parameters known to hold an address.
        EXPECT_THAT(line, Not(HasSubstr("?")));
    }
    // The expression must match the whole line. The list request above has to stay the last one
    // before the log is read, because lines.back() is taken to be its line.
    EXPECT_THAT(lines.back(), ::testing::MatchesRegex("GET /api/checkgames2 200 [0-9]+ [0-9.]+ms"));
}

}  // namespace
}  // namespace server::test
