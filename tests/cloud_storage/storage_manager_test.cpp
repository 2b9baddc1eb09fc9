// The storage manager and its mirroring components against a real plovik-server (object store
// and database) on an ephemeral loopback port, with the manual clock settling every transfer.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "cloud/components/check_if_uploaded.h"
#include "cloud/components/storage_manager.h"
#include "cloud/components/upload_download.h"
#include "editor/components/ui_manager.h"
#include "level/level_document_reader.h"
#include "level/serializer_manager.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

using namespace engine;
using platform::cloud::CloudConfig;
using platform::cloud::CloudStore;

namespace {

// Runs each test against a live server. Requests finish on later frames, so tests start an
// operation, pump frames with runUntil until a log line or result shows up, and then inspect local
// files, buckets and the database.
class StorageManagerTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs, with the engine and the
    // store empty.
    void SetUp() override { ASSERT_TRUE(srv.running()); }
    // The engine goes before the store because the components of its screen hold plain pointers to
    // that store. The scene pointer is cleared first, as it dangles once the engine is gone.
    void TearDown() override {
        screen = nullptr;
        fx.engine.reset();
        cloud.reset();
    }

    // An editor-like screen: a few placed objects, the save controller with its name field, the
    // storage manager, the two mirroring components.
    void startScreen(CloudConfig config) {
        Engine& e = fx.create();
        // The store is built on the engine's main thread object, so the engine has to exist first.
        // The screen builder below reads the store when the screen loads, so the store has to
        // exist before that.
        cloud = std::make_unique<CloudStore>(std::move(config), e.mainThread(), fx.log);
        fx.screens.add("editor", [this](Scene& s) {
            s.createObject("House").transform().setPosition({1, 2, 3});
            s.createObject("Tree");
            auto& canvas = s.createObject("Canvas");
            auto& field = s.createObject("SceneName", &canvas).addComponent<InputField>();
            auto& ui = s.createObject("UIManager").addComponent<UIManager>();
            ui.SceneNameInputFiled = Handle<InputField>(&field);
            // Set while the screen is being built, so the pointer is in place before the first
            // frame runs the component's start.
            s.createObject("StorageManager").addComponent<StorageManager>().cloud = cloud.get();
            s.createObject("Mirror").addComponent<CheckIfUploaded>().cloud = cloud.get();
            s.createObject("Thumbs").addComponent<UploadDownload>().cloud = cloud.get();
        });
        e.loadScreenNow("editor");
        screen = e.activeScene();
        fx.frames(1);  // components start: references taken
    }
    // Only the address of bucket A can be replaced, which lets a test break that bucket while the
    // database and the other two keep working.
    CloudConfig config(std::string a = "gs://bucket-a") const {
        return CloudConfig{srv.baseUrl(), std::move(a), "gs://bucket-b", "gs://bucket-c"};
    }
    // Looks in the current screen on each call, so it needs a loaded screen that holds a
    // StorageManager object.
    StorageManager& sm() { return *screen->find("StorageManager")->getComponent<StorageManager>(); }
    bool logged(const std::string& line) { return fx.capture.contains(line); }
    // True once the object exists in the bucket (a metadata read succeeds).
    bool objectExists(platform::cloud::StorageReference root, const std::string& path) {
        auto op = root.child(path).metadata();
        fx.runUntil([&] { return op.isDone(); });
        // False covers a missing object, a failed read and a wait that ran out alike.
        return op.isDone() && op.result().ok();
    }
    std::vector<std::string> listNames() {
        // The optional tells a callback with an empty list apart from no callback at all.
        std::optional<std::vector<std::string>> got;
        sm().getListOfAllScenesNames([&](const std::vector<std::string>& n) { got = n; });
        fx.runUntil([&] { return got.has_value(); });
        // The placeholder name keeps a callback that did not come from passing as an expected
        // empty list.
        return got.value_or(std::vector<std::string>{"<no callback>"});
    }

    // Declared first and so destroyed last: the server outlives the fixture and the store that
    // talk to it.
    testsupport::TestServer srv;
    testsupport::EngineFixture fx;
    std::unique_ptr<CloudStore> cloud;
    Scene* screen = nullptr;
};

}  // namespace

