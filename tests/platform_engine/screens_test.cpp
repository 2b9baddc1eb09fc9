/*
 * Drives whole frames through EngineFixture to pin down when one screen may replace another.
 * loadScreen and loadScreenAsync leave the current screen in place until the frame ends, while
 * loadScreenNow swaps at once and is refused from inside a frame. The helper components act from
 * their hooks and record what happened in members or static counters. Screens are registered on
 * the fixture before it starts the engine, and the tests then read the scene, the counters and the
 * captured log.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

class Marker : public Component {
public:
    void onDestroy() override { ++destroyed; }
    // Static because the component is gone by the time the test reads it; the test sets it to zero
    // before the switch it measures.
    static inline int destroyed = 0;
};

// Does in its destroy hook what teardown must survive: new roots (the root list grows and moves),
// a new child and component on its own dying object, and a frame task.
class BusyOnDestroy : public Component {
public:
    void onDestroy() override {
        ++destroyed;
        // With three such components in the screen this adds 192 roots while the old roots are
        // being torn down.
        for (int i = 0; i < 64; ++i) scene().createObject("made on destroy");
        scene().createObject("late child").setParent(&gameObject());
        gameObject().addComponent<Marker>();
        startTask(spin());
    }
    Task spin() {
        // It has no end of its own, so the task count drops to zero only if teardown ends it.
        for (;;) co_await NextFrame{};
    }
    static inline int destroyed = 0;
};

// Where a component calls Engine::loadScreenNow while a frame (or a switch) is running.
enum class NowCall { FromUpdate, FromTask, FromEndOfFrameTask, FromCompletion, FromAwakeWhileSwitching };

class CallsLoadNow : public Component {
public:
    NowCall where = NowCall::FromUpdate;
    bool called = false;
    // Starts true so that the false expected later can only come from the call itself.
    bool result = true;
    // runCaller sets where after addComponent has returned, so these branches rely on awake
    // running only once the screen's builder is done.
    void awake() override {
        if (where == NowCall::FromAwakeWhileSwitching) call();
        if (where == NowCall::FromTask || where == NowCall::FromEndOfFrameTask) startTask(later());
        if (where == NowCall::FromCompletion) {
            // The complete below is paired with this call, which the queue counts as in flight.
            // The completion runs when a frame drains the queue, and the handle lets it skip a
            // component destroyed meanwhile.
            engine().mainThread().beginOperation();
            engine().mainThread().complete([h = Handle<CallsLoadNow>(this)] {
                if (h) h->call();
            });
        }
    }
    void update() override {
        if (where == NowCall::FromUpdate) call();
    }
    Task later() {
        if (where == NowCall::FromEndOfFrameTask) co_await EndOfFrame{};
        else co_await NextFrame{};
        call();
    }
    void call() {
        // update comes round every frame; keeping to the first call leaves result as that call's
        // answer.
        if (called) return;
        called = true;
        result = engine().loadScreenNow("other");
    }
};

// Registers "first" (its caller placed as where says) and "other"; runs two frames.
CallsLoadNow* runCaller(EngineFixture& fx, NowCall where) {
    fx.screens.add("first", [where](Scene& s) { s.createObject("caller").addComponent<CallsLoadNow>().where = where; });
    fx.screens.add("other", [](Scene& s) { s.createObject("other object"); });
    fx.create();
    if (where == NowCall::FromAwakeWhileSwitching) {
        // Loading "other" between frames gives the engine a current screen, so that "first" can
        // come in through a deferred switch, which is the case under test.
        fx.engine->loadScreenNow("other");
        fx.engine->loadScreen("first");  // its components wake inside the switch at the end of the frame
    } else {
        fx.engine->loadScreenNow("first");
    }
    // The first frame runs update or, in the awake case, ends with the switch; the second leaves
    // room for a task that resumes a frame later.
    fx.frames(2);
    return fx.scene().find("caller")->getComponent<CallsLoadNow>();
}

}  // namespace

TEST(Screens, LoadScreenNowDuringAFrameIsAProgrammerErrorAndChangesNothing) {
    const struct {
        NowCall where;
        const char* name;
    } cases[] = {
        {NowCall::FromUpdate, "update"},
        {NowCall::FromTask, "frame task"},
        {NowCall::FromEndOfFrameTask, "end-of-frame task"},
        {NowCall::FromCompletion, "completion drained by the frame"},
        {NowCall::FromAwakeWhileSwitching, "awake during a screen switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef NDEBUG
        // With NDEBUG defined the call reports the misuse by returning false and logging, and the
        // screen stays; without it the process stops, which the other branch expects.
        EngineFixture fx;
        CallsLoadNow* caller = runCaller(fx, c.where);
        ASSERT_NE(caller, nullptr) << "the screen was not replaced";
        EXPECT_TRUE(caller->called);
        EXPECT_FALSE(caller->result);
        EXPECT_EQ(fx.scene().name(), "first");
        EXPECT_TRUE(fx.capture.contains(LogLevel::Error,
                                        "Screen 'other' couldn't be loaded now because a frame is running; "
                                        "loadScreen switches at the end of the frame"));
#else
        // gtest runs this block in a child process, so the engine is built inside it and its end
        // does not take the test run along.
        EXPECT_DEATH(
            {
                EngineFixture fx;
                runCaller(fx, c.where);
            },
            "loadScreenNow called during a frame");
#endif
    }
}

TEST(Screens, LoadScreenNowBetweenFramesAndInTheAfterFrameHookSwitchesAtOnce) {
    EngineFixture fx;
    fx.screens.add("first", [](Scene& s) { s.createObject("one"); });
    fx.screens.add("second", [](Scene& s) { s.createObject("two"); });
    Engine& e = fx.start("first");
    e.step();
    EXPECT_TRUE(e.loadScreenNow("second"));
    EXPECT_EQ(fx.scene().name(), "second");
    bool switched = false;
    e.setAfterFrame([&](Engine& en) {
        // The hook runs once the frame is over, so the immediate switch is allowed; the flag keeps
        // it from asking again after a successful one.
        if (!switched) switched = en.loadScreenNow("first");
    });
    e.step();
    EXPECT_TRUE(switched);
    EXPECT_EQ(fx.scene().name(), "first");
    EXPECT_NE(fx.scene().find("one"), nullptr);
    EXPECT_FALSE(fx.capture.containsSubstring("couldn't be loaded now"));
}

TEST(Screens, DestroyHooksThatCreateObjectsAndStartTasksDuringASwitchAreSafe) {
    EngineFixture fx;
    fx.screens.add("first", [](Scene& s) {
        for (int i = 0; i < 3; ++i) s.createObject("busy").addComponent<BusyOnDestroy>();
    });
    fx.screens.add("second", [](Scene& s) { s.createObject("two"); });
    Engine& e = fx.start("first");
    BusyOnDestroy::destroyed = 0;
    EXPECT_TRUE(e.loadScreen("second"));
    e.step();  // under the sanitizers, a walk over a moved list or a leaked task frame fails here
    EXPECT_EQ(BusyOnDestroy::destroyed, 3);
    EXPECT_EQ(fx.scene().name(), "second");
    // Objects made by the destroy hooks belong to the dying screen and must go with it rather than
    // turn up in the new one.
    EXPECT_EQ(fx.scene().find("made on destroy"), nullptr);
    EXPECT_EQ(fx.scene().runningTaskCount(), 0u);
}

TEST(Screens, SwitchHappensAtTheEndOfTheFrameAndTimeScaleSurvives) {
    EngineFixture fx;
    fx.screens.add("first", [](Scene& s) { s.createObject("one").addComponent<Marker>(); });
    fx.screens.add("second", [](Scene& s) { s.createObject("two"); });
    Engine& e = fx.start("first");
    Marker::destroyed = 0;
    EXPECT_EQ(fx.scene().buildIndex(), 0);
    e.time().setTimeScale(0.5f);
    // Build indexes follow the order of registration from zero, so 1 is "second".
    EXPECT_TRUE(e.loadScreen(1));
    EXPECT_EQ(fx.scene().name(), "first") << "nothing changes before the frame ends";
    e.step();
    EXPECT_EQ(fx.scene().name(), "second");
    EXPECT_EQ(fx.scene().buildIndex(), 1);
    EXPECT_EQ(Marker::destroyed, 1);
    EXPECT_NE(fx.scene().find("two"), nullptr);
    EXPECT_EQ(fx.scene().find("one"), nullptr);
    EXPECT_FLOAT_EQ(e.time().timeScale(), 0.5f);
    EXPECT_TRUE(e.loadScreen("first"));
    e.step();
    EXPECT_EQ(fx.scene().name(), "first");
}

TEST(Screens, UnknownNameOrIndexIsLoggedAndChangesNothing) {
    EngineFixture fx;
    fx.screens.add("only", [](Scene& s) { s.createObject("x"); });
    Engine& e = fx.start("only");
    EXPECT_FALSE(e.loadScreen(7));
    EXPECT_FALSE(e.loadScreen(-1));
    EXPECT_FALSE(e.loadScreen("nowhere"));
    e.step();
    EXPECT_EQ(fx.scene().name(), "only");
    EXPECT_NE(fx.scene().find("x"), nullptr);
    EXPECT_TRUE(fx.capture.contains(LogLevel::Error,
                                    "Screen with build index 7 couldn't be loaded because it is not registered"));
    EXPECT_TRUE(fx.capture.contains(LogLevel::Error,
                                    "Screen 'nowhere' couldn't be loaded because it is not registered"));
}

namespace {

class CountsAwake : public Component {
public:
    void awake() override { ++awoken; }
    static inline int awoken = 0;
};

TEST(ScreenSwitchSignal, CompletesOnceTheNewScreenIsBuiltAndAwake) {
    EngineFixture f;
    f.screens.add("first", [](Scene& s) { s.createObject("one"); });
    f.screens.add("second", [](Scene& s) { s.createObject("two").addComponent<CountsAwake>(); });
    f.start("first");
    CountsAwake::awoken = 0;

    AsyncOperation<bool> done = f.engine->loadScreenAsync("second");
    ASSERT_TRUE(done.valid());
    EXPECT_FALSE(done.isDone());  // the switch waits for the end of the frame
    // Minus one tells a callback that never ran from one that ran before the awake, which would
    // leave 0.
    int awakeWhenDone = -1;
    done.then([&](const bool&) { awakeWhenDone = CountsAwake::awoken; });
    f.engine->step();
    ASSERT_TRUE(done.isDone());
    EXPECT_TRUE(done.result());
    EXPECT_EQ(awakeWhenDone, 1);
    EXPECT_NE(f.scene().find("two"), nullptr);
}

TEST(ScreenSwitchSignal, AnUnknownScreenCompletesAtOnceWithFalseAndStays) {
    EngineFixture f;
    f.screens.add("first", [](Scene& s) { s.createObject("one"); });
    f.start("first");
    AsyncOperation<bool> done = f.engine->loadScreenAsync("nowhere");
    // No step has run yet: with nothing to switch to, the operation is already finished when it is
    // returned.
    ASSERT_TRUE(done.isDone());
    EXPECT_FALSE(done.result());
    f.engine->step();
    EXPECT_NE(f.scene().find("one"), nullptr);
    EXPECT_TRUE(f.capture.contains("Screen 'nowhere' couldn't be loaded because it is not registered"));
}

}  // namespace
