// The saved-scene lists against a real plovik-server's object store and database: rows per saved
// name, the documents they download, the choice that opens "PlayerWorking" and the one that
// rebuilds the level in place.
#include <gtest/gtest.h>

#include "catalogue/components/demo.h"
#include "catalogue/components/grid_view_games.h"
#include "catalogue/components/list_view_games.h"
#include "cloud/components/storage_manager.h"
#include "content/screens/editor_screen.h"
#include "content/templates/asset_templates.h"
#include "editor/components/object_in_scene_inventory.h"
#include "level/components/spawn_manager.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/platform_http/loopback_server.h"

namespace {

using engine::GameObject;
using platform::cloud::CloudConfig;
using platform::cloud::CloudStore;

// A level of one object named after the template that rebuilds it.
std::string levelOf(const std::string& templateKey) {
    // The key is pasted into the JSON unescaped, so it must hold no quotes or backslashes. Tests
    // compare downloads with this exact text, so any change in spacing here changes both sides
    // together.
    return R"({"LevelName":"Editor","ObjectsInScene":{"objects":[{"name":")" + templateKey +
           R"(","transform":{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},)"
           R"("localScale":{"x":1,"y":1,"z":1}}}]}})";
}

// Holds the cloud client and template catalogue that the screens borrow as raw pointers. The order
// is fixed: construct, optionally change cloudHost, open an engine, call makeServices, and only
// then load a screen that uses them.
struct SavedLists : cattest::CatalogueFixture {
    std::unique_ptr<CloudStore> cloud;
    std::unique_ptr<platform::assets::TemplateCatalogue> assets;
    std::string cloudHost;

    SavedLists() {
        useSeededServer({});
        // A copy of the address, so that a test can point the client elsewhere before makeServices
        // reads it.
        cloudHost = backend;
    }
    ~SavedLists() {
        // Both services were built on the engine, which the base fixture provides, so they are
        // released here, before the base is torn down.
        assets.reset();
        cloud.reset();
    }
    void makeServices() {
        // Needs a running engine, because the client takes its main-thread queue. The host is read
        // at this point, so later changes to cloudHost have no effect on this client.
        cloud = std::make_unique<CloudStore>(CloudConfig{cloudHost, "gs://bucket-a", "gs://bucket-b", "gs://bucket-c"},
                                             engine->mainThread(), log);
        assets = std::make_unique<platform::assets::TemplateCatalogue>(*engine);
        content::registerAssetTemplates(*assets);
    }
    // Saves name in the database and its document (a level of templateKey) in bucket A.
    void save(const std::string& name, const std::string& templateKey) {
        const auto staged = dataDir / ("staged-" + name + ".json");
        // A failed ASSERT returns from save only, not from the calling test, which would carry on
        // without this scene.
        ASSERT_TRUE(engine::files::writeFileAtomic(staged, levelOf(templateKey)));
        // The upload and the database write run side by side and are awaited together. For "a" the
        // object is LevelsData/a_CustomLevel.json, and the database entry "a" holds just the file
        // name, a_CustomLevel.json.
        auto up = cloud->rootA().child("LevelsData/" + name + "_CustomLevel.json").uploadFile(staged, "Data/json");
        auto db = cloud->database().child("SavedLevels").child(name).setString(name + "_CustomLevel.json");
        ASSERT_TRUE(runUntil([&] { return up.isDone() && db.isDone(); }));
        ASSERT_TRUE(up.result().ok());
    }
    // Collects the text of each row's first child, in child order. firstRow skips a template row
    // kept inside the list: 1 for ListViewGames, 0 for Demo, whose template lives elsewhere.
    std::vector<std::string> rowLabels(const char* list, size_t firstRow) {
        std::vector<std::string> out;
        auto rows = scene().find(list)->children();
        for (size_t i = firstRow; i < rows.size(); ++i)
            out.push_back(rows[i]->child(0).getComponent<engine::Text>()->text);
        return out;
    }
};

