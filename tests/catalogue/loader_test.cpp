// The catalogue loaders of the loading screens against a real plovik-server seeded with games, and
// against a recording server where a list or a download must be shaped by hand. Under the manual
// clock a 90-second fallback takes moments.
#include <gtest/gtest.h>

#include "catalogue/components/loading_scene.h"
#include "catalogue/image_folder.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/platform_http/loopback_server.h"

namespace {

using cattest::CatalogueFixture;
using cattest::SeedGame;
using test_http::LoopbackServer;
using test_http::RecordedRequest;
using test_http::ServerAction;

constexpr int kFramesPerSecond = 60;
// 95 s is 5700 frames, 5 s beyond the fallback at 90 s, so a loader that leaves only by the
// fallback is still caught within this limit.
constexpr int kPastFallback = 95 * kFramesPerSecond;

// Gives the loader a slider and a label whose starting values can be told from what it writes.
// With a maximum of 2, the value 1 expected later is not simply the slider's end, and "authored"
// stays visible until the loader changes the label.
template <class Loader>
void openLoader(CatalogueFixture& fx) {
    fx.open([&fx](engine::Scene& s) {
        auto& slider = s.createObject("Progress").addComponent<engine::Slider>();
        slider.maxValue = 2;
        auto& label = s.createObject("ProgressText").addComponent<engine::Text>();
        label.text = "authored";
        auto& loader = s.createObject("Loader").addComponent<Loader>(fx.http.get(), fx.api());
        loader.downloadProgressSlider = slider;
        loader.downloadProgressTxt = label;
    });
}

// Finds the loader anew each time. It works only while the start screen is open, because the hub
// screen replaces the scene that holds "Loader".
LoadingScene& loaderOf(CatalogueFixture& fx) { return *fx.scene().find("Loader")->getComponent<LoadingScene>(); }

// Numbers start at 1, so games(3) gives g1, g2 and g3, and the number in a name is also the
// entry's place in the list.
std::vector<SeedGame> games(int n, const std::string& prefix = "g") {
    std::vector<SeedGame> out;
    for (int i = 1; i <= n; ++i) out.push_back({prefix + std::to_string(i)});
    return out;
}

// Builds the text expected in "mygames.txt" for part of a list: for g1 and g2 with first 0, count
// 1 and account "a" it gives "g1;a\n". The range is not checked, so first + count must not exceed
// the list's length.
std::string myGamesOf(const std::vector<SeedGame>& list, size_t first, size_t count, const std::string& account) {
    std::string out;
    for (size_t i = first; i < first + count; ++i) out += list[i].name + ";" + account + "\n";
    return out;
}

// A recording backend: a list reply, and per game a thumbnail (200 with the game's PNG, or 404) and
// a level document.
struct ShapedBackend {
    std::string list;
    std::function<bool(const std::string& game)> thumbnailServed = [](const std::string&) { return true; };
    // Declared last so that the list and the filter exist before the server can call answer(), and
    // so that the server is destroyed before them. The handler keeps this pointer, so the object
    // must not move while it is serving.
    LoopbackServer server{[this](const RecordedRequest& rq) { return answer(rq); }};

    ServerAction answer(const RecordedRequest& rq) {
        const std::string& t = rq.target;
        if (t == "/api/checkgames") return ServerAction::reply(200, "OK", list);
        if (t.rfind("/images/", 0) == 0) {
            // Cuts "/images/" (8 characters) from the front and ".png" (4) from the end:
            // "/images/g10.png" has 15 characters, so 15 - 12 = 3 are taken from position 8,
            // giving "g10".
            const std::string game = t.substr(8, t.size() - 12);
            if (!thumbnailServed(game)) return ServerAction::reply(404, "Not Found", "no");
            return ServerAction::reply(200, "OK", cattest::thumbnailFor(game));
        }
        if (t.rfind("/levels/", 0) == 0) return ServerAction::reply(404, "Not Found", "no");
        return ServerAction::reply(404, "Not Found", "");
    }
    // Targets come in the order they were recorded. Thumbnail and level requests may arrive in
    // either order, so callers sort the result before comparing it.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.target);
        return out;
    }
};

