/*
 * A press builds the message at once and leaves the sending to a task that resumes at the end of
 * the frame and reads `body` only then, so the text sent is the one `body` holds at that moment.
 */
#include "account/components/share_button.h"

#include "catalogue/components/grid_view_games.h"

namespace share = platform::share;

void ShareButton::share() {
    body = "Download Plovik and play my game - " + GridViewGames::scenenamexs + " .You can download from " + storeLink_;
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
    // Checked after the wait, so a press without a sheet still updates `body`.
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
