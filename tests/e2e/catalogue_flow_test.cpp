// A first run through the app's own screens, in-process: a real plovik-server seeded with the
// build's sample games, a fresh data folder, the manual clock. The loading screen fetches the games,
// the hub shows their tiles with counts, a tap opens "GameView" with the picture, the author and the
// likes; Like counts on the backend and the label follows; Share sends the message; Play counts a
// play and opens the play screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalogue/components/grid_view_games.h"
#include "cloud/count_text.h"
#include "content/screen_list.h"
#include "content/screens/modes_screen.h"
#include "server/testing/http_client.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/platform_http/loopback_server.h"
#include "tests/support/test_server.h"

namespace {

using engine::GameObject;

struct SampleGame {
    std::string name;
    int plays;
    int likes;
};

// The sample games as the seed's manifest lists them.
std::vector<SampleGame> sampleGames() {
    auto text = engine::files::readFile(std::filesystem::path(PLOVIK_SEED_DIR) / "seed.json");
    EXPECT_TRUE(text);
    std::vector<SampleGame> out;
    if (!text) return out;
    const auto manifest = nlohmann::json::parse(*text);
    for (const auto& g : manifest["games"]) out.push_back({g["name"], g.value("plays", 0), g.value("likes", 0)});
    return out;
}

// Where the app's backend is: a seeded server, a loopback port nobody listens on until
// bringBackendUp starts the seeded server there, or a server that answers 500 to everything.
enum class Backend { Seeded, Dead, Failing };

struct App : testsupport::EngineFixture, testsupport::AppParts {
    std::unique_ptr<testsupport::TestServer> server;
    std::uint16_t deadPort = 0;
    std::unique_ptr<test_http::LoopbackServer> failing;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<engine::ImageLoader> images;
    std::unique_ptr<platform::cloud::CloudStore> cloud;
    std::unique_ptr<platform::toast::Toasts> toasts;
    platform::share::ProcessClipboard clipboard;
    std::unique_ptr<platform::share::ShareSheet> share;

    static server::ServerOptions seededOptions() {
        server::ServerOptions options;
        options.devIssuer = true;
        options.seedDir = PLOVIK_SEED_DIR;
        return options;
    }
    void bringBackendUp() {
        auto options = seededOptions();
        options.port = deadPort;
        server = std::make_unique<testsupport::TestServer>(options);
        ASSERT_TRUE(server->running());
    }

