#pragma once
// Toasts: a short message shown over the active screen for a moment (about 2 seconds for a short
// one), the stand-in for the phone system's toasts. A request may come from any thread; the
// message is shown on the frame-loop thread, the thread toasts live on here (the "UI thread").
//
// Ownership: main owns Toasts and the Engine; requests queued after Toasts is gone are dropped
// safely. A toast is an object of the active screen ("Toast", drawn over the screen's canvases);
// it ends after its time (unscaled, so a paused game does not keep it) or with its screen. A newer
// toast replaces the one showing.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace platform::toast {

enum class Length { Short, Long };
inline constexpr double kShortSeconds = 2.0;
inline constexpr double kLongSeconds = 3.5;

// The name of the object that shows the toast in the active screen.
inline constexpr const char* kToastObjectName = "Toast";

class Toasts {
public:
    explicit Toasts(engine::Engine& engine);
    ~Toasts();
    Toasts(const Toasts&) = delete;
    Toasts& operator=(const Toasts&) = delete;

    // Any thread. Shows text over the active screen for length, from the frame loop's next drain.
    void show(std::string text, Length length = Length::Short);
    // Any thread. Runs step on the frame-loop thread at its next drain (a toast step builds its
    // toast there and calls show).
    void runOnUiThread(std::function<void()> step);

    // Frame-loop thread. The text of the toast showing in the active screen, or empty.
    std::string showing() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::toast
