// The editor's save on this device, in-process through the app's own screens against a real
// plovik-server (dev issuer, scripted sign-in, the cloud store), manual clock: signed in it keeps
// the level on this device and in the cloud, the Saved list shows it with Play and Edit, Edit
// opens it in the editor as it was saved, Delete there takes it out of the cloud and the list.
// Not signed in, a refused cloud and a data folder that cannot be written each say so on screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "catalogue/components/list_view_games.h"
#include "content/screen_list.h"
#include "editor/components/local_level_save.h"
#include "editor/components/saved_level_opener.h"
#include "editor/components/ui_manager.h"
#include "level/data_folder.h"
#include "level/serializer_manager.h"
#include "platform/engine/event_system.h"
#include "platform/sign_in.h"
#include "platform/toast.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

class CloudSave : public ::testing::Test, protected testsupport::AppParts {
  protected:
    void SetUp() override { start({}); }
    void start(server::ServerOptions o) {
        o.devIssuer = true;
        backend = std::make_unique<testsupport::TestServer>(o);
        engine::Settings settings = engine::Settings::buildDefaults();
        settings.backendHost = backend->baseUrl();
        settings.cloudHost = backend->baseUrl();
        fx.screenSize = {576, 1024};
        fx.create(settings);
        http = std::make_unique<engine::HttpClient>(fx.engine->mainThread(), fx.log);
        cloud = std::make_unique<platform::cloud::CloudStore>(
            platform::cloud::CloudConfig::fromSettings(settings), fx.engine->mainThread(), fx.log);
        session.addTokenListener([this](const std::string& t) { cloud->setIdToken(t); });
        provider = std::make_unique<platform::sign_in::ScriptedSignIn>(*fx.engine, *http, session,
                                                                       settings.effectiveOauthDiscoveryUrl());
        cloudAuth =
            std::make_unique<platform::sign_in::BackendCloudAuth>(*http, settings.backendHost, session);
        toasts = std::make_unique<platform::toast::Toasts>(*fx.engine);
        wire(*fx.engine, fx.dataDir);
        services->http = http.get();
        services->cloud = cloud.get();
        services->signInProvider = provider.get();
        services->cloudAuth = cloudAuth.get();
        services->session = &session;
        services->toasts = toasts.get();
        content::registerScreens(fx.screens, *services);
        ASSERT_TRUE(fx.engine->loadScreenNow(content::kEditorScreen));
        fx.frames(1);
    }
    void TearDown() override {
        provider.reset();
        cloudAuth.reset();
        fx.engine.reset();
        toasts.reset();
        cloud.reset();
        http.reset();
        catalogue.reset();
    }

    // A template dragged from its panel entry into the view, as a player does.
    void placeTemplate(const std::string& key) {
        engine::EventSystem& events = fx.engine->eventSystem();
        GameObject* entry = fx.scene().find(key + "Template");
        ASSERT_NE(entry, nullptr) << key;
        auto at = events.tapPoint(*entry);
        ASSERT_TRUE(at) << at.error().message;
        events.pointerDown(*at);
        fx.frames(1);
        for (float y : {700.0f, 600.0f, 520.0f}) {
            events.pointerMove({288, y});
            fx.frames(1);
        }
        events.pointerUp({288, 520});
        fx.frames(6);
    }
    void press(const std::string& name) {
        GameObject* g = fx.scene().find(name);
        ASSERT_NE(g, nullptr) << name;
        g->getComponent<engine::Button>()->press();
    }
    bool runUntilLogged(const std::string& line, int frames = 3000) {
        return fx.runUntil([&] { return fx.capture.contains(line); }, frames);
    }
    // Signs in the only way the editor offers before a device save: Save asks, the script approves,
    // the level is published, and Back to editing brings the editor back.
    void signInThroughPublishing() {
        press("SaveButton");
        ASSERT_TRUE(fx.runUntil([&] { return provider->waitingForAnswer(); }, 400));
        provider->approve("Eve", "eve@example.com");
        ASSERT_TRUE(runUntilLogged("Form upload complete!"));
        press("BackToEditingButton");
        fx.frames(2);
    }
    LocalLevelSave& deviceSave() { return *fx.scene().find("UIManager")->getComponent<LocalLevelSave>(); }
    // Presses the download-icon button and runs until the save has said what became of it.
    std::string saveOnDevice() {
        fx.capture.clear();
        press("SaveLocalButton");
        EXPECT_TRUE(fx.runUntil(
            [&] {
                const std::string& said = deviceSave().lastOutcome();
                return !said.empty() && fx.capture.contains(said);
            },
            2000));
        fx.frames(2);
        EXPECT_EQ(toasts->showing(), deviceSave().lastOutcome());
        return toasts->showing();
    }
    std::string backendGet(const std::string& path) {
        auto op = http->start(engine::HttpRequest::get(backend->baseUrl() + path));
        EXPECT_TRUE(fx.runUntil([&] { return op.isDone(); }));
        return op.isDone() ? op.result().body : std::string();
    }
    std::string savedLevelsInTheCloud() { return backendGet("/db/SavedLevels.json"); }
    bool shown(const char* name) {
        GameObject* g = fx.scene().find(name);
        return g && g->activeInHierarchy();
    }
    std::string levelDocument() { return SerializerManager::SerializeScene(fx.scene()); }

