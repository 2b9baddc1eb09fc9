// The play bootstraps: what each builds, from where, what it logs when the document is missing or
// broken, the time scale they set back, the lane-runner wiring of LoadScNew, the restart, the
// melee mode's switches, and the built-in levels the app puts into the data folder.
#include <gtest/gtest.h>

#include <optional>

#include "catalogue/components/grid_view_games.h"
#include "catalogue/components/list_view_games.h"
#include "cloud/components/storage_manager.h"
#include "editor/components/template_spawn_point.h"
#include "level/components/spawn_manager.h"
#include "level/level_document_reader.h"
#include "play/components/enable_fight.h"
#include "play/components/game_controller.h"
#include "play/components/game_play_new.h"
#include "play/components/hide_objects_runner.h"
#include "play/components/load_sc_new.h"
#include "play/components/obstacle_spawner.h"
#include "play/components/play_game.h"
#include "play/components/play_player_scene.h"
#include "play/components/run_scene.h"
#include "play/components/run_scene2.h"
#include "play/components/runner_player_movement.h"
#include "play/components/show_attack_btn.h"
#include "platform/character.h"
#include "platform/cloud.h"
#include "platform/virtual_camera.h"
#include "content/screens/play_screens.h"
#include "tests/play/play_fixture.h"
#include "tests/support/test_server.h"

using namespace engine;
using play_test::entry;
using play_test::PlayTest;

namespace {

// Starts with one space, while the FOUND line has two before its last word; the tests compare
// whole lines.
const std::string kNotFoundTail = " CANNOT BE FOUND";

}  // namespace

TEST_F(PlayTest, ThePublishedGameIsBuiltFromItsDownloadedCopyOnTopOfTheScreenAndTheTimeScaleIsOne) {
    writeLevel("town", {entry("RunnerPlayer", {1, 0, 2}, {0, 90, 0}), entry("Coin", {0, 0, 5}, {}, {2, 2, 2}),
                        entry("Main Camera", {0, 5, -5})});
    // The chosen level travels between screens in this static, so it has to be set before the
    // screen opens.
    GridViewGames::scenenamexs = "town";
    addScreen("play", [this](Scene& s) {
        s.createObject("House");  // already in the screen: the build clears nothing
        s.createObject("RunScene2").addComponent<RunScene2>().assets = catalogue.get();
    });
    // Set before opening, so that the later check for 1 proves that the bootstrap put it back.
    fx.engine->time().setTimeScale(0);  // a game over in the screen before
    open("play");
    settle();
    ASSERT_FALSE(fx.capture.texts().empty());
    EXPECT_EQ(fx.capture.texts().front(), "JSON FILE OF SCENE : town  FOUND");
    EXPECT_TRUE(logged("restart click"));
    EXPECT_EQ(timeScale(), 1.0f);
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    const Transform& t = roots("RunnerPlayer")[0]->transform();
    // Position and rotation are compared with a tolerance, as they pass through text and a
    // quaternion; the scale of 2 is compared exactly.
    EXPECT_NEAR(glm::distance(t.position(), Vec3(1, 0, 2)), 0, 1e-5f);
    EXPECT_LT(angleBetween(t.rotation(), quatFromEuler({0, 90, 0})), 0.01f);
    ASSERT_EQ(roots("Coin").size(), 1u);
    EXPECT_EQ(roots("Coin")[0]->transform().localScale(), Vec3(2, 2, 2));
    EXPECT_EQ(roots("House").size(), 1u);
    EXPECT_EQ(roots("Main Camera").size(), 0u);  // a name without a template builds nothing
}