// Names go into the JSON as they are, without escaping, so a caller must write any backslash or
// control character in its JSON form. An empty vector gives "[]".
std::string listOf(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? "," : "") + std::string("{\"gamename\":\"") + names[i] + "\",\"username\":\"u@x\"}";
    return out + "]";
}

TEST(LoadingScene, AFirstRunStoresTheListThumbnailsAndDocumentsThenLeavesAtNinetySeconds) {
    CatalogueFixture fx;
    const auto list = games(3);
    fx.useSeededServer(list);
    openLoader<LoadingScene>(fx);
    fx.frames(4);  // start, list, downloads
    LoadingScene& loader = loaderOf(fx);
    EXPECT_EQ(fx.engine->sleepTimeout(), engine::Engine::kNeverSleep);
    // This text marks a start without errors. When the start fails, the same file holds the
    // error's message instead, as the start-up failure test shows.
    EXPECT_EQ(fx.readData("availablescenes.txt"), "kkh");
    EXPECT_FALSE(fx.capture.contains("exist"));  // both folders were made
    EXPECT_TRUE(fx.capture.contains("trying to get bgames"));
    EXPECT_TRUE(fx.capture.containsSubstring("checkgames:\nReceived: [{\"gamename\":\"g1\""));
    EXPECT_EQ(fx.readData("mygames.txt"), myGamesOf(list, 0, 3, "samples@plovik.app"));
    // The two counters differ on purpose in this check: countscenes ends at 20 even for a short
    // list, while allscences is the list's real length of 3.
    EXPECT_EQ(loader.countscenes, 20);
    EXPECT_EQ(loader.allscences, 3);
    // The level is requested as "_CustomLevel.txt" but stored with the ending ".json", so the
    // server's path and the local name are not the same.
    for (const auto& g : list) EXPECT_EQ(fx.readData("DownloadedLevels/" + g.name + "_CustomLevel.json"), cattest::levelFor(g.name));

    // Thumbnails arrive at once and are written 6 s later.
    EXPECT_EQ(fx.fileCount("images"), 0);
    EXPECT_TRUE(fx.capture.contains("downloading img" + (fx.dataDir / "images" / "g1.png").string()));
    EXPECT_TRUE(fx.capture.contains("Success"));
    fx.frames(6 * kFramesPerSecond);
    EXPECT_EQ(fx.fileCount("images"), 3);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary PNG files into the
    // test output.
    for (const auto& g : list) EXPECT_TRUE(fx.readData("images/" + g.name + ".png") == cattest::thumbnailFor(g.name));
    EXPECT_TRUE(fx.capture.contains("Saved Data to: " + catalogue::backslashed(fx.dataDir / "images" / "g2.png")));

    // 3 files never equal the counter of 20: the fallback clock leaves at its 18th tick.
    while (fx.engine->time().time() < 87) fx.engine->step();
    EXPECT_EQ(fx.screenName(), CatalogueFixture::kStartScreen);
    EXPECT_EQ(loaderOf(fx).totaltime, 85000);
    ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, 4 * kFramesPerSecond), 0);
    EXPECT_NEAR(fx.engine->time().time(), 90, 0.05);
    EXPECT_FALSE(fx.capture.containsSubstring("totalimgs are"));
}

TEST(LoadingScene, SkipStoresTheWaitingThumbnailsAtOnceAndOpensTheHub) {
    CatalogueFixture fx;
    const auto list = games(3);
    fx.useSeededServer(list);
    openLoader<LoadingScene>(fx);
    fx.frames(4);
    // Three successes with no file in the folder show that the downloads are finished and held in
    // memory, which is the state skip() has to deal with.
    ASSERT_EQ(fx.capture.count("Success"), 3u);
    ASSERT_EQ(fx.fileCount("images"), 0);
    loaderOf(fx).skip();
    // No frame runs between skip() and this check, so the files must be written inside the call
    // itself. Leaving that to a later frame could lose them when the screen changes.
    EXPECT_EQ(fx.fileCount("images"), 3);
    for (const auto& g : list) EXPECT_TRUE(fx.readData("images/" + g.name + ".png") == cattest::thumbnailFor(g.name));
    EXPECT_EQ(fx.capture.count("Saved Data to: " + catalogue::backslashed(fx.dataDir / "images" / "g2.png")), 1u);
    ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, 2), 0);
}