// The screens are created in two steps: an engine first (for the cloud client), then the screen.
void startEmpty(SavedLists& fx) {
    // The empty screen brings up the engine without touching the cloud. The real screen is loaded
    // later by name, after the services exist and the test has saved its scenes.
    fx.open([](engine::Scene&) {});
    fx.makeServices();
}

// Row sits inside List as its first child, which is why labels are read from index 1 and the first
// saved scene is child 1.
void buildListView(SavedLists& fx, engine::Scene& s) {
    GameObject& content = s.createObject("Content");
    // The height of 500 is a marker: a list that never sets the height leaves it, while one that
    // counted no rows writes 0.
    content.addComponent<engine::RectTransform>().sizeDelta = {400, 500};
    GameObject& list = s.createObject("List", &content);
    GameObject& row = s.createObject("Row", &list);
    row.addComponent<engine::Button>();
    s.createObject("Label", &row).addComponent<engine::Text>();
    list.addComponent<ListViewGames>().gcontent = content;
    (void)fx;
}

float contentHeight(SavedLists& fx) { return fx.scene().find("Content")->getComponent<engine::RectTransform>()->sizeDelta.y; }

TEST(ListViewGames, ARowPerSavedSceneEachDocumentDownloadedAndAChoiceOpensPlayerWorking) {
    SavedLists fx;
    // The builder captures the fixture by reference and asks for the cloud pointer only when the
    // screen loads. Loading it before makeServices would hand StorageManager a null pointer.
    fx.screens.add("list", [&fx](engine::Scene& s) {
        s.createObject("StorageManager").addComponent<StorageManager>().cloud = fx.cloud.get();
        buildListView(fx, s);
    });
    startEmpty(fx);
    // All three point at the same level text, so the download check below needs only one expected
    // document.
    for (const char* name : {"a", "b", "c"}) fx.save(name, "House");
    ASSERT_TRUE(fx.engine->loadScreenNow("list"));
    fx.frames(4);
    EXPECT_EQ(fx.rowLabels("List", 1), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fx.scene().find("List")->getComponent<ListViewGames>()->ScenesList, (std::vector<std::string>{"a", "b", "c"}));
    // Three rows give 240, which is 80 a row.
    EXPECT_EQ(contentHeight(fx), 240.0f);
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(fx.readData(std::string("DownloadedLevels/") + name + "_CustomLevel.json"), levelOf("House"));

    // Child 0 is the template and child 1 is "a", so child 2 is "b".
    fx.scene().find("List")->child(2).getComponent<engine::Button>()->press();
    // The choice is a static member, so it can still be read after the list's screen has been
    // replaced.
    EXPECT_EQ(ListViewGames::scenenamexs, "b");
    EXPECT_EQ(fx.framesUntilScreen(catalogue::kPlayerWorkingScreen, 1), 1);
}

TEST(ListViewGames, NoSavedSceneMeansNoRowAndNoHeightAndAFailedReadLeavesTheHeight) {
    // Each round builds a whole new fixture, so nothing from the reachable run is left for the
    // unreachable one.
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "empty database" : "database unreachable");
        SavedLists fx;
        // This has to come before startEmpty, where the client copies the host. Nothing listens on
        // the port, so reads fail instead of coming back empty.
        if (!reachable) fx.cloudHost = "http://127.0.0.1:" + std::to_string(test_http::closedPort());
        fx.screens.add("list", [&fx](engine::Scene& s) {
            s.createObject("StorageManager").addComponent<StorageManager>().cloud = fx.cloud.get();
            buildListView(fx, s);
        });
        startEmpty(fx);
        ASSERT_TRUE(fx.engine->loadScreenNow("list"));
        fx.frames(4);
        EXPECT_TRUE(fx.rowLabels("List", 1).empty());
        // An empty answer is still an answer and sets the height to 0; a failed read leaves the
        // 500 from buildListView.
        EXPECT_EQ(contentHeight(fx), reachable ? 0.0f : 500.0f);
    }
}

