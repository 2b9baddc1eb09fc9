// House adverts against a real plovik-server: placements from the settings format, loads after
// their delay, the interstitial over screen switches, banners with their screen, and every way a
// load fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ads.h"
#include "platform/ads/game_list.h"
#include "tests/support/backend_requests.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

using namespace platform::ads;
using ::testing::HasSubstr;

// Runs adverts in a test engine with a local server behind them and observes them from outside. A
// typical test publishes a game, builds Ads from this placements text, initialises it and loads a
// placement. Frames then drive Ads through an after-frame hook, while the test reads listeners,
// placement state and the objects in the scene. Games are published before the load, since a load
// picks from what the server lists.
constexpr const char* kPlacements = R"(
# the app's two, one of each kind
[Interstitial Ad]
kind = interstitial
load-delay = 1

[Banner Ad]
kind = banner
load-delay = 0.5
position = top

[Self Loading]
kind = interstitial
auto-load = yes
)";

// Owns the server, the engine and the services Ads is built on. Ads itself is made by each test
// through makeAds, after any games it needs are published.
class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerOptions o;
        o.devIssuer = true;
        backend = std::make_unique<testsupport::TestServer>(o);
        // Both screens are empty, so the panels and strips a test finds in them come from the
        // adverts.
        fx.screens.add("A", [](engine::Scene&) {});
        fx.screens.add("B", [](engine::Scene&) {});
        fx.create();
        fx.engine->loadScreenNow("A");
        // The HTTP client and the image loader take the engine's main thread, so fx.create() must
        // have run before them.
        http = std::make_unique<engine::HttpClient>(fx.engine->mainThread(), fx.log);
        images = std::make_unique<engine::ImageLoader>(fx.engine->mainThread(), 1);
    }
    // Ads goes first because it was built on the image loader and the HTTP client. The after-frame
    // hook may outlast it, which is why the hook tests the pointer before using it.
    void TearDown() override {
        ads.reset();
        images.reset();
        http.reset();
    }
    // An empty host means the test's own server; a test passes another to make the backend
    // unreachable. A second call replaces the earlier Ads.
    Ads& makeAds(bool enabled = true, std::string host = {}) {
        auto placements = parsePlacements(kPlacements);
        EXPECT_TRUE(placements) << placements.error().message;
        ads = std::make_unique<Ads>(*fx.engine, *http, *images,
                                    Ads::Config{enabled, host.empty() ? backend->baseUrl() : host, *placements});
        // Nothing else in the fixture calls tick(), so adverts advance only while frames run. The
        // hook captures the fixture and looks ads up each time, so it follows a replacement and
        // does nothing after a reset.
        fx.engine->setAfterFrame([this](engine::Engine&) {
            if (ads) ads->tick();
        });
        return *ads;
    }
    // Publishes a game as the backend's publishing routes take it; image "" leaves its thumbnail out.
    void publish(const std::string& game, const std::string& image) {
        testsupport::publishGame(fx, *http, backend->baseUrl(), game, image);
    }
    // A plain one-colour picture; its size is what lets a test recognise it again after the
    // download.
    static std::string png(int w, int h) { return *engine::encodePng(engine::Image::filled(w, h, {0.2f, 0.6f, 0.3f, 1})); }
    engine::GameObject* find(const char* name) { return fx.scene().find(name); }
    std::string textOf(const char* name) {
        engine::GameObject* g = find(name);
        auto* t = g ? g->getComponent<engine::Text>() : nullptr;
        return t ? t->text : std::string("<none>");
    }

    // Members are destroyed in reverse order, so the engine, declared first, outlives everything
    // that was built on it.
    testsupport::EngineFixture fx;
    std::unique_ptr<testsupport::TestServer> backend;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<engine::ImageLoader> images;
    std::unique_ptr<Ads> ads;
};

