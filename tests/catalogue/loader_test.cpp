// The catalogue loaders of the loading screens against a real plovik-server seeded with games, and
// against a recording server where a list or a download must be shaped by hand. Under the manual
// clock a 90-second fallback takes moments.
#include <gtest/gtest.h>

#include <algorithm>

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

TEST(LoadingScene, AFirstRunStoresTheListThumbnailsAndDocumentsThenLeavesOnceTheThumbnailsAreStored) {
    CatalogueFixture fx;
    const auto list = games(3);
    fx.useSeededServer(list);
    openLoader<LoadingScene>(fx);
    fx.frames(4);  // start, list, downloads
    LoadingScene& loader = loaderOf(fx);
    EXPECT_EQ(fx.engine->sleepTimeout(), engine::Engine::kNeverSleep);
    EXPECT_EQ(fx.readData("availablescenes.txt"), "kkh");
    EXPECT_FALSE(fx.capture.contains("exist"));  // both folders were made
    EXPECT_TRUE(fx.capture.contains("trying to get bgames"));
    EXPECT_TRUE(fx.capture.containsSubstring("checkgames:\nReceived: [{\"gamename\":\"g1\""));
    EXPECT_EQ(fx.readData("mygames.txt"), myGamesOf(list, 0, 3, "samples@plovik.app"));
    EXPECT_EQ(loader.countscenes, 20);
    EXPECT_EQ(loader.allscences, 3);
    for (const auto& g : list) EXPECT_EQ(fx.readData("DownloadedLevels/" + g.name + "_CustomLevel.json"), cattest::levelFor(g.name));

    // Thumbnails arrive at once and are written 6 s later; 3 files never equal the counter of 20,
    // but every entry taken is then settled, so the screen is left with them.
    EXPECT_EQ(fx.fileCount("images"), 0);
    EXPECT_TRUE(fx.capture.contains("downloading img" + (fx.dataDir / "images" / "g1.png").string()));
    EXPECT_TRUE(fx.capture.contains("Success"));
    ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, 7 * kFramesPerSecond), 0);
    EXPECT_NEAR(fx.engine->time().time(), 6, 0.1);
    EXPECT_EQ(fx.fileCount("images"), 3);
    for (const auto& g : list) EXPECT_TRUE(fx.readData("images/" + g.name + ".png") == cattest::thumbnailFor(g.name));
    EXPECT_TRUE(fx.capture.contains("Saved Data to: " + catalogue::backslashed(fx.dataDir / "images" / "g2.png")));
    EXPECT_EQ(fx.capture.count("totalimgs are20"), 1u);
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

TEST(LoadingScene, HowManyEntriesAreTakenAndTheScreenIsLeftWhenTheirThumbnailsAreIn) {
    struct Case {
        const char* name;
        bool every;  // LoadingScene2
        int listed;
        int taken;
        int oldFiles;    // thumbnails of other games in "images" from earlier runs
        double leaveAt;  // seconds of game time
        int totalimgs;   // the counter the leave logs
    };
    const Case cases[] = {
        {"3 games, first 20", false, 3, 3, 0, 6, 20},
        {"3 games, every entry", true, 3, 3, 0, 6, 3},
        {"6 games, as the samples", false, 6, 6, 0, 6, 20},
        {"25 games, first 20", false, 25, 20, 0, 6, 20},
        {"25 games, every entry", true, 25, 25, 0, 6, 25},
        {"1 game, every entry", true, 1, 1, 0, 6, 1},
        {"an empty list, first 20", false, 0, 0, 0, 0, 20},
        {"an empty list, every entry", true, 0, 0, 0, 0, 0},
        {"20 games over 25 old files", false, 20, 20, 25, 6, 20},
        {"3 games over 25 old files", false, 3, 3, 25, 6, 20},
        {"an empty list over 25 old files", false, 0, 0, 25, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueFixture fx;
        const auto list = games(c.listed);
        fx.useSeededServer(list);
        std::vector<std::string> old;
        for (int i = 1; i <= c.oldFiles; ++i) old.push_back("old" + std::to_string(i));
        cattest::storeThumbnails(fx.dataDir, old);
        if (c.every) openLoader<LoadingScene2>(fx);
        else openLoader<LoadingScene>(fx);
        ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
        // Downloads run a few at once: the last of 25 thumbnails comes some frames after the first.
        EXPECT_NEAR(fx.engine->time().time(), c.leaveAt, 0.25);
        EXPECT_EQ(fx.readData("mygames.txt"),
                  c.listed ? myGamesOf(list, 0, static_cast<size_t>(c.taken), "samples@plovik.app") : "<missing>");
        EXPECT_EQ(fx.fileCount("images"), c.taken + c.oldFiles);
        EXPECT_EQ(fx.fileCount("DownloadedLevels"), c.taken);
        EXPECT_EQ(fx.capture.count("totalimgs are" + std::to_string(c.totalimgs)), 1u);
    }
}

// A thumbnail that cannot be had (404 here) or cannot be stored is settled as failed: the screen does
// not wait for it, and leaves when the last of the others is stored, or at once when none can be.
TEST(LoadingScene, AThumbnailThatFailsIsNotWaitedFor) {
    struct Case {
        const char* name;
        std::vector<std::string> served;  // the thumbnails the backend has, of g1..g4
        const char* folderInTheWay;       // a thumbnail path taken by a folder, or null
        double leaveAt;
        int stored;
    };
    const Case cases[] = {
        {"two of four served", {"g1", "g3"}, nullptr, 6, 2},
        {"none served", {}, nullptr, 0, 0},
        {"all served, one cannot be written", {"g1", "g2", "g3", "g4"}, "g2", 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedBackend backend;
        backend.list = listOf({"g1", "g2", "g3", "g4"});
        backend.thumbnailServed = [&c](const std::string& g) {
            return std::find(c.served.begin(), c.served.end(), g) != c.served.end();
        };
        CatalogueFixture fx;
        fx.useBackend(backend.server.url(""));
        if (c.folderInTheWay)
            std::filesystem::create_directories(fx.dataDir / "images" / (std::string(c.folderInTheWay) + ".png"));
        openLoader<LoadingScene>(fx);
        ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, kPastFallback), 0);
        EXPECT_NEAR(fx.engine->time().time(), c.leaveAt, 0.1);
        EXPECT_EQ(fx.capture.count("totalimgs are20"), 1u);
        int stored = 0;
        for (const char* g : {"g1", "g2", "g3", "g4"}) {
            const auto path = fx.dataDir / "images" / (std::string(g) + ".png");
            stored += fx.capture.contains("Saved Data to: " + catalogue::backslashed(path));
        }
        EXPECT_EQ(stored, c.stored);
    }
}

