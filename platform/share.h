#pragma once
// Sharing, the stand-in for the phone system's share sheet and store app on a desktop. An Intent is
// built as on the phone (action, type, extras in the order put); ShareSheet::startChooser does what
// the chooser would lead to here: it logs the intent it would have sent, puts the text a receiving
// app would get on the clipboard and says so in a toast. openUrl hands an address to the system's
// handler (a browser for https, the store app where one is registered).
//
// Threads: frame-loop thread. Ownership: main owns the share sheet, its clipboard and the toasts;
// they must outlive it. Failures (no clipboard, no handler) are logged, never thrown.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/engine/log.h"
#include "platform/toast.h"

namespace platform::share {

// The names the phone's share intent uses.
inline constexpr const char* kActionSend = "android.intent.action.SEND";
inline constexpr const char* kExtraSubject = "android.intent.extra.SUBJECT";
inline constexpr const char* kExtraTitle = "android.intent.extra.TITLE";
inline constexpr const char* kExtraText = "android.intent.extra.TEXT";

struct Intent {
    std::string action;
    std::string type;
    // Every putExtra in order; a later put of a key replaces what a receiver reads for it.
    std::vector<std::pair<std::string, std::string>> extras;

    void setAction(std::string a) { action = std::move(a); }
    void setType(std::string t) { type = std::move(t); }
    void putExtra(std::string key, std::string value) { extras.emplace_back(std::move(key), std::move(value)); }
    // What a receiver reads for key: the value of its last put.
    std::optional<std::string> extra(std::string_view key) const;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual base::Result<void> setText(const std::string& text) = 0;
};

// The desktop's clipboard through SDL. It needs SDL's video subsystem (a window is open); without
// it setText fails.
std::unique_ptr<Clipboard> systemClipboard();

// A clipboard of this process alone, for runs without a window.
class ProcessClipboard final : public Clipboard {
public:
    base::Result<void> setText(const std::string& text) override {
        text_ = text;
        return {};
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Hands an address to the system's handler. The default one is SDL_OpenURL.
using UrlOpener = std::function<base::Result<void>(const std::string& url)>;
UrlOpener systemUrlOpener();

class ShareSheet {
public:
    // toasts may be null (no toast is shown then).
    ShareSheet(engine::Log& log, Clipboard& clipboard, toast::Toasts* toasts, UrlOpener opener = systemUrlOpener())
        : log_(&log), clipboard_(&clipboard), toasts_(toasts), opener_(std::move(opener)) {}

    // Logs "share intent: action A", "share intent: type T", one "share intent: extra KEY = VALUE"
    // per put in order, and "share intent: chooser \"TITLE\""; then puts the intent's text (its last
    // EXTRA_TEXT) on the clipboard and shows a toast saying so.
    void startChooser(const Intent& intent, const std::string& title);
    // Opens url in the system's handler; logs "opening URL" or why it could not.
    void openUrl(const std::string& url);

private:
    engine::Log* log_;
    Clipboard* clipboard_;
    toast::Toasts* toasts_;
    UrlOpener opener_;
};

// The toast shown once the share text is on the clipboard.
inline constexpr const char* kCopiedToast = "Share text copied to the clipboard";

}  // namespace platform::share
