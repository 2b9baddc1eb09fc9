// The remote scene pack loader against a real plovik-server where the pack travels as the object
// "new2" of bucket B, with the engine's real download cache and the app's screens.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "catalogue/components/grid_view_games.h"
#include "catalogue/screen_names.h"
#include "content/screens/play_screens.h"
#include "content/screens/scene_packs_screen.h"
#include "net/crypto.h"
#include "platform/cloud.h"
#include "platform/engine/download_cache.h"
#include "scenepacks/components/remotesceneload.h"
#include "scenepacks/scene_pack.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

namespace fs = std::filesystem;
using scenepacks::PackEntry;

const std::string kTown =
    R"({"LevelName":"town","ObjectsInScene":{"objects":[{"name":"House","transform":{"position":{"x":0,"y":0,"z":4},)"
    R"("rotation":{"x":0,"y":0,"z":0},"localScale":{"x":1,"y":1,"z":1}}}]}})";
constexpr const char* kHost = "PackHost";

// The digest is computed before the bytes are moved away.
PackEntry entry(std::string path, std::string bytes) {
    std::string digest = net::sha256(bytes);
    return {std::move(path), std::move(bytes), std::move(digest)};
}

// Frames the entries directly instead of using writePack, which refuses some names and chooses the
// document path itself. The path given here is used in both the manifest and the entry, so a
// hostile one is consistent within the pack.
std::string oneScene(const std::string& name, const std::string& document, const std::string& screen,
                     const std::string& bytes) {
    const std::string manifest = R"({"format":1,"scenes":[{"name":")" + name + R"(","document":")" + document +
                                 R"(","screen":")" + screen + R"("}]})";
    return scenepacks::frameEntries({entry("manifest.json", manifest), entry(document, bytes)});
}

