// The editor's screen controls, each on a small screen of its own: the toggled panel, the two
// layouts with the advert and the fog, hiding lists of objects (at the start, and on a press that
// pauses the rest of the press), camera views from a drop-down, moves by build index, the action
// that shows an object, and the start-time list of roots that puts the runner's switch to rest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/components/action_show_ui.h"
#include "editor/components/buttons_manager.h"
#include "editor/components/go_back.h"
#include "editor/components/hide_all_items.h"
#include "editor/components/hide_many_items.h"
#include "editor/components/hide_objects.h"
#include "editor/components/read_write_enable.h"
#include "editor/components/show_hide_ui.h"
#include "editor/components/switch_cam.h"
#include "platform/ads.h"
#include "platform/character.h"
#include "play/components/hide_objects_runner.h"
#include "tests/support/backend_requests.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

using namespace engine;
namespace ch = platform::character;
using testsupport::EngineFixture;

namespace {

// An empty screen the test fills after it has loaded; a component added then starts next frame.
struct Stage {
    EngineFixture fx;
    // The builder passed for "Empty" creates nothing, so a test adds its objects to a scene that
    // is already open, sets the components' fields, and then runs one frame to let them start with
    // those fields in place.
    Stage() {
        fx.screens.add("Empty", [](Scene&) {});
        fx.start("Empty");
    }
    Scene& s() { return fx.scene(); }
    GameObject& object(const std::string& name, GameObject* parent = nullptr) { return s().createObject(name, parent); }
};

// Matches at Info level only, so the same text logged as an error does not count.
bool logged(const EngineFixture& fx, const std::string& line) { return fx.capture.contains(LogLevel::Info, line); }

}  // namespace

// ---- ShowHideUI ----