    explicit App(Backend backend = Backend::Seeded) {
        std::string host;
        if (backend == Backend::Seeded) {
            server = std::make_unique<testsupport::TestServer>(seededOptions());
            host = server->baseUrl();
        } else if (backend == Backend::Dead) {
            deadPort = test_http::closedPort();
            host = "http://127.0.0.1:" + std::to_string(deadPort);
        } else {
            failing = std::make_unique<test_http::LoopbackServer>([](const test_http::RecordedRequest&) {
                return test_http::ServerAction::reply(500, "Internal Server Error", "");
            });
            host = failing->url("");
        }
        engine::Settings settings = engine::Settings::buildDefaults();
        settings.backendHost = host;
        settings.cloudHost = host;
        create(settings);
        http = std::make_unique<engine::HttpClient>(engine->mainThread(), log);
        images = std::make_unique<engine::ImageLoader>(engine->mainThread(), 2);
        cloud = std::make_unique<platform::cloud::CloudStore>(platform::cloud::CloudConfig::fromSettings(settings),
                                                              engine->mainThread(), log);
        wire(*engine, dataDir);
        toasts = std::make_unique<platform::toast::Toasts>(*engine);
        share = std::make_unique<platform::share::ShareSheet>(log, clipboard, toasts.get(),
                                                              [](const std::string&) { return base::Result<void>(); });
        services->http = http.get();
        services->images = images.get();
        services->cloud = cloud.get();
        services->toasts = toasts.get();
        services->share = share.get();
        content::registerScreens(screens, *services);
    }
    ~App() {
        engine.reset();  // the screens go before the services they use
        share.reset();
        toasts.reset();
        catalogue.reset();
        cloud.reset();
        images.reset();
        http.reset();
    }
    std::string screenName() { return scene().name(); }
    bool runUntilScreen(const std::string& name, int maxFrames) {
        return runUntil([&] { return screenName() == name; }, maxFrames);
    }
    std::string textOf(const char* object) { return scene().find(object)->getComponentInChildren<engine::Text>()->text; }
    void press(const char* object) { scene().find(object)->getComponent<engine::Button>()->press(); }
    std::string backend(const std::string& target) {
        server::testing::HttpClient client("127.0.0.1", server->server().port());
        return client.request("GET", target).body;
    }
};

TEST(CatalogueFlow, AFirstRunBrowsesLikesSharesAndPlaysASampleGame) {
    const auto games = sampleGames();
    ASSERT_GE(games.size(), 5u);
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));

    // Fewer than 20 games: the loader leaves once their thumbnails are stored, everything stored.
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 95 * 60));
    EXPECT_LT(app.engine->time().time(), 10);
    std::string myGames;
    for (const auto& g : games) myGames += g.name + ";samples@plovik.app\n";
    EXPECT_EQ(*engine::files::readFile(app.dataDir / "mygames.txt"), myGames);

    // The hub: one tile per game with its name, its picture and its play count.
    app.frames(4);
    GameObject& grid = *app.scene().find("Games");
    ASSERT_EQ(grid.childCount(), games.size() + 1);
    for (const auto& g : games) {
        SCOPED_TRACE(g.name);
        GameObject* tile = app.scene().find(g.name);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->child(0).getComponent<engine::Text>()->text, g.name);
        const auto& sprite = tile->child(1).getComponent<engine::UiImage>()->sprite;
        ASSERT_TRUE(sprite && sprite->texture);
        EXPECT_EQ(sprite->texture->width, 288);  // halved: the tile shows it 264 wide
        EXPECT_EQ(sprite->texture->height, 512);
        EXPECT_EQ(tile->child(2).child(1).getComponent<engine::Text>()->text, cloud::compactCountText(g.plays));
    }
    EXPECT_EQ(app.scene().find("Loading"), nullptr);  // hidden once every tile was made
    EXPECT_EQ(app.scene().find("NoGames"), nullptr);

    // A tap opens the detail a second later.
    const SampleGame& chosen = games.front();
    app.press(chosen.name.c_str());
    ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 70));
    app.frames(3);
    EXPECT_EQ(app.textOf("GameName"), chosen.name);
    EXPECT_EQ(app.textOf("Author"), "samples@plovik.app");
    EXPECT_EQ(app.textOf("PlaysPanel"), cloud::compactCountText(chosen.plays));
    EXPECT_EQ(app.textOf("btnLikes"), cloud::compactCountText(chosen.likes));
    const auto& picture = app.scene().find("Thumbnail")->getComponent<engine::UiImage>()->sprite;
    ASSERT_TRUE(picture && picture->texture);
    EXPECT_EQ(picture->texture->height, 1024);

    // Like: one more on the backend, the label follows, a toast thanks.
    app.press("btnLikes");
    app.frames(4);
    EXPECT_EQ(app.textOf("btnLikes"), cloud::compactCountText(chosen.likes + 1));
    EXPECT_NE(app.backend("/api/checklikespergame?gamename=" + chosen.name)
                  .find("\"likes\":\"" + std::to_string(chosen.likes + 1) + "\""),
              std::string::npos);
    EXPECT_EQ(app.toasts->showing(), "Thanks for the like!");

    // Share: the message, exactly.
    app.press("ShareButton");
    app.frames(1);
    const std::string message = "Download Plovik and play my game - " + chosen.name + " .You can download from " +
                                app.engine->settings().storeLink;
    EXPECT_TRUE(app.capture.contains("share intent: extra android.intent.extra.TEXT = " + message));
    EXPECT_EQ(app.clipboard.text(), message);

    // Play: one play on the backend, then the play screen.
    app.press("PlayButton");
    ASSERT_TRUE(app.runUntilScreen(content::kPlayScreen, 2));
    app.frames(1);
    EXPECT_EQ(app.backend("/api/checkscorepergame?gamename=" + chosen.name),
              "{\"gamename\":\"" + chosen.name + "\",\"played\":\"" + std::to_string(chosen.plays + 1) + "\"}");
}