TEST(LoadingScene, HowManyEntriesAreTakenAndWhenTheLastThumbnailLeaves) {
    struct Case {
        const char* name;
        bool every;  // LoadingScene2
        int listed;
        int taken;
        double leaveAt;  // seconds of game time; 90 for the fallback
    };
    // The loader leaves when the number of files in the folder equals its counter, which is 20 for
    // LoadingScene and the list's length for LoadingScene2. So 3 files leave at 6 s only in
    // LoadingScene2, while 25 listed games give 20 files in LoadingScene and match its counter.
    const Case cases[] = {
        {"3 games, first 20", false, 3, 3, 90},
        {"3 games, every entry", true, 3, 3, 6},
        {"25 games, first 20", false, 25, 20, 6},
        {"25 games, every entry", true, 25, 25, 6},
        {"1 game, every entry", true, 1, 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueFixture fx;
        const auto list = games(c.listed);
        fx.useSeededServer(list);
        if (c.every) openLoader<LoadingScene2>(fx);
        else openLoader<LoadingScene>(fx);
        ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
        EXPECT_NEAR(fx.engine->time().time(), c.leaveAt, 0.1);
        EXPECT_EQ(fx.readData("mygames.txt"), myGamesOf(list, 0, static_cast<size_t>(c.taken), "samples@plovik.app"));
        EXPECT_EQ(fx.fileCount("images"), c.taken);
        EXPECT_EQ(fx.fileCount("DownloadedLevels"), c.taken);
        if (c.leaveAt < 90) {
            // The logged total is the number that matched the counter, so it is 20 for
            // LoadingScene and the list's length for LoadingScene2.
            EXPECT_TRUE(fx.capture.contains("totalimgs are" + std::to_string(c.every ? c.listed : 20)));
        }
    }
}

TEST(LoadingScene, AnEmptyListAFailedRequestOrAReplyThatIsNoArrayLeaveOnlyByTheFallback) {
    // Both servers are declared before the loop, so they outlive each fixture that sends requests
    // to them.
    LoopbackServer notAnArray([](const RecordedRequest&) { return ServerAction::reply(200, "OK", "{\"games\":[]}"); });
    LoopbackServer broken([](const RecordedRequest&) { return ServerAction::reply(500, "Internal Server Error", ""); });
    struct Case {
        const char* name;
        std::string backend;  // empty: a real server with no games
        std::string myGamesAfter;
        std::string logged;
    };
    // The old "mygames.txt" is dropped only once a reply has proved to be an array, even an empty
    // one. After a failed request or a reply of another shape, the previous list stays as it was.
    const Case cases[] = {
        {"empty list", "", "<missing>", "checkgames:\nReceived: []"},
        {"unreachable", "http://127.0.0.1:" + std::to_string(test_http::closedPort()), "old;x\n", "error"},
        {"HTTP error", broken.url(""), "old;x\n", "checkgames: HTTP Error: HTTP/1.1 500 Internal Server Error"},
        {"not an array", notAnArray.url(""), "old;x\n", "checkgames:\nReceived: {\"games\":[]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueFixture fx;
        if (c.backend.empty()) fx.useSeededServer({});
        else fx.useBackend(c.backend);
        ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "mygames.txt", "old;x\n"));
        // LoadingScene2 would leave after 6 s with one stored thumbnail, so reaching 90 s here
        // shows that no thumbnail was stored to trigger the check.
        openLoader<LoadingScene2>(fx);
        ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
        EXPECT_NEAR(fx.engine->time().time(), 90, 0.05);
        EXPECT_EQ(fx.readData("mygames.txt"), c.myGamesAfter);
        EXPECT_TRUE(fx.capture.contains(c.logged));
        EXPECT_EQ(fx.fileCount("images"), 0);
    }
}

