// Sharing and toasts through the desktop stand-ins: the intent the share control would send, the
// clipboard and the toast that stand in for the chooser, the store link, and toasts from any thread.
#include <gtest/gtest.h>

#include <thread>

#include "account/components/share_button.h"
#include "account/components/show_toast.h"
#include "catalogue/components/grid_view_games.h"
#include "platform/share.h"
#include "platform/toast.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace share = platform::share;
namespace toast = platform::toast;

constexpr const char* kLink = "https://play.example/store/plovik";

struct Fixture : testsupport::EngineFixture {
    share::ProcessClipboard clipboard;
    std::vector<std::string> opened;
    std::unique_ptr<toast::Toasts> toasts;
    std::unique_ptr<share::ShareSheet> sheet;
    share::Clipboard* clipboardInUse = &clipboard;

    Fixture() {
        screens.add("main", [this](engine::Scene& s) {
            s.createObject("Share").addComponent<ShareButton>(sheet.get(), kLink);
            s.createObject("ToastButton").addComponent<ShowToast>(toasts.get());
        });
        screens.add("other", [](engine::Scene&) {});
        create();
        toasts = std::make_unique<toast::Toasts>(*engine);
        sheet = std::make_unique<share::ShareSheet>(log, *clipboardInUse, toasts.get(), [this](const std::string& url) {
            opened.push_back(url);
            return base::Result<void>();
        });
        engine->loadScreenNow("main");
    }
    ~Fixture() {
        sheet.reset();
        toasts.reset();
    }
    ShareButton& button() { return *scene().find("Share")->getComponent<ShareButton>(); }
    ShowToast& toastButton() { return *scene().find("ToastButton")->getComponent<ShowToast>(); }
    // The log lines from the first one that starts with prefix on.
    std::vector<std::string> linesFrom(const std::string& prefix) {
        auto all = capture.texts();
        auto it = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return std::vector<std::string>(it, all.end());
    }
};

TEST(ShareButton, SendsTheGamesMessageAtTheEndOfTheFrameAsTheIntentWouldCarryIt) {
    for (const std::string game : {"castle", ""}) {
        SCOPED_TRACE(game);
        Fixture fx;
        fx.frames(1);
        GridViewGames::scenenamexs = game;
        fx.button().share();
        // With no game chosen, two spaces stand where the name would be.
        const std::string body = game.empty()
                                     ? std::string("Download Plovik and play my game -  .You can download from ") + kLink
                                     : std::string("Download Plovik and play my game - castle .You can download from ") + kLink;
        EXPECT_EQ(fx.button().body, body);
        EXPECT_TRUE(fx.linesFrom("share intent:").empty());  // not before the frame has ended
        fx.frames(1);
        const std::string subject = "Download Plovik,do give it try and enjoy \n";
        EXPECT_EQ(fx.button().subject, subject);
        EXPECT_EQ(fx.linesFrom("share intent:"),
                  (std::vector<std::string>{
                      "share intent: action android.intent.action.SEND",
                      "share intent: type text/plain",
                      "share intent: extra android.intent.extra.SUBJECT = " + subject,
                      "share intent: extra android.intent.extra.TITLE = TITLE",
                      "share intent: extra android.intent.extra.TEXT = " + subject,
                      "share intent: extra android.intent.extra.TEXT = " + body,
                      "share intent: chooser \"Share Via\"",
                  }));
        // What a receiving app would get is on the clipboard, and a toast says so.
        EXPECT_EQ(fx.clipboard.text(), body);
        fx.frames(2);
        EXPECT_EQ(fx.toasts->showing(), share::kCopiedToast);
    }
}

TEST(ShareButton, TheStoreControlOpensTheStoreLinkAndAClipboardThatFailsIsLogged) {
    Fixture fx;
    fx.frames(1);
    fx.button().openPlaystore();
    EXPECT_EQ(fx.opened, std::vector<std::string>{kLink});
    EXPECT_TRUE(fx.capture.contains(std::string("opening ") + kLink));

    // SDL's clipboard needs a window; without one the share says why and shows no toast.
    auto system = share::systemClipboard();
    share::ShareSheet headless(fx.log, *system, fx.toasts.get(), [](const std::string&) {
        return base::Result<void>(base::Error{"no handler"});
    });
    share::Intent intent;
    intent.putExtra(share::kExtraText, "hello");
    headless.startChooser(intent, "Share Via");
    EXPECT_TRUE(fx.capture.contains("share: no clipboard without a window"));
    headless.openUrl(kLink);
    EXPECT_TRUE(fx.capture.contains("no handler"));
    fx.frames(2);
    EXPECT_EQ(fx.toasts->showing(), "");
}

TEST(ShowToast, ShowsItsTextForAboutTwoSecondsOnceStartedEvenWhileTheGameIsPaused) {
    Fixture fx;
    fx.toastButton().showToastOnUiThread("too early");  // before its start: the handles are not taken
    fx.frames(3);
    EXPECT_EQ(fx.toasts->showing(), "");
    EXPECT_EQ(fx.scene().find(toast::kToastObjectName), nullptr);

    fx.engine->time().setTimeScale(0);
    fx.toastButton().showToastOnUiThread("Saved!");
    EXPECT_EQ(fx.toastButton().toastString, "Saved!");
    fx.frames(2);
    EXPECT_TRUE(fx.capture.contains("ToastButton: Running on UI thread"));
    EXPECT_EQ(fx.toasts->showing(), "Saved!");
    ASSERT_NE(fx.scene().find(toast::kToastObjectName), nullptr);
    fx.frames(100);  // 1.7 s
    EXPECT_EQ(fx.toasts->showing(), "Saved!");
    fx.frames(30);
    EXPECT_EQ(fx.toasts->showing(), "");
    EXPECT_EQ(fx.scene().find(toast::kToastObjectName), nullptr);
    fx.engine->time().setTimeScale(1);
}

TEST(Toasts, MayBeAskedForFromAnyThreadAndANewerOneReplacesTheOneShowing) {
    Fixture fx;
    fx.frames(1);
    std::thread worker([&] { fx.toasts->show("from a worker"); });
    worker.join();
    fx.frames(2);
    EXPECT_EQ(fx.toasts->showing(), "from a worker");
    fx.frames(90);
    fx.toasts->show("newer", toast::Length::Short);
    fx.frames(2);
    EXPECT_EQ(fx.toasts->showing(), "newer");
    fx.frames(90);  // the newer one has its own two seconds
    EXPECT_EQ(fx.toasts->showing(), "newer");

    // A toast goes with its screen; the next screen shows its own.
    ASSERT_TRUE(fx.engine->loadScreenNow("other"));
    EXPECT_EQ(fx.toasts->showing(), "");
    fx.toasts->show("on the other screen");
    fx.frames(2);
    EXPECT_EQ(fx.toasts->showing(), "on the other screen");
}

}  // namespace

TEST(ShareButton, WithoutAStoreListingTheMessageLinksToTheGamesWebPage) {
    Fixture fx;
    fx.frames(1);
    GridViewGames::scenenamexs = "Ramp Rally";
    ShareButton& web = fx.scene().createObject("WebShare").addComponent<ShareButton>(fx.sheet.get(), "",
                                                                                      "https://games.example.org");
    web.share();
    EXPECT_EQ(web.body,
              "Download Plovik and play my game - Ramp Rally .You can download from "
              "https://games.example.org/games/Ramp%20Rally");
    // A store listing, when set, stays the link.
    fx.button().share();
    EXPECT_EQ(fx.button().body, std::string("Download Plovik and play my game - Ramp Rally .You can download from ") + kLink);
}