TEST_F(PlayTest, APublishedGameWithoutAUsableDownloadedCopyBuildsNothingAndSaysWhy) {
    // Cut off after a key, so that the reader runs out of text in the middle of the document.
    writeText("broken", "{\"LevelName\":\"Editor\",\"ObjectsInScene\":");
    // One name without a file, one with a damaged file, and one that is refused as a name before a
    // file is looked for. The second field is a part of the reason expected in the log.
    struct Case {
        std::string name;
        std::string reasonPart;
    } cases[] = {{"missing", "missing_CustomLevel.json"}, {"broken", "ends too early"}, {"../up", "not a usable scene name"}};
    addScreen("play", [this](Scene& s) { s.createObject("RunScene2").addComponent<RunScene2>().assets = catalogue.get(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.capture.clear();
        GridViewGames::scenenamexs = c.name;
        // Set again for each case, because the case before has left it at 1.
        fx.engine->time().setTimeScale(0);
        open("play");
        settle();
        const std::vector<std::string> lines = fx.capture.texts();
        // The order is fixed: the FOUND line comes before the document is read and so appears in
        // failing cases too, then the failure, its reason, and the restart line.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "JSON FILE OF SCENE : " + c.name + "  FOUND");
        EXPECT_EQ(lines[1], "JSON FILE OF SCENE : " + c.name + kNotFoundTail);
        EXPECT_NE(lines[2].find(c.reasonPart), std::string::npos) << lines[2];
        EXPECT_EQ(lines[3], "restart click");
        EXPECT_EQ(timeScale(), 1.0f);
        // The one root is the RunScene2 object itself, so nothing was built.
        EXPECT_EQ(fx.scene().rootCount(), 1u);
    }
}

TEST_F(PlayTest, TheFighterIsBuiltFromTheCopyAnEarlierVisitLeftAndTheFirstVisitWithoutOneSaysWhereItStopped) {
    // The storage manager gets no cloud here, so the level can come from the data folder alone.
    addScreen("fight", [this](Scene& s) {
        s.createObject("StorageManager").addComponent<StorageManager>();
        s.createObject("PlayGame").addComponent<PlayGame>().assets = catalogue.get();
    });
    open("fight");
    settle();
    EXPECT_FALSE(fx.capture.containsSubstring("FOUND\n"));
    EXPECT_FALSE(logged("JSON FILE OF SCENE : fighter  FOUND"));
    const std::vector<std::string> lines = fx.capture.texts();
    // Other components may log before this line, so it is searched for, and the reason and the
    // place are then read relative to it.
    const auto at = std::find(lines.begin(), lines.end(), "JSON FILE OF SCENE : fighter CANNOT BE FOUND");
    ASSERT_NE(at, lines.end());
    // Guards the reads of at[1] and at[2] below.
    ASSERT_GE(lines.end() - at, 3);
    EXPECT_NE(at[1].find("fighter_CustomLevel.json"), std::string::npos) << at[1];
    EXPECT_EQ(at[2], "at PlayGame.spawnLevel2, reading the document");
    EXPECT_TRUE(roots("FighterPlayer").empty());

    // Stands in for the earlier visit: it puts a fighter document into the folder, and the same
    // screen then builds it.
    installBuiltIns();
    fx.capture.clear();
    open("fight");
    settle();
    EXPECT_FALSE(fx.capture.containsSubstring("CANNOT BE FOUND"));
    EXPECT_EQ(roots("FighterPlayer").size(), 1u);
    EXPECT_EQ(roots("FighterOpponent").size(), 1u);
    EXPECT_GE(roots("Fence").size(), 10u);
}

TEST_F(PlayTest, TheLevelTheScreenHoldsIsNotClearedByRunSceneAndIsByPlayPlayerScene) {
    writeLevel("mine", {entry("Tree", {3, 0, 3})});
    // Both statics name the same level, so either boot component finds it whichever one it reads.
    StorageManager::sceneNameToLoad = "mine";
    ListViewGames::scenenamexs = "mine";
    // The argument is passed for its type alone: the inner lambda names it in decltype and adds a
    // fresh component of that type, so the value is not kept.
    auto screenWith = [this](auto tag) {
        return [this](Scene& s) {
            s.createObject("StorageManager").addComponent<StorageManager>();
            s.createObject("SpawnManager").addComponent<SpawnManager>().assets = catalogue.get();
            s.createObject("Boot").addComponent<decltype(tag)>();
        };
    };
    addScreen("last", screenWith(RunScene{}));
    addScreen("chosen", screenWith(PlayPlayerScene{}));
    for (const char* screen : {"last", "chosen"}) {
        SCOPED_TRACE(screen);
        open(screen);
        settle();
        ASSERT_EQ(roots("Tree").size(), 1u);
        EXPECT_EQ(roots("Tree")[0]->transform().position(), Vec3(3, 0, 3));
    }
    // spawnLevel clears what the spawner built before; spawnLevel2 builds on top.
    EXPECT_TRUE(SpawnManager::_instance->spawnLevel("mine"));
    // Destroyed objects may linger until a later frame, so the count is taken after settling. It
    // stays at 1 because the old tree went when the new one came.
    settle();
    EXPECT_EQ(roots("Tree").size(), 1u);
    // The same level again, this time without clearing, gives 1 + 1 = 2 trees.
    SpawnManager::_instance->spawnLevel2("mine");
    settle();
    EXPECT_EQ(roots("Tree").size(), 2u);
}

// The runner screen's wiring, frame by frame: the level's runner player is built a few frames
// after the start; the frame it exists, the camera follows it and the start marker goes.
TEST_F(PlayTest, TheLaneRunnerScreenWiresItsRunnerThePlayersFirstFrameAndRunsOnRun) {
    installBuiltIns();
    // What one frame looked like at its end. The fields are copied out as flags, because the
    // objects go on changing while the frames run.
    struct Seen {
        bool player;
        bool followed;
        bool markerOn;
        bool scriptsOn;
    };
    std::vector<Seen> frames;
    // The hook is set before the screen opens, so that the frames before the runner exists are
    // recorded too. It refers to the local frames vector and is taken off again once the screen
    // has settled.
    fx.engine->setAfterFrame([&](Engine& e) {
        Scene& s = *e.activeScene();
        GameObject* player = s.find("RunnerPlayer");
        auto* rig = s.find("virtualCam")->getComponent<platform::vcam::VirtualCamera>();
        GameObject* marker = anyNamed("PlaneRunner");
        frames.push_back({player != nullptr, player && rig->follow.get() == player, marker && marker->activeSelf(),
                          anyNamed("playerScrp")->activeSelf()});
    });
    open(content::kRunnerScreen);
    auto& loader = *find("LoadScNew").getComponent<LoadScNew>();
    fx.frames(1);
    ASSERT_FALSE(fx.capture.texts().empty());
    EXPECT_EQ(fx.capture.texts().front(), "JSON FILE OF SCENE : iladho2  FOUND");
    EXPECT_TRUE(anyNamed("StartGround")->activeSelf());  // PlaneRunnerActivate, on at the start
    settle();
    fx.engine->setAfterFrame(nullptr);
    const auto first = std::find_if(frames.begin(), frames.end(), [](const Seen& f) { return f.player; });
    ASSERT_NE(first, frames.end());
    // At least one frame must come before the runner, or the loop over the frames before it would
    // check nothing.
    ASSERT_NE(first, frames.begin());
    for (auto f = frames.begin(); f != first; ++f) {
        EXPECT_FALSE(f->followed);
        EXPECT_TRUE(f->markerOn);
        EXPECT_FALSE(f->scriptsOn);
    }
    // From the runner's first frame on, all three switches must hold together; a camera that
    // followed one frame late would fail here.
    for (auto f = first; f != frames.end(); ++f) {
        EXPECT_TRUE(f->followed);
        EXPECT_FALSE(f->markerOn);
        EXPECT_TRUE(f->scriptsOn);
    }
    EXPECT_TRUE(logged("foundRunnerPlayer"));
    EXPECT_TRUE(logged("kajamaaRunnerPlayer"));
    auto* spawner = anyNamed("ObstacleSpawner")->getComponent<ObstacleSpawner>();
    // The spawner must hold the very object the loader found, not another of the same name.
    EXPECT_EQ(spawner->player.get(), loader.runplayer.get());
    EXPECT_EQ(loader.runplayer->name(), "RunnerPlayer");

    // Cleared so that the lines checked after the press come from the press and not from the
    // loading before it.
    fx.capture.clear();
    press("btnRun");
    EXPECT_TRUE(anyNamed("GameCamera")->activeSelf());
    EXPECT_FALSE(anyNamed("Main Camera")->activeSelf());
    EXPECT_TRUE(anyNamed("GameContoler")->activeSelf());
    EXPECT_TRUE(anyNamed("ObstacleSpawner")->activeSelf());
    EXPECT_TRUE(logged("kajamaaRunnerPlayer"));
    EXPECT_TRUE(logged("kacoin0"));
    // Read after the press and before the frames, so the distance below is covered by the run
    // itself.
    const float z0 = loader.runplayer->transform().position().z;
    fx.frames(60);
    EXPECT_GT(loader.runplayer->transform().position().z, z0 + 5);  // the mover is on it now
    EXPECT_EQ(spawner->instanciated_objects.size(), 4u + 1u);       // the start ground, four segments
}

TEST_F(PlayTest, WithoutItsLevelTheLaneRunnerScreenSaysSoOnceAndPassesOverTheMissingRunnerEveryFrame) {
    open(content::kRunnerScreen);
    // The search for the runner goes on through these frames, yet the missing document must be
    // reported once and not once a frame.
    fx.frames(30);
    EXPECT_EQ(fx.capture.count("JSON FILE OF SCENE : iladho2 CANNOT BE FOUND"), 1u);
    // The match depends on case: it looks for the line logged when a runner is found, and the
    // upper-case CANNOT BE FOUND does not count.
    EXPECT_FALSE(fx.capture.containsSubstring("found"));
    EXPECT_TRUE(anyNamed("PlaneRunner")->activeSelf());
    EXPECT_FALSE(anyNamed("playerScrp")->activeSelf());
}

namespace {

// The switch and the restart on a screen of their own: the edit panels, the two cameras, the
// play objects, a runner player and the restart panel.
class SwitchTest : public PlayTest {
protected:
    // Builds the objects by name first and then wires handles to them, since find() needs them to
    // exist. With withGameStart false, the switch component is left out and the restart has no
    // building mode to return to.
    void build(Scene& s, bool withGameStart) {
        for (const char* name : {"pnlTop", "pnlBottom", "Main Camera", "GameCamera", "btnStop", "btnJump", "btnSave",
                                 "GameContoler", "playerScrp", "ui_to_hide", "CanvastoHide"})
            s.createObject(name);
        GameObject& spawnerObject = s.createObject("ObstacleSpawner");
        spawnerObject.addComponent<ObstacleSpawner>();
        // The mover shares the spawner's object, so switching that one object turns both on or
        // off.
        spawnerObject.addComponent<RunnerPlayerMovement>();
        s.createObject("virtualCam").addComponent<platform::vcam::VirtualCamera>();
        auto& vars = s.createObject("GlobalVariables").addComponent<platform::character::GlobalVariables>();
        // Starts at 1 so that the restart's reset to 0 can be seen.
        vars.define("HitObstacl", int64_t{1});
        auto& restart = s.createObject("Controller").addComponent<GameController>();
        restart.CanvastoHide = Handle<GameObject>(s.find("CanvastoHide"));
        if (!withGameStart) return;
        auto& r = s.createObject("GameStart").addComponent<HideObjects_Runner>();
        r.pnlTop = Handle<GameObject>(s.find("pnlTop"));
        r.pnlBottom = Handle<GameObject>(s.find("pnlBottom"));
        r.rig.MainCamera = Handle<GameObject>(s.find("Main Camera"));
        r.rig.GameCamera = Handle<GameObject>(s.find("GameCamera"));
        r.btnStop = Handle<GameObject>(s.find("btnStop"));
        r.btnJump = Handle<GameObject>(s.find("btnJump"));
        r.btnSave = Handle<GameObject>(s.find("btnSave"));
        r.rig.ObstacleSpawner = Handle<GameObject>(&spawnerObject);
        r.rig.GameContoler = Handle<GameObject>(s.find("GameContoler"));
        r.rig.playerScrp = Handle<GameObject>(s.find("playerScrp"));
        r.rig.virtualCam = Handle<GameObject>(s.find("virtualCam"));
        r.ui_to_hide = Handle<GameObject>(s.find("ui_to_hide"));
    }
    // Which of the switched objects are on, in the order of `names`.
    std::vector<bool> on(const std::vector<std::string>& names) {
        // Uses anyNamed because the objects that are switched off must be found too. A name that
        // is not in the scene would be a null dereference here.
        std::vector<bool> out;
        for (const auto& n : names) out.push_back(anyNamed(n)->activeSelf());
        return out;
    }
    // The position of a name here is its position in each expected list of flags; a name added in
    // the middle shifts all of those lists.
    const std::vector<std::string> switched = {"pnlTop",  "pnlBottom", "Main Camera",     "GameCamera",
                                               "btnStop", "btnJump",   "btnSave",         "ObstacleSpawner",
                                               "GameContoler", "playerScrp", "ui_to_hide"};
};

}  // namespace

TEST_F(SwitchTest, TheEditorsRunnerSwitchGoesIntoTestPlayWithTheLastPlacedRunnerAndBackWithTheRunAtRest) {
    addScreen("editor", [this](Scene& s) { build(s, true); });
    open("editor");
    fx.frames(1);
    using V = std::vector<bool>;
    // After its first frame the switch has put the screen into the building layout, although
    // build() created each object switched on. The extra parentheses keep the macro from splitting
    // the list at its commas.
    EXPECT_EQ(on(switched), (V{true, true, true, false, false, false, false, false, false, false, true}));
    GameObject& player = fx.scene().createObject("RunnerPlayer");
    // The runner to play with is taken from this static, so it is set before startGame().
    TemplateSpawnPoint::theplayerpassed = Handle<GameObject>(&player);
    fx.capture.clear();
    anyNamed("GameStart")->getComponent<HideObjects_Runner>()->startGame();
    EXPECT_EQ(on(switched), (V{false, false, false, true, true, true, true, true, true, true, true}));
    EXPECT_EQ(anyNamed("ObstacleSpawner")->getComponent<ObstacleSpawner>()->player.get(), &player);
    EXPECT_EQ(find("virtualCam").getComponent<platform::vcam::VirtualCamera>()->follow.get(), &player);
    const std::vector<std::string> lines = fx.capture.texts();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "kajamaaRunnerPlayer");
    EXPECT_EQ(lines[1], "kacoin");
    EXPECT_EQ(lines[2], "Nameu: pnlTop");
    // The scene's objects are logged by name after the two wiring lines. The runner was created
    // last and so ends the list.
    EXPECT_EQ(lines.back(), "Nameu: RunnerPlayer");

    anyNamed("GameStart")->getComponent<HideObjects_Runner>()->stopGame();
    // This is not quite the layout from the start: ui_to_hide, the last flag, was on before the
    // run and is off after it.
    EXPECT_EQ(on(switched), (V{true, true, true, false, false, false, false, false, false, false, false}));
    // The spawner must let go of the runner, or it would still hold the last run's player while
    // building.
    EXPECT_EQ(anyNamed("ObstacleSpawner")->getComponent<ObstacleSpawner>()->player.get(), nullptr);
}

TEST_F(SwitchTest, TheRestartSetsTheTimeScaleBackHidesTheGameOverCanvasAndReturnsToBuildingWhereThereIsAGameStart) {
    addScreen("editor", [this](Scene& s) { build(s, true); });
    addScreen("runner", [this](Scene& s) { build(s, false); });
    for (const char* screen : {"editor", "runner"}) {
        SCOPED_TRACE(screen);
        open(screen);
        fx.frames(1);
        // Null on the second screen, which has no GameStart; the checks below branch on it.
        auto* runner = anyNamed("GameStart") ? anyNamed("GameStart")->getComponent<HideObjects_Runner>() : nullptr;
        if (runner) runner->startGame();
        // Taken after startGame(), so on the screen with a GameStart this is the play layout. It
        // serves as the expected result on the other screen, where the restart must switch none of
        // these.
        const std::vector<bool> before = on(switched);
        fx.engine->time().setTimeScale(0);
        fx.capture.clear();
        find("Controller").getComponent<GameController>()->Restart();
        EXPECT_EQ(timeScale(), 1.0f);
        const std::vector<std::string> lines = fx.capture.texts();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "restart click");
        EXPECT_EQ(lines[1], "Nameu: pnlTop");
        // Exactly one line for the object shows that its name was listed a single time per
        // restart.
        EXPECT_EQ(fx.capture.count("Nameu: Controller"), 1u);
        EXPECT_FALSE(anyNamed("CanvastoHide")->activeSelf());
        EXPECT_EQ(*platform::character::GlobalVariables::of(fx.scene())->wholeNumber("HitObstacl"), 0);
        // Back to building in the editor, the run at rest; elsewhere the layout stays as it was.
        using V = std::vector<bool>;
        if (runner) EXPECT_EQ(on(switched), (V{true, true, true, false, false, false, false, false, false, false, false}));
        else EXPECT_EQ(on(switched), before);
    }
}