TEST(ShowHideUI, APanelTaggedBottomUIStaysAtTheStartAnyOtherHidesAndEachPressFlipsTheBelief) {
    // One row per tag. Each entry of shownAfterPresses is compared with both the panel's
    // visibility and the toggle's isActive, because after a press the two must agree.
    struct Case {
        const char* tag;
        bool shownAtStart;
        std::vector<bool> shownAfterPresses;
    };
    const std::vector<Case> cases = {
        {"bottomUI", true, {true, false, true}},  // the first press shows what shows: two to hide
        {"", false, {true, false, true}},
        {"Untagged", false, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // A new stage for each row keeps the tag, the visibility and the toggle's state of one row
        // out of the next.
        Stage st;
        GameObject& panel = st.object("Panel");
        panel.setTag(c.tag);
        auto& toggle = st.object("Toggle").addComponent<ShowHideUI>();
        toggle.scrollView = Handle<GameObject>(&panel);
        toggle.isActive = true;  // whatever it held, the start clears it
        st.fx.frames(1);
        EXPECT_FALSE(toggle.isActive);
        EXPECT_EQ(panel.activeSelf(), c.shownAtStart);
        // For "bottomUI" the start leaves the panel shown but isActive false. Press 1 turns
        // isActive true and the panel stays shown, press 2 turns it false and hides the panel,
        // press 3 shows it again. The other tags start hidden, so their first press already
        // changes what is seen.
        for (size_t i = 0; i < c.shownAfterPresses.size(); ++i) {
            toggle.showUI();
            EXPECT_EQ(panel.activeSelf(), c.shownAfterPresses[i]) << "press " << i + 1;
            EXPECT_EQ(toggle.isActive, c.shownAfterPresses[i]);
        }
    }
}

// ---- HideObjects ----

namespace {

// The section heading is the placement's name: the tests expect it from interstitialAd->name() and
// pass the same text to neverLoad, so the spellings must stay equal.
constexpr const char* kPlacements = R"(
[Interstitial Ad]
kind = interstitial
load-delay = 1
)";

// A screen with every object HideObjects switches, against a backend with one game to promote.
class HideObjectsTest : public ::testing::Test {
protected:
    // The order matters: the backend comes first because publishing and the adverts need its
    // address, the game is published before the adverts exist, and the objects are created before
    // handle() looks them up. No frame runs here, so the switcher starts in the test itself and a
    // test can still change the adverts beforehand.
    void SetUp() override {
        server::ServerOptions o;
        o.devIssuer = true;
        backend = std::make_unique<testsupport::TestServer>(o);
        fx.screens.add("Editor", [](Scene&) {});
        fx.create();
        fx.engine->loadScreenNow("Editor");
        http = std::make_unique<HttpClient>(fx.engine->mainThread(), fx.log);
        images = std::make_unique<ImageLoader>(fx.engine->mainThread(), 1);
        testsupport::publishGame(fx, *http, backend->baseUrl(), "castle",
                                 *encodePng(Image::filled(9, 16, {0.2f, 0.6f, 0.3f, 1})));
        auto placements = platform::ads::parsePlacements(kPlacements);
        // A fatal assertion leaves SetUp at once, which keeps the dereference of placements below
        // from running on a failed parse.
        ASSERT_TRUE(placements);
        ads = std::make_unique<platform::ads::Ads>(*fx.engine, *http, *images,
                                                   platform::ads::Ads::Config{true, backend->baseUrl(), *placements});
        // The adverts advance only through this hook, once after each frame. It captures the
        // fixture and uses ads, so it must be removed before ads is destroyed.
        fx.engine->setAfterFrame([this](Engine&) { ads->tick(); });
        // Filled in the order of kObjects, so that shown() lines up column by column with the
        // expected layouts.
        for (const char* name : kObjects) objects.push_back(&fx.scene().createObject(name));
        switcher = &fx.scene().createObject("GameStart").addComponent<HideObjects>();
        HideObjects& h = *switcher;
        h.pnlTop = handle("pnlTop");
        h.pnlBottom = handle("pnlBottom");
        h.btnBottom = handle("btnBottom");
        h.MainCamera = handle("MainCamera");
        h.GameCamera = handle("GameCamera");
        h.btnStop = handle("btnStop");
        h.btnJump = handle("btnJump");
        h.btnSave = handle("btnSave");
        h.ObstacleSpawn = handle("ObstacleSpawn");
        h.ui_to_hide = handle("ui_to_hide");
        // A plain pointer: the fixture keeps ownership of the adverts and the component only
        // borrows them.
        h.ads = ads.get();
    }
    // Takes down in reverse order of building. The hook goes first because it dereferences ads,
    // then ads before the image loader and the HTTP client it was constructed with.
    void TearDown() override {
        fx.engine->setAfterFrame(nullptr);
        ads.reset();
        images.reset();
        http.reset();
    }
    // Looks the object up by name in the open screen, so it must already have been created there.
    Handle<GameObject> handle(const char* name) { return Handle<GameObject>(fx.scene().find(name)); }
    // Which of kObjects show, in order.
    std::vector<bool> shown() {
        std::vector<bool> out;
        for (GameObject* g : objects) out.push_back(g->activeSelf());
        return out;
    }

    static constexpr const char* kObjects[] = {"pnlTop",  "pnlBottom", "btnBottom", "MainCamera",    "GameCamera",
                                               "btnStop", "btnJump",   "btnSave",   "ObstacleSpawn", "ui_to_hide"};
    //                                              top    bottom btnB   mainC  gameC  stop   jump   save   spawn  ui
    const std::vector<bool> kBuilding = {true, true, true, true, false, false, false, false, false, true};
    // The last column is still true: switching to play leaves ui_to_hide showing, and only the
    // stop hides it.
    const std::vector<bool> kTestPlay = {false, false, false, false, true, true, true, true, true, true};
    // Differs from kBuilding in the last column alone, so stopping a test play does not bring back
    // exactly the layout of the start.
    const std::vector<bool> kStopped = {true, true, true, true, false, false, false, false, false, false};

    // Declared first and therefore destroyed last, after the backend, which TearDown leaves to the
    // member destructors.
    EngineFixture fx;
    std::unique_ptr<testsupport::TestServer> backend;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ImageLoader> images;
    std::unique_ptr<platform::ads::Ads> ads;
    std::vector<GameObject*> objects;
    // Points into the open scene, which owns the component, so it is good only while that screen
    // stays loaded.
    HideObjects* switcher = nullptr;
};

}  // namespace