TEST(AdPlacementsFile, ReadsEveryKeyAndNamesTheLineOfAMistake) {
    auto ok = parsePlacements(kPlacements);
    ASSERT_TRUE(ok) << ok.error().message;
    ASSERT_EQ(ok->size(), 3u);
    EXPECT_EQ((*ok)[0].name, "Interstitial Ad");
    EXPECT_EQ((*ok)[0].kind, PlacementKind::Interstitial);
    // The section has no auto-load key, so this checks the default.
    EXPECT_FALSE((*ok)[0].autoLoad);
    EXPECT_DOUBLE_EQ((*ok)[0].loadDelaySeconds, 1);
    EXPECT_EQ((*ok)[1].kind, PlacementKind::Banner);
    EXPECT_EQ((*ok)[1].position, BannerPosition::Top);
    EXPECT_TRUE((*ok)[2].autoLoad);
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"kind = banner\n", "line 1: 'kind' comes before any [placement]"},
        {"[A]\nkind = popup\n", "line 2: kind is interstitial or banner, not 'popup'"},
        {"[A]\nkind = banner\nload-delay = -1\n", "line 3: load-delay is a number of seconds, not '-1'"},
        {"[A]\nkind = banner\nload-delay = soon\n", "line 3: load-delay is a number of seconds, not 'soon'"},
        {"[A]\nkind = banner\nauto-load = maybe\n", "line 3: auto-load is yes or no, not 'maybe'"},
        {"[A]\nkind = banner\ncolour = red\n", "line 3: unknown key 'colour'"},
        {"[A]\nkind = banner\n[A]\nkind = banner\n", "line 3: placement 'A' is configured twice"},
        {"[A]\nload-delay = 1\n[B]\nkind = banner\n", "line 1: placement 'A' has no kind"},
        {"[A]\nkind banner\n", "line 2: expected key = value"},
        {"[]\n", "line 1: a section is written [Placement name]"},
    };
    for (const auto& c : bad) {
        auto r = parsePlacements(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message, c.error);
    }
}

TEST_F(AdsTest, AnInterstitialLoadsAfterItsDelayAndStaysUpOverScreenSwitchesUntilClosed) {
    publish("castle", png(9, 16));
    Ads& a = makeAds();
    Placement* p = a.placement("Interstitial Ad");
    ASSERT_NE(p, nullptr);
    // An unknown name gives null and a warning in the log, so a misspelt placement can be traced.
    EXPECT_EQ(a.placement("Video Ad"), nullptr);
    EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Warning, "no advert placement named 'Video Ad'"));
    int loaded = 0, shown = 0, closed = 0;
    p->onLoaded.addListener([&] { ++loaded; });
    p->onShown.addListener([&] { ++shown; });
    p->onClosed.addListener([&] { ++closed; });

    p->load();  // before initialisation: waits for it
    // 120 frames are two seconds, twice the configured delay, so a load still pending here is held
    // back by the missing initialisation and not by the delay.
    fx.frames(120);
    EXPECT_TRUE(p->isLoading());
    std::optional<InitializationStatus> status;
    a.initialize([&](const InitializationStatus& s) { status = s; });
    EXPECT_FALSE(status) << "initialisation completes on a later frame";
    // Timed from initialisation, not from load(): the request is already two seconds old, yet the
    // full second of delay is still to come.
    const double asked = fx.engine->time().unscaledTime();
    ASSERT_TRUE(fx.runUntil([&] { return p->isLoaded(); }));
    EXPECT_TRUE(status && status->advertsEnabled);
    EXPECT_NEAR(fx.engine->time().unscaledTime() - asked, 1.0, 0.1) << "the configured delay";
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(p->advert()->gameName, "castle");
    // The width of the published 9 by 16 picture shows that the thumbnail was downloaded and
    // decoded.
    EXPECT_EQ(p->advert()->thumbnail->width, 9);

    p->show();
    EXPECT_EQ(shown, 1);
    ASSERT_NE(find("Interstitial Ad"), nullptr);
    EXPECT_EQ(textOf("AdGameName"), "castle");
    EXPECT_FALSE(p->isLoaded()) << "showing consumes the advert";
    // A screen opened right after the show opens beneath it: its first frame already has the panel.
    fx.engine->loadScreen("B");
    // loadScreen switches on a later frame, unlike the loadScreenNow of SetUp, so frames must pass
    // before the new scene is examined.
    fx.frames(2);
    ASSERT_EQ(fx.scene().name(), "B");
    ASSERT_NE(find("Interstitial Ad"), nullptr);
    EXPECT_EQ(shown, 1) << "moving the panel is not a second show";
    find("AdCloseButton")->getComponent<engine::Button>()->press();
    // onClosed has run by the time press() returns; the panel is only looked for once further
    // frames have passed.
    EXPECT_EQ(closed, 1);
    fx.frames(2);
    EXPECT_EQ(find("Interstitial Ad"), nullptr);
    p->show();  // nothing loaded: nothing happens
    fx.frames(2);
    EXPECT_EQ(find("Interstitial Ad"), nullptr);
    EXPECT_EQ(shown, 1);
}

