// A real-clock frame loop with a window's waiter draws only while something moves and, when the
// screen is still, waits up to the next due task or at most Engine::kMaxIdleWait.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {

using namespace engine;
using Steady = std::chrono::steady_clock;

// A real-time clock that steps 1/60 s without reading the wall clock.
struct SteppingClock final : Clock {
    // Game time depends on the number of steps alone, so a test can count frames to reach a due
    // time: six steps make 0.1 s, however fast they run.
    double nextFrameDelta() override { return 1.0 / 60.0; }
    bool isManual() const override { return false; }
};

// Draws nothing and keeps no tally itself; the tests read the engine's framesRendered() instead.
struct CountingRenderer final : Renderer {
    int width() const override { return 8; }
    int height() const override { return 8; }
    void render(Scene&, const Gui&) override {}
    Image readScreen() override { return Image{}; }
    bool pacesFrames() const override { return true; }  // no pace sleep: the waiter sees only idle waits
};

// Returns at once and records how far ahead each wait was asked to last.
struct RecordingWaiter final : FrameWaiter {
    std::vector<double> waits;
    void waitUntil(Steady::time_point deadline) override {
        // Stored as seconds from now, so a value comes out slightly below the span asked for, and
        // the tests compare with a tolerance.
        waits.push_back(std::chrono::duration<double>(deadline - Steady::now()).count());
    }
    void wake() override {}
};

// Runs every frame; only `visible` changes what the screen shows.
struct Ticker final : Component {
    bool visible = false;
    int ticks = 0;
    void update() override {
        ++ticks;
        // Without a Text on the same object the tick still counts but the picture stays as it is.
        if (visible)
            if (auto* t = gameObject().getComponent<Text>()) t->text = std::to_string(ticks);
    }
};

struct Sleeper final : Component {
    bool woke = false;
    void start() override { startTask(run()); }
    Task run() {
        co_await WaitForSeconds{0.1};
        woke = true;
    }
};

// The engine holds a pointer to the waiter, so it is declared last: members are destroyed in
// reverse order, and the engine goes first.
struct Loop {
    Log log{false};
    ScreenRegistry screens;
    RecordingWaiter waiter;
    std::unique_ptr<Engine> engine;
    explicit Loop(std::function<void(Scene&)> build) {
        screens.add("S", std::move(build));
        engine = std::make_unique<Engine>(log, screens, EngineConfig{}, std::make_unique<SteppingClock>(),
                                          std::make_unique<CountingRenderer>());
        engine->setFrameWaiter(&waiter);
        engine->loadScreenNow("S");
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->step();
    }
};

TEST(IdleFrames, AStillScreenIsDrawnOnceThenWaitsUpToTheIdleCapUntilInputArrives) {
    Loop l([](Scene& s) { s.createObject("Still").addComponent<Text>().text = "hello"; });
    l.frames(10);
    EXPECT_EQ(l.engine->framesRendered(), 1u) << "the new screen's first frame only";
    // Ten frames must give at least eight waits, which leaves room for two at the start that do
    // not wait.
    ASSERT_GE(l.waiter.waits.size(), 8u);
    EXPECT_NEAR(l.waiter.waits.back(), std::chrono::duration<double>(Engine::kMaxIdleWait).count(), 0.05);
    // Later checks compare with this count, so the waits of the first ten frames do not matter.
    const auto waits = l.engine->idleWaits();
    l.engine->noteInput();
    l.frames(2);
    EXPECT_EQ(l.engine->framesRendered(), 1u) << "input that changes nothing draws nothing";
    EXPECT_EQ(l.engine->idleWaits(), waits) << "but its frame and the one after keep the pace";
    l.frames(1);
    EXPECT_EQ(l.engine->idleWaits(), waits + 1);
    // The picture is the same as before, yet the request alone takes the count from 1 to 2.
    l.engine->requestRedraw();
    l.frames(1);
    EXPECT_EQ(l.engine->framesRendered(), 2u) << "an exposed window draws again";
    // Neither input nor a redraw request announces this change; the engine has to notice the new
    // text by itself.
    l.engine->activeScene()->find("Still")->getComponent<Text>()->text = "changed";
    l.frames(1);
    EXPECT_EQ(l.engine->framesRendered(), 3u) << "a changed picture draws";
}

// Both cases tick ten times in ten frames. The hidden one leaves its text alone and is drawn once;
// the visible one writes "1" to "10", a new picture each frame, and is drawn ten times.
TEST(IdleFrames, PerFrameHooksKeepThePaceButOnlyAChangedPictureIsDrawn) {
    const struct {
        bool visible;
        uint64_t drawn;
    } cases[] = {{false, 1}, {true, 10}};
    for (const auto& c : cases) {
        Loop l([&](Scene& s) {
            GameObject& g = s.createObject("Ring");
            g.addComponent<Text>();
            g.addComponent<Ticker>().visible = c.visible;
        });
        l.frames(10);
        EXPECT_EQ(l.engine->framesRendered(), c.drawn) << c.visible;
        EXPECT_EQ(l.engine->idleWaits(), 0u) << "a component that runs every frame gets every frame";
        EXPECT_EQ(l.engine->activeScene()->find("Ring")->getComponent<Ticker>()->ticks, 10);
    }
}

TEST(IdleFrames, AWaitOfSecondsShortensTheIdleWaitAndResumesOnTime) {
    Loop l([](Scene& s) { s.createObject("Task").addComponent<Sleeper>(); });
    l.frames(3);
    ASSERT_FALSE(l.waiter.waits.empty());
    // The waiter returns at once, so the recorded value is what was asked for: at most the task's
    // 0.1 s, with 0.01 s of slack.
    EXPECT_LT(l.waiter.waits.back(), 0.1 + 0.01) << "the wait ends when the task falls due, not at the cap";
    Sleeper* s = l.engine->activeScene()->find("Task")->getComponent<Sleeper>();
    l.frames(4);  // 7 frames of 1/60 s: past 0.1 s
    EXPECT_TRUE(s->woke);
}

TEST(IdleFrames, ACompletionEndsTheIdlenessForTheFrameAfterIt) {
    Loop l([](Scene& s) { s.createObject("Still"); });
    l.frames(5);
    const auto waits = l.engine->idleWaits();
    bool ran = false;
    // The job captures a local by reference, which is fine because the frames that run it come
    // before the end of the test.
    l.engine->mainThread().post([&] { ran = true; });
    l.frames(2);
    EXPECT_TRUE(ran);
    // Of the two frames stepped, just one may wait, so the count rises by one and not by two.
    EXPECT_EQ(l.engine->idleWaits(), waits + 1) << "the frame after the hand-over keeps the pace";
}

}  // namespace