// Gives each test a server, a client, a cloud store and a download cache of its own, joined by raw
// pointers in the services. The tests upload a pack, start the loader through the host screen or
// the Scene packs screen, and judge it by screen, log, files and the number of pack requests.
class RemoteSceneLoad : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerOptions options;
        options.threads = 2;
        // Counts downloads of the pack. The upload also names new2 but is a POST, so it does not
        // count. The counter is atomic because the server has threads of its own.
        options.log = [this](std::string_view line) {
            if (line.starts_with("GET") && line.find("new2") != std::string_view::npos) ++packGets;
        };
        backend.emplace(options);
        ASSERT_TRUE(backend->running());
        engine::Settings settings = engine::Settings::buildDefaults();
        settings.backendHost = backend->baseUrl();
        // An address in the settings would override the cloud store's object, so it is emptied to
        // make the loader use the uploaded pack.
        settings.scenePackAddress.clear();
        f.create(settings);
        http = std::make_unique<engine::HttpClient>(f.engine->mainThread(), f.log);
        cloud = std::make_unique<platform::cloud::CloudStore>(platform::cloud::CloudConfig::fromSettings(settings),
                                                              f.engine->mainThread(), f.log);
        cache = std::make_unique<engine::DownloadCache>(*http, f.dataDir / engine::kDownloadCacheFolder, cacheBytes, f.log);
        parts.wire(*f.engine, f.dataDir);
        parts.services->http = http.get();
        parts.services->cloud = cloud.get();
        parts.services->downloads = cache.get();
        // The builder runs on each load of the screen, so a test that returns to it gets a new
        // loader with fresh fields. WaitForPress keeps that loader idle until a test starts kStart
        // itself.
        f.screens.add(kHost, [this](engine::Scene& s) {
            auto& l = s.createObject("ScenePackLoader")
                          .addComponent<remotesceneload>(cache.get(), level::DataFolder(f.dataDir),
                                                         remotesceneload::StartAction::WaitForPress);
            l.url = packUrl();
            l.Canvasu = s.createObject("Canvas");
        });
        f.screens.add(content::kScenePacksScreen, [this](engine::Scene& s) { content::buildScenePacksScreen(s, *parts.services); });
        f.screens.add(catalogue::kPlayScreen, [this](engine::Scene& s) { content::buildTestPlayerScreen(s, *parts.services); });
        f.screens.add(remotesceneload::kOpenOnStart, [](engine::Scene& s) { s.createObject("runner"); });
        // The chosen level is a static member and would otherwise carry over from an earlier test,
        // spoiling the checks that nothing was opened.
        GridViewGames::scenenamexs.clear();
    }
    void TearDown() override {
        // Users go before what they use: the engine's scenes hold loaders with a pointer to the
        // cache, the cache was built on the client, and the server they talk to goes last.
        f.engine.reset();
        cache.reset();
        cloud.reset();
        http.reset();
        backend.reset();
    }

    std::string packUrl() const { return content::scenePackUrl(f.engine->settings(), cloud.get()); }

    // Stores bytes as "new2" of bucket B.
    void upload(const std::string& bytes) {
        auto op = http->start(engine::HttpRequest::postBytes(backend->baseUrl() + "/v0/b/plovik-levels/o?name=new2", bytes,
                                                             "application/octet-stream"));
        // The request finishes while frames run, so the pack is stored once this returns. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(f.runUntil([&] { return op.isDone(); }));
        ASSERT_TRUE(op.result().ok()) << op.result().error << op.result().text();
    }

    // Looks the loader up anew each time, since a screen switch replaces it. Both the host screen
    // and the Scene packs screen have an object of this name; on other screens the call would go
    // through null.
    remotesceneload& loader() { return *f.scene().find("ScenePackLoader")->getComponent<remotesceneload>(); }
    bool onScreen(const std::string& name) { return f.scene().name() == name; }
    // Starts kStart on the host screen and steps until its download has ended and one more frame
    // (when the pack opens, the switch ends that frame).
    void kStartOnHost() {
        f.engine->loadScreenNow(kHost);
        remotesceneload& l = loader();
        // The task runs up to its first wait within this call, so www is already set on the next
        // line.
        l.startTask(l.kStart());
        // A copy of the operation is watched instead of the loader's field, because the loader
        // goes away with its screen when the pack opens.
        auto www = l.www;
        ASSERT_TRUE(www.valid());
        ASSERT_TRUE(f.runUntil([&] { return www.isDone(); }));
        f.frames(1);
    }
    std::vector<std::string> filesUnder(const fs::path& dir) {
        std::vector<std::string> out;
        std::error_code ec;
        // With an error code, a folder that does not exist gives the end iterator instead of an
        // exception, so the result is an empty list.
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file()) out.push_back(fs::relative(it->path(), dir).string());
        // Directory order is unspecified; sorting makes the list repeatable.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::optional<testsupport::TestServer> backend;
    std::atomic<int> packGets{0};
    // 1 << 20 is 1048576 bytes, which the oversized pack below exceeds.
    std::uint64_t cacheBytes = 1 << 20;
    testsupport::AppParts parts;
    testsupport::EngineFixture f;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<platform::cloud::CloudStore> cloud;
    std::unique_ptr<engine::DownloadCache> cache;
};

TEST_F(RemoteSceneLoad, TheDefaultAddressIsNew2OfBucketBInTheDownloadFormAndTheSettingOverridesIt) {
    EXPECT_EQ(packUrl(), backend->baseUrl() + "/v0/b/plovik-levels/o/new2?alt=media");
    engine::Settings other = f.engine->settings();
    // The two addresses are merely compared; nothing is requested from this one.
    other.scenePackAddress = "http://127.0.0.1:1/pack";
    EXPECT_EQ(content::scenePackUrl(other, cloud.get()), "http://127.0.0.1:1/pack");
}