TEST_F(HideObjectsTest, TheStartTakesThePlacementInitialisesThenLoadsAndShowsTheBuildingLayout) {
    // This first frame runs the component's start; SetUp has only wired its fields.
    fx.frames(1);
    EXPECT_EQ(shown(), kBuilding);
    ASSERT_NE(switcher->interstitialAd, nullptr);
    EXPECT_EQ(switcher->interstitialAd->name(), "Interstitial Ad");
    ASSERT_TRUE(fx.runUntil([&] { return logged(fx, "Ads SDK initialized"); }, 10));
    EXPECT_TRUE(switcher->interstitialAd->isLoading()) << "the completion asks for an advert";
    // Loading goes on over further frames, so the test keeps running them until the advert is
    // there; only then can startGame show it.
    ASSERT_TRUE(fx.runUntil([&] { return switcher->interstitialAd->isLoaded(); }, 600));
    EXPECT_EQ(switcher->interstitialAd->advert()->gameName, "castle");

    switcher->startGame();
    EXPECT_EQ(shown(), kTestPlay);
    EXPECT_TRUE(switcher->interstitialAd->isShowing()) << "a loaded advert shows at the switch to play";
    EXPECT_TRUE(fx.scene().renderSettings().fog);
    EXPECT_EQ(fx.scene().renderSettings().fogColor, Vec4(0, 0, 1, 1));
    switcher->stopGame();
    EXPECT_EQ(shown(), kStopped);
    EXPECT_TRUE(fx.scene().renderSettings().fog) << "the fog stays on";
    EXPECT_EQ(fx.scene().renderSettings().fogColor, Vec4(0, 0, 1, 1));
    switcher->stopRCC();
    EXPECT_EQ(shown(), kStopped);
}

TEST_F(HideObjectsTest, StartGameBeforeTheInterstitialHasLoadedShowsNoAdvertButSwitchesTheLayoutAndTheFog) {
    // Has to come before the first frame, because the start initialises the adverts and the
    // completion of that asks for the load.
    ASSERT_TRUE(ads->neverLoad("Interstitial Ad"));
    fx.frames(1);
    ASSERT_TRUE(fx.runUntil([&] { return logged(fx, "Ads SDK initialized"); }, 10));
    // The further frames leave room for a load to arrive, so the check below does not pass merely
    // because it asked too early.
    fx.frames(120);
    ASSERT_FALSE(switcher->interstitialAd->isLoaded());
    // Fog is off up to here, which makes startGame the cause of the fog found below.
    EXPECT_FALSE(fx.scene().renderSettings().fog);
    switcher->startGame();
    EXPECT_EQ(shown(), kTestPlay);
    EXPECT_FALSE(switcher->interstitialAd->isShowing());
    // Looks again two frames on, so an advert that opened late under the placement's name would be
    // noticed too.
    fx.frames(2);
    EXPECT_EQ(fx.scene().find("Interstitial Ad"), nullptr);
    EXPECT_TRUE(fx.scene().renderSettings().fog);
    EXPECT_EQ(fx.scene().renderSettings().fogColor, Vec4(0, 0, 1, 1));
}

// ---- HideAllItems, HideManyItems ----

