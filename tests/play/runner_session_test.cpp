// Whole runs of the lane runner: the runner screen with scripted input gives the same run every
// time; the editor's test play from placing the runner to the restart, in-process and through the
// plovik binary; a published game chosen in the catalogue played in "testplayer".
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/automation_script.h"
#include "catalogue/components/grid_view_games.h"
#include "content/screens/editor_runner_play.h"
#include "content/screens/editor_screen.h"
#include "content/screens/play_screens.h"
#include "content/screens/profile_screen.h"
#include "catalogue/screen_names.h"
#include "editor/components/template_spawn_point.h"
#include "level/level_document_reader.h"
#include "level/serializer_manager.h"
#include "platform/runtime_editor.h"
#include "platform/character.h"
#include "platform/engine/render_components.h"
#include "platform/toast.h"
#include "play/components/movement.h"
#include "play/components/obstacle_spawner.h"
#include "tests/play/play_fixture.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using play_test::entry;
using play_test::PlayTest;

namespace {

// What a run leaves behind.
struct RunState {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    std::string score, coins;
    int moverCoins = 0;
    float timeScale = 1;
    std::vector<std::pair<std::string, float>> segments;  // name and z, oldest first
    bool operator==(const RunState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RunState& s) {
    os << "at (" << s.position.x << ", " << s.position.y << ", " << s.position.z << ") score " << s.score << " coins "
       << s.coins << " time scale " << s.timeScale << ", segments";
    for (const auto& [name, z] : s.segments) os << " " << name << "@" << z;
    return os;
}

class RunnerRun : public PlayTest {
public:
    void TestBody() override {}
    // The runner screen on iladho2: Run, then lane changes and jumps on fixed frames, for ten
    // simulated seconds.
    RunState play() {
        SetUp();
        installBuiltIns();
        open(content::kRunnerScreen);
        fx.frames(10);
        press("btnRun");
        const std::vector<std::pair<int, Key>> script = {{20, Key::D},          {80, Key::Space}, {140, Key::A},
                                                         {150, Key::LeftArrow}, {230, Key::UpArrow}, {300, Key::D},
                                                         {380, Key::Space},     {450, Key::RightArrow}, {520, Key::A}};
        size_t next = 0;
        for (int frame = 0; frame < 600; ++frame) {
            Key pressed = Key::None;
            if (next < script.size() && script[next].first == frame) pressed = script[next++].second;
            if (pressed != Key::None) fx.engine->input().setKey(pressed, true);
            fx.engine->step();
            if (pressed != Key::None) fx.engine->input().setKey(pressed, false);
        }
        RunState s;
        GameObject& player = find("RunnerPlayer");
        s.position = player.transform().position();
        s.rotation = player.transform().rotation();
        s.score = anyNamed("Score")->getComponent<Text>()->text;
        s.coins = anyNamed("Coins")->getComponent<Text>()->text;
        s.moverCoins = player.getComponent<Movement>()->coins;
        s.timeScale = timeScale();
        for (const auto& h : anyNamed("ObstacleSpawner")->getComponent<ObstacleSpawner>()->instanciated_objects)
            s.segments.emplace_back(h ? h->name() : "<gone>", h ? h->transform().position().z : 0.0f);
        TearDown();
        return s;
    }
};

}  // namespace

TEST(RunnerDeterminism, TenSecondsOfScriptedInputEndTheSameOnEveryRun) {
    RunState first, second;
    {
        RunnerRun run;
        first = run.play();
    }
    {
        RunnerRun run;
        second = run.play();
    }
    EXPECT_EQ(first, second) << "first: " << first << "\nsecond: " << second;
    // A run that went somewhere: along the track, through segments spawned and removed on the way.
    EXPECT_GT(first.position.z, 15.0f) << first;
    EXPECT_GT(std::stoi(first.score), 20) << first;
    EXPECT_GE(first.segments.size(), 3u) << first;
    EXPECT_NE(first.segments.front().first, "StartGround") << first;
}

namespace {

// The editor with the whole app's screens; the steps of a session are made with the screen points
// of the places they aim at, as the editor's camera sees them at the start.
class EditorTestPlay : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        open(content::kEditorScreen);
        fx.frames(1);
    }
    // "X,Y" from the top left of the screen, where world point p shows.
    std::string at(Vec3 p) {
        const Camera* cam = Camera::main(fx.scene());
        const Vec3 s = cam->worldToScreenPoint(p);
        std::ostringstream os;
        os << static_cast<int>(std::lround(s.x)) << "," << static_cast<int>(std::lround(fx.screenSize.y - s.y));
        return os.str();
    }
    void run(const std::string& steps) {
        auto parsed = app::AutomationScript::parse(steps);
        ASSERT_TRUE(parsed) << parsed.error().message;
        app::AutomationScript script = std::move(parsed).value();
        script.attach(fx.log);
        fx.engine->setAfterFrame([&](Engine& e) { script.afterFrame(e); });
        for (int frame = 0; frame < 3000 && !script.finished(); ++frame) fx.engine->step();
        fx.engine->step();
        fx.engine->step();
        fx.engine->setAfterFrame(nullptr);
        ASSERT_TRUE(script.finished());
        ASSERT_FALSE(script.failed()) << fx.capture.texts().back();
    }
    // The placing part of the session: the runner a little right of the middle (it snaps onto the
    // middle lane when the run starts), a coin in the right lane ahead of it, one in the left lane,
    // and an obstacle in the right lane further on. The runner, the coin and the obstacle are the
    // panel's last entries: the panel is scrolled to its end first.
    std::string placing() {
        return "scroll TemplatesScroll -20\n"
               "drag RunnerPlayerTemplate " + at({0.3f, 0, 0}) + " 1\n" +  //
               "drag CoinTemplate " + at({1, 0, 5}) + " 1\n" +              //
               "drag CoinTemplate " + at({-1, 0, 7}) + " 1\n" +             //
               "drag ObstacleTemplate " + at({1, 0, 11}) + " 1\n";
    }
    // Play, right a lane (onto the coin's), into the obstacle, Restart, and back in the building
    // layout Play can be pressed again.
    static std::string playing() {
        return "tap btnPlay\n"
               "wait 0.2\n"
               "key D\n"
               "wait 2\n"
               "tap btnRestart\n"
               "expect-log \"restart click\"\n"
               "wait 0.5\n";
    }
    size_t activeRoots(const std::string& name) {
        size_t n = 0;
        for (GameObject* g : roots(name)) n += g->activeSelf() ? 1 : 0;
        return n;
    }
    bool shown(const std::string& name) {
        GameObject* g = anyNamed(name);
        return g && g->activeInHierarchy();
    }
};

}  // namespace

