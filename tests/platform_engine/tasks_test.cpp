/*
 * Runs coroutine tasks and timed calls against an engine whose clock the tests move by hand, at 60
 * frames a second. Runner's tasks write what happened, often with the frame number, to its events,
 * and the tests compare that list, so order and timing are checked together. A started task runs
 * to its first wait inside startTask; after that it moves only when the test runs frames. The
 * tests also cover stopping, failures, and who owns the state a waiting condition reads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

class Runner : public Component {
public:
    // The log names a failing task by this, as in "Frame task of 'Runner' failed", while the
    // object itself is called R.
    const char* typeName() const override { return "Runner"; }
    std::vector<std::string> events;

    Task waits(double scaled, double unscaled) {
        events.push_back("begin");
        // The two waits run one after the other: the realtime one starts counting only when the
        // scaled one has ended.
        co_await WaitForSeconds{scaled};
        events.push_back("scaled@" + std::to_string(time().frameCount()));
        co_await WaitForSecondsRealtime{unscaled};
        events.push_back("unscaled@" + std::to_string(time().frameCount()));
    }
    Task frames() {
        events.push_back("f" + std::to_string(time().frameCount()));
        co_await NextFrame{};
        events.push_back("next@" + std::to_string(time().frameCount()));
        co_await EndOfFrame{};
        events.push_back("eof@" + std::to_string(time().frameCount()));
        co_await EndOfFrame{};
        events.push_back("eof@" + std::to_string(time().frameCount()));
    }
    Task forever() {
        // Ends only by being stopped, which makes ticks a count of the times the task was resumed.
        for (;;) {
            co_await NextFrame{};
            ++ticks;
        }
    }
    Task child(std::string tag) {
        co_await NextFrame{};
        events.push_back(tag);
    }
    Task parent() {
        co_await child("child-done");
        events.push_back("parent-done");
    }
    Task failingChild(bool before) {
        // With before set, the throw comes in the child's first step, before it has suspended at
        // all; otherwise a later frame resumes it and it throws there. The error must reach the
        // parent on both paths.
        if (!before) co_await NextFrame{};
        throw std::runtime_error("child broke");
    }
    Task parentOfFailing(bool before) {
        co_await failingChild(before);
        events.push_back("parent went on");
    }
    Task waitOp(AsyncOperation<int> op) {
        const int v = co_await op;
        events.push_back("op=" + std::to_string(v));
    }
    // What the conditions read is owned by the task's frame, and they capture it by reference.
    Task waitOwned(std::shared_ptr<int> flag) {
        co_await WaitUntil{[&flag] { return *flag == 1; }};
        events.push_back("until");
        co_await WaitWhile{[&flag] { return *flag == 1; }};
        events.push_back("while");
    }
    int ticks = 0;
};

Runner& setup(EngineFixture& fx) {
    fx.screens.add("main", [](Scene& s) { s.createObject("R").addComponent<Runner>(); });
    fx.start("main");
    return *fx.scene().find("R")->getComponent<Runner>();
}

}  // namespace

TEST(FrameTasks, FirstStepRunsAtOnceNextFrameAndEndOfFrame) {
    EngineFixture fx;
    Runner& r = setup(fx);
    fx.frames(1);  // frame 1
    ASSERT_TRUE(r.startTask(r.frames()));
    EXPECT_EQ(r.events, (std::vector<std::string>{"f1"})) << "runs up to its first wait at once";
    fx.frames(1);  // frame 2: next frame, then end of that same frame
    EXPECT_EQ(r.events, (std::vector<std::string>{"f1", "next@2", "eof@2"}));
    fx.frames(1);
    EXPECT_EQ(r.events.back(), "eof@3") << "an end-of-frame wait begun at end of frame ends a frame later";
    EXPECT_EQ(fx.scene().runningTaskCount(), 0u);
}

TEST(FrameTasks, ScaledWaitsFreezeUnderTimeScaleZeroUnscaledDoNot) {
    EngineFixture fx;
    Runner& r = setup(fx);
    fx.engine->time().setTimeScale(0);
    r.startTask(r.waits(0.5, 0.5));
    fx.frames(120);  // two simulated seconds
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin"}));
    fx.engine->time().setTimeScale(1);
    fx.frames(60);
    ASSERT_EQ(r.events.size(), 3u);
    // 0.5 s at 60 fps after frame 120 is frame 150; the realtime wait starts there.
    EXPECT_EQ(r.events[1], "scaled@150");
    EXPECT_EQ(r.events[2], "unscaled@180");

    // And the other way round: realtime waits run while the game is paused.
    fx.engine->time().setTimeScale(0);
    r.events.clear();
    // A scaled wait of zero needs no clock to move, so it ends in frame 181 although the scale is
    // 0. The 0.25 s that follow are 15 frames, up to 196, the last of the 16 run here.
    r.startTask(r.waits(0.0, 0.25));
    fx.frames(16);
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "scaled@181", "unscaled@196"}));
}

TEST(FrameTasks, StopWhenObjectIsSwitchedOffOrDestroyed) {
    EngineFixture fx;
    Runner& r = setup(fx);
    r.startTask(r.forever());
    fx.frames(3);
    EXPECT_EQ(r.ticks, 3);
    r.gameObject().setActive(false);
    EXPECT_EQ(fx.scene().runningTaskCount(), 0u);
    r.gameObject().setActive(true);
    fx.frames(3);
    EXPECT_EQ(r.ticks, 3) << "a stopped task does not come back with its object";
    r.startTask(r.forever());
    fx.frames(1);
    EXPECT_EQ(r.ticks, 4);
    fx.scene().destroy(r.gameObject());
    fx.frames(2);
    EXPECT_EQ(fx.scene().runningTaskCount(), 0u);
}

TEST(FrameTasks, StartOnInactiveObjectIsRefusedAndLogged) {
    EngineFixture fx;
    Runner& r = setup(fx);
    r.gameObject().setActive(false);
    EXPECT_FALSE(r.startTask(r.forever()));
    EXPECT_TRUE(fx.capture.contains(LogLevel::Warning, "Frame task couldn't be started because the object 'R' is inactive"));
}

TEST(FrameTasks, NestedTaskResumesItsParentAndAsyncOperationDeliversItsValue) {
    EngineFixture fx;
    Runner& r = setup(fx);
    r.startTask(r.parent());
    fx.frames(1);
    EXPECT_EQ(r.events, (std::vector<std::string>{"child-done", "parent-done"}));

    AsyncPromise<int> promise;
    r.startTask(r.waitOp(promise.operation()));
    fx.frames(3);
    // Three frames pass without a value, and the task must stay suspended rather than resume with
    // a default one.
    EXPECT_EQ(r.events.size(), 2u);
    // A worker hands the result over; the task resumes in the frame after the hand-over.
    fx.engine->mainThread().beginOperation();
    fx.engine->mainThread().complete([&] { promise.complete(42); });
    fx.frames(1);
    EXPECT_EQ(r.events.back(), "op=42");
}

TEST(FrameTasks, AFailingChildFailsItsParentAndIsLogged) {
    for (bool failsAtOnce : {true, false}) {
        SCOPED_TRACE(failsAtOnce ? "fails in its first step" : "fails after a wait");
        EngineFixture fx;
        Runner& r = setup(fx);
        r.startTask(r.parentOfFailing(failsAtOnce));
        fx.frames(3);
        // The parent's own line comes after its await, so it would appear here if the child's
        // exception had been lost.
        EXPECT_TRUE(r.events.empty());
        EXPECT_TRUE(fx.capture.contains(LogLevel::Error, "Frame task of 'Runner' failed: child broke"));
    }
}

TEST(FrameTasks, AThrowingCompletionIsLoggedAndTheOthersStillRun) {
    EngineFixture fx;
    Runner& r = setup(fx);
    AsyncPromise<int> promise;
    r.startTask(r.waitOp(promise.operation()));
    MainThreadQueue& queue = fx.engine->mainThread();
    queue.beginOperation();
    // The throwing completion is queued first, so the second runs only if the queue catches the
    // error and goes on draining.
    queue.complete([] { throw std::runtime_error("bad continuation"); });
    queue.beginOperation();
    queue.complete([&] { promise.complete(7); });
    fx.frames(2);
    EXPECT_EQ(r.events, (std::vector<std::string>{"op=7"}));
    // A completion that throws still has to count as finished, or its operation would stay in
    // flight for good.
    EXPECT_EQ(queue.inFlight(), 0);
    EXPECT_TRUE(fx.capture.contains(LogLevel::Error, "A completion failed: bad continuation"));
}

TEST(FrameTasks, InvokeAndInvokeRepeatingUseScaledTime) {
    EngineFixture fx;
    Runner& r = setup(fx);
    int once = 0, repeated = 0;
    r.invoke([&] { ++once; }, 1.0);
    r.invokeRepeating([&] { ++repeated; }, 0.5, 0.5);
    // 59 frames are about 0.983 s: past the repeat at 0.5 but short of the single call. Frame 60
    // is the 1.0 s mark for both, and one more frame leaves room for rounding.
    fx.frames(59);
    EXPECT_EQ(once, 0);
    fx.frames(2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 2);
    fx.engine->time().setTimeScale(0);
    fx.frames(120);
    EXPECT_EQ(repeated, 2);
    fx.engine->time().setTimeScale(1);
    // Cancelled before any more frames run; the next repeat was due at 1.5 s and would come well
    // within the 120 frames.
    r.cancelInvokes();
    fx.frames(120);
    EXPECT_EQ(repeated, 2);
    EXPECT_EQ(once, 1);
}

TEST(FrameTasks, NinetySecondWaitCompletesUnderManualClock) {
    EngineFixture fx;
    Runner& r = setup(fx);
    r.startTask(r.waits(90, 0));
    // 89.9 s are 5394 frames, just short of the 5400 that make 90 s; the next 0.2 s add 12.
    fx.engine->runFor(89.9);
    EXPECT_EQ(r.events.size(), 1u);
    fx.engine->runFor(0.2);
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[1], "scaled@5400");
}

// Stopping ends what was started before it and nothing started after; a task stopped by another
// task earlier in the same pass is not resumed in that pass.
TEST(FrameTasks, StopAllTasksEndsOnlyWhatWasStartedBeforeIt) {
    EngineFixture fx;
    fx.screens.add("main", [](Scene& s) {
        s.createObject("stopper").addComponent<Runner>();
        s.createObject("R").addComponent<Runner>();
    });
    fx.start("main");
    Runner& stopper = *fx.scene().find("stopper")->getComponent<Runner>();
    Runner& r = *fx.scene().find("R")->getComponent<Runner>();
    int calls = 0;
    r.startTask(r.forever());
    // Starting at 0 and repeating every 1/60 s makes it due once a frame, like the task beside it,
    // so both counters read 2.
    r.invokeRepeating([&] { ++calls; }, 0, 1.0 / 60);
    fx.frames(2);
    EXPECT_EQ(r.ticks, 2);
    EXPECT_EQ(calls, 2);

    r.stopAllTasks();
    EXPECT_EQ(fx.scene().runningTaskCount(), 0u);
    r.startTask(r.forever());
    int later = 0;
    r.invoke([&] { ++later; }, 0);
    fx.frames(1);
    EXPECT_EQ(r.ticks, 3) << "only the task started after the stop runs";
    // stopAllTasks ends the scheduled calls too, while cancelInvokes further down ends only those.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(later, 1);

    r.cancelInvokes();
    r.invokeRepeating([&] { ++later; }, 0, 1.0 / 60);
    fx.frames(1);
    EXPECT_EQ(later, 2) << "a call scheduled after the cancel runs";
    EXPECT_EQ(r.ticks, 4) << "cancelling calls leaves the tasks alone";

    // The stopper's task comes first in the pass and stops R's, which then must not step.
    auto stopOther = [](Runner& self, Runner& other) -> Task {
        // The lambda captures nothing: both runners come in as parameters, which the coroutine
        // keeps in its own frame, so the lambda need not outlive the call.
        co_await NextFrame{};
        other.stopAllTasks();
        self.events.push_back("stopped");
    };
    // Clears the task still running from above, so a tick past 4 could only come from the one
    // started next.
    r.stopAllTasks();
    stopper.startTask(stopOther(stopper, r));
    r.startTask(r.forever());
    fx.frames(1);
    EXPECT_EQ(stopper.events, (std::vector<std::string>{"stopped"}));
    EXPECT_EQ(r.ticks, 4);
    EXPECT_EQ(fx.scene().runningTaskCount(), 0u);
}

// A condition that owns what it reads (here a shared pointer captured by value) cannot be awaited:
// this compiler may destroy the awaited temporary twice, and the owned state with it.
template <class W>
concept Awaitable = requires(detail::TaskPromise& p, W w) { p.await_transform(std::move(w)); };
// A function pointer owns nothing, so it passes; the shared pointer and the string below are state
// that would be destroyed with the condition, so they are refused at compile time.
static_assert(Awaitable<WaitUntil<bool (*)()>>);
static_assert(!Awaitable<WaitUntil<decltype([p = std::shared_ptr<int>()] { return !p; })>>);
static_assert(!Awaitable<WaitWhile<decltype([s = std::string()] { return s.empty(); })>>);

TEST(FrameTasks, ConditionsReadTheTasksOwnStateUntilTheWaitEndsAndTheFrameLetsItGo) {
    EngineFixture fx;
    Runner& r = setup(fx);
    auto flag = std::make_shared<int>(0);
    // Watches the integer without keeping it alive, so the last check can tell whether the task
    // has let go of its copy.
    const std::weak_ptr<int> watch = flag;
    ASSERT_TRUE(r.startTask(r.waitOwned(flag)));
    fx.frames(2);
    EXPECT_TRUE(r.events.empty());
    *flag = 1;
    fx.frames(1);
    EXPECT_EQ(r.events, (std::vector<std::string>{"until"}));
    *flag = 2;
    fx.frames(1);
    EXPECT_EQ(r.events, (std::vector<std::string>{"until", "while"}));
    // This drops the test's own share; the integer goes with it only if the finished task no
    // longer holds one.
    flag.reset();
    EXPECT_TRUE(watch.expired()) << "the finished task's conditions let go of what they held";
}