// Follows one level name through the whole cycle. The steps build on each other: the download is
// compared with the staged upload, the thumbnail with the capture, and the deletion needs the
// objects stored before it.
TEST_F(StorageManagerTest, UploadListDownloadCaptureAndDeleteAcrossTheStore) {
    startScreen(config());
    EXPECT_EQ(StorageManager::_instance.get(), &sm());
    sm().UploadJsonToStorage("town");
    ASSERT_TRUE(fx.runUntil([&] { return logged("Json upload completed to storage...town"); }));
    EXPECT_TRUE(logged("trying to upload scene"));
    // The two literals join into one, since the name follows the message without a space.
    EXPECT_TRUE(logged("trying to save scene on db" "town"));
    EXPECT_EQ(StorageManager::sceneNameToLoad, "town");
    const std::string staged = *files::readFile(fx.dataDir / "town_CustomLevel.json");
    // The screen has not changed since the upload, so serializing it again must give the same
    // bytes as the staged file.
    EXPECT_EQ(staged, SerializerManager::SerializeScene(*screen));
    EXPECT_EQ(listNames(), (std::vector<std::string>{"town"}));

    // The download replaces the local copy; the path comes back before it is done.
    const std::string path = sm().GetJsonFromStorage("town");
    // Downloads go to their own folder, so the staged file in the data directory is not
    // overwritten and can serve as the reference.
    EXPECT_EQ(path, (fx.dataDir / "DownloadedLevels" / "town_CustomLevel.json").string());
    ASSERT_TRUE(fx.runUntil([&] { return logged("town_CustomLevel.jsonIS DOWNLOADED"); }));
    EXPECT_EQ(*files::readFile(path), staged);
    EXPECT_TRUE(fx.capture.containsSubstring("Progress: "));

    // The screenshot object, then the thumbnail from the same staged capture.
    sm().uploadscreen("town");
    ASSERT_TRUE(fx.runUntil([&] { return logged("image upload completed to storage..."); }));
    EXPECT_TRUE(logged("screen captured"));
    const auto png = files::readFile(fx.dataDir / "town.png");
    ASSERT_TRUE(png);
    auto decoded = decodePng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 64);
    sm().upload("town");
    ASSERT_TRUE(fx.runUntil([&] { return logged("Finished uploading..."); }));
    EXPECT_TRUE(fx.capture.containsSubstring("md5 hash = "));
    // Clears a local thumbnail if there is one, so the bytes compared below must come from the
    // download. Removing a missing file is not an error.
    std::filesystem::remove(fx.dataDir / "images" / "town.png");
    sm().GetScreenShotFromStorage("town");
    ASSERT_TRUE(fx.runUntil([&] { return logged("town.pngIS DOWNLOADED"); }));
    EXPECT_EQ(*files::readFile(fx.dataDir / "images" / "town.png"), *png);

    // Delete: record, thumbnail and document go; the screenshot object stays.
    UIManager::_instance->setLoadedSceneName("town");
    // DeleteCurrentScene takes no name and works on the one the UI manager holds.
    fx.capture.clear();
    sm().DeleteCurrentScene();
    // Two storage objects go, the thumbnail and the document, with one line for each. The database
    // record is checked through the list.
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("File deleted successfully.") == 2; }));
    EXPECT_EQ(listNames(), std::vector<std::string>{});
    EXPECT_FALSE(objectExists(cloud->rootA(), "images/town.png"));
    EXPECT_FALSE(objectExists(cloud->rootA(), "LevelsData/town_CustomLevel.json"));
    // uploadscreen put the capture here beside the document, while upload put its copy under
    // images/.
    EXPECT_TRUE(objectExists(cloud->rootA(), "LevelsData/town.png"));
}

// Callers have to cope with silence: an empty node is an answer with no names, but a failed read
// gives no answer.
TEST_F(StorageManagerTest, EmptyNodeCallsSuccessWithNoNamesAndAFailedReadCallsNobody) {
    startScreen(config());
    EXPECT_EQ(listNames(), std::vector<std::string>{});
    srv.stop();
    bool called = false;
    sm().getListOfAllScenesNames([&](const std::vector<std::string>&) { called = true; });
    // A callback that must not come leaves nothing to wait for, so a fixed number of frames passes
    // instead.
    fx.frames(30);
    EXPECT_FALSE(called);
}

