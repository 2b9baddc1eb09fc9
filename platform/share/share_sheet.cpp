/*
 * Implements the clipboard and URL opener on SDL, and the share sheet that reaches both only
 * through their interfaces. A share logs the intent, looks up its text, copies it and shows the
 * toast; a missing text or failed copy ends it early. SDL's error text comes back in a
 * base::Result, which the share sheet turns into a log line.
 */
#include <SDL.h>

#include "platform/share.h"

namespace platform::share {
namespace {

class SdlClipboard final : public Clipboard {
public:
    base::Result<void> setText(const std::string& text) override {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return base::Error{"no clipboard without a window"};
        if (SDL_SetClipboardText(text.c_str()) != 0) return base::Error{std::string("clipboard: ") + SDL_GetError()};
        return {};
    }
};

}  // namespace

std::optional<std::string> Intent::extra(std::string_view key) const {
    std::optional<std::string> value;
    // No early exit: with puts A=1, A=2 the second match overwrites the first and 2 is returned.
    for (const auto& [k, v] : extras)
        if (k == key) value = v;
    return value;
}

std::unique_ptr<Clipboard> systemClipboard() { return std::make_unique<SdlClipboard>(); }

UrlOpener systemUrlOpener() {
    return [](const std::string& url) -> base::Result<void> {
        if (SDL_OpenURL(url.c_str()) != 0) return base::Error{std::string("cannot open ") + url + ": " + SDL_GetError()};
        return {};
    };
}

void ShareSheet::startChooser(const Intent& intent, const std::string& title) {
    log_->info("share intent: action " + intent.action);
    log_->info("share intent: type " + intent.type);
    for (const auto& [key, value] : intent.extras) log_->info("share intent: extra " + key + " = " + value);
    log_->info("share intent: chooser \"" + title + "\"");
    const auto text = intent.extra(kExtraText);
    // Only an absent text stops here; an empty one is still copied.
    if (!text) return;
    if (auto copied = clipboard_->setText(*text); !copied) {
        log_->info("share: " + copied.error().message);
        return;
    }
    if (toasts_) toasts_->show(kCopiedToast);
}

void ShareSheet::openUrl(const std::string& url) {
    if (url.empty()) {
        log_->info("no address to open");
        return;
    }
    // Logged after the opener returns, so a failure leaves only its reason in the log.
    if (auto opened = opener_(url); !opened) {
        log_->info(opened.error().message);
        return;
    }
    log_->info("opening " + url);
}

}  // namespace platform::share