TEST(HideAllItems, TheStartHidesEveryListedObjectAndPassesOverMissingOnes) {
    Stage st;
    GameObject& a = st.object("A");
    GameObject& b = st.object("B");
    GameObject& kept = st.object("Kept");
    GameObject& gone = st.object("Gone");
    // The handle is taken while the object lives and the frame after destroy() lets the removal
    // finish, which leaves a handle to something that is gone.
    const Handle<GameObject> goneHandle(&gone);
    st.s().destroy(gone);
    st.fx.frames(1);
    ASSERT_FALSE(goneHandle.alive());
    auto& hide = st.object("Hider").addComponent<HideAllItems>();
    // The dead handle stands between two live ones: B can only be hidden if the loop carries on
    // past the missing entry.
    hide.gameObjects = {Handle<GameObject>(&a), goneHandle, Handle<GameObject>(&b)};
    st.fx.frames(1);
    EXPECT_FALSE(a.activeSelf());
    EXPECT_FALSE(b.activeSelf());
    EXPECT_TRUE(kept.activeSelf());
}

TEST(HideManyItems, APressHidesTheListAndItsFurtherListenersRunFiveSecondsLaterWhileFramesGoOn) {
    Stage st;
    GameObject& canvas = st.object("Canvas");
    canvas.addComponent<Canvas>();
    auto& button = st.object("Clear", &canvas).addComponent<Button>();
    GameObject& a = st.object("A");
    GameObject& b = st.object("B");
    std::vector<std::string> order;
    // Listeners run in the order they were added, so the place of bindTo between the two decides
    // what is held back: "before" runs within the press, "after" only when the pause ends.
    button.onClick.addListener([&] { order.push_back("before"); });
    auto& many = st.object("Hider").addComponent<HideManyItems>();
    many.gameObjects = {Handle<GameObject>(&a), Handle<GameObject>(&b)};
    many.bindTo(button);
    double laterAt = -1;
    button.onClick.addListener([&] {
        order.push_back("after");
        laterAt = st.fx.engine->time().unscaledTime();
    });
    st.fx.frames(1);
    const double pressedAt = st.fx.engine->time().unscaledTime();
    const uint64_t frame = st.fx.engine->time().frameCount();
    button.press();
    EXPECT_FALSE(a.activeSelf());
    EXPECT_FALSE(b.activeSelf());
    EXPECT_EQ(order, (std::vector<std::string>{"before"}));
    ASSERT_TRUE(st.fx.runUntil([&] { return order.size() == 2; }, 400));
    // Allows two frames at 60 a second, about 0.033 s, since the pause can only end on a frame.
    EXPECT_NEAR(laterAt - pressedAt, HideManyItems::kPauseSeconds, 2.0 / 60);
    // Five seconds at 60 frames a second is 300 frames; 295 leaves a little room at the ends. A
    // pause that blocked the thread would count hardly any.
    EXPECT_GE(st.fx.engine->time().frameCount() - frame, 295u) << "the screen kept running through the pause";
    // Called on its own it only hides.
    a.setActive(true);
    // No press is involved here, so there are no listeners to hold back and the order keeps its
    // two entries.
    many.hideitems();
    EXPECT_FALSE(a.activeSelf());
    EXPECT_EQ(order.size(), 2u);
}

// ---- SwitchCam ----