void buildDemo(SavedLists& fx, engine::Scene& s) {
    s.createObject("StorageManager").addComponent<StorageManager>().cloud = fx.cloud.get();
    s.createObject("SpawnManager").addComponent<SpawnManager>().assets = fx.assets.get();
    s.createObject("Inventory").addComponent<ObjectInSceneInventory>().InSceneObjectTemplate =
        content::makeInventoryRowTemplate();
    // The template stands outside Demo and is inactive, so Demo's children are the listed rows
    // alone and are counted from 0.
    GameObject& row = s.createObject("RowTemplate");
    row.addComponent<engine::Button>();
    s.createObject("Label", &row).addComponent<engine::Text>();
    row.setActive(false);
    auto& demo = s.createObject("Demo").addComponent<Demo>();
    demo.buttonTemplate = row;
}

TEST(Demo, StartsWithTheGridsChoiceListsTheSavedScenesAndRebuildsAChoiceInPlace) {
    SavedLists fx;
    fx.screens.add("demo", [&fx](engine::Scene& s) { buildDemo(fx, s); });
    startEmpty(fx);
    fx.save("a", "Tree");
    fx.save("b", "Rock");
    // The game chosen in a grid was downloaded by the catalogue.
    GridViewGames::scenenamexs = "castle";
    // Only this file holds a House; "a" is a Tree and "b" a Rock. Finding House on the screen
    // therefore shows that the start used the grid's choice and not a listed scene.
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "DownloadedLevels" / "castle_CustomLevel.json", levelOf("House")));
    ASSERT_TRUE(fx.engine->loadScreenNow("demo"));
    fx.frames(5);
    EXPECT_EQ(Demo::_instance.get(), fx.scene().find("Demo")->getComponent<Demo>());
    EXPECT_NE(fx.scene().find("House"), nullptr);
    // With no template among the children, "a" is child 0 and "b" is child 1, the row pressed
    // below.
    EXPECT_EQ(fx.rowLabels("Demo", 0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(fx.readData("DownloadedLevels/b_CustomLevel.json"), levelOf("Rock"));

    // A row rebuilds its level here: the previous level goes.
    fx.scene().find("Demo")->child(1).getComponent<engine::Button>()->press();
    fx.frames(4);
    // Rock present, House gone and the screen name unchanged together show a rebuild in place, not
    // a screen change.
    EXPECT_NE(fx.scene().find("Rock"), nullptr);
    EXPECT_EQ(fx.scene().find("House"), nullptr);
    EXPECT_EQ(fx.screenName(), "demo");

    // A refresh lists what the database holds now, without downloading again.
    fx.save("c", "Fence");
    // With the file deleted, a repeated download would bring it back and be noticed. "c" was saved
    // after the first listing, so its file would appear only if the refresh downloaded too.
    std::filesystem::remove(fx.dataDir / "DownloadedLevels" / "a_CustomLevel.json");
    Demo::_instance->updateScenesList();
    fx.frames(4);
    EXPECT_EQ(fx.rowLabels("Demo", 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(fx.dataExists("DownloadedLevels/a_CustomLevel.json"));
    EXPECT_FALSE(fx.dataExists("DownloadedLevels/c_CustomLevel.json"));
}

TEST(Demo, BeforeAnyChoiceTheSpawnerIsAskedForALevelWithNoName) {
    SavedLists fx;
    fx.screens.add("demo", [&fx](engine::Scene& s) { buildDemo(fx, s); });
    startEmpty(fx);
    // The choice is static and outlives a test, so "castle" could still be set from the test above
    // when both run in one process.
    GridViewGames::scenenamexs.clear();
    ASSERT_TRUE(fx.engine->loadScreenNow("demo"));
    fx.frames(3);
    // The two spaces after the colon are where the name would stand; with an empty name nothing
    // comes between them.
    EXPECT_TRUE(fx.capture.contains("JSON FILE OF SCENE :  CANNOT BE FOUND"));
    EXPECT_TRUE(fx.rowLabels("Demo", 0).empty());
}

}  // namespace
