// The whole publishing path: the real plovik, headless under the manual clock and driven by an
// automation script, against a real plovik-server with its dev issuer, each from an empty folder.
// Signed in once by the scripted provider (the script approves), once through the real OAuth flow
// with this test in the browser's part.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "editor/scale_texture.h"
#include "level/level_document_reader.h"
#include "net/url_encoding.h"
#include "platform/engine/files.h"
#include "platform/engine/image.h"
#include "server/testing/http_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr auto kRunLimit = std::chrono::seconds(240);

// The backend: the plovik-server program on an ephemeral loopback port, stopped with SIGTERM.
class Backend {
public:
    explicit Backend(const fs::path& dir)
        : process_({{PLOVIK_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data", (dir / "data").string(), "--dev-issuer"},
                    {},
                    {},
                    dir / "server.log"}) {
        const auto line = process_.readLine(30s);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line && line->rfind(prefix, 0) == 0) port_ = static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
    }
    ~Backend() {
        process_.terminate();
        process_.wait(30s);
    }
    bool up() const { return port_ != 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    server::testing::HttpReply get(const std::string& target) {
        return server::testing::HttpClient("127.0.0.1", port_).request("GET", target);
    }

private:
    testsupport::ChildProcess process_;
    std::uint16_t port_ = 0;
};

// How the script puts the level's objects into the editor, as a player does: the first dragged from
// its template panel entry to the middle of the view, each next one onto the one before.
std::string placeTemplates(const std::vector<std::string>& keys) {
    std::string steps;
    std::string onto = "288,512";
    for (const auto& k : keys) {
        steps += "drag " + k + "Template " + onto + " 1\n";
        onto = k;
    }
    return steps + "wait 1\n";
}

struct AppRun {
    int exitCode = -1;
    std::string log;
};

// Starts the app on a script; `during` runs while it runs (the browser's part), then the app is
// waited for.
AppRun runApp(const fs::path& dataDir, const std::string& backendUrl, const std::string& script,
           std::map<std::string, std::string> env = {}, const std::function<void()>& during = {}) {
    const fs::path scriptFile = dataDir.string() + "-script.txt";
    const fs::path logFile = dataDir.string() + "-app.log";
    EXPECT_TRUE(engine::files::writeFileAtomic(scriptFile, script));
    testsupport::ChildProcess app({{PLOVIK_BINARY, "--headless", "--manual-clock", "--backend", backendUrl,
                                    "--data-dir", dataDir.string(), "--script", scriptFile.string()},
                                   std::move(env),
                                   logFile,
                                   {}});
    EXPECT_TRUE(app.started());
    if (during) during();
    AppRun r;
    r.exitCode = app.wait(kRunLimit).value_or(-1);
    r.log = engine::files::readFile(logFile).valueOr("");
    return r;
}

engine::Image png(const std::string& bytes) {
    auto img = engine::decodePng(bytes);
    EXPECT_TRUE(img) << (img ? "" : img.error().message);
    return img ? *img : engine::Image{};
}

const uint8_t* px(const engine::Image& img, int x, int y) {
    return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
}
int distance(const uint8_t* a, const uint8_t* b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); }

// Mean channel difference of two images over a rectangle.
double meanDifference(const engine::Image& a, const engine::Image& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += distance(px(a, x, y), px(b, x, y)) / 3.0;
    return sum / ((x1 - x0) * (y1 - y0));
}

// A signed JWT anywhere in text: "eyJ" + header, claims and signature in base64url.
bool holdsIdToken(const std::string& text) {
    static const std::regex jwt(R"(eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{20,}\.[A-Za-z0-9_-]{20,})");
    return std::regex_search(text, jwt);
}
bool folderHoldsIdToken(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && holdsIdToken(engine::files::readFile(e.path()).valueOr(""))) return true;
    return false;
}

std::vector<std::string> objectNames(const std::string& document) {
    auto level = LevelData::LevelDocumentReader().read(document);
    EXPECT_TRUE(level) << (level ? "" : level.error().describe());
    std::vector<std::string> names;
    if (level)
        for (const auto& o : level->ObjectsInScene.objects) names.push_back(o.name);
    return names;
}

class PublishE2E : public ::testing::Test {
protected:
    testsupport::TempDir dir{"e2e"};
};