    testsupport::EngineFixture fx;
    std::unique_ptr<testsupport::TestServer> backend;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<platform::cloud::CloudStore> cloud;
    platform::sign_in::Session session;
    std::unique_ptr<platform::sign_in::ScriptedSignIn> provider;
    std::unique_ptr<platform::sign_in::BackendCloudAuth> cloudAuth;
    std::unique_ptr<platform::toast::Toasts> toasts;
};

TEST_F(CloudSave, SignedInTheLevelGoesToTheCloudIsListedOpensInTheEditorAndDeleteTakesItOut) {
    placeTemplate("House");
    placeTemplate("Tree");
    fx.scene().find("SceneName")->getComponent<engine::InputField>()->type("hill top");
    ASSERT_NO_FATAL_FAILURE(signInThroughPublishing());
    const std::string saved = levelDocument();

    EXPECT_EQ(saveOnDevice(), LocalLevelSave::kSavedEverywhere);
    // On this device, in the store (document and thumbnail) and named in the database.
    EXPECT_EQ(engine::files::readFile(fx.dataDir / "hilltop_CustomLevel.json").valueOr(""), saved);
    EXPECT_EQ(nlohmann::json::parse(savedLevelsInTheCloud()),
              nlohmann::json({{"hilltop", "hilltop_CustomLevel.json"}}));
    const std::string bucket = "/v0/b/plovik-levels/o/";
    EXPECT_EQ(backendGet(bucket + "LevelsData%2Fhilltop_CustomLevel.json?alt=media"), saved);
    EXPECT_EQ(backendGet(bucket + "images%2Fhilltop.png?alt=media"),
              engine::files::readFile(fx.dataDir / "hilltop.png").valueOr("no local capture"));

    // The Saved list: one row with Play and Edit, and no "nothing saved" card.
    fx.engine->loadScreen(content::kSavedScenesScreen);
    ASSERT_TRUE(
        fx.runUntil([&] { return shown("hilltop") && shown("Edit:hilltop") && shown("Play:hilltop"); }, 300));
    fx.frames(2);
    EXPECT_FALSE(shown("NoGames"));
    EXPECT_EQ(fx.scene().find("hilltop")->child(0).getComponent<engine::Text>()->text, "hilltop");

    // Edit opens the editor with the level as it was saved, under its name; a draft of another
    // level left from before is not offered over the level the player chose.
    const level::DataFolder folder(fx.dataDir);
    ASSERT_TRUE(engine::files::createDirectories(folder.draftFolder()));
    ASSERT_TRUE(engine::files::writeFileAtomic(folder.draftLevel(), saved));
    press("Edit:hilltop");
    ASSERT_TRUE(runUntilLogged("opening saved level hilltop", 300));
    fx.frames(10);
    EXPECT_FALSE(shown("RestoreCard"));
    EXPECT_EQ(fx.scene().name(), content::kEditorScreen);
    EXPECT_EQ(UIManager::_instance->getloadedSceneName(), "hilltop");
    EXPECT_EQ(levelDocument(), saved);

    // Delete (asked first) removes the cloud copy; the list has no row for it any more.
    press("DeleteButton");
    press("DeleteCardConfirm");
    ASSERT_TRUE(runUntilLogged("File deleted successfully."));
    fx.frames(4);
    EXPECT_EQ(savedLevelsInTheCloud(), "null");
    fx.engine->loadScreen(content::kSavedScenesScreen);
    ASSERT_TRUE(fx.runUntil([&] { return shown("NoGames"); }, 300));
    EXPECT_EQ(fx.scene().find("hilltop"), nullptr);
    EXPECT_EQ(fx.scene().find("NoGames")->findChild("Title")->getComponent<engine::Text>()->text,
              "Nothing in your cloud yet");
}