// What the loading screen's slider and label show, frame by frame (after the frame's tasks).
struct ProgressRecorder : engine::Component {
    const char* typeName() const override { return "ProgressRecorder"; }
    struct Shown {
        double at;
        float value;
        std::string label;
    };
    std::vector<Shown>* out = nullptr;
    void lateUpdate() override {
        const auto* slider = scene().find("Progress")->getComponent<engine::Slider>();
        const auto* label = scene().find("ProgressText")->getComponent<engine::Text>();
        out->push_back({time().time(), slider->value(), label->text});
    }
};

// The slider (0 to 2 here) fills by the share of taken entries settled, a thumbnail in its store
// delay counting by the part of the delay gone; the label names the game stored last.
TEST(LoadingScene, TheBarFillsWhileTheThumbnailsComeInAndTheLabelNamesTheLastStored) {
    ShapedBackend backend;
    backend.list = listOf({"g1", "g2", "g3", "g4"});
    backend.thumbnailServed = [](const std::string& g) { return g == "g2" || g == "g4"; };
    CatalogueFixture fx;
    fx.useBackend(backend.server.url(""));
    std::vector<ProgressRecorder::Shown> shown;
    openLoader<LoadingScene>(fx);
    fx.scene().createObject("Recorder").addComponent<ProgressRecorder>().out = &shown;
    ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, 7 * kFramesPerSecond), 0);
    ASSERT_GT(shown.size(), 300u);
    const auto at = [&shown](double t) {
        return *std::find_if(shown.begin(), shown.end(), [t](const auto& s) { return s.at >= t; });
    };
    // Two 404s settle at once (half the entries: 1 of 2), the two thumbnails fill the rest over 6 s.
    EXPECT_EQ(shown.front().value, 0.0f);
    EXPECT_NEAR(at(0.5).value, 2 * (2 + 2 * 0.45 / 6) / 4, 0.05);
    EXPECT_NEAR(at(3).value, 2 * (2 + 2 * 2.95 / 6) / 4, 0.05);
    for (size_t i = 1; i < shown.size(); ++i) ASSERT_GE(shown[i].value, shown[i - 1].value) << shown[i].at;
    EXPECT_NEAR(shown.back().value, 2.0f, 0.02);
    EXPECT_EQ(at(3).label, "authored");
    EXPECT_EQ(shown.back().label, "Loading g4 Game");
}

TEST(LoadingScene, NamesWithSlashesArePassedOverButCountInTheirPasses) {
    ShapedBackend backend;
    backend.list = listOf({"a/b", "c\\\\d", "ok"});
    CatalogueFixture fx;
    fx.useBackend(backend.server.url(""));
    openLoader<LoadingScene>(fx);
    fx.frames(4);
    EXPECT_EQ(loaderOf(fx).countscenes, 20);
    EXPECT_EQ(loaderOf(fx).allscences, 3);
    fx.frames(7 * kFramesPerSecond);
    EXPECT_EQ(fx.readData("mygames.txt"), "ok;u@x\n");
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
    backend.list = R"([{"gamename":"x\nTown;victim@y","username":"u@x"},)"
                   R"({"gamename":"ok","username":"u@x\nTown;victim@y"},)"
                   R"({"gamename":"cr","username":"u@x\r"},)"
                   R"({"gamename":"good","username":"u@x"}])";
    CatalogueFixture fx;
    fx.useBackend(backend.server.url(""));
    openLoader<LoadingScene>(fx);
    fx.frames(4);
    EXPECT_EQ(loaderOf(fx).countscenes, 20);
    fx.frames(7 * kFramesPerSecond);
    EXPECT_EQ(fx.readData("mygames.txt"), "good;u@x\n");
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
        std::filesystem::create_directories(fx.dataDir / "images" / "g1.png");
        openLoader<LoadingScene2>(fx);
        fx.frames(7 * kFramesPerSecond);
        const std::string shown = catalogue::backslashed(fx.dataDir / "images" / "g1.png");
        EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Warning, "Failed To Save Data to: " + shown));
        EXPECT_TRUE(fx.capture.containsSubstring("Error: "));
        EXPECT_FALSE(fx.capture.containsSubstring("Saved Data to: "));
        EXPECT_EQ(fx.screenName(), catalogue::kHubScreen);  // its only entry failed: nothing to wait for
        EXPECT_TRUE(fx.capture.contains("totalimgs are1"));
    }
}

}  // namespace