TEST_F(StorageManagerTest, NameIsRegisteredEvenWhenTheUploadFails) {
    // The bad address affects bucket A alone; the database is reached through the server's base
    // URL and still takes the name.
    startScreen(config("not a bucket address"));
    sm().UploadJsonToStorage("lost");
    // This line appears after a failed upload too, so it marks the end of the attempt and not its
    // success.
    ASSERT_TRUE(fx.runUntil([&] { return logged("Json upload completed to storage...lost"); }));
    EXPECT_EQ(listNames(), (std::vector<std::string>{"lost"}));
}

// Uses the storage manager from its own start, which runs before the manager's when it stands
// earlier in the screen.
class EarlyCaller : public Component {
public:
    void start() override {
        StorageManager* sm = StorageManager::_instance.get();
        // The instance has to be set before the first start runs. A failed assertion returns from
        // start, so the null pointer is not used.
        ASSERT_NE(sm, nullptr);
        sm->GetJsonFromStorage("early");
        // The callback writes into this component, so the screen has to stay loaded until the
        // answer arrives.
        sm->getListOfAllScenesNames([this](const std::vector<std::string>& n) { names = n; });
    }
    std::optional<std::vector<std::string>> names;
};

TEST_F(StorageManagerTest, AComponentThatStartsFirstCanUseTheManagerFromItsStart) {
    Engine& e = fx.create();
    cloud = std::make_unique<CloudStore>(config(), e.mainThread(), fx.log);
    fx.screens.add("early", [this](Scene& s) {
        // Created before the manager on purpose, so that its start runs first; startScreen has no
        // such object, hence the separate screen.
        s.createObject("Early").addComponent<EarlyCaller>();
        s.createObject("StorageManager").addComponent<StorageManager>().cloud = cloud.get();
    });
    e.loadScreenNow("early");
    screen = e.activeScene();
    auto* early = screen->find("Early")->getComponent<EarlyCaller>();
    // Nothing was stored under this name, so the download line says that the transfer ended, not
    // that a file arrived.
    ASSERT_TRUE(fx.runUntil([&] { return early->names.has_value() && logged("early_CustomLevel.jsonIS DOWNLOADED"); }));
    EXPECT_EQ(*early->names, std::vector<std::string>{});
}

TEST_F(StorageManagerTest, AnUploadThatEndsAfterItsScreenIsGoneStillRegistersTheName) {
    fx.screens.add("elsewhere", [](Scene& s) { s.createObject("Nothing"); });
    startScreen(config());
    sm().UploadJsonToStorage("late");
    fx.engine->loadScreenNow("elsewhere");  // the storage manager is gone before the reply
    // The old scene went with the switch, so the pointer is taken again.
    screen = fx.engine->activeScene();
    ASSERT_TRUE(fx.runUntil([&] { return logged("trying to save scene on db" + std::string("late")); }));
    // Reads the database directly, because the new screen has no manager to ask.
    auto read = cloud->database().child("SavedLevels").getValueOnce();
    ASSERT_TRUE(fx.runUntil([&] { return read.isDone(); }));
    ASSERT_TRUE(read.result().ok());
    ASSERT_EQ(read.result()->children.size(), 1u);
    EXPECT_EQ(read.result()->children[0].key, "late");
    // The name is static, so it outlives the manager that set it.
    EXPECT_EQ(StorageManager::sceneNameToLoad, "late");
}

TEST_F(StorageManagerTest, NamesThatCouldEscapeStartNothing) {
    startScreen(config());
    // An empty name, both kinds of path separator and the parent directory: each could point
    // outside the level's own file or record.
    for (const char* bad : {"", "a/b", "..", "x\\y"}) {
        EXPECT_EQ(sm().GetJsonFromStorage(bad), "") << bad;
        // Gives nothing back to check here; the list at the end shows whether a record was made.
        sm().AddCustomLevelNametoDatabase(bad);
    }
    UIManager::_instance->setLoadedSceneName("");
    sm().AddCustomLevelNametoDatabase("keep");
    // The condition stays false, so this runs to its limit and gives the writes time to land
    // before the delete.
    fx.runUntil([&] { return false; }, 5);
    sm().DeleteCurrentScene();  // an empty name must not remove the whole node
    fx.frames(5);
    // One name proves both halves: the bad names left no record, and the delete with an empty name
    // took nothing away.
    EXPECT_EQ(listNames(), (std::vector<std::string>{"keep"}));
}