TEST_F(PlayTest, TheFightIsSwitchedOnAndTheAttackButtonFoundByName) {
    addScreen("fight", [](Scene& s) {
        GameObject& interactions = s.createObject("Interactions");
        // Starts switched off, so that finding it on after one frame proves that the component did
        // it.
        interactions.setActive(false);
        s.createObject("btnAttack");
        GameObject& setup = s.createObject("FightSetup");
        setup.addComponent<EnableFight>().interactions = Handle<GameObject>(&interactions);
        setup.addComponent<ShowAttackBtn>();
    });
    open("fight");
    fx.frames(1);
    EXPECT_TRUE(anyNamed("Interactions")->activeSelf());
    EXPECT_EQ(find("FightSetup").getComponent<ShowAttackBtn>()->attackBtn.get(), anyNamed("btnAttack"));
}

namespace {

// The bootstraps that ask the cloud database for the saved levels, against a real plovik-server.
class SavedLevelsTest : public PlayTest {
protected:
    // Runs before any screen is opened and fills the database with three names, each with its file
    // name as the value. The level files themselves are not uploaded here.
    void beforeScreens() override {
        ASSERT_TRUE(srv.running());
        cloud = std::make_unique<platform::cloud::CloudStore>(
            platform::cloud::CloudConfig{srv.baseUrl(), "gs://a", "gs://b", "gs://c"}, fx.engine->mainThread(), fx.log);
        services->cloud = cloud.get();
        for (const char* name : {"alpha", "beta", "fighter"}) {
            auto op = cloud->database().child("SavedLevels").child(name).setString(std::string(name) + "_CustomLevel.json");
            // Results come back through the engine's main thread, so frames have to run while
            // waiting. Waiting for each write also means that one has finished before the next
            // begins.
            ASSERT_TRUE(fx.runUntil([&] { return op.isDone(); }));
            ASSERT_TRUE(op.result());
        }
    }
    // The store goes after the base tear-down, because services and the storage managers hold
    // plain pointers to it.
    void TearDown() override {
        PlayTest::TearDown();
        cloud.reset();
    }
    // Registers a screen with the two managers that the saved-level bootstraps need, then lets the
    // caller add its own objects. The callback is captured by value, since the screen is built
    // later, when it is opened.
    void screenWith(const std::string& name, std::function<void(Scene&)> more) {
        addScreen(name, [this, more](Scene& s) {
            // The pointer is read each time the screen is opened, not when it is registered, so a
            // test may exchange the store between two visits.
            s.createObject("StorageManager").addComponent<StorageManager>().cloud = cloud.get();
            s.createObject("SpawnManager").addComponent<SpawnManager>().assets = catalogue.get();
            more(s);
        });
    }
    // Declared before the store, so the server is destroyed after it.
    testsupport::TestServer srv;
    std::unique_ptr<platform::cloud::CloudStore> cloud;
};

}  // namespace

