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
#include "editor/components/template_spawn_point.h"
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
    // The right lane's coin was collected, the left lane's was not; the obstacle ended the run.
    EXPECT_EQ(roots("Coin").size(), 1u);
    EXPECT_NEAR(runner.transform().position().x, 1.0f, 1e-3f);
    EXPECT_TRUE(shown("RestartPanel"));
    const std::string score = anyNamed("Score")->getComponent<Text>()->text;
    EXPECT_GT(std::stoi(score), 5);
    EXPECT_EQ(anyNamed("Score1")->getComponent<Text>()->text, score);
    EXPECT_EQ(anyNamed("Coins1")->getComponent<Text>()->text, "1");
    EXPECT_EQ(anyNamed("Coins")->getComponent<Text>()->text, "1");

    run("tap btnRestart\n");
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_TRUE(shown("Canvas"));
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
        EXPECT_EQ(roots("Coin").size(), 1u);
        EXPECT_NEAR(back.transform().position().x, 1.0f, 1e-3f);
        EXPECT_GT(back.transform().position().z, 5.0f);
        EXPECT_EQ(anyNamed("Coins1")->getComponent<Text>()->text, "1");
        run("tap btnRestart\n");
        fx.capture.clear();
    }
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