// The chosen game is rebuilt in the play screen from the copy the loader downloaded, and plays
// in the lane runner: left to itself, the sample's runner collects the five coins of the middle
// lane and, after its run-up, runs into the block behind them.
TEST(CatalogueFlow, ASampleGameWithARunnerChosenInTheHubIsPlayedInThePlayScreen) {
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 95 * 60));
    app.frames(4);
    app.press("CoinCanyon");
    ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 70));
    app.frames(3);
    app.press("PlayButton");
    ASSERT_TRUE(app.runUntilScreen(content::kPlayScreen, 2));
    app.frames(8);
    EXPECT_TRUE(app.capture.contains("JSON FILE OF SCENE : CoinCanyon  FOUND"));
    EXPECT_FALSE(app.capture.containsSubstring("CANNOT BE FOUND"));
    GameObject* runner = app.scene().find("RunnerPlayer");
    ASSERT_NE(runner, nullptr);
    int coins = 0;
    for (GameObject* g : app.scene().rootObjects()) coins += g->name() == "Coin" ? 1 : 0;
    EXPECT_EQ(coins, 13);
    EXPECT_EQ(app.textOf("Title"), "CoinCanyon");

    app.press("btnPlay");
    ASSERT_TRUE(app.runUntil([&] { return app.engine->time().timeScale() == 0.0f; }, 240));
    const auto text = [&](const char* name) {
        GameObject* found = nullptr;
        app.scene().forEachObject([&](GameObject& g) { if (!found && g.name() == name) found = &g; });
        return found ? found->getComponent<engine::Text>()->text : std::string("<none>");
    };
    EXPECT_EQ(text("Coins1"), "5");
    EXPECT_EQ(text("Score1"), text("Score"));
    EXPECT_NE(app.scene().find("RestartPanel"), nullptr);
    const engine::Handle<GameObject> runnerBefore(runner);
    app.press("btnRestart");
    EXPECT_EQ(app.engine->time().timeScale(), 1.0f);
    // A play screen starts the level afresh: built again, waiting for Play, no game-over panel.
    app.frames(8);
    EXPECT_EQ(runnerBefore.get(), nullptr) << "the screen was built again";
    ASSERT_NE(app.scene().find("RunnerPlayer"), nullptr);
    GameObject* play = app.scene().find("btnPlay");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->activeInHierarchy());
    EXPECT_EQ(app.scene().find("RestartPanel"), nullptr) << "find sees active objects only";
    app.press("BackButton");
    ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 2));
}

// Skip leaves at once, with the thumbnails that had arrived stored, so the hub shows their tiles
// and not the empty-hub notice.
TEST(CatalogueFlow, SkipOnTheLoadingScreenOpensTheHubWithTheGamesThatHaveArrived) {
    const auto games = sampleGames();
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
    ASSERT_TRUE(app.runUntil([&] { return app.capture.count("Success") == games.size(); }, 60));
    EXPECT_LT(app.engine->time().time(), 2.0) << "well before the thumbnails' own writes";
    app.press("SkipButton");
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 2));
    app.frames(4);
    EXPECT_EQ(app.scene().find("Games")->childCount(), games.size() + 1);
    for (const auto& g : games) EXPECT_NE(app.scene().find(g.name), nullptr) << g.name;
    EXPECT_EQ(app.scene().find("NoGames"), nullptr);
}

bool shown(App& app, const char* object) { return app.scene().find(object) != nullptr; }

