// The account components: the sign-in control's outcomes and files, the profile's label, and the
// two advert components on the app's profile screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account/components/mads.h"
#include "account/components/profile.h"
#include "account/components/show_adsx.h"
#include "account/components/sign_in.h"
#include "content/ads/placements.h"
#include "content/app_services.h"
#include "content/screens/editor_screen.h"
#include "content/screens/profile_screen.h"
#include "tests/support/backend_requests.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

using namespace platform::sign_in;

// A provider that answers every sign-in with what the test set, on a later frame.
class AnsweringProvider : public AccountProvider {
public:
    // Copied at the moment signIn is called, so a test has to set it before the login it is meant
    // for; a later change applies to the next call.
    SignInResult answer;
    int calls = 0;
    explicit AnsweringProvider(engine::Engine& e) : engine_(e) {}
    void configure(SignInConfiguration c) override { config_ = std::move(c); }
    const SignInConfiguration& configuration() const override { return config_; }
    // The returned operation is still open. The job posted to the main thread completes it through
    // a copy of the promise, so the control has to wait for its answer as it would with a real
    // provider.
    engine::AsyncOperation<SignInResult> signIn() override {
        ++calls;
        engine::AsyncPromise<SignInResult> p;
        engine_.mainThread().post([p, a = answer]() mutable { p.complete(a); });
        return p.operation();
    }
    void cancel() override {}
    // Stays false even between signIn and its posted answer.
    bool signInRunning() const override { return false; }

private:
    engine::Engine& engine_;
    SignInConfiguration config_;
};

// Takes the second step of a sign-in, after the provider has given an ID token. It notes each
// token whatever the outcome and, like AnsweringProvider, answers from a posted job.
class AnsweringCloudAuth : public CloudAuth {
public:
    AuthResult answer;
    std::optional<CloudUser> current;  // what currentUser gives after a success
    std::vector<std::string> tokens;   // the credentials' ID tokens
    explicit AnsweringCloudAuth(engine::Engine& e) : engine_(e) {}
    engine::AsyncOperation<AuthResult> signInWithCredential(const Credential& c) override {
        tokens.push_back(c.idToken);
        engine::AsyncPromise<AuthResult> p;
        engine_.mainThread().post([this, p, a = answer]() mutable {
            // The user is stored before the promise completes, so code that runs on completion
            // already finds it in currentUser. A cancelled or failed answer leaves signedIn_ as it
            // was. Unlike answer, current is read when the job runs, not when the call is made.
            if (a.status == AuthStatus::Succeeded) signedIn_ = current;
            p.complete(a);
        });
        return p.operation();
    }
    std::optional<CloudUser> currentUser() const override { return signedIn_; }

private:
    engine::Engine& engine_;
    std::optional<CloudUser> signedIn_;
};

// Puts a bare sign-in control on "Start" and the app's own profile screen beside it, so a test can
// follow a login from the control to the files it writes and the screen it opens.
class SignInControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The provider and the cloud service do not exist yet when this is registered, because
        // they need the engine. The builder fetches their pointers when the screen is built, so
        // "Start" must not be loaded before both are made below.
        fx.screens.add("Start", [this](engine::Scene& s) {
            auto& c = s.createObject("SignInControl").addComponent<SignIn>();
            c.provider = provider.get();
            c.cloudAuth = cloudAuth.get();
        });
        fx.screens.add(content::kProfileScreen, [this](engine::Scene& s) { content::buildProfileScreen(s, *services); });
        fx.create();
        provider = std::make_unique<AnsweringProvider>(*fx.engine);
        cloudAuth = std::make_unique<AnsweringCloudAuth>(*fx.engine);
        services = std::make_unique<content::AppServices>(level::DataFolder(fx.dataDir));
        fx.engine->loadScreenNow("Start");
        fx.frames(1);
    }
    // Needs "Start" to be the current screen: the result of find is used unchecked.
    void login() { fx.scene().find("SignInControl")->getComponent<SignIn>()->login(); }
    std::string file(const char* name) { return engine::files::readFile(fx.dataDir / name).valueOr("<none>"); }
    std::string profileText() { return fx.scene().find("emailtxt")->getComponent<engine::Text>()->text; }
    // Runs frames until the profile is the current screen, and returns false if the limit passes
    // first. The answers come from posted jobs, so a login has not landed yet when login()
    // returns.
    bool onProfile() {
        return fx.runUntil([&] { return fx.scene().name() == content::kProfileScreen; }, 60);
    }

    // Declared first and so destroyed last: provider and cloudAuth hold references to its engine.
    testsupport::EngineFixture fx;
    std::unique_ptr<AnsweringProvider> provider;
    std::unique_ptr<AnsweringCloudAuth> cloudAuth;
    std::unique_ptr<content::AppServices> services;
};

