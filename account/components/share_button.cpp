/*
 * Composes the message at the press and sends it later: share() fills body from the chosen game
 * and a link, then starts sendAtEndOfFrame(), which reads subject and body once the frame has
 * ended. A second press within the same frame therefore changes what the first one sends.
 */
#include "account/components/share_button.h"

#include "catalogue/components/grid_view_games.h"
#include "net/url_encoding.h"

namespace share = platform::share;

void ShareButton::share() {
    const std::string& game = GridViewGames::scenenamexs;
    // The store link wins when it is set; with neither address set the link is empty.
    const std::string link =
        storeLink_.empty() && !catalogue_.empty() ? catalogue_ + "/games/" + net::percentEncode(game) : storeLink_;
    body = "Download Plovik and play my game - " + game + " .You can download from " + link;
    startTask(sendAtEndOfFrame());
}

engine::Task ShareButton::sendAtEndOfFrame() {
    co_await engine::EndOfFrame{};
    share::Intent intent;
    intent.setAction(share::kActionSend);
    intent.setType("text/plain");
    intent.putExtra(share::kExtraSubject, subject);
    intent.putExtra(share::kExtraTitle, "TITLE");
    intent.putExtra(share::kExtraText, subject);
    intent.putExtra(share::kExtraText, body);  // replaces the subject as the text a receiver reads
    if (!sheet_) {
        log().error("ShareButton: no share sheet is wired in");
        co_return;
    }
    sheet_->startChooser(intent, kChooserTitle);
}

void ShareButton::openPlaystore() {
    if (sheet_) sheet_->openUrl(storeLink_);
    else log().error("ShareButton: no share sheet is wired in");
}