// A backend nobody answers: the loading screen says so at once, in place of its spinner, bar and
// Skip; Retry is a new visit that fetches the games once the backend is up.
TEST(CatalogueFlow, ADeadBackendShowsTheUnreachableCardAndRetryFetchesTheGamesOnceItIsUp) {
    const auto games = sampleGames();
    App app(Backend::Dead);
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
    ASSERT_TRUE(app.runUntil([&] { return shown(app, "Unreachable"); }, 30));
    EXPECT_EQ(app.textOf("Unreachable"), "Can't reach the game server");
    for (const char* hidden : {"Spinner", "DownloadProgress", "DownloadProgressText", "SkipButton"})
        EXPECT_FALSE(shown(app, hidden)) << hidden;
    app.frames(5 * 60);
    EXPECT_EQ(app.screenName(), content::kLoadingScreen);
    EXPECT_TRUE(shown(app, "Unreachable"));

    app.bringBackendUp();
    const double retriedAt = app.engine->time().time();
    app.press("RetryButton");
    app.frames(2);
    EXPECT_FALSE(shown(app, "Unreachable"));
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 10 * 60));
    EXPECT_LT(app.engine->time().time() - retriedAt, 10);
    app.frames(4);
    for (const auto& g : games) EXPECT_NE(app.scene().find(g.name), nullptr) << g.name;
    EXPECT_FALSE(shown(app, "Unreachable"));
    EXPECT_FALSE(shown(app, "NoGames"));
}

// A server that answers, if only with errors, is reachable: no card; the list that fails leaves by
// the 90-second fallback, as before.
TEST(CatalogueFlow, AServerAnsweringErrorsIsNoUnreachableServer) {
    App app(Backend::Failing);
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
    ASSERT_TRUE(app.runUntil([&] { return app.capture.containsSubstring("backend check failed"); }, 30));
    app.frames(2);
    EXPECT_FALSE(shown(app, "Unreachable"));
    EXPECT_TRUE(shown(app, "SkipButton"));
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 95 * 60));
    EXPECT_NEAR(app.engine->time().time(), 90, 0.1);
    app.frames(4);
    EXPECT_FALSE(shown(app, "Unreachable"));
}

// "Play offline" goes on to the hub with what the device holds. The hub says the server cannot be
// reached (not "No games yet", no spinner), over the stored games' tiles if there are any, and its
// "Play offline" opens the built-in modes.
TEST(CatalogueFlow, PlayOfflineGoesOnToTheHubWhichSaysTheServerCannotBeReached) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "games stored" : "nothing stored");
        const auto games = sampleGames();
        App app(Backend::Dead);
        std::filesystem::create_directories(app.dataDir / "images");
        if (stored)
            for (const auto& g : games)
                std::filesystem::copy_file(std::filesystem::path(PLOVIK_SEED_DIR) / (g.name + ".png"),
                                           app.dataDir / "images" / (g.name + ".png"));
        ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
        ASSERT_TRUE(app.runUntil([&] { return shown(app, "Unreachable"); }, 30));
        app.press("PlayOfflineButton");
        ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 2));
        ASSERT_TRUE(app.runUntil([&] { return shown(app, "Unreachable"); }, 30));
        app.frames(4);
        EXPECT_EQ(app.textOf("Unreachable"), "Can't reach the game server");
        EXPECT_FALSE(shown(app, "NoGames"));
        EXPECT_FALSE(shown(app, "Loading")) << "no spinner turning for nothing";
        EXPECT_EQ(app.scene().find("Games")->childCount(), stored ? games.size() + 1 : 1u);
        app.press("PlayOfflineButton");
        ASSERT_TRUE(app.runUntilScreen(content::kModesScreen, 2));
    }
}

TEST(CatalogueFlow, AHubWithoutThumbnailsSaysThereAreNoGamesAndOffersTheEditor) {
    App app;
    std::filesystem::create_directories(app.dataDir / "images");
    ASSERT_TRUE(app.engine->loadScreenNow(content::kHubScreen));
    app.frames(3);
    EXPECT_EQ(app.scene().find("Games")->childCount(), 1u);  // the template alone
    GameObject* notice = app.scene().find("NoGames");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(app.textOf("NoGames"), "No games yet");
    EXPECT_FALSE(shown(app, "Loading")) << "a spinner turns under the empty card";
    app.press("CreateGameButton");
    ASSERT_TRUE(app.runUntilScreen(content::kEditorScreen, 2));
}

}  // namespace