TEST_F(EditorTestPlay, PlaceTheRunnerCoinsAndAnObstaclePlayCollectACoinHitTheObstacleAndRestartToBuilding) {
    run(placing());
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    ASSERT_EQ(roots("Coin").size(), 2u);
    ASSERT_EQ(roots("Obstacle").size(), 1u);
    GameObject& runner = *roots("RunnerPlayer")[0];
    EXPECT_NEAR(runner.transform().position().x, 0.3f, 0.05f);

    run("tap btnPlay\nwait 0.2\nkey D\n");
    EXPECT_FALSE(shown("Canvas"));
    EXPECT_FALSE(shown("TemplatesPanel"));
    EXPECT_TRUE(shown("GameCamera"));
    EXPECT_TRUE(shown("btnStop"));
    EXPECT_TRUE(shown("btnJump"));
    EXPECT_FALSE(shown("RuntimeEditor"));  // the kit rests in play
    ASSERT_TRUE(fx.runUntil([&] { return timeScale() == 0.0f; }, 240));
    // The run plays on a copy of the level: the placed runner rests where it was put.
    GameObject& played = find("RunnerPlayer");
    EXPECT_NE(&played, &runner);
    EXPECT_NEAR(runner.transform().position().x, 0.3f, 0.05f);
    // The right lane's coin was collected, the left lane's was not; the obstacle ended the run.
    EXPECT_EQ(activeRoots("Coin"), 1u);
    EXPECT_NEAR(played.transform().position().x, 1.0f, 1e-3f);
    EXPECT_TRUE(shown("RestartPanel"));
    const std::string score = anyNamed("Score")->getComponent<Text>()->text;
    EXPECT_GT(std::stoi(score), 5);
    EXPECT_EQ(anyNamed("Score1")->getComponent<Text>()->text, score);
    EXPECT_EQ(anyNamed("Coins1")->getComponent<Text>()->text, "1");
    EXPECT_EQ(anyNamed("Coins")->getComponent<Text>()->text, "1");

    run("tap btnRestart\n");
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_TRUE(shown("Canvas"));
    EXPECT_TRUE(shown("btnBottom")) << "the Restart goes through the one switch, layout and all";
    EXPECT_TRUE(shown("TemplatesPanel"));
    EXPECT_TRUE(shown("Main Camera"));
    EXPECT_FALSE(shown("GameCamera"));
    EXPECT_FALSE(shown("RestartPanel"));
    EXPECT_TRUE(shown("RuntimeEditor"));
    fx.frames(60);
    EXPECT_EQ(timeScale(), 1.0f);  // no second game over from the same hit
    EXPECT_FALSE(shown("RestartPanel"));
}