TEST_F(PublishE2E, AFirstLevelIsPublishedUnderTheApprovedAccountAndNoOtherAccountCanPublishOverIt) {
    Backend backend(dir.path());
    ASSERT_TRUE(backend.up());
    const fs::path shots = dir.path() / "shots";
    fs::create_directories(shots);
    const AppRun ada = runApp(dir.path() / "ada", backend.url(),
                           "screen Editor\n" + placeTemplates({"House", "Tree"}) +
                               "type SceneName \"my first level\"\n"
                               "screenshot " + (shots / "before.png").string() + "\n"
                               "tap SaveButton\n"
                               "sign-in approve \"Ada Lovelace\" ada@example.com\n"
                               "wait 16\n"
                               "expect-log \"Form upload complete!\"\n"
                               "screenshot " + (shots / "published.png").string() + "\n"
                               "tap BackToEditingButton\n"
                               "tap AccountButton\n"
                               "wait 1\n"
                               "screenshot " + (shots / "profile.png").string() + "\n");
    ASSERT_EQ(ada.exitCode, 0) << ada.log;
    EXPECT_THAT(ada.log, HasSubstr("Form upload complete!"));
    EXPECT_THAT(ada.log, HasSubstr("Welcome: Ada Lovelace!"));

    // The backend lists the game under the approved e-mail.
    const auto list = backend.get("/api/checkgames");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(nlohmann::json::parse(list.body),
              nlohmann::json::parse(R"([{"gamename":"myfirstlevel","username":"ada@example.com"}])"));
    EXPECT_EQ(backend.get("/api/checkgames2?username=ada%40example.com").body, list.body);

    // The thumbnail: 576 x 1024 RGBA, the scene without the editor panel.
    const auto image = backend.get("/images/myfirstlevel.png");
    ASSERT_EQ(image.status, 200);
    ASSERT_GT(image.body.size(), 26u);
    EXPECT_EQ(image.body[25], 6) << "colour type 6: RGBA, 8 bits a channel";
    const engine::Image thumb = png(image.body);
    ASSERT_EQ(thumb.width, 576);
    ASSERT_EQ(thumb.height, 1024);
    // What the screen showed before the save (the editor) and after it (the editor panel hidden,
    // the completion panel at the top, the progress line at the bottom), resampled the same way.
    const engine::Image before = editor::scaleTexture(png(engine::files::readFile(shots / "before.png").valueOr("")), 576, 1024);
    const engine::Image after = editor::scaleTexture(png(engine::files::readFile(shots / "published.png").valueOr("")), 576, 1024);
    ASSERT_EQ(before.width, 576);
    ASSERT_EQ(after.width, 576);
    // Between the completion panel and the progress line the thumbnail is the screen as it stood
    // without the editor: the house and the tree on the ground, no widgets, no handles.
    EXPECT_LT(meanDifference(thumb, after, 0, 330, 576, 960), 1.0);
    EXPECT_GT(distance(px(thumb, 290, 480), px(thumb, 60, 700)), 60) << "the house stands out from the ground";
    // Where the editor's widgets stood (the scene-name field, the toolbar, the account button at
    // the top right, the inventory's header, the primitives, the template panel) the thumbnail
    // shows the scene instead.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{20, 40}, {20, 104}, {540, 18}, {150, 160}, {64, 792},
                                                              {78, 860}, {500, 960}}) {
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
        EXPECT_GT(distance(px(before, x, y), px(thumb, x, y)), 60) << "a widget there in the editor";
    }
    // The selection's transform handles, over the house in the editor, are not in it.
    EXPECT_GT(meanDifference(thumb, before, 250, 360, 380, 405), 5.0);

    // The level document: valid, with both objects.
    const auto document = backend.get("/levels/myfirstlevel_CustomLevel.txt");
    ASSERT_EQ(document.status, 200);
    EXPECT_THAT(objectNames(document.body), testing::IsSupersetOf({"House", "Tree"}));

    // The account screen shows the account.
    const engine::Image profile = png(engine::files::readFile(shots / "profile.png").valueOr(""));
    EXPECT_EQ(profile.width, 576);
    EXPECT_EQ(engine::files::readFile(dir.path() / "ada" / "signingsuccess.txt").valueOr(""),
              "Ada Lovelace;ada@example.com");

    // A second account, from its own empty folder, saves a level of the same name: every request is
    // refused (the image and level refusals still lead on, as error statuses do), nothing changes.
    const AppRun eve = runApp(dir.path() / "eve", backend.url(),
                           "screen Editor\n" + placeTemplates({"Rock"}) +
                               "type SceneName \"my first level\"\n"
                               "tap SaveButton\n"
                               "sign-in approve Eve eve@example.com\n"
                               "wait 16\n"
                               "expect-log \"HTTP/1.1 403 Forbidden\"\n");
    ASSERT_EQ(eve.exitCode, 0) << eve.log;
    EXPECT_THAT(eve.log, Not(HasSubstr("Form upload complete!")));
    EXPECT_THAT(eve.log, HasSubstr("this name belongs to another account"));
    EXPECT_EQ(backend.get("/api/checkgames").body, list.body);
    EXPECT_EQ(backend.get("/images/myfirstlevel.png").body, image.body);
    EXPECT_EQ(backend.get("/levels/myfirstlevel_CustomLevel.txt").body, document.body);

    // The ID tokens lived in memory only: none in either data folder, none in either log.
    EXPECT_FALSE(folderHoldsIdToken(dir.path() / "ada"));
    EXPECT_FALSE(folderHoldsIdToken(dir.path() / "eve"));
    EXPECT_FALSE(holdsIdToken(ada.log));
    EXPECT_FALSE(holdsIdToken(eve.log));
}