TEST_F(RemoteSceneLoad, StartOnTheScenePacksScreenDownloadsThePackAndItsFirstScenePlays) {
    auto pack = scenepacks::writePack({{"town", "testplayer", kTown}, {"farm", "testplayer", kTown}});
    ASSERT_TRUE(pack);
    upload(*pack);
    f.engine->loadScreenNow(content::kScenePacksScreen);
    auto* start = f.scene().find("ScenePackStart");
    ASSERT_NE(start, nullptr);
    start->getComponent<engine::Button>()->onClick.invoke();
    ASSERT_TRUE(f.runUntil([&] { return onScreen(catalogue::kPlayScreen); }));
    EXPECT_EQ(GridViewGames::scenenamexs, "town");
    // The document is stored byte for byte as it stood in the pack, under the scene's name.
    EXPECT_EQ(engine::files::readFile(f.dataDir / "DownloadedLevels" / "town_CustomLevel.json").value(), kTown);
    EXPECT_FALSE(fs::exists(f.dataDir / "DownloadedLevels" / "farm_CustomLevel.json"));  // only the first opens
    EXPECT_TRUE(f.capture.contains("levels/town_CustomLevel.json"));
    // The play screen is already showing, but the level is built in later frames, so its object
    // has to be waited for.
    ASSERT_TRUE(f.runUntil([&] { return f.scene().find("House") != nullptr; }));
    EXPECT_TRUE(f.capture.contains("JSON FILE OF SCENE : town  FOUND"));
    EXPECT_EQ(packGets.load(), 1);
}

TEST_F(RemoteSceneLoad, ACachedPackNeedsNoRequestAndASecondKStartDoesNothing) {
    auto pack = scenepacks::writePack({{"town", "testplayer", kTown}});
    ASSERT_TRUE(pack);
    upload(*pack);
    kStartOnHost();
    ASSERT_TRUE(onScreen(catalogue::kPlayScreen));
    ASSERT_EQ(packGets.load(), 1);
    // The log still holds the line of the first opening, so the later check compares against this
    // count.
    const size_t opened = f.capture.count("levels/town_CustomLevel.json");

    // The new screen brings a new loader, while the cache belongs to the fixture and still has the
    // pack.
    f.engine->loadScreenNow(kHost);
    remotesceneload& l = loader();
    l.startTask(l.kStart());  // from the cache: done before the task's first wait
    EXPECT_EQ(l.downloaded, 1);
    EXPECT_TRUE(l.www.isDone() && l.www.result().fromCache);
    ASSERT_NE(l.bundle, nullptr);
    EXPECT_EQ(l.bundle->scenes.front().name, "town");
    // Keeps the operation of the finished download. An unchanged state after the second kStart
    // shows that no new one took its place, and the count below shows that the scene was not
    // opened twice.
    const auto www = l.www;
    l.startTask(l.kStart());  // downloaded is 1: nothing
    EXPECT_EQ(l.www.state(), www.state());
    EXPECT_EQ(f.capture.count("levels/town_CustomLevel.json"), opened + 1);
    f.frames(1);
    EXPECT_TRUE(onScreen(catalogue::kPlayScreen));
    EXPECT_EQ(packGets.load(), 1);
}

TEST_F(RemoteSceneLoad, AFailedDownloadEndsKStartWithTheErrorAndOpensNothing) {
    kStartOnHost();  // nothing uploaded: 404
    EXPECT_TRUE(f.capture.contains(engine::LogLevel::Error, "WWW download had an error:HTTP/1.1 404 Not Found"));
    EXPECT_TRUE(onScreen(kHost));
    EXPECT_EQ(loader().downloaded, 0);
    EXPECT_EQ(loader().bundle, nullptr);
    // An error response must not be kept, or a later start would find it in the cache.
    EXPECT_TRUE(filesUnder(f.dataDir / "DownloadCache").empty());
}

// On the Scene packs screen a failure shows under the bar, not only in the log; the next Start
// clears it and goes on.
TEST_F(RemoteSceneLoad, OnTheScreenAFailedStartSaysWhyAndTheNextStartClearsIt) {
    f.engine->loadScreenNow(content::kScenePacksScreen);
    // Both helpers find their object at each call, so they hold no pointer across frames.
    const auto failure = [&] { return f.scene().find("ScenePackFailure")->getComponent<engine::Text>()->text; };
    const auto press = [&] { f.scene().find("ScenePackStart")->getComponent<engine::Button>()->onClick.invoke(); };
    EXPECT_EQ(failure(), "");
    press();  // nothing uploaded: 404
    ASSERT_TRUE(f.runUntil([&] { return !failure().empty(); }));
    EXPECT_EQ(failure(), "The pack could not be downloaded (HTTP/1.1 404 Not Found).");
    // This pack downloads without trouble and fails in the reader, so the text must change from a
    // download error to a refusal.
    upload(oneScene("town", "/tmp/escape.json", "testplayer", kTown));
    press();
    ASSERT_TRUE(f.runUntil([&] { return failure().starts_with("The pack was refused: scene pack refused: entry path"); }))
        << failure();
    // Same address as the refused pack. The press below can succeed because that one was not kept
    // in the cache, so the good pack is really fetched.
    upload(*scenepacks::writePack({{"town", "testplayer", kTown}}));
    press();
    // Checked before any frame runs: the press itself has to clear the old text.
    EXPECT_EQ(failure(), "");
    ASSERT_TRUE(f.runUntil([&] { return onScreen(catalogue::kPlayScreen); }));
}