// Deleting the runner and undoing that, or undoing its placement and redoing it, puts a copy of the
// runner back in place of the one that went: test play runs that copy, onto the right lane's coin
// and into the obstacle, as it would have run the runner first placed.
TEST_F(EditorTestPlay, TheRunnerThatUndoOrRedoBringsBackIsTheOneThatPlays) {
    struct Case {
        const char* what;
        std::string steps;
    };
    const std::vector<Case> cases = {
        {"deleted, then the deletion undone", "tap RunnerPlayer\nkey Delete\nkey Ctrl+Z\n"},
        {"every placement undone, then redone",
         "key Ctrl+Z\nkey Ctrl+Z\nkey Ctrl+Z\nkey Ctrl+Z\nkey Ctrl+Y\nkey Ctrl+Y\nkey Ctrl+Y\nkey Ctrl+Y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files::removeFile(services->dataFolder.draftLevel()));  // the last case's draft
        open(content::kEditorScreen);
        fx.frames(1);
        run(placing());
        ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
        const Handle<GameObject> first(roots("RunnerPlayer")[0]);
        run(c.steps);
        ASSERT_FALSE(first) << "the runner placed first went; a copy stands in its place";
        ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
        GameObject& back = *roots("RunnerPlayer")[0];
        EXPECT_NEAR(back.transform().position().x, 0.3f, 0.05f);
        ASSERT_EQ(roots("Coin").size(), 2u);
        EXPECT_EQ(TemplateSpawnPoint::theplayerpassed.get(), &back);

        run("tap btnPlay\nwait 0.2\nkey D\n");
        EXPECT_TRUE(logged("kajamaaRunnerPlayer")) << "Play found no runner";
        ASSERT_TRUE(fx.runUntil([&] { return timeScale() == 0.0f; }, 240)) << "the run never reached the obstacle";
        EXPECT_EQ(activeRoots("Coin"), 1u);
        GameObject& played = find("RunnerPlayer");  // the copy of the one put back
        EXPECT_NEAR(played.transform().position().x, 1.0f, 1e-3f);
        EXPECT_GT(played.transform().position().z, 5.0f);
        EXPECT_EQ(anyNamed("Coins1")->getComponent<Text>()->text, "1");
        run("tap btnRestart\n");
        fx.capture.clear();
    }
}

namespace {

// What the editor holds outside the level document: its selection, its view, its undo history.
struct EditorHeld {
    GameObject* selection = nullptr;
    float yaw = 0, pitch = 0, distance = 0;
    Vec3 pivot{0, 0, 0};
    size_t undoSteps = 0;
    bool operator==(const EditorHeld&) const = default;
};

EditorHeld editorHeld(Scene& scene) {
    auto* e = platform::runtime_editor::EditorService::resolve(scene);
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    const auto* v = e->sceneView();
    return {e->activeObject(), v->yaw(), v->pitch(), v->distance(), v->scenePivot(), e->undo().undoCount()};
}

}  // namespace

// Stop while the runner runs, Stop over the game-over card, and Restart on it: each brings back the
// level exactly as the editor held it at Play, byte for byte in its document, with the same objects
// (the runner that was placed, at its spot), the same selection, view and undo history; the track
// and the controls rest, and nothing carries on behind the editor.
TEST_F(EditorTestPlay, EveryWayOutOfARunBringsTheLevelBackAsItWasAtPlay) {
    struct Case {
        const char* what;
        std::string run;
        bool gameOver;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"Stop while running", "tap btnPlay\nwait 0.2\nkey D\nwait 0.6\n", false, "tap btnStop\n"},
        {"Stop over the game-over card", "tap btnPlay\nwait 0.2\nkey D\nwait 2\n", true, "tap btnStop\n"},
        {"Restart on the game-over card", "tap btnPlay\nwait 0.2\nkey D\nwait 2\n", true, "tap btnRestart\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files::removeFile(services->dataFolder.draftLevel()));  // the last case's draft
        open(content::kEditorScreen);
        fx.frames(1);
        run(placing());
        run("tap RunnerPlayer\n");
        const std::string before = SerializerManager::SerializeScene(fx.scene());
        const size_t rootCount = fx.scene().rootCount();
        const Handle<GameObject> runner(roots("RunnerPlayer")[0]);
        const Vec3 placedAt = runner->transform().position();
        const EditorHeld held = editorHeld(fx.scene());
        ASSERT_EQ(held.selection, runner.get());
        ASSERT_EQ(held.undoSteps, 4u);  // the four placements

        run(c.run);
        ASSERT_EQ(timeScale() == 0.0f, c.gameOver);
        ASSERT_GT(find("RunnerPlayer").transform().position().z, placedAt.z + 2) << "the run went nowhere";
        run(c.out);
        fx.frames(1);

        EXPECT_EQ(SerializerManager::SerializeScene(fx.scene()), before);
        EXPECT_EQ(fx.scene().rootCount(), rootCount) << "the spawned track or a copy stayed";
        ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
        EXPECT_EQ(roots("RunnerPlayer")[0], runner.get());
        EXPECT_EQ(runner->transform().position(), placedAt);
        EXPECT_EQ(activeRoots("Coin"), 2u);
        EXPECT_EQ(editorHeld(fx.scene()), held);
        EXPECT_EQ(timeScale(), 1.0f);
        for (const char* resting : {"ObstacleSpawner", "GameContoler", "playerScrp", "GameCamera", "RestartPanel"})
            EXPECT_FALSE(anyNamed(resting)->activeSelf()) << resting;
        EXPECT_TRUE(shown("Canvas"));
        fx.frames(90);
        EXPECT_EQ(SerializerManager::SerializeScene(fx.scene()), before) << "something carried on behind the editor";
        // The history from before Play: the obstacle placed last goes, then the coins.
        run("tap UndoButton\n");
        EXPECT_TRUE(roots("Obstacle").empty());
        EXPECT_EQ(roots("Coin").size(), 2u);
        run("tap UndoButton\n");
        EXPECT_EQ(roots("Coin").size(), 1u);
    }
}

// Test play in the editor's own layout: blue fog, the template panel's toggle away, the camera
// views in the HUD (no input widget over another), each view placing the play camera its way
// about the runner of the run; Clear view takes the pad away for five seconds; Stop gives the
// level back as it was and the fog stays on.
TEST_F(EditorTestPlay, PlayTurnsTheFogBlueTheDropDownPicksEachViewAndStopLeavesTheLevel) {
    run(placing());
    const std::string before = SerializerManager::SerializeScene(fx.scene());
    EXPECT_FALSE(fx.scene().renderSettings().fog);
    EXPECT_TRUE(shown("btnBottom"));
    EXPECT_FALSE(shown("CameraView"));

    // The run is short (a segment's obstacle ends it after some seconds): the views first.
    run("tap btnPlay\nwait 0.2\n");
    EXPECT_TRUE(fx.scene().renderSettings().fog);
    EXPECT_EQ(fx.scene().renderSettings().fogColor, Vec4(0, 0, 1, 1));
    EXPECT_FALSE(shown("btnBottom"));
    EXPECT_TRUE(shown("CameraView"));
    EXPECT_TRUE(shown("ViewTip")) << "the run's action shows the tip";
    for (const InputOverlap& o : findInputOverlaps(fx.engine->eventSystem().layout())) ADD_FAILURE() << o.describe();
    GameObject& camera = find("GameCamera");
    auto* controller = camera.getComponent<platform::character::CameraController>();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->currentMotor(), nullptr);
    EXPECT_STREQ(controller->currentMotor()->typeName(), "FollowMotor");
    GameObject& played = find("RunnerPlayer");  // the run's copy
    EXPECT_EQ(controller->target.get(), &played);

    struct View {
        const char* entry;
        const char* motor;
        float minAhead, maxAhead;  // the camera's z less the runner's
        float maxDistance;
    };
    const std::vector<View> views = {
        {"First person", "FirstPersonMotor", 0.3f, 1.0f, 1.5f},
        {"Keep in sight", "TargetMotor", 8.0f, 12.0f, 13.0f},
        {"Follow", "FollowMotor", -9.0f, -6.0f, 10.0f},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.entry);
        run(std::string("choose CameraView \"") + v.entry + "\"\nwait 0.25\n");
        ASSERT_EQ(timeScale(), 1.0f) << "the run ended before the views were seen";
        EXPECT_STREQ(controller->currentMotor()->typeName(), v.motor);
        const Vec3 offset = camera.transform().position() - played.transform().position();
        EXPECT_GE(offset.z, v.minAhead);
        EXPECT_LE(offset.z, v.maxAhead);
        EXPECT_LE(glm::length(offset), v.maxDistance);
        // Whatever the view, the runner is in front of the camera.
        if (std::string(v.motor) != "FirstPersonMotor") {
            EXPECT_GT(glm::dot(camera.transform().forward(), glm::normalize(-offset)), 0.8f);
        }
        EXPECT_FALSE(shown("ViewTip")) << "a chosen view ends the tip";
    }
    EXPECT_EQ(fx.capture.count("check switching motor"), views.size());

    // The pause is on the unscaled clock: it runs out also over a game-over card.
    run("tap btnClearView\nwait 0.5\n");
    EXPECT_FALSE(shown("btnJump"));
    EXPECT_FALSE(shown("btnLeft"));
    EXPECT_TRUE(shown("btnClearView"));
    run("wait 4.7\n");
    EXPECT_TRUE(shown("btnJump")) << "back five seconds after the press";
    EXPECT_TRUE(shown("btnLeft"));

    run("tap btnStop\n");
    fx.frames(1);
    EXPECT_EQ(SerializerManager::SerializeScene(fx.scene()), before);
    EXPECT_TRUE(shown("btnBottom"));
    EXPECT_TRUE(shown("Canvas"));
    EXPECT_TRUE(fx.scene().renderSettings().fog) << "the fog lasts as long as the screen";
}