namespace {

std::string likeCaptionOf(App& app) {
    return app.scene().find("btnLikes")->findChild("Caption")->getComponent<engine::Text>()->text;
}

// Back on the detail page after a play, its count includes that play; a like is taken once from
// this device, remembered in the data folder, and the page says "Liked" on every later visit.
TEST(CatalogueFlow, TheDetailCountsThePlayJustPlayedAndTakesOneLikeFromThisDevice) {
    const auto games = sampleGames();
    ASSERT_FALSE(games.empty());
    const SampleGame& chosen = games.back();
    ASSERT_LT(chosen.plays, 999) << "a count whose next one shows differently";
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 95 * 60));
    app.frames(4);
    app.press(chosen.name.c_str());
    ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 70));
    app.frames(3);
    EXPECT_EQ(app.textOf("PlaysPanel"), std::to_string(chosen.plays));
    EXPECT_EQ(likeCaptionOf(app), "likes");

    app.press("PlayButton");
    ASSERT_TRUE(app.runUntilScreen(content::kPlayScreen, 2));
    app.frames(2);
    app.press("BackButton");
    ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 2));
    app.frames(3);
    EXPECT_EQ(app.textOf("PlaysPanel"), std::to_string(chosen.plays + 1));

    app.press("btnLikes");
    app.frames(4);
    app.press("btnLikes");
    app.frames(4);
    EXPECT_EQ(app.textOf("btnLikes"), cloud::compactCountText(chosen.likes + 1));
    EXPECT_EQ(likeCaptionOf(app), "Liked");
    EXPECT_EQ(app.toasts->showing(), "You like this game already");
    const std::string likesOnTheBackend = "\"likes\":\"" + std::to_string(chosen.likes + 1) + "\"";
    EXPECT_NE(app.backend("/api/checklikespergame?gamename=" + chosen.name).find(likesOnTheBackend), std::string::npos);
    const auto liked = engine::files::readFile(app.dataDir / "likedgames.txt");
    ASSERT_TRUE(liked) << "the like is remembered in the data folder";
    EXPECT_EQ(*liked, chosen.name + "\n");

    // Away and back: still liked, and a press adds nothing.
    app.press("BackButton");
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 2));
    app.frames(4);
    app.press(chosen.name.c_str());
    ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 70));
    app.frames(3);
    EXPECT_EQ(likeCaptionOf(app), "Liked");
    app.press("btnLikes");
    app.frames(4);
    EXPECT_NE(app.backend("/api/checklikespergame?gamename=" + chosen.name).find(likesOnTheBackend), std::string::npos);
}

// Back from a game leads to the grid it was chosen in: "Mine" or all games.
TEST(CatalogueFlow, BackFromAGameLeadsToTheGridItWasChosenIn) {
    const auto games = sampleGames();
    ASSERT_FALSE(games.empty());
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 95 * 60));
    ASSERT_TRUE(level::DataFolder(app.dataDir).writeAccount({"Samples", "samples@plovik.app"}));
    const std::string game = games.front().name;
    for (const std::string grid : {content::kMyGamesScreen, content::kHubScreen, content::kMyGamesScreen}) {
        SCOPED_TRACE(grid);
        app.press(grid == content::kHubScreen ? "GamesTab" : "MyGamesTab");
        ASSERT_TRUE(app.runUntilScreen(grid, 2));
        app.frames(6);
        app.press(game.c_str());
        ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 70));
        app.frames(2);
        app.press("PlayButton");  // through the play screen and back
        ASSERT_TRUE(app.runUntilScreen(content::kPlayScreen, 2));
        app.frames(2);
        app.press("BackButton");
        ASSERT_TRUE(app.runUntilScreen(content::kGameViewScreen, 2));
        app.frames(2);
        app.press("BackButton");
        ASSERT_TRUE(app.runUntilScreen(grid, 2));
        app.frames(6);  // its tiles are made before the next tap (or the end)
    }
}

}  // namespace