TEST_F(SavedLevelsTest, GamePlayNewDownloadsEveryListedLevelAndBuildsOnlyTheChosenOne) {
    // Of the listed levels, this is the one with a document in the folder; its rock tells whether
    // it was built.
    writeLevel("beta", {entry("Rock", {1, 0, 1})});
    screenWith("working", [](Scene& s) { s.createObject("GamePlayNew").addComponent<GamePlayNew>(); });
    // The first name is not in the database list and the second is. Both visits must go through
    // the whole list, but the rock may appear in the second alone.
    for (const char* chosen : {"gamma", "beta"}) {
        SCOPED_TRACE(chosen);
        ListViewGames::scenenamexs = chosen;
        fx.capture.clear();
        open("working");
        auto* game = find("GamePlayNew").getComponent<GamePlayNew>();
        // The three names written by the fixture; the list arrives over the network, so the test
        // waits for it.
        ASSERT_TRUE(fx.runUntil([&] { return game->ScenesList.size() == 3; }));
        ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("fighter_CustomLevel.jsonIS DOWNLOADED") >= 1; }));
        settle();
        EXPECT_GE(fx.capture.count("alpha_CustomLevel.jsonIS DOWNLOADED"), 1u);
        EXPECT_GE(fx.capture.count("beta_CustomLevel.jsonIS DOWNLOADED"), 1u);
        EXPECT_EQ(roots("Rock").size(), std::string(chosen) == "beta" ? 1u : 0u);
        EXPECT_FALSE(fx.capture.containsSubstring("CANNOT BE FOUND"));
    }
}