// From the editor to the games: after publishing, "To the games" fetches the list again and the
// new game is among the hub's tiles; the editor's Home leads back there too.
TEST_F(PublishE2E, APublishedLevelIsAmongTheGamesThatTheCompletionCardLeadsTo) {
    Backend backend(dir.path());
    ASSERT_TRUE(backend.up());
    const AppRun run = runApp(dir.path() / "eve", backend.url(),
                              "screen Editor\n" + placeTemplates({"House"}) +
                                  "type SceneName Hilltop\n"
                                  "tap SaveButton\n"
                                  "sign-in approve Eve eve@example.com\n"
                                  "wait 16\n"
                                  "expect-log \"Form upload complete!\"\n"
                                  "tap SeeInGamesButton\n"
                                  "expect-log \"totalimgs are1\"\n"
                                  "wait 2\n"
                                  "tap Hilltop\n"
                                  "wait 2\n"
                                  "tap BackButton\n"
                                  "tap CreateTab\n"
                                  "tap HomeButton\n"
                                  "wait 2\n"
                                  "tap Hilltop\n");
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(engine::files::readFile(dir.path() / "eve" / "images" / "Hilltop.png").valueOr(""),
              backend.get("/images/Hilltop.png").body);
}

TEST_F(PublishE2E, TheSameThroughTheRealOAuthFlowWithTheTestAsTheBrowser) {
    Backend backend(dir.path());
    ASSERT_TRUE(backend.up());
    // The system browser is whatever xdg-open is: here a stand-in that hands the address to this test.
    const fs::path bin = dir.path() / "bin";
    const fs::path opened = dir.path() / "opened";
    fs::create_directories(bin);
    ASSERT_EQ(::mkfifo(opened.c_str(), 0600), 0);
    ASSERT_TRUE(engine::files::writeFileAtomic(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" +
                                                                    opened.string() + "'\n"));
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const int fifo = ::open(opened.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);

    std::string landing;
    std::string authorizationUrl;
    const auto playBrowser = [&] {
        // The address the app opened, once it opens it.
        pollfd p{fifo, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 60'000), 0) << "the app never opened the browser";
        char buf[4096];
        const ssize_t n = ::read(fifo, buf, sizeof buf);
        ASSERT_GT(n, 0);
        authorizationUrl.assign(buf, static_cast<size_t>(n));
        while (!authorizationUrl.empty() && authorizationUrl.back() == '\n') authorizationUrl.pop_back();
        const std::string base = backend.url() + "/dev/oauth/authorize?";
        ASSERT_EQ(authorizationUrl.rfind(base, 0), 0u) << authorizationUrl;
        // The authorization page, filled in and approved, as a person would.
        server::testing::HttpClient issuer("127.0.0.1", static_cast<std::uint16_t>(std::stoi(backend.url().substr(17))));
        const auto page = issuer.request("GET", authorizationUrl.substr(backend.url().size()));
        ASSERT_EQ(page.status, 200);
        EXPECT_THAT(page.body, HasSubstr("Approve"));
        EXPECT_THAT(page.body, HasSubstr("Cancel"));
        net::Fields form;
        const std::regex input(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
        for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), input); it != std::sregex_iterator(); ++it)
            form.emplace_back((*it)[1], (*it)[2]);
        form.emplace_back("name", "Grace Hopper");
        form.emplace_back("email", "grace@example.com");
        form.emplace_back("decision", "approve");
        const auto answer = issuer.request("POST", "/dev/oauth/authorize", net::formEncode(form),
                                           {{"Content-Type", "application/x-www-form-urlencoded"},
                                            {"Origin", backend.url()}});
        ASSERT_EQ(answer.status, 303);
        // The redirect to the app's loopback listener.
        const std::regex loopback(R"(^http://127\.0\.0\.1:(\d+)(/callback\?.*)$)");
        std::smatch m;
        const std::string location = answer.header("location");
        ASSERT_TRUE(std::regex_match(location, m, loopback)) << location;
        landing = server::testing::HttpClient("127.0.0.1", static_cast<std::uint16_t>(std::stoi(m[1])))
                      .request("GET", m[2])
                      .body;
    };
    const AppRun r = runApp(dir.path() / "grace", backend.url(),
                         "screen Editor\n" + placeTemplates({"House", "Tree"}) +
                             "type SceneName \"my first level\"\n"
                             "tap SaveButton\n"
                             "wait 16\n"
                             "expect-log \"Form upload complete!\"\n",
                         {{"PLOVIK_SIGN_IN_PROVIDER", "browser"},
                          {"PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")}},
                         playBrowser);
    ::close(fifo);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_THAT(landing, HasSubstr("Signed in."));
    EXPECT_THAT(r.log, HasSubstr("Welcome: Grace Hopper!"));
    EXPECT_THAT(authorizationUrl, HasSubstr("code_challenge_method=S256"));
    EXPECT_EQ(nlohmann::json::parse(backend.get("/api/checkgames").body),
              nlohmann::json::parse(R"([{"gamename":"myfirstlevel","username":"grace@example.com"}])"));
    EXPECT_EQ(png(backend.get("/images/myfirstlevel.png").body).width, 576);
    EXPECT_THAT(objectNames(backend.get("/levels/myfirstlevel_CustomLevel.txt").body),
                testing::IsSupersetOf({"House", "Tree"}));
    EXPECT_FALSE(folderHoldsIdToken(dir.path() / "grace"));
    EXPECT_FALSE(holdsIdToken(r.log));
}