struct Hostile {
    const char* what;
    std::string bytes;
    const char* logged;  // the start of the error line
};

TEST_F(RemoteSceneLoad, HostilePacksAreRefusedAndNothingIsWrittenOrOpened) {
    std::string truncated = *scenepacks::writePack({{"town", "testplayer", kTown}});
    truncated.resize(truncated.size() - 7);
    std::string badHash = *scenepacks::writePack({{"town", "testplayer", kTown}});
    // The document is the last entry, so a byte 20 from the end lies inside it, and the sizes stay
    // right while the hash no longer fits.
    badHash[badHash.size() - 20] ^= 1;
    const std::string hugeManifest = R"({"format":1,"scenes":[],"x":")" + std::string(70 * 1024, 'x') + "\"}";
    // The oversized case carries 2 << 20 spaces, twice the cache's size, and is stopped during the
    // download, hence the different error text. The refused name is 41 letters long and otherwise
    // ordinary.
    const std::vector<Hostile> cases = {
        {"an entry path with ..", oneScene("town", "../../escape.json", "testplayer", kTown), "scene pack refused: entry path"},
        {"an absolute entry path", oneScene("town", "/tmp/escape.json", "testplayer", kTown), "scene pack refused: entry path"},
        {"a name the data folder refuses", oneScene(std::string(41, 'n'), "levels/n.json", "testplayer", kTown),
         "scene pack refused: scene name"},
        {"a hash that does not match", badHash, "scene pack refused: the hash"},
        {"a manifest over the bound", scenepacks::frameEntries({entry("manifest.json", hugeManifest)}),
         "scene pack refused: its manifest is larger"},
        {"a truncated file", truncated, "scene pack refused: it is cut short"},
        {"a pack over the size bound", oneScene("town", "levels/t.json", "testplayer", kTown + std::string(2 << 20, ' ')),
         "WWW download had an error:Response exceeds the size limit"},
        {"a scene naming an unknown screen", oneScene("town", "levels/t.json", "Loading", kTown),
         "scene pack refused: scene \"town\" opens in the unknown screen"},
        {"a level document that does not read", oneScene("town", "levels/t.json", "testplayer", "{\"ObjectsInScene\":"),
         "scene pack refused: the level document"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        // Each upload replaces the same object under the same address. If a refused pack stayed in
        // the cache, the next case would be judged on the previous case's bytes.
        upload(c.bytes);
        // Cleared after the upload, so the lines searched below come from this case's download
        // alone.
        f.capture.clear();
        kStartOnHost();
        bool logged = false;
        for (const auto& line : f.capture.lines())
            if (line.level == engine::LogLevel::Error && line.text.starts_with(c.logged)) logged = true;
        // Gathers the whole log so that a failed check shows what was said instead.
        std::string all;
        for (const auto& line : f.capture.lines()) all += line.text + "\n";
        EXPECT_TRUE(logged) << all;
        EXPECT_TRUE(onScreen(kHost));
        EXPECT_EQ(loader().downloaded, 0);
        // Nothing but the built-in levels in the data folder, and the refused pack not kept.
        for (const std::string& file : filesUnder(f.dataDir))
            EXPECT_TRUE(file.starts_with("DownloadedLevels/iladho2") || file.starts_with("DownloadedLevels/fighter"))
                << file;
        EXPECT_FALSE(cache->contains(packUrl(), 0));
        EXPECT_TRUE(GridViewGames::scenenamexs.empty());
    }
}