TEST(SwitchCam, TheStartPicksFollowAndEachIndexItsMotorWhileOtherIndicesChangeNothing) {
    Stage st;
    GameObject& camera = st.object("Main Camera");
    auto& controller = camera.addComponent<ch::CameraController>();
    auto& first = st.object("First").addComponent<ch::FirstPersonMotor>();
    auto& follow = st.object("Follow").addComponent<ch::FollowMotor>();
    auto& target = st.object("Target").addComponent<ch::TargetMotor>();
    GameObject& canvas = st.object("Canvas");
    canvas.addComponent<Canvas>();
    auto& dd = st.object("Views", &canvas).addComponent<Dropdown>();
    // The fourth entry has no motor. It is there so that the drop-down can really hold index 3.
    dd.options = {"first", "follow", "target", "a fourth entry"};
    auto& sw = st.object("Switch").addComponent<SwitchCam>();
    sw.firstperson = Handle<ch::CameraMotor>(&first);
    sw.FollowCam = Handle<ch::CameraMotor>(&follow);
    sw.Target = Handle<ch::CameraMotor>(&target);
    sw.maincamera = Handle<GameObject>(&camera);
    sw.dd = Handle<Dropdown>(&dd);
    st.fx.frames(1);
    EXPECT_EQ(controller.currentMotor(), &follow);

    struct Case {
        int index;
        ch::CameraMotor* motor;  // what the controller holds afterwards
    };
    // The rows share one stage and their order counts. Index 3 comes once after 2 and once after
    // 1, and must keep the target motor the first time and the follow motor the second, which
    // shows it has no motor of its own.
    const std::vector<Case> cases = {{0, &first}, {2, &target}, {3, &target}, {1, &follow}, {3, &follow}};
    size_t lines = st.fx.capture.count("check switching motor");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        dd.setValue(c.index);
        ASSERT_EQ(dd.value(), c.index);
        sw.switchcamera();
        EXPECT_EQ(controller.currentMotor(), c.motor);
        // Each call adds exactly one line, for index 3 as well. Setting the drop-down's value must
        // add none, or the count would run ahead.
        EXPECT_EQ(st.fx.capture.count("check switching motor"), ++lines);
    }
}

// ---- ButtonsManager, goBack ----

namespace {

// Four screens in build order; each loaded screen holds the two movers.
struct BuildOrder {
    EngineFixture fx;
    BuildOrder() {
        // The order of registration gives the build index: "Zero" is 0 and "Three" is 3.
        // Reordering the names would change what every test on this fixture expects.
        for (const char* name : {"Zero", "One", "Two", "Three"})
            fx.screens.add(name, [](Scene& s) {
                // Every screen gets an object of the same name, so mover() works on whichever
                // screen is open.
                GameObject& g = s.createObject("Movers");
                g.addComponent<ButtonsManager>();
                g.addComponent<goBack>();
            });
        // Creates the engine without opening a screen; each test loads the one it wants to leave
        // from.
        fx.create();
    }
    template <class C>
    C& mover() { return *fx.scene().find("Movers")->getComponent<C>(); }
};

}  // namespace

TEST(MovesByBuildIndex, GoBackOpensThePreviousScreenAndAtIndexZeroChangesNothing) {
    struct Case {
        const char* from;
        const char* to;
    };
    // From "Three", index 3, the move asks for 2 and opens "Two". From "Zero" it asks for -1,
    // which no screen has, so "Zero" stays open.
    for (const Case& c : std::vector<Case>{{"Three", "Two"}, {"Two", "One"}, {"One", "Zero"}, {"Zero", "Zero"}}) {
        SCOPED_TRACE(c.from);
        BuildOrder b;
        ASSERT_TRUE(b.fx.engine->loadScreenNow(c.from));
        b.mover<goBack>().gobackscene();
        EXPECT_EQ(b.fx.scene().name(), c.from) << "the switch waits for the end of the frame";
        b.fx.frames(1);
        EXPECT_EQ(b.fx.scene().name(), c.to);
    }
    BuildOrder b;
    ASSERT_TRUE(b.fx.engine->loadScreenNow("Zero"));
    // A reloaded "Zero" would have the same name, so the scene's address is compared to tell a
    // reload from no change.
    const Scene* before = &b.fx.scene();
    b.mover<goBack>().gobackscene();
    b.fx.frames(1);
    EXPECT_EQ(&b.fx.scene(), before) << "not even reloaded";
    EXPECT_TRUE(b.fx.capture.contains(LogLevel::Error,
                                      "Screen with build index -1 couldn't be loaded because it is not registered"));
}