// Takes the control through each way a sign-in can end. Whatever the outcome, the player reaches
// the profile; what differs is which of the three files is written and with what text.
TEST_F(SignInControlTest, EveryOutcomeIsRecordedAndLandsOnTheProfile) {
    // The token is the same in each account, so the tokens that reach the cloud service can be
    // compared as a whole after the loop.
    const auto ok = [](std::string name, std::string email) {
        return SignInResult{SignInStatus::Succeeded, {}, {std::move(name), std::move(email), "sub", "the-id-token"}};
    };
    const struct {
        const char* what;
        SignInResult account;
        AuthResult user;
        std::optional<CloudUser> current;
        // Holds a fixed word for a cancellation, "cancelled" from the provider or "iscancelled2"
        // from the cloud service, and the message itself when the cloud service fails.
        const char* signing;     // "signing.txt"
        // Holds the message of a provider failure; a cloud failure goes to signing.txt instead.
        const char* signingu;    // "signingu.txt"
        // Written on success alone, as name, semicolon, e-mail. An empty e-mail still leaves the
        // semicolon, as in "Ada;".
        const char* accountFile; // "signingsuccess.txt"
    } cases[] = {
        {"provider cancelled", {SignInStatus::Cancelled, {}, {}}, {}, {}, "cancelled", "<none>", "<none>"},
        {"provider failed", {SignInStatus::Failed, "DEVELOPER_ERROR", {}}, {}, {}, "<none>", "DEVELOPER_ERROR", "<none>"},
        {"cloud cancelled", ok("Ada", "ada@example.com"), {AuthStatus::Cancelled, {}, {}}, {}, "iscancelled2", "<none>",
         "<none>"},
        {"cloud failed", ok("Ada", "ada@example.com"), {AuthStatus::Failed, "ID token has expired", {}}, {},
         "ID token has expired", "<none>", "<none>"},
        // The display name is the cloud user's; the e-mail is the service's current user's.
        {"signed in", ok("Provider Name", "p@example.com"), {AuthStatus::Succeeded, {}, {"Ada Lovelace", ""}},
         CloudUser{"ignored", "ada@example.com"}, "<none>", "<none>", "Ada Lovelace;ada@example.com"},
        {"an account without an e-mail", ok("Ada", ""), {AuthStatus::Succeeded, {}, {"Ada", ""}}, CloudUser{"Ada", ""},
         "<none>", "<none>", "Ada;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"signing.txt", "signingu.txt", "signingsuccess.txt"}) std::filesystem::remove(fx.dataDir / f);
        // The case before ended on the profile, which has no SignInControl object for login() to
        // find.
        fx.engine->loadScreen("Start");
        fx.frames(2);
        provider->answer = c.account;
        cloudAuth->answer = c.user;
        cloudAuth->current = c.current;
        login();
        ASSERT_TRUE(onProfile());
        EXPECT_EQ(file("signing.txt"), c.signing);
        EXPECT_EQ(file("signingu.txt"), c.signingu);
        EXPECT_EQ(file("signingsuccess.txt"), c.accountFile);
    }
    // Six cases but four tokens: the two that end at the provider have no token to pass on, while
    // the cancelled and failed cloud cases count because the token is noted before the answer.
    EXPECT_EQ(cloudAuth->tokens, std::vector<std::string>(4, "the-id-token")) << "the provider's token, as a credential";
    EXPECT_EQ(provider->configuration().webClientId, fx.engine->settings().oauthWebClientId);
    EXPECT_TRUE(provider->configuration().requestIdToken);
    EXPECT_FALSE(provider->configuration().requestEmail);
    EXPECT_FALSE(provider->configuration().requestProfile);
    EXPECT_FALSE(provider->configuration().useGameSignIn);
}

// The text has no semicolon, so it is no valid account, yet the profile opens: login() goes by the
// file being there, not by what it holds. The unchanged text shows that nothing was written over
// it.
TEST_F(SignInControlTest, AStoredAccountOpensTheProfileWithoutAskingTheProvider) {
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", "whatever"));
    login();
    ASSERT_TRUE(onProfile());
    EXPECT_EQ(provider->calls, 0);
    EXPECT_EQ(file("signingsuccess.txt"), "whatever");
}

// The account is split at semicolons and the first two fields are shown, so a name that itself
// contains one pushes the e-mail out: "Ada;Lovelace;..." shows Lovelace as the e-mail. Without a
// semicolon the default text stays.
TEST_F(SignInControlTest, TheProfileShowsBothFieldsOrKeepsItsText) {
    const struct {
        const char* account;  // nullptr: no file
        std::string shown;
    } cases[] = {
        {"Ada Lovelace;ada@example.com", "Names:Ada Lovelace\nEmail:ada@example.com"},
        {"Ada;Lovelace;ada@example.com", "Names:Ada\nEmail:Lovelace"},
        {"Ada;", "Names:Ada\nEmail:"},
        {"no separator", content::kProfileDefaultText},
        {nullptr, content::kProfileDefaultText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account ? c.account : "no file");
        std::filesystem::remove(fx.dataDir / "signingsuccess.txt");
        if (c.account) {
            ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", c.account));
        }
        // The account is read when the profile starts, so the file has to be in place before this
        // load, and the screen is loaded anew for each case.
        fx.engine->loadScreen(content::kProfileScreen);
        fx.frames(3);
        EXPECT_EQ(profileText(), c.shown);
    }
}

// The profile offers the sign-in control until there is an account file, and a signed-in player
// lands back on it without the control.
TEST_F(SignInControlTest, TheProfileOffersSignInUntilThereIsAnAccount) {
    // Set before the load, because buildProfileScreen is handed services while it builds the
    // screen.
    services->signInProvider = provider.get();
    services->cloudAuth = cloudAuth.get();
    fx.engine->loadScreen(content::kProfileScreen);
    fx.frames(3);
    ASSERT_NE(fx.scene().find("SignInButton"), nullptr);
    provider->answer = SignInResult{SignInStatus::Succeeded, {}, {"Ada", "ada@example.com", "sub", "the-id-token"}};
    cloudAuth->answer = AuthResult{AuthStatus::Succeeded, {}, {"Ada", ""}};
    cloudAuth->current = CloudUser{"Ada", "ada@example.com"};
    fx.scene().find("SignInButton")->getComponent<engine::Button>()->press();
    fx.frames(1);
    // The screen's name cannot tell when the sign-in is over, since it is the profile before and
    // after. The button's disappearance can, because the reloaded profile finds an account file
    // and leaves it out.
    ASSERT_TRUE(fx.runUntil([&] { return fx.scene().find("SignInButton") == nullptr; }, 60));
    EXPECT_EQ(fx.scene().name(), content::kProfileScreen);
    fx.frames(2);  // the profile reads the account when it starts
    EXPECT_EQ(file("signingsuccess.txt"), "Ada;ada@example.com");
    EXPECT_EQ(profileText(), "Names:Ada\nEmail:ada@example.com");
    EXPECT_EQ(provider->calls, 1);
}

// The advert components on the app's profile screen, with the app's placements file, against a
// real backend.
class AdvertComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerOptions o;
        o.devIssuer = true;
        backend = std::make_unique<testsupport::TestServer>(o);
        fx.screens.add("Start", [](engine::Scene&) {});
        fx.screens.add(content::kEditorScreen, [](engine::Scene&) {});  // where Back leads
        fx.screens.add(content::kProfileScreen, [this](engine::Scene& s) { content::buildProfileScreen(s, *services); });
        fx.create();
        fx.engine->loadScreenNow("Start");
        http = std::make_unique<engine::HttpClient>(fx.engine->mainThread(), fx.log);
        images = std::make_unique<engine::ImageLoader>(fx.engine->mainThread(), 1);
        auto placements = platform::ads::parsePlacements(content::advertPlacementsFile());
        // The placements are dereferenced just below, so a file that does not parse has to end the
        // set-up here.
        ASSERT_TRUE(placements) << placements.error().message;
        ads = std::make_unique<platform::ads::Ads>(*fx.engine, *http, *images,
                                                   platform::ads::Ads::Config{true, backend->baseUrl(), *placements});
        // The adverts advance by one tick after each frame, so a test moves them on by running
        // frames. The hook uses ads unchecked, so no frame may run once TearDown has reset it.
        fx.engine->setAfterFrame([this](engine::Engine&) { ads->tick(); });
        services = std::make_unique<content::AppServices>(level::DataFolder(fx.dataDir));
        services->ads = ads.get();
    }
    void TearDown() override {
        // The adverts were built on http and images, so they go before both.
        ads.reset();
        images.reset();
        http.reset();
    }
    // Gives the backend a game with a small one-colour picture. Adverts promote published games,
    // so without this call no placement can load.
    void publish(const std::string& game) {
        testsupport::publishGame(fx, *http, backend->baseUrl(), game,
                                 *engine::encodePng(engine::Image::filled(9, 16, {0.2f, 0.5f, 0.8f, 1})));
    }
    // Returns as soon as the screen is current, possibly before its components have started;
    // callers run the further frames they need. A failed assertion here ends this helper but not
    // the test that called it.
    void openProfile() {
        fx.engine->loadScreen(content::kProfileScreen);
        ASSERT_TRUE(fx.runUntil([&] { return fx.scene().name() == content::kProfileScreen; }, 10));
    }

    testsupport::EngineFixture fx;
    std::unique_ptr<testsupport::TestServer> backend;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<engine::ImageLoader> images;
    std::unique_ptr<platform::ads::Ads> ads;
    std::unique_ptr<content::AppServices> services;
};