TEST_F(RemoteSceneLoad, ProgressShowsAsAWholePercentage) {
    struct Case {
        float value;
        const char* text;
    };
    // Rounds to the nearest whole number instead of cutting off: 0.254 is 25.4 and gives 25%,
    // 0.999 is 99.9 and gives 100% although the download is not finished.
    for (const Case& c : {Case{0, "0%"}, Case{0.5f, "50%"}, Case{0.254f, "25%"}, Case{0.999f, "100%"}, Case{1, "100%"}})
        EXPECT_EQ(remotesceneload::percentText(c.value), c.text) << c.value;

    f.engine->loadScreenNow(content::kScenePacksScreen);
    remotesceneload& l = loader();
    // A promise the test completes itself takes the place of a real download, so the progress has
    // an exact value and no server is involved.
    engine::AsyncPromise<engine::CachedDownload> download;
    l.www = download.operation();
    download.setProgress(0.999f);
    // Called directly, without a frame. The field and the slider keep the exact 0.999, and the
    // rounding affects the text alone.
    l.kUpdate();
    EXPECT_FLOAT_EQ(l.progress, 0.999f);
    EXPECT_FLOAT_EQ(l.downloadProgressSlider->value(), 0.999f);
    EXPECT_EQ(l.downloadProgressTxt->text, "100%");
    EXPECT_TRUE(f.capture.contains("progress"));
}

TEST_F(RemoteSceneLoad, ShowDownloadProgressMirrorsTheDownloadUntilItEndsThenEmptiesTheSlider) {
    f.engine->loadScreenNow(content::kScenePacksScreen);
    remotesceneload& l = loader();
    engine::AsyncPromise<engine::CachedDownload> download;
    // Set before the task starts, because the first update happens within startTask and is checked
    // before any frame runs.
    download.setProgress(0.25f);
    l.startTask(l.ShowDownloadProgress(download.operation()));
    EXPECT_EQ(l.downloadProgressTxt->text, "25%");
    download.setProgress(0.5f);
    f.frames(2);
    EXPECT_FLOAT_EQ(l.downloadProgressSlider->value(), 0.5f);
    EXPECT_EQ(l.downloadProgressTxt->text, "50%");
    // An empty result is enough, as the task watches the progress and the end of the operation.
    // The slider must return to 0 and not stay at the last value, 0.5.
    download.complete({});
    f.frames(2);
    EXPECT_FLOAT_EQ(l.downloadProgressSlider->value(), 0.0f);
}

TEST_F(RemoteSceneLoad, OpeningScreensByName) {
    // LoadAssetBundleScene hides the canvas and switches at the end of the frame.
    f.engine->loadScreenNow(kHost);
    // Taken while the host screen is still showing, because the canvas belongs to that scene. Its
    // hiding is checked before the frame that replaces the scene.
    engine::Handle<engine::GameObject> canvas = loader().Canvasu;
    loader().LoadAssetBundleScene(remotesceneload::kOpenOnStart);
    EXPECT_FALSE(canvas->activeSelf());
    f.frames(1);
    EXPECT_TRUE(onScreen(remotesceneload::kOpenOnStart));

    // LoadSceneAsync waits frame by frame; the switch happens at the end of its first frame.
    f.engine->loadScreenNow(kHost);
    loader().startTask(loader().LoadSceneAsync(remotesceneload::kOpenOnStart));
    // Starting the task must not switch the screen in the middle of a frame, while its objects may
    // still be in use.
    EXPECT_TRUE(onScreen(kHost));
    f.frames(1);
    EXPECT_TRUE(onScreen(remotesceneload::kOpenOnStart));

    // A loader authored to start with DownloadFiles opens "runner_template_a" at once.
    f.screens.add("Starts", [this](engine::Scene& s) {
        // This loader gets no address and no canvas, so the start action has to work without
        // either. One frame covers both its start and the switch.
        s.createObject("L").addComponent<remotesceneload>(cache.get(), level::DataFolder(f.dataDir),
                                                          remotesceneload::StartAction::DownloadFiles);
    });
    f.engine->loadScreenNow("Starts");
    f.frames(1);
    EXPECT_TRUE(onScreen(remotesceneload::kOpenOnStart));
}

}  // namespace