// After any number of runs every way of keeping the level works: the play HUD's Save during a
// run and the device save after it write the level as it was at Play, and the publishing Save
// goes on (the clock that a game over froze runs again: without an account it turns to sign in).
// Every run starts afresh: the track from z = 20, a score that ticks, a runner that runs.
TEST_F(EditorTestPlay, AfterAnyNumberOfRunsTheSavesWriteTheLevelAndEveryRunStartsAfresh) {
    run(placing());
    run("type SceneName track\n");
    const std::string before = SerializerManager::SerializeScene(fx.scene());
    const auto saved = services->dataFolder.stagedLevel("track");
    ASSERT_TRUE(saved);
    auto* spawner = anyNamed("ObstacleSpawner")->getComponent<ObstacleSpawner>();
    const std::vector<std::string> exits = {"tap btnStop\n", "tap btnRestart\n", "tap btnStop\n"};
    for (size_t i = 0; i < exits.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        run("tap btnPlay\nwait 0.2\n");
        ASSERT_GE(spawner->instanciated_objects.size(), 4u);
        ASSERT_TRUE(spawner->instanciated_objects[1]);
        EXPECT_EQ(spawner->instanciated_objects[1]->transform().position().z, 20.0f);
        const std::string scoreAtStart = anyNamed("Score")->getComponent<Text>()->text;
        run("key D\ntap btnSave\nwait 2\n");
        ASSERT_EQ(timeScale(), 0.0f) << "the run never reached the obstacle";
        EXPECT_NE(anyNamed("Score")->getComponent<Text>()->text, scoreAtStart) << "the score stood still";
        auto written = files::readFile(*saved);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, before) << "the HUD's Save wrote the run";
        ASSERT_TRUE(files::removeFile(*saved));
        run(exits[i]);
    }
    run("tap SaveLocalButton\n");
    auto written = files::readFile(*saved);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, before);
    fx.capture.clear();
    run("tap SaveButton\nwait 5\n");
    EXPECT_TRUE(logged("no sign-in provider is wired into the save controller")) << "the save stood still";
}