TEST(LoadingScene, AFolderOfExactlyTheTwentyLeavesAfterTheFirstNewThumbnailAndMoreFilesNever) {
    for (const bool extraFile : {false, true}) {
        SCOPED_TRACE(extraFile ? "21 files" : "the same 20 files");
        CatalogueFixture fx;
        const auto list = games(20);
        fx.useSeededServer(list);
        std::vector<std::string> names;
        for (const auto& g : list) names.push_back(g.name);
        if (extraFile) names.push_back("older");
        // With the same 20 names, each download replaces a file and the count stays at 20, so the
        // first write at 6 s already matches. One extra file makes it 21, which the counter of 20
        // cannot equal, and only the fallback is left.
        cattest::storeThumbnails(fx.dataDir, names);
        openLoader<LoadingScene>(fx);
        fx.frames(1);
        ASSERT_TRUE(fx.capture.contains("exist"));
        ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
        EXPECT_NEAR(fx.engine->time().time(), extraFile ? 90 : 6, 0.1);
    }
}

TEST(LoadingScene, EachStoredThumbnailDrivesTheProgressUntilTheScreenIsLeft) {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("g" + std::to_string(i));
    for (const char* served : {"g10", "g12"}) {
        SCOPED_TRACE(served);
        ShapedBackend backend;
        backend.list = listOf(names);
        // Only one thumbnail succeeds, so the slider and label can be traced to that single entry.
        // The name is captured by value because the server calls this later.
        backend.thumbnailServed = [served](const std::string& g) { return g == served; };
        CatalogueFixture fx;
        fx.useBackend(backend.server.url(""));
        openLoader<LoadingScene>(fx);
        auto& slider = *fx.scene().find("Progress")->getComponent<engine::Slider>();
        // Neither expected result is 0.5, so both the 1 and the 0 must have been set by the
        // loader.
        slider.setValue(0.5f);
        fx.frames(7 * kFramesPerSecond);
        EXPECT_TRUE(fx.capture.contains("Error: HTTP/1.1 404 Not Found"));  // the other thumbnails
        EXPECT_EQ(fx.fileCount("images"), 1);
        const std::string label = fx.scene().find("ProgressText")->getComponent<engine::Text>()->text;
        if (std::string(served) == "g10") {
            // imgcnt 10 < 12 listed: slider 10 / 10 = 1 and the label, again every 0.01 s.
            EXPECT_EQ(slider.value(), 1.0f);
            EXPECT_EQ(label, "Loading g10 Game");
            // Moving the slider away shows that the loader keeps setting it: two frames last about
            // 0.033 s, longer than the 0.01 s between updates.
            slider.setValue(0.25f);
            fx.frames(2);
            EXPECT_EQ(slider.value(), 1.0f);
        } else {
            // imgcnt 12 equals the list's length: the slider goes to 0 once, the label stays.
            EXPECT_EQ(slider.value(), 0.0f);
            EXPECT_EQ(label, "authored");
            // Here the value must stay where the test puts it, which shows that no repeated update
            // was started for the last entry.
            slider.setValue(0.25f);
            fx.frames(2);
            EXPECT_EQ(slider.value(), 0.25f);
        }
    }
}

TEST(LoadingScene, NamesWithSlashesArePassedOverButCountInTheirPasses) {
    ShapedBackend backend;
    // The C++ literal holds two backslashes, which JSON reads as one, so the second game's name is
    // c\d. Together with "a/b" this covers both separators.
    backend.list = listOf({"a/b", "c\\\\d", "ok"});
    CatalogueFixture fx;
    fx.useBackend(backend.server.url(""));
    openLoader<LoadingScene>(fx);
    fx.frames(7 * kFramesPerSecond);
    EXPECT_EQ(fx.readData("mygames.txt"), "ok;u@x\n");
    // An entry that is passed over still uses up its pass, so the counter reaches 20 as it does
    // for a list of usable names.
    EXPECT_EQ(loaderOf(fx).countscenes, 20);
    EXPECT_EQ(loaderOf(fx).allscences, 3);
    auto targets = backend.targets();
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/checkgames", "/images/ok.png", "/levels/ok_CustomLevel.txt"}));
    EXPECT_EQ(fx.fileCount("images"), 1);
    EXPECT_TRUE(fx.capture.contains("HTTP/1.1 404 Not Found"));  // the level document
    EXPECT_FALSE(fx.dataExists("DownloadedLevels/ok_CustomLevel.json"));
}