TEST_F(AdsTest, ABannerDisplaysOnceLoadedAndGoesWithItsScreen) {
    publish("castle", png(9, 16));
    Ads& a = makeAds();
    // An empty callback is allowed when the caller does not need the status.
    a.initialize({});
    Placement* banner = a.placement("Banner Ad");
    banner->load();
    // load() has just added the strip, so it is the newest root object and the last in the list.
    // No frame has run since.
    engine::GameObject* strip = fx.scene().rootObjects().back();
    ASSERT_EQ(strip->name(), "Banner Ad") << "the strip stands from the load on";
    EXPECT_FALSE(strip->activeSelf()) << "hidden until loaded";
    ASSERT_TRUE(fx.runUntil([&] { return banner->isShowing(); }));
    EXPECT_EQ(textOf("BannerText"), "Play castle");
    banner->show();  // a banner shows itself; show does nothing more
    fx.engine->loadScreen("B");
    fx.frames(2);
    // Unlike the interstitial, a banner does not move to the next screen: its advert is lost with
    // the strip and load() must be called again there.
    EXPECT_FALSE(banner->isLoaded());
    EXPECT_EQ(find("Banner Ad"), nullptr);
    banner->load();
    ASSERT_TRUE(fx.runUntil([&] { return banner->isShowing(); }));
    EXPECT_EQ(fx.scene().name(), "B");
}

// Each row breaks the load at a different step: an empty game list, a list that cannot be fetched,
// a thumbnail that is missing and one that cannot be decoded. The reason names the step, and the
// game where there is one.
TEST_F(AdsTest, AFailedLoadGivesItsReason) {
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string host;
        std::string reason;
    } cases[] = {
        {"nothing published", [] {}, "", "no published game to promote"},
        {"no backend", [] {}, "http://127.0.0.1:1", "the game list: Cannot connect to destination host"},
        {"no thumbnail", [&] { publish("bare", ""); }, "", "the thumbnail of bare: HTTP/1.1 404 Not Found"},
        {"not a picture", [&] { publish("junk", std::string(300, 'x')); }, "", "the thumbnail of junk is not a PNG image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's Ads was pointed at the old server, so it is dropped before that
        // server is replaced. prepare() comes after the replacement because it publishes to
        // whatever backend holds.
        ads.reset();
        server::ServerOptions o;
        o.devIssuer = true;
        backend = std::make_unique<testsupport::TestServer>(o);  // each case its own published games
        c.prepare();
        Ads& a = makeAds(true, c.host);
        a.initialize({});
        Placement* p = a.placement("Interstitial Ad");
        std::vector<std::string> reasons;
        p->onFailedToLoad.addListener([&](const std::string& r) { reasons.push_back(r); });
        p->load();
        ASSERT_TRUE(fx.runUntil([&] { return !reasons.empty(); }));
        // Comparing the whole list also checks that the failure was reported once, not just that
        // its text is right.
        EXPECT_EQ(reasons, std::vector<std::string>{c.reason});
        EXPECT_FALSE(p->isLoaded());
        EXPECT_FALSE(p->isLoading()) << "nothing is retried";
    }
}