TEST_F(SavedLevelsTest, PlaygBuildsTheGivenLevelWhenTheFighterIsAmongTheSavedOnes) {
    // This name is not among the saved ones. What decides whether it is built is that fighter is
    // in the list.
    writeLevel("arena", {entry("Fence", {0, 0, 4})});
    screenWith("fight", [this](Scene& s) { s.createObject("PlayGame").addComponent<PlayGame>().assets = catalogue.get(); });
    open("fight");
    settle();
    auto* game = find("PlayGame").getComponent<PlayGame>();
    // Cleared after settling, so that the lines and their order come from the call below.
    fx.capture.clear();
    game->playg("arena");
    ASSERT_TRUE(fx.runUntil([&] { return logged("imepatikana"); }));
    settle();
    const std::vector<std::string> lines = fx.capture.texts();
    // A line that is absent gets the position lines.size(), after all others, so a missing earlier
    // line fails the comparison instead of passing unnoticed.
    auto pos = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    EXPECT_LT(pos("alpha_imepatikana"), pos("beta_imepatikana"));
    EXPECT_LT(pos("beta_imepatikana"), pos("fighter_imepatikana"));
    // The line without a name comes last, after the list has been gone through up to the fighter.
    EXPECT_LT(pos("fighter_imepatikana"), pos("imepatikana"));
    EXPECT_EQ(game->ScenesList, (std::vector<std::string>{"alpha", "beta", "fighter"}));
    EXPECT_EQ(roots("Fence").size(), 1u);
}