// The save on this device as a player meets it in the program: before signing in it says the level
// is on this device only; signed in it is kept in the cloud too, listed under Saved, and Edit there
// brings it back into the editor under its name.
TEST_F(PublishE2E, TheDeviceSaveKeepsTheLevelInTheCloudOnceSignedInAndSavedOpensItInTheEditor) {
    Backend backend(dir.path());
    ASSERT_TRUE(backend.up());
    const fs::path data = dir.path() / "ida";
    const AppRun run = runApp(data, backend.url(),
                              "screen Editor\n" + placeTemplates({"House", "Tree"}) +
                                  "type SceneName hilltop\n"
                                  "tap SaveLocalButton\n"
                                  "expect-log \"Saved on this device. Sign in to keep it in your cloud too\"\n"
                                  "tap SaveButton\n"
                                  "sign-in approve Ida ida@example.com\n"
                                  "wait 16\n"
                                  "expect-log \"Form upload complete!\"\n"
                                  "tap BackToEditingButton\n"
                                  "tap SaveLocalButton\n"
                                  "expect-log \"Saved on this device and in your cloud\"\n"
                                  "screen SavedScenes\n"
                                  "wait 1\n"
                                  "tap Edit:hilltop\n"
                                  "expect-log \"opening saved level hilltop\"\n"
                                  "wait 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(nlohmann::json::parse(backend.get("/db/SavedLevels.json").body),
              nlohmann::json({{"hilltop", "hilltop_CustomLevel.json"}}));
    const std::string saved = engine::files::readFile(data / "hilltop_CustomLevel.json").valueOr("");
    EXPECT_THAT(objectNames(saved), testing::IsSupersetOf({"House", "Tree"}));
    EXPECT_EQ(backend.get("/v0/b/plovik-levels/o/LevelsData%2Fhilltop_CustomLevel.json?alt=media").body, saved);
    EXPECT_GT(png(backend.get("/v0/b/plovik-levels/o/images%2Fhilltop.png?alt=media").body).width, 0);
    EXPECT_THAT(run.log, Not(HasSubstr("CANNOT BE FOUND")));
}

}  // namespace
