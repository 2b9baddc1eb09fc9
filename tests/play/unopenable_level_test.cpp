// The published game's play screen with a downloaded copy that cannot be opened: the copy is not
// kept, it is fetched again from a real backend, and when no usable copy can be had the screen
// says so instead of showing an empty arena.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/components/grid_view_games.h"
#include "content/screen_list.h"
#include "level/level_document_reader.h"
#include "level/level_document_writer.h"
#include "platform/engine/files.h"
#include "platform/engine/http.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/level_entries.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace {

using testsupport::entry;

// The text stops inside an object's name, so the string, that object, the list and the two objects
// around them all stay open. It serves both as the backend's own "rotten" document and as a
// damaged local copy.
const std::string kTruncated = "{\"LevelName\":\"Editor\",\"ObjectsInScene\":{\"objects\":[{\"name\":\"Ho";

class UnopenableLevelTest : public ::testing::Test, protected testsupport::AppParts {
protected:
    void SetUp() override {
        // The backend holds a good "meadow" and a "rotten" whose own copy is damaged.
        seed = std::make_unique<testsupport::TempDir>("seed");
        const std::string good =
            LevelData::writeLevelDocument(testsupport::levelOf({entry("House", {2, 0, 3}), entry("Tree", {-2, 0, 5})}));
        // A level in the seed folder is a pair of files sharing one name, a picture and a
        // document, and seed.json lists that name. All of them are written before the server that
        // is given the folder is built.
        for (const auto& [name, text] : {std::pair<std::string, std::string>{"meadow", good}, {"rotten", kTruncated}}) {
            ASSERT_TRUE(engine::files::writeFileAtomic(seed->path() / (name + ".png"), *engine::encodePng(engine::Image::filled(4, 4, engine::Vec4(1)))));
            ASSERT_TRUE(engine::files::writeFileAtomic(seed->path() / (name + "_CustomLevel.txt"), text));
        }
        ASSERT_TRUE(engine::files::writeFileAtomic(
            seed->path() / "seed.json",
            "{\"account\":\"ada@example.com\",\"games\":[{\"name\":\"meadow\",\"plays\":1,\"likes\":0},"
            "{\"name\":\"rotten\",\"plays\":1,\"likes\":0}]}"));
        server::ServerOptions o;
        o.seedDir = seed->path();
        backend = std::make_unique<testsupport::TestServer>(o);
        ASSERT_TRUE(backend->running());
        engine::Settings settings = engine::Settings::buildDefaults();
        // The address comes from the running server, so the backend has to be up before the
        // settings and the engine are made.
        settings.backendHost = backend->baseUrl();
        fx.screenSize = {576, 1024};
        fx.create(settings);
        fx.engine->time().setTimeScale(1);
        http = std::make_unique<engine::HttpClient>(fx.engine->mainThread(), fx.log);
        wire(*fx.engine, fx.dataDir);
        // services gets a plain pointer; the fixture's http member keeps ownership and has to live
        // as long as screens may fetch.
        services->http = http.get();
        content::registerScreens(fx.screens, *services);
    }
    void TearDown() override {
        // The client was built on the engine's main thread object and log, so it goes before the
        // engine does.
        http.reset();
        fx.engine.reset();
        catalogue.reset();
        backend.reset();
    }
    std::filesystem::path copyOf(const std::string& name) { return *services->dataFolder.downloadedLevel(name); }
    void play(const std::string& name) {
        // The screen load takes no level name; it travels through this static member, which
        // therefore has to be set before the load.
        GridViewGames::scenenamexs = name;
        ASSERT_TRUE(fx.engine->loadScreenNow(content::kPlayScreen));
        // Either outcome ends the wait: the card, or the "House" of the good level. The result of
        // the wait is not checked here, so each test has to assert which of the two it got.
        fx.runUntil([&] { return cardShown() || holds("House"); }, 300);
        fx.frames(8);  // the other rebuilds land
    }
    bool cardShown() {
        engine::GameObject* card = fx.scene().find("LevelUnopenableCard");
        return card != nullptr;
    }
    // Looks the text up without a null check, so call it after cardShown() has been asserted.
    std::string reason() { return fx.scene().find("LevelUnopenableReason")->getComponent<engine::Text>()->text; }
    bool holds(const std::string& root) {
        for (auto* g : fx.scene().rootObjects())
            if (g->name() == root) return true;
        return false;
    }

