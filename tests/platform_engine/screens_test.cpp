#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testsupport::EngineFixture;

namespace {

class Marker : public Component {
public:
    void onDestroy() override { ++destroyed; }
    static inline int destroyed = 0;
};

// Does in its destroy hook what teardown must survive: new roots (the root list grows and moves),
// a new child and component on its own dying object, and a frame task.
class BusyOnDestroy : public Component {
public:
    void onDestroy() override {
        ++destroyed;
        for (int i = 0; i < 64; ++i) scene().createObject("made on destroy");
        scene().createObject("late child").setParent(&gameObject());
        gameObject().addComponent<Marker>();
        startTask(spin());
    }
    Task spin() {
        for (;;) co_await NextFrame{};
    }
    static inline int destroyed = 0;
};

}  // namespace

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