TEST(MovesByBuildIndex, LoadGameOpensTheScreenWithBuildIndexOneFromAnyScreen) {
    // Starts from below, at and above index 1, so a move relative to the open screen would fail at
    // least one of the rows.
    for (const char* from : {"Zero", "One", "Three"}) {
        SCOPED_TRACE(from);
        BuildOrder b;
        ASSERT_TRUE(b.fx.engine->loadScreenNow(from));
        // Kept for its address only. The scene is replaced in the next frame, so nothing may be
        // read through this pointer afterwards.
        const Scene* before = &b.fx.scene();
        b.mover<ButtonsManager>().LoadGame();
        b.fx.frames(1);
        EXPECT_EQ(b.fx.scene().name(), "One");
        EXPECT_NE(&b.fx.scene(), before) << "replaced, also when it was already open";
    }
}

// ---- ActionShowUI ----

TEST(ActionShowUI, ItLogsItsNumberShowsItsObjectAndTheListGoesOn) {
    Stage st;
    GameObject& card = st.object("Card");
    card.setActive(false);
    // The variable starts at 0 and the step after ActionShowUI sets it to 1, so reading 1 later
    // proves that the list went past the action.
    st.object("Globals").addComponent<ch::GlobalVariables>().define("Shown", int64_t{0});
    auto& list = st.object("Steps").addComponent<ch::Actions>();
    auto& show = list.add<ActionShowUI>();
    show.example = -42;
    show.ui_to_show = Handle<GameObject>(&card);
    list.add<ch::ActionVariableSet>("Shown", int64_t{1});
    st.fx.frames(1);
    // Runs this one action directly, without the list's next step; the true it returns stands for
    // being finished at once.
    EXPECT_TRUE(show.InstantExecute(nullptr, list, 0));
    EXPECT_TRUE(card.activeSelf());
    EXPECT_TRUE(logged(st.fx, "-42"));
    // Hidden again, so that the next check can only pass through the list's own run.
    card.setActive(false);
    list.execute(nullptr);
    EXPECT_TRUE(card.activeSelf());
    EXPECT_EQ(*ch::GlobalVariables::of(st.s())->wholeNumber("Shown"), 1) << "the step after it ran";
    // A copy of the list (instantiated with its object) shows the same card.
    auto copy = show.clone();
    card.setActive(false);
    EXPECT_TRUE(copy->instantExecute(nullptr, list, 0));
    EXPECT_TRUE(card.activeSelf());
}

// ---- ReadWriteEnable ----

TEST(ReadWriteEnable, TheStartListsTheRootsInOrderAndPutsTheRunnerSwitchOnGameStartToRest) {
    EngineFixture fx;
    // Everything is made inside the screen's builder, so the runner, the lister and the second
    // "GameStart" are all present when the components start.
    fx.screens.add("Editor", [](Scene& s) {
        GameObject& top = s.createObject("pnlTop");
        GameObject& cam = s.createObject("GameCamera");
        GameObject& gameStart = s.createObject("GameStart");
        auto& runner = gameStart.addComponent<HideObjects_Runner>();
        runner.pnlTop = Handle<GameObject>(&top);
        runner.rig.GameCamera = Handle<GameObject>(&cam);
        s.createObject("Lister").addComponent<ReadWriteEnable>();
        // As a run would have left them.
        top.setActive(false);
        // A second object of that name without a switch is passed over.
        s.createObject("GameStart");
    });
    fx.start("Editor");
    fx.frames(1);
    std::vector<std::string> names;
    // Keeps only the lines that begin with the prefix, as rfind with position 0 matches at the
    // start alone; other log output cannot disturb the comparison.
    for (const auto& line : fx.capture.texts())
        if (line.rfind("Nameu: ", 0) == 0) names.push_back(line);
    // The roots come in the order of their creation. The lister names itself too, and both objects
    // called "GameStart" appear, the one without a switch included.
    EXPECT_EQ(names, (std::vector<std::string>{"Nameu: pnlTop", "Nameu: GameCamera", "Nameu: GameStart",
                                               "Nameu: Lister", "Nameu: GameStart"}));
    EXPECT_TRUE(fx.scene().find("pnlTop")) << "stopGame showed the edit panel again";
}