TEST_F(AdvertComponentsTest, TheAppsPlacementsFileNamesBothPlacements) {
    auto placements = platform::ads::parsePlacements(content::advertPlacementsFile());
    ASSERT_TRUE(placements);
    // Stops the test before the indexing below if an entry is missing. The order is checked too:
    // interstitial first, banner second.
    ASSERT_EQ(placements->size(), 2u);
    EXPECT_EQ((*placements)[0].name, ShowAdsx::kInterstitialPlacement);
    EXPECT_EQ((*placements)[0].kind, platform::ads::PlacementKind::Interstitial);
    EXPECT_EQ((*placements)[1].name, ShowAdsx::kBannerPlacement);
    EXPECT_EQ((*placements)[1].kind, platform::ads::PlacementKind::Banner);
}

// Follows one interstitial through loading, showing, closing and loading again. ShowAdsx tries to
// show it when the screen starts, so an advert that finishes loading during a visit waits for the
// next occasion.
TEST_F(AdvertComponentsTest, ShowAdsxLoadsBothAndTheNextVisitShowsTheInterstitial) {
    publish("castle");
    openProfile();
    platform::ads::Placement* interstitial = ads->placement(ShowAdsx::kInterstitialPlacement);
    platform::ads::Placement* banner = ads->placement(ShowAdsx::kBannerPlacement);
    // The frames are counted one by one from here: the first starts the banner's load, the second
    // logs the initialisation and starts the interstitial's.
    fx.frames(1);  // the screen's components start
    EXPECT_TRUE(banner->isLoading()) << "the banner loads at once";
    EXPECT_FALSE(interstitial->isLoading()) << "the interstitial waits for the initialisation";
    EXPECT_FALSE(fx.capture.contains("Ads SDK initialized"));
    fx.frames(1);
    EXPECT_TRUE(fx.capture.contains("Ads SDK initialized"));
    EXPECT_TRUE(interstitial->isLoading());
    ASSERT_TRUE(fx.runUntil([&] { return interstitial->isLoaded() && banner->isShowing(); }));
    EXPECT_EQ(fx.scene().find("Interstitial Ad"), nullptr) << "nothing was loaded when the screen started";

    // Back to the editor: MAds shows what is loaded, over the screen that opens.
    fx.scene().find("BackButton")->getComponent<engine::Button>()->press();
    ASSERT_TRUE(fx.runUntil(
        [&] { return fx.scene().name() == content::kEditorScreen && fx.scene().find("Interstitial Ad") != nullptr; }, 10));
    fx.scene().find("AdCloseButton")->getComponent<engine::Button>()->press();
    // An advert is used up by being shown, so the placement has to load another.
    EXPECT_FALSE(interstitial->isLoaded());

    // The next visit: ShowAdsx loads it again; a visit after that shows it when the screen starts.
    openProfile();
    ASSERT_TRUE(fx.runUntil([&] { return interstitial->isLoaded(); }));
    // Leaves through "Start" and not by the Back button, where MAds would show the loaded
    // interstitial and use it up before the next visit.
    fx.engine->loadScreen("Start");
    fx.frames(2);
    openProfile();
    fx.frames(2);
    EXPECT_NE(fx.scene().find("Interstitial Ad"), nullptr);
}

TEST_F(AdvertComponentsTest, MAdsLogsTheBannersFailureAndItsButtonShowsOnlyWhatIsLoaded) {
    openProfile();  // nothing is published: no advert can load
    ASSERT_TRUE(fx.runUntil([&] { return fx.capture.contains("Banner ad failed to load: no published game to promote"); }));
    auto* mads = fx.scene().findObjectOfType<MAds>();
    ASSERT_NE(mads, nullptr);
    // With nothing published the interstitial cannot have loaded, so the press must leave the
    // scene without an advert object.
    mads->OnClickShowGameSceneButton();
    fx.frames(2);
    EXPECT_EQ(fx.scene().find("Interstitial Ad"), nullptr);
}

}  // namespace