// The fighter screen reads the copy in the folder at once; the refresh it starts replaces the
// file only when complete, and the next visit builds from it. The first visit finds the cloud
// unreachable: a refresh answered at once could otherwise replace the copy on the transfer
// worker before the screen reads it, and the test would not know which copy it saw.
TEST_F(SavedLevelsTest, TheFighterIsBuiltFromTheCopyThereWhileItsRefreshLandsWholeForTheNextVisit) {
    installBuiltIns();
    LevelData::CustomLevel fresh;
    fresh.LevelName = "Editor";
    // Made to differ from the built-in fighter level both ways: it has a Ramp and no
    // FighterOpponent, so the objects on the screen tell which copy was read.
    fresh.ObjectsInScene.objects = {entry("FighterPlayer", {0, 0, -2}), entry("Ramp", {2, 0, 2})};
    // Staged under a name that the screen does not read, so the built-in copy stays in place until
    // the refresh.
    const auto staged = fx.dataDir / "staged_fighter.json";
    ASSERT_TRUE(files::writeFileAtomic(staged, LevelData::writeLevelDocument(fresh)));
    auto up = cloud->rootA().child("LevelsData/fighter_CustomLevel.json").uploadFile(staged, "Data/json");
    ASSERT_TRUE(fx.runUntil([&] { return up.isDone(); }));
    ASSERT_TRUE(up.result());

    screenWith("fight", [this](Scene& s) { s.createObject("PlayGame").addComponent<PlayGame>().assets = catalogue.get(); });
    std::unique_ptr<platform::cloud::CloudStore> offline = std::make_unique<platform::cloud::CloudStore>(
        platform::cloud::CloudConfig{"http://127.0.0.1:1", "gs://a", "gs://b", "gs://c"}, fx.engine->mainThread(), fx.log);
    // From here the screen builder hands out the unreachable store, while the real one waits in
    // the local variable.
    std::swap(cloud, offline);
    open("fight");
    settle();
    EXPECT_EQ(roots("FighterOpponent").size(), 1u);  // the built-in copy
    EXPECT_TRUE(roots("Ramp").empty());
    // The first screen's storage manager still points to the unreachable store, so that store must
    // stay alive until the next open replaces the screen. The local variable keeps it to the end
    // of the test.
    std::swap(cloud, offline);

    fx.capture.clear();
    open("fight");
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.count("fighter_CustomLevel.jsonIS DOWNLOADED") >= 2; }));
    auto now = files::readFile(*services->dataFolder.downloadedLevel("fighter"));
    ASSERT_TRUE(now);
    // Compared as a whole text: a partly written file or a mix of the two copies would differ.
    EXPECT_EQ(*now, LevelData::writeLevelDocument(fresh));

    // The second visit may have started before the refresh arrived, so the new objects are checked
    // on a third one.
    open("fight");
    settle();
    EXPECT_TRUE(roots("FighterOpponent").empty());
    EXPECT_EQ(roots("Ramp").size(), 1u);
}