TEST_F(StorageManagerTest, ReaderDuringALargeDownloadSeesTheOldCopyOrTheNewOneNeverAPart) {
    startScreen(config());
    // 2 MiB of one letter against 256 KiB of another: a partial or mixed read differs from both
    // copies in length or content.
    const std::string fresh(2 << 20, 'n');
    const auto src = fx.dataDir / "big.json";
    ASSERT_TRUE(files::writeFileAtomic(src, fresh));
    // Stored straight at the path the manager downloads from, because UploadJsonToStorage would
    // send the serialized screen instead.
    auto up = cloud->rootA().child("LevelsData/big_CustomLevel.json").uploadFile(src, "Data/json");
    ASSERT_TRUE(fx.runUntil([&] { return up.isDone(); }));
    ASSERT_TRUE(up.result().ok()) << up.result().error().message;

    const auto local = fx.dataDir / "DownloadedLevels" / "big_CustomLevel.json";
    const std::string old(256 << 10, 'o');
    ASSERT_TRUE(files::writeFileAtomic(local, old));
    std::atomic<bool> stop{false};
    // Atomic because the reader thread counts while the main thread looks on.
    std::atomic<int> torn{0}, sawNew{0};
    std::thread reader([&] {
        while (!stop) {
            auto r = files::readFile(local);
            if (!r) continue;  // never expected once the old copy is there, but not a part either
            if (*r == fresh) ++sawNew;
            else if (*r != old) ++torn;
        }
    });
    EXPECT_EQ(sm().GetJsonFromStorage("big"), local.string());
    // The result is kept and asserted after the join. Returning from the test with the thread
    // still joinable would terminate the program.
    const bool done = fx.runUntil([&] { return logged("big_CustomLevel.jsonIS DOWNLOADED"); });
    while (sawNew.load() == 0 && done) std::this_thread::yield();
    stop = true;
    reader.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(*files::readFile(local), fresh);
}

TEST_F(StorageManagerTest, MirroringFromBucketBAndThumbnailsOnBucketC) {
    startScreen(config());
    // Two levels named in the database, their documents and thumbnails in bucket B.
    for (const std::string name : {"a", "b"}) {
        // The manager supplies just the database record; the files go to bucket B directly, since
        // its own uploads use bucket A.
        sm().AddCustomLevelNametoDatabase(name);
        const auto doc = fx.dataDir / ("src-" + name + ".json");
        ASSERT_TRUE(files::writeFileAtomic(doc, "{\"level\":\"" + name + "\"}"));
        auto u1 = cloud->rootB().child("LevelsData/" + name + "_CustomLevel.json").uploadFile(doc, "Data/json");
        // The same JSON file serves as the thumbnail, as the test checks that a copy arrives and
        // not what it shows.
        auto u2 = cloud->rootB().child("images/" + name + ".png").uploadFile(doc, "image/png");
        ASSERT_TRUE(fx.runUntil([&] { return u1.isDone() && u2.isDone(); }));
    }
    auto* mirror = screen->find("Mirror")->getComponent<CheckIfUploaded>();
    mirror->callsec();
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("File downloaded.") == 2; }));
    EXPECT_EQ(mirror->ScenesList, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*files::readFile(fx.dataDir / "DownloadedLevels" / "b_CustomLevel.json"), "{\"level\":\"b\"}");
    mirror->callsec2();
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("image File downloaded.") == 2; }));
    EXPECT_TRUE(files::exists(fx.dataDir / "images" / "a.png"));

    // Bucket C: upload the staged capture as a thumbnail and download it back.
    auto* thumbs = screen->find("Thumbs")->getComponent<UploadDownload>();
    thumbs->AutoCapture("c");
    ASSERT_TRUE(fx.runUntil([&] { return logged("Finished uploading..."); }));
    EXPECT_TRUE(objectExists(cloud->rootC(), "images/c.png"));
    EXPECT_FALSE(objectExists(cloud->rootA(), "images/c.png"));
    // The mirroring above logged the same download line, so without clearing the wait below would
    // end at once.
    fx.capture.clear();
    thumbs->download("c");
    ASSERT_TRUE(fx.runUntil([&] { return logged("File downloaded."); }));
    EXPECT_TRUE(logged("File downloaded st"));
    // The capture stays in the data directory and the download lands under images/, so these are
    // two separate files.
    EXPECT_EQ(*files::readFile(fx.dataDir / "images" / "c.png"), *files::readFile(fx.dataDir / "c.png"));
}