TEST_F(AdsTest, AdvertsTurnedOffStillInitialiseButNeverLoadOrShow) {
    publish("castle", png(9, 16));
    Ads& a = makeAds(false);
    std::optional<InitializationStatus> status;
    a.initialize([&](const InitializationStatus& s) { status = s; });
    // One frame is enough for the status to arrive, even with adverts turned off.
    fx.frames(1);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->advertsEnabled);
    std::vector<std::string> reasons;
    for (const char* name : {"Interstitial Ad", "Banner Ad"}) {
        a.placement(name)->onFailedToLoad.addListener([&](const std::string& r) { reasons.push_back(r); });
        a.placement(name)->load();
    }
    // Two seconds outlast both configured delays, 1 and 0.5 seconds, so a load that wrongly went
    // ahead would have had time to get going.
    fx.frames(120);
    // One reason for each placement. Callers hear of a refusal through the same event as a failed
    // load, so they need no special case for adverts being off.
    EXPECT_EQ(reasons, (std::vector<std::string>{"adverts are turned off", "adverts are turned off"}));
    a.placement("Interstitial Ad")->show();
    fx.frames(1);
    EXPECT_EQ(find("Interstitial Ad"), nullptr);
    // With adverts on, load() creates the banner's strip at once; here not even a hidden one may
    // be left.
    EXPECT_EQ(find("Banner Ad"), nullptr);
}

TEST_F(AdsTest, AutomaticLoadingAndPlacementsThatNeverLoad) {
    publish("castle", png(9, 16));
    Ads& a = makeAds();
    Placement* self = a.placement("Self Loading");
    a.initialize({});
    // No load() is called here; auto-load in the placement's section is what starts it.
    ASSERT_TRUE(fx.runUntil([&] { return self->isLoaded(); })) << "loads after initialisation by itself";
    self->show();
    find("AdCloseButton")->getComponent<engine::Button>()->press();
    // Checked with no frame in between, so the next load has already begun when press() returns.
    EXPECT_TRUE(self->isLoading()) << "and again after each show";

    // The result tells whether the name is a configured placement, hence false for 'Video Ad'
    // below.
    ASSERT_TRUE(a.neverLoad("Interstitial Ad"));
    EXPECT_FALSE(a.neverLoad("Video Ad"));
    Placement* never = a.placement("Interstitial Ad");
    int events = 0;
    never->onLoaded.addListener([&] { ++events; });
    never->onFailedToLoad.addListener([&](const std::string&) { ++events; });
    never->load();
    // Ten seconds against a delay of one: the placement stays in its loading state and reports
    // neither success nor failure.
    fx.frames(600);
    EXPECT_TRUE(never->isLoading());
    EXPECT_FALSE(never->isLoaded());
    EXPECT_EQ(events, 0);
}

TEST_F(AdsTest, ListenersOfAComponentEndWithIt) {
    publish("castle", png(9, 16));
    Ads& a = makeAds();
    a.initialize({});
    Placement* p = a.placement("Interstitial Ad");
    engine::GameObject& owner = fx.scene().createObject("Owner");
    auto& component = owner.addComponent<engine::Text>();
    int calls = 0;
    // The handle ties the listener to the component, so the caller need not remove it when the
    // component goes.
    p->onLoaded.addListener(engine::Handle<engine::Component>(&component), [&] { ++calls; });
    EXPECT_EQ(p->onLoaded.listenerCount(), 1u);
    fx.scene().destroy(owner);
    // Destruction takes effect as the frame ends, so a frame must pass before the listener count
    // can drop.
    fx.frames(1);
    EXPECT_EQ(p->onLoaded.listenerCount(), 0u);
    p->load();
    ASSERT_TRUE(fx.runUntil([&] { return p->isLoaded(); }));
    // The load did complete, so a listener still attached would have been counted.
    EXPECT_EQ(calls, 0);
}

}  // namespace

TEST(PromotableGames, AListWithANulByteIsNoList) {
    using namespace std::string_literals;
    // The plain list is accepted, which shows that the next one is refused for its NUL and not for
    // its form.
    EXPECT_EQ(platform::ads::promotableGames(R"([{"gamename":"a"}])"), std::vector<std::string>{"a"});
    // The s suffix keeps the full length of the literal; without it the text would end at the NUL
    // and look like a valid list holding only "a". The expected answer is no games at all, not the
    // part before the NUL.
    EXPECT_TRUE(platform::ads::promotableGames("[{\"gamename\":\"a\"}]\0[{\"gamename\":\"b\"}]"s).empty());
}