TEST(BuiltInLevels, TheyAreLevelDocumentsOfBuiltInTemplatesPutWhereMissingAndNeverOverAPlayersFile) {
    testsupport::EngineFixture fx;
    fx.create();
    platform::assets::TemplateCatalogue catalogue(*fx.engine);
    content::registerAssetTemplates(catalogue);
    for (const content::BuiltInLevel& l : content::builtInLevels()) {
        SCOPED_TRACE(std::string(l.name));
        auto doc = LevelData::readLevelDocument(l.document);
        ASSERT_TRUE(doc) << doc.error().describe();
        ASSERT_FALSE(doc->ObjectsInScene.objects.empty());
        // A name without a template builds nothing and would go unnoticed in play, so each name is
        // checked here.
        for (const auto& o : doc->ObjectsInScene.objects) EXPECT_TRUE(catalogue.contains(o.name)) << o.name;
    }
    const level::DataFolder folder(fx.dataDir);
    // The text is no level at all. It is enough that the file exists for the installer to leave it
    // alone.
    ASSERT_TRUE(files::writeFileAtomic(*folder.downloadedLevel("fighter"), "mine"));
    auto first = content::installBuiltInLevels(folder);
    ASSERT_TRUE(first);
    // The result names the files that were written, so fighter is absent because its file was
    // already there.
    EXPECT_EQ(*first, (std::vector<std::string>{"iladho2", "ring"}));
    EXPECT_EQ(*files::readFile(*folder.downloadedLevel("fighter")), "mine");
    EXPECT_EQ(*files::readFile(*folder.downloadedLevel("iladho2")), std::string(content::builtInLevels()[0].document));
    auto again = content::installBuiltInLevels(folder);
    ASSERT_TRUE(again);
    // With each file now in place, the second call succeeds and has nothing to report.
    EXPECT_TRUE(again->empty());
}