    std::unique_ptr<testsupport::TempDir> seed;
    std::unique_ptr<testsupport::TestServer> backend;
    testsupport::EngineFixture fx;
    std::unique_ptr<engine::HttpClient> http;
};

TEST_F(UnopenableLevelTest, ADamagedCutShortOrOversizedCopyIsFetchedAgainAndBuilt) {
    // The third text is well-formed JSON, so its size alone must rule it out: 16 * 1024 * 1024 =
    // 16777216 letters plus 16 bytes of JSON around them.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"damaged", "not a level at all"},
        {"cut short", kTruncated},
        {"too large", "{\"LevelName\":\"" + std::string(16 * 1024 * 1024, 'x') + "\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The three cases share one engine and one log. Without the clear, the "fetching" line of
        // an earlier case would satisfy the check of a later one.
        fx.capture.clear();
        ASSERT_TRUE(engine::files::writeFileAtomic(copyOf("meadow"), c.text));
        play("meadow");
        EXPECT_TRUE(fx.capture.contains("fetching meadow again from the game server"));
        EXPECT_TRUE(holds("House"));
        EXPECT_TRUE(holds("Tree"));
        EXPECT_FALSE(cardShown());
        EXPECT_TRUE(LevelData::readLevelDocument(engine::files::readFile(copyOf("meadow")).valueOr("")).ok())
            << "the copy kept now is the backend's";
    }
}

TEST_F(UnopenableLevelTest, WithoutAUsableCopyTheScreenSaysWhyAndTheBadCopyIsNotKept) {
    // The oversized copy is 16777217 spaces, one byte over 16 MB. A reason is checked by its start
    // and its end, because the text between them, such as the detail in brackets, is not fixed
    // here.
    const struct {
        const char* what;
        std::string game;
        std::string local;  // "" : no copy
        bool backendUp;
        std::string reasonStart;
        std::string reasonEnd;
    } cases[] = {
        // While the backend is up (it stays down once stopped).
        {"the backend's copy damaged too", "rotten", "{}x", true, "The game server's copy is damaged too (", ")."},
        {"damaged, backend down", "meadow", kTruncated, false, "Its file is damaged or cut short (",
         "Fetching it again failed: the game server can't be reached."},
        {"too large, backend down", "meadow", std::string(16 * 1024 * 1024 + 1, ' '), false,
         "Its file is larger than 16 MB, more than a level can be.", "can't be reached."},
        {"never downloaded, backend down", "meadow", "", false, "It has not been downloaded to this device.",
         "can't be reached."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx.capture.clear();
        // Drops whatever an earlier case left, which the "never downloaded" case depends on.
        // Removing a file that does not exist is no error, it just returns false.
        std::filesystem::remove(copyOf(c.game));
        if (!c.local.empty()) {
            ASSERT_TRUE(engine::files::writeFileAtomic(copyOf(c.game), c.local));
        }
        // Runs again in each later case, when the backend is already down. There is no restart, so
        // a case that needs the backend has to stand before the first one that stops it.
        if (!c.backendUp) backend->stop();
        play(c.game);
        ASSERT_TRUE(cardShown());
        EXPECT_EQ(fx.scene().find("LevelUnopenableTitle")->getComponent<engine::Text>()->text,
                  "This level can't be opened");
        // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
        // with" test.
        EXPECT_EQ(reason().rfind(c.reasonStart, 0), 0u) << reason();
        EXPECT_TRUE(reason().ends_with(c.reasonEnd)) << reason();
        EXPECT_FALSE(holds("House"));
        EXPECT_FALSE(engine::files::exists(copyOf(c.game))) << "the next visit fetches it again";
        EXPECT_NE(fx.scene().find("LevelUnopenableBack"), nullptr);
    }
}

}  // namespace