namespace {

// The entries of a level document that the player placed (not the editor's own roots), in order.
std::vector<std::string> placedEntries(const std::string& document) {
    std::vector<std::string> out;
    auto level = LevelData::readLevelDocument(document);
    EXPECT_TRUE(level);
    if (!level) return out;
    for (const auto& o : level->ObjectsInScene.objects)
        if (o.name == "RunnerPlayer" || o.name == "Coin" || o.name == "Obstacle") {
            std::ostringstream os;
            const auto& p = o.transform.position;
            os << o.name << "@" << p.x << "," << p.y << "," << p.z;
            out.push_back(os.str());
        }
    return out;
}

}  // namespace

// Every way out of the editor with a level in it asks first, and whichever way the player goes
// (home to the games, or to the account and back "to the editor" past an advert), the editor
// opens again with the offer of the draft, which brings the level, its name and its runner back.
TEST_F(EditorTestPlay, EveryWayOutAsksFirstAndTheLevelComesBackFromItsDraft) {
    struct Case {
        const char* what;
        std::string ask;         // the press that would leave
        std::string card;        // the card that asks first
        std::string leave;       // the answer that leaves
        std::string elsewhere;   // the screen the editor was left for
        std::string back;        // the way back to the editor from there
    };
    const std::vector<Case> cases = {
        {"Home", "tap HomeButton\n", "LeaveCard", "tap LeaveCardConfirm\n", catalogue::kHubScreen, "screen Editor\n"},
        {"the account, then back to the editor", "tap AccountButton\n", "AccountLeaveCard",
         "tap AccountLeaveCardConfirm\n", content::kProfileScreen, "tap BackButton\n"},
    };
    ASSERT_TRUE(services->dataFolder.writeAccount({"Ann", "ann@example.com"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(content::kEditorScreen);
        fx.frames(1);
        ASSERT_FALSE(shown("RestoreCard"));
        run(placing());
        run("type SceneName mytrack\n");
        const std::vector<std::string> placed = placedEntries(SerializerManager::SerializeScene(fx.scene()));
        ASSERT_EQ(placed.size(), 4u);

        run(c.ask);
        EXPECT_EQ(fx.scene().name(), content::kEditorScreen) << "it left without asking";
        ASSERT_TRUE(shown(c.card));
        run(c.leave);
        ASSERT_EQ(fx.scene().name(), c.elsewhere);
        run(c.back);
        ASSERT_EQ(fx.scene().name(), content::kEditorScreen);
        ASSERT_TRUE(shown("RestoreCard"));
        EXPECT_EQ(anyNamed("RestoreCardTitle")->getComponent<Text>()->text, "Restore the level you were making?");
        EXPECT_TRUE(roots("RunnerPlayer").empty());

        run("tap RestoreCardConfirm\n");
        settle();
        EXPECT_FALSE(shown("RestoreCard"));
        EXPECT_EQ(placedEntries(SerializerManager::SerializeScene(fx.scene())), placed);
        EXPECT_EQ(anyNamed("SceneName")->getComponent<InputField>()->text(), "mytrack");
        fx.capture.clear();
        run("tap btnPlay\nwait 0.2\ntap btnStop\n");
        EXPECT_TRUE(logged("kajamaaRunnerPlayer")) << "the restored runner does not play";
        // What was restored is the level now: the draft follows it again.
        run("tap HomeButton\ntap LeaveCardConfirm\nscreen Editor\ntap RestoreCardCancel\n");
        EXPECT_FALSE(files::exists(services->dataFolder.draftLevel())) << "Discard kept the draft";
    }
}

// The draft follows the level a few seconds after each change, without any way out being taken
// (so a crash or a kill loses at most those seconds), holds the level as it was at Play while a
// run goes on, and is taken away when the level is emptied.
TEST_F(EditorTestPlay, TheDraftFollowsTheLevelAFewSecondsAfterAChange) {
    const auto draft = services->dataFolder.draftLevel();
    run("wait 4\n");
    EXPECT_FALSE(files::exists(draft)) << "an empty editor wrote a draft";
    run(placing());
    run("wait 4\n");
    const std::string level = SerializerManager::SerializeScene(fx.scene());
    auto written = files::readFile(draft);
    ASSERT_TRUE(written) << "no draft after a change";
    EXPECT_EQ(*written, level);
    run("tap btnPlay\nwait 0.2\nkey D\nwait 4\n");
    written = files::readFile(draft);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, level) << "the draft took the run";
    run("tap btnStop\n");
    // A kill: the screen goes without a way out; the next one finds the draft.
    open(content::kEditorScreen);
    fx.frames(1);
    EXPECT_TRUE(shown("RestoreCard"));
    run("tap RestoreCardConfirm\n");
    settle();
    run("tap ObjectsHeader\n");
    for (int i = 0; i < 4; ++i) run("tap InSceneObjectRow\n");  // the inventory's rows delete
    EXPECT_TRUE(placedEntries(SerializerManager::SerializeScene(fx.scene())).empty());
    run("wait 4\n");
    EXPECT_FALSE(files::exists(draft)) << "the emptied level kept its draft";
}

// A level saved under its name needs no draft: the next open offers nothing, until the level
// differs from what was saved.
TEST_F(EditorTestPlay, ASavedLevelLeavesNoDraftToOfferUntilItChangesAgain) {
    const auto draft = services->dataFolder.draftLevel();
    run(placing());
    run("type SceneName kept\nwait 4\n");
    ASSERT_TRUE(files::exists(draft));
    run("tap SaveLocalButton\n");
    EXPECT_FALSE(files::exists(draft)) << "the saved level kept its draft";
    run("wait 4\n");
    EXPECT_FALSE(files::exists(draft)) << "the saved level's draft came back unchanged";
    // Nothing unsaved to lose: Home leaves at once, without the question.
    run("tap HomeButton\n");
    EXPECT_FALSE(shown("LeaveCard")) << "a saved level asks before leaving";
    fx.frames(2);
    EXPECT_EQ(fx.scene().name(), catalogue::kHubScreen);
    open(content::kEditorScreen);
    fx.frames(1);
    EXPECT_FALSE(shown("RestoreCard")) << "a saved level was offered back as a draft";
    run(placing());
    run("wait 4\n");
    EXPECT_TRUE(files::exists(draft)) << "a change after the save made no draft";
}

TEST_F(EditorTestPlay, TheSameSessionRunsThroughTheAppItself) {
    const std::string steps = "screen Editor\n" + placing() + playing() + "tap btnPlay\nwait 0.2\ntap btnStop\n";
    testsupport::TempDir dir("editor-play");
    const auto scriptFile = dir.path() / "session.txt";
    ASSERT_TRUE(files::writeFileAtomic(scriptFile, steps));
    const testsupport::PlovikRun r =
        testsupport::runPlovik("--headless --manual-clock --backend http://127.0.0.1:1 --data-dir " +
                               (dir.path() / "data").string() + " --script " + scriptFile.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The app itself with its embedded backend: after two runs (one ended by the obstacle and
// stopped over the game-over card), the publishing Save signs in and publishes, and the device
// save, Delete and Play still act.
TEST_F(EditorTestPlay, AfterRunsTheAppStillPublishesSavesAndDeletes) {
    const std::string steps = "screen Editor\n" + placing() +
                              "type SceneName laps\n"
                              // The first Play shows the advert the editor loaded as it opened.
                              "tap btnPlay\ntap AdCloseButton\nwait 0.2\nkey D\nwait 2\ntap btnStop\n"
                              "tap btnPlay\nwait 0.5\ntap btnStop\n"
                              "tap SaveLocalButton\n"
                              "expect-log \"level saved locally: laps_CustomLevel.json\"\n"
                              "tap SaveButton\n"
                              "sign-in approve Ann ann@example.com\n"
                              "wait 10\n"
                              "expect-log \"trying to save scene\"\n"
                              "expect-log \"Form upload complete!\"\n"
                              "tap BackToEditingButton\n"
                              "tap DeleteButton\n"
                              "tap DeleteCardConfirm\n"
                              "expect-log \"File deleted successfully.\"\n"
                              "tap btnPlay\nwait 0.5\ntap btnStop\n"
                              "tap SaveLocalButton\n"
                              "expect-log \"level saved locally: laps_CustomLevel.json\"\n";
    testsupport::TempDir dir("editor-play-publish");
    const auto scriptFile = dir.path() / "session.txt";
    ASSERT_TRUE(files::writeFileAtomic(scriptFile, steps));
    const testsupport::PlovikRun r = testsupport::runPlovik("--headless --manual-clock --data-dir " +
                                                            (dir.path() / "data").string() + " --script " +
                                                            scriptFile.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(PlayTest, APublishedGameChosenInTheCatalogueIsPlayedInTestplayer) {
    writeLevel("canyon", {entry("RunnerPlayer", {0, 0, 0}), entry("Coin", {0, 0, 4}), entry("Coin", {0, 0, 6}),
                          entry("Obstacle", {0, 0, 12}), entry("House", {-5, 0, 6}, {0, 90, 0})});
    GridViewGames::scenenamexs = "canyon";
    fx.engine->time().setTimeScale(0);  // left so by a game over elsewhere
    open(content::kPlayScreen);
    settle();
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(anyNamed("Title")->getComponent<Text>()->text, "canyon");
    ASSERT_EQ(roots("RunnerPlayer").size(), 1u);
    EXPECT_EQ(roots("House").size(), 1u);
    press("btnPlay");
    EXPECT_FALSE(anyNamed("Idle")->activeSelf());
    ASSERT_TRUE(fx.runUntil([&] { return timeScale() == 0.0f; }, 240));
    EXPECT_EQ(anyNamed("Coins1")->getComponent<Text>()->text, "2");
    EXPECT_GT(roots("RunnerPlayer")[0]->transform().position().z, 10.0f);
    // Leaving from the game-over panel unfreezes the game first: the next screen runs on time.
    press("btnExit");
    EXPECT_EQ(timeScale(), 1.0f);
    fx.frames(1);
    EXPECT_EQ(fx.scene().name(), content::kGameViewScreen);
}

TEST_F(PlayTest, SwipesOnTheViewAndTheButtonsSteerTheRunner) {
    installBuiltIns();
    open(content::kRunnerScreen);
    fx.frames(10);
    press("btnRun");
    fx.frames(2);
    Movement* mover = find("RunnerPlayer").getComponent<Movement>();
    ASSERT_NE(mover, nullptr);
    auto swipe = [&](Vec2 from, Vec2 to) {
        EventSystem& events = fx.engine->eventSystem();
        events.pointerDown(from);
        fx.frames(1);
        for (int i = 1; i <= 6; ++i) {
            events.pointerMove(from + (to - from) * (static_cast<float>(i) / 6));
            fx.frames(1);
        }
        events.pointerUp(to);
        fx.frames(1);
    };
    swipe({200, 500}, {380, 510});  // right
    EXPECT_EQ(mover->currentLine, "r");
    swipe({380, 500}, {370, 505});  // too short: nothing
    EXPECT_EQ(mover->currentLine, "r");
    press("btnLeft");
    EXPECT_EQ(mover->currentLine, "m");
    ASSERT_TRUE(fx.runUntil([&] { return mover->isGround; }, 30));
    swipe({288, 400}, {290, 600});  // up (screen points grow upwards)
    EXPECT_FALSE(mover->isGround);
}

// Without a runner dragged in, Play says what is missing and the editor stays in its building layout.
TEST_F(EditorTestPlay, PlayWithoutARunnerSaysSoAndKeepsBuilding) {
    platform::toast::Toasts toasts(*fx.engine);
    services->toasts = &toasts;
    open(content::kEditorScreen);
    fx.frames(1);
    run("drag HouseTemplate " + at({0, 0, 0}) + " 1\n");
    run("tap btnPlay\nwait 0.5\n");
    EXPECT_EQ(toasts.showing(), content::kNoRunnerToast);
    EXPECT_TRUE(shown("Canvas"));
    EXPECT_FALSE(shown("btnStop"));
    EXPECT_FALSE(fx.capture.containsSubstring("kajamaa"));
    services->toasts = nullptr;
    open(content::kEditorScreen);  // the screen that knew the toasts goes before them
    fx.frames(1);
}

// A decided fight offers to fight again, which builds the arena afresh.
TEST_F(PlayTest, ADecidedFightOffersToFightAgainWithBothFightersWhole) {
    installBuiltIns();
    open(content::kFighterScreen);
    using platform::character::Character;
    Character* you = nullptr;
    Character* them = nullptr;
    ASSERT_TRUE(fx.runUntil([&] {
        GameObject* p = fx.scene().findWithTag("Player");
        GameObject* e = fx.scene().findWithTag("Enemy");
        you = p ? p->getComponent<Character>() : nullptr;
        them = e ? e->getComponent<Character>() : nullptr;
        return you && them;
    }, 300));
    fx.frames(2);
    EXPECT_FALSE(anyNamed("btnFightAgain")->activeInHierarchy());
    them->takeHit(*you, them->health);
    fx.frames(2);
    ASSERT_TRUE(anyNamed("btnFightAgain")->activeInHierarchy());
    EXPECT_EQ(anyNamed("Outcome")->getComponent<Text>()->text, "You win!");
    press("btnFightAgain");
    fx.frames(2);
    ASSERT_TRUE(fx.runUntil([&] {
        GameObject* e = fx.scene().findWithTag("Enemy");
        const Character* c = e ? e->getComponent<Character>() : nullptr;
        return c && !c->isKnockedOut() && c->health == c->maxHealth;
    }, 300));
    EXPECT_FALSE(anyNamed("btnFightAgain")->activeInHierarchy());
}

namespace {

// One run of the runner screen on an engine of its own (so that every run starts from the same
// clock): Run, Space on frame jumpAt and, when secondAfter > 0, again that many frames later; the
// runner's path over 90 frames.
class TrackJump : public PlayTest {
public:
    void TestBody() override {}
    std::vector<Vec3> path(int jumpAt, int secondAfter) {
        SetUp();
        installBuiltIns();
        open(content::kRunnerScreen);
        fx.frames(10);
        press("btnRun");
        std::vector<Vec3> out;
        for (int f = 0; f < 90; ++f) {
            const bool space = f == jumpAt || (secondAfter > 0 && f == jumpAt + secondAfter);
            if (space) fx.engine->input().setKey(Key::Space, true);
            fx.engine->step();
            if (space) fx.engine->input().setKey(Key::Space, false);
            out.push_back(find("RunnerPlayer").transform().position());
        }
        TearDown();
        return out;
    }
};

}  // namespace

// On the runner screen's track, a jump made at any moment of the run's first steps (while the
// runner's feet settle onto the start ground) and a second Space 0.3 s or 0.5 s later, in the air:
// the run is the run without that second Space.
TEST(TrackJumps, SpaceInTheAirOnTheTrackChangesNothing) {
    for (int jumpAt = 6; jumpAt < 18; ++jumpAt) {
        const std::vector<Vec3> once = TrackJump().path(jumpAt, 0);
        for (int secondAfter : {18, 30}) {  // 0.3 s and 0.5 s at 60 frames a second
            SCOPED_TRACE(testing::Message() << "jump on frame " << jumpAt << ", Space again " << secondAfter
                                            << " frames later");
            ASSERT_GT(once[jumpAt + secondAfter].y, 0.5f) << "the second Space comes in the air";
            EXPECT_EQ(TrackJump().path(jumpAt, secondAfter), once);
        }
    }
}