// One of the player's own saved levels, without a runner, played from the saved-scene list: Play
// puts a runner at its start, a two-second run-up before its obstacle, and the run goes.
TEST_F(SavedLevelsTest, APlayersOwnLevelWithoutARunnerGetsOneWhenPlayed) {
    writeLevel("beta", {entry("House", {-4, 0, 2}), entry("Obstacle", {0, 0, 6})});
    ListViewGames::scenenamexs = "beta";
    open(content::kPlayerWorkingScreen);
    // The obstacle serves as the sign that the level was built; the list and the download come
    // first, so the number of frames is not fixed.
    ASSERT_TRUE(fx.runUntil([&] { return roots("Obstacle").size() == 1; }));
    settle();
    // Loading adds no runner by itself, so the one found below comes from the button.
    EXPECT_EQ(roots("RunnerPlayer").size(), 0u);
    press("btnBottom");
    fx.frames(2);
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    GameObject& runner = *roots("RunnerPlayer")[0];
    const float start = runner.transform().position().z;
    // The bound is 6 - 0.25 - 0.5 - 16 = -10.75, where 16 is two seconds at 8 units a second. The
    // runner may start further back, but not nearer.
    EXPECT_LE(start, 6 - 0.25f - 0.5f - 2 * 8);
    EXPECT_TRUE(fx.capture.containsSubstring("the level has no RunnerPlayer: one starts at z"));
    fx.frames(60);  // a second
    EXPECT_EQ(timeScale(), 1.0f);
    // One second at 8 units a second leaves a margin of 2 for getting under way. From -10.75 the
    // runner reaches about -2.75, still short of the obstacle at 6, so the time scale must still
    // be 1.
    EXPECT_GT(runner.transform().position().z, start + 6);
}

// A saved level that cannot be built says so on a card over the arena, with the reason: a copy on
// this device that does not read, one not downloaded yet, a name no longer in the cloud's list.
TEST_F(SavedLevelsTest, ASavedLevelThatCannotBeBuiltSaysWhyInsteadOfAnEmptyArena) {
    const level::DataFolder folder(fx.dataDir);
    // The text breaks off inside a key, so the file exists but cannot be read.
    ASSERT_TRUE(files::writeFileAtomic(*folder.downloadedLevel("beta"), "{\"LevelName\":\"beta\",\"Obj"));
    // Each case fails at a different point: beta has a damaged file, alpha is in the list but has
    // no file, and gamma was never put into the list.
    const struct {
        const char* chosen;
        const char* reasonStart;
    } cases[] = {
        {"beta", "Its file is damaged ("},
        {"alpha", "It is not on this device yet"},
        {"gamma", "It is not in your cloud any more."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        ListViewGames::scenenamexs = c.chosen;
        open(content::kPlayerWorkingScreen);
        // The card is looked up anew on each round, since it may not exist yet, and it must be
        // visible through its parents as well.
        ASSERT_TRUE(fx.runUntil([&] {
            GameObject* card = fx.scene().find("LevelUnopenableCard");
            return card && card->activeInHierarchy();
        }));
        const std::string reason = find("LevelUnopenableReason").getComponent<Text>()->text;
        // rfind with position 0 can match at the very start alone, so this is a test for the
        // beginning. The rest of the reason may vary, as with the details in the brackets after a
        // damaged file.
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
        EXPECT_TRUE(fx.capture.containsSubstring(std::string("This level can't be opened: ") + c.chosen + ": "));
    }
}