TEST_F(CloudSave, NotSignedInTheSaveSaysItIsOnThisDeviceOnly) {
    placeTemplate("Rock");
    fx.scene().find("SceneName")->getComponent<engine::InputField>()->type("stones");
    EXPECT_EQ(saveOnDevice(), LocalLevelSave::kSavedOnDevice);
    const auto saved = engine::files::readFile(fx.dataDir / "stones_CustomLevel.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(savedLevelsInTheCloud(), "null");
    // A second save while the first one's toast shows writes the same level: the toast is no part
    // of it.
    ASSERT_FALSE(toasts->showing().empty());
    EXPECT_EQ(levelDocument(), *saved);
    EXPECT_EQ(saveOnDevice(), LocalLevelSave::kSavedOnDevice);
    EXPECT_EQ(engine::files::readFile(fx.dataDir / "stones_CustomLevel.json").valueOr(""), *saved);
}

// The editor asked to open a saved level whose local copy is not there yet fetches it and opens it
// once it has arrived; one the cloud does not hold says so after the wait, and the editor stays empty.
TEST_F(CloudSave, OpeningALevelWithoutALocalCopyWaitsForItOrSaysItCannotBeOpened) {
    placeTemplate("Tree");
    fx.scene().find("SceneName")->getComponent<engine::InputField>()->type("grove");
    ASSERT_NO_FATAL_FAILURE(signInThroughPublishing());
    ASSERT_EQ(saveOnDevice(), LocalLevelSave::kSavedEverywhere);
    fs::remove(fx.dataDir / "DownloadedLevels" / "grove_CustomLevel.json");

    struct Case {
        std::string level;
        bool opens;
    };
    for (const Case& c : {Case{"grove", true}, Case{"nowhere", false}}) {
        SCOPED_TRACE(c.level);
        fx.capture.clear();
        SavedLevelOpener::levelToOpen = c.level;
        fx.engine->loadScreen(content::kEditorScreen);
        const std::string cannot =
            "\"" + c.level + "\" can't be opened: its level did not arrive from the cloud";
        ASSERT_TRUE(fx.runUntil(
            [&] {
                return fx.capture.contains("opening saved level " + c.level) || fx.capture.contains(cannot);
            },
            static_cast<int>(SavedLevelOpener::kWaitSeconds * 60) + 120));
        EXPECT_EQ(fx.capture.contains("opening saved level " + c.level), c.opens);
        EXPECT_TRUE(SavedLevelOpener::levelToOpen.empty());
        fx.frames(10);
        if (c.opens) {
            EXPECT_EQ(UIManager::_instance->getloadedSceneName(), c.level);
            EXPECT_TRUE(shown("Tree"));
        } else {
            EXPECT_EQ(toasts->showing(), cannot);
            EXPECT_FALSE(shown("Tree"));
        }
    }
}

// A store that demands a valid token for writes.
class CloudSaveRefused : public CloudSave {
  protected:
    void SetUp() override {
        server::ServerOptions o;
        o.cloudSignedInWrites = true;
        start(o);
    }
};

TEST_F(CloudSaveRefused, TheSaveNamesWhatTheCloudSaidAndTheDeviceCopyStays) {
    placeTemplate("Fence");
    fx.scene().find("SceneName")->getComponent<engine::InputField>()->type("fenced");
    ASSERT_NO_FATAL_FAILURE(signInThroughPublishing());
    cloud->setIdToken("not-a-token");  // the store now refuses this run's writes
    EXPECT_EQ(saveOnDevice(), "Saved on this device, but not in your cloud: HTTP/1.1 401 Unauthorized");
    EXPECT_TRUE(fs::exists(fx.dataDir / "fenced_CustomLevel.json"));
}

// A data folder that cannot take the file: its place is taken by a plain file, which stops
// writes for root as well (chmod does not).
TEST_F(CloudSave, ADataFolderThatCannotBeWrittenSaysSoAndTheLevelStaysInTheEditor) {
    placeTemplate("House");
    fx.scene().find("SceneName")->getComponent<engine::InputField>()->type("keep");
    const std::string before = levelDocument();
    fs::remove_all(fx.dataDir);
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir.string() + ".file", "not a folder"));
    fs::rename(fx.dataDir.string() + ".file", fx.dataDir);

    const std::string shownText = saveOnDevice();
    EXPECT_EQ(shownText.rfind("Not saved: the data folder can't be written (", 0), 0u) << shownText;
    EXPECT_NE(shownText.find("Your level is still here in the editor"), std::string::npos) << shownText;
    EXPECT_EQ(levelDocument(), before) << "the toast that shows is no part of the level";
    EXPECT_TRUE(shown("House"));
}

TEST(DeviceSaveFailure, SaysWhatTheDataFolderLacks) {
    struct Case {
        int code;
        const char* says;
    };
    for (const Case& c :
         {Case{ENOSPC, "Not saved: the data folder is full. Your level is still here in the editor"},
          Case{EROFS, "Not saved: the data folder is read-only. Your level is still here in the editor"},
          Case{EACCES, "Not saved: the data folder is read-only. Your level is still here in the editor"},
          Case{ENOTDIR,
               "Not saved: the data folder can't be written (Not a directory). Your level "
               "is still here in the editor"}}) {
        SCOPED_TRACE(c.code);
        const base::Error e{"cannot create /data/x/.a.part: " + std::string(std::strerror(c.code)), c.code};
        EXPECT_EQ(LocalLevelSave::deviceFailureText(e), c.says);
    }
    // The files layer reports the system's number with the failure.
    const auto refused = engine::files::writeFileAtomic("/proc/self/no/such/x", "x");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().code, 0);
}

}  // namespace