namespace {

// My games lists the signed-in player's games: without an account its empty card asks to sign in
// and leads to the profile; with one it says there are none yet and leads to the editor.
TEST(CatalogueFlow, MyGamesAsksToSignInUntilThereIsAnAccount) {
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kMyGamesScreen));
    ASSERT_TRUE(app.runUntil([&] { return app.scene().find("NoGames") != nullptr; }, 120));
    EXPECT_EQ(app.textOf("NoGames"), "Sign in to see your games");
    EXPECT_EQ(app.scene().find("CreateGameButton"), nullptr);
    app.press("SignInButton");
    ASSERT_TRUE(app.runUntilScreen("profile", 2));

    ASSERT_TRUE(level::DataFolder(app.dataDir).writeAccount({"Ann", "ann@plovik.test"}));
    ASSERT_TRUE(app.engine->loadScreenNow(content::kMyGamesScreen));
    ASSERT_TRUE(app.runUntil([&] { return app.scene().find("NoGames") != nullptr; }, 120));
    EXPECT_EQ(app.textOf("NoGames"), "No games of yours yet");
    app.press("CreateGameButton");
    ASSERT_TRUE(app.runUntilScreen(content::kEditorScreen, 2));
}

}  // namespace

namespace {

// My games among other players' thumbnails: the player's tiles, and no spinner turning beside them
// once they are all made.
TEST(CatalogueFlow, MyGamesAmongOtherPlayersThumbnailsShowsNoSpinnerOnceItsTilesAreMade) {
    const auto games = sampleGames();
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kLoadingScreen));
    ASSERT_TRUE(app.runUntilScreen(content::kHubScreen, 95 * 60));
    // Someone else's game in the folder, and the sample games' publisher signed in.
    std::filesystem::copy_file(app.dataDir / "images" / (games[0].name + ".png"), app.dataDir / "images" / "Elsewhere.png");
    ASSERT_TRUE(level::DataFolder(app.dataDir).writeAccount({"Samples", "samples@plovik.app"}));

    ASSERT_TRUE(app.engine->loadScreenNow(content::kMyGamesScreen));
    app.frames(6);
    for (const auto& g : games) EXPECT_NE(app.scene().find(g.name), nullptr) << g.name;
    EXPECT_EQ(app.scene().find("Elsewhere"), nullptr);
    EXPECT_EQ(app.scene().find("Loading"), nullptr) << "the spinner is gone once the tiles are made";
    EXPECT_EQ(app.scene().find("NoGames"), nullptr);
}

}  // namespace

namespace {

// The saved scenes: with nothing in the cloud a card says so and leads to the editor; with a saved
// scene there is its row and no card.
TEST(CatalogueFlow, SavedScenesSayWhenNothingIsSavedAndListWhatIs) {
    App app;
    ASSERT_TRUE(app.engine->loadScreenNow(content::kSavedScenesScreen));
    EXPECT_EQ(app.scene().find("NoGames"), nullptr) << "not before the list has arrived";
    ASSERT_TRUE(app.runUntil([&] { return app.scene().find("NoGames") != nullptr; }, 120));
    EXPECT_EQ(app.textOf("NoGames"), "Nothing in your cloud yet");

    auto saved = app.cloud->database().child("SavedLevels").child("Hilltop").setString("Hilltop_CustomLevel.json");
    ASSERT_TRUE(app.runUntil([&] { return saved.isDone(); }, 120));
    ASSERT_TRUE(app.engine->loadScreenNow(content::kSavedScenesScreen));
    ASSERT_TRUE(app.runUntil([&] { return app.scene().find("Hilltop") != nullptr; }, 120));
    app.frames(2);
    EXPECT_EQ(app.scene().find("NoGames"), nullptr);
}

}  // namespace