// A line break in a name or a user name would split the entry's "mygames.txt" line in two, and the
// second half would read as a line of its own: here it would make "Town" look published by
// victim@y. Such an entry cannot be recorded, so its pass ends with nothing taken.
TEST(LoadingScene, AnEntryHoldingALineBreakIsNotRecordedNorFetched) {
    ShapedBackend backend;
    // In these raw strings \n and \r are JSON escapes that become real line breaks once parsed.
    // The lone \r counts too, because readAllLines() also ends a line there.
    backend.list = R"([{"gamename":"x\nTown;victim@y","username":"u@x"},)"
                   R"({"gamename":"ok","username":"u@x\nTown;victim@y"},)"
                   R"({"gamename":"cr","username":"u@x\r"},)"
                   R"({"gamename":"good","username":"u@x"}])";
    CatalogueFixture fx;
    fx.useBackend(backend.server.url(""));
    openLoader<LoadingScene>(fx);
    fx.frames(7 * kFramesPerSecond);
    EXPECT_EQ(fx.readData("mygames.txt"), "good;u@x\n");
    EXPECT_EQ(loaderOf(fx).countscenes, 20);
    // The list request and the two for "good" are all that may be sent, so a refused entry gets
    // neither a thumbnail nor a level request.
    auto targets = backend.targets();
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets,
              (std::vector<std::string>{"/api/checkgames", "/images/good.png", "/levels/good_CustomLevel.txt"}));
}

TEST(LoadingScene, AStartUpFailureIsRecordedAndAFailedWriteWarns) {
    {
        SCOPED_TRACE("images is a file");
        ShapedBackend backend;
        backend.list = "[]";
        CatalogueFixture fx;
        fx.useBackend(backend.server.url(""));
        // A plain file where the folder belongs makes creating the folder fail. The error is
        // logged and stored in place of the normal text, and the list is not requested, yet the
        // fallback clock still runs and leaves at 90 s.
        ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "images", "not a folder"));
        openLoader<LoadingScene>(fx);
        fx.frames(1);
        const std::string recorded = fx.readData("availablescenes.txt");
        EXPECT_NE(recorded, "kkh");
        EXPECT_FALSE(recorded.empty());
        EXPECT_TRUE(fx.capture.contains(recorded));
        ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
        EXPECT_NEAR(fx.engine->time().time(), 90, 0.05);
        EXPECT_TRUE(backend.server.requests().empty());
    }
    {
        SCOPED_TRACE("the thumbnail's path is a folder");
        CatalogueFixture fx;
        fx.useSeededServer(games(1));
        // A folder with the thumbnail's name makes the delayed write fail, although the download
        // itself succeeds.
        std::filesystem::create_directories(fx.dataDir / "images" / "g1.png");
        // With one listed game, LoadingScene2 normally leaves at 6 s. Still being on the start
        // screen after 7 s shows that a failed write does not run the check that leaves.
        openLoader<LoadingScene2>(fx);
        fx.frames(7 * kFramesPerSecond);
        const std::string shown = catalogue::backslashed(fx.dataDir / "images" / "g1.png");
        EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Warning, "Failed To Save Data to: " + shown));
        EXPECT_TRUE(fx.capture.containsSubstring("Error: "));
        EXPECT_FALSE(fx.capture.containsSubstring("Saved Data to: "));
        EXPECT_EQ(fx.screenName(), CatalogueFixture::kStartScreen);  // no leave test for it
    }
}

}  // namespace
