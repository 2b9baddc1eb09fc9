#pragma once
// Binds a click handler with an argument to a button. Frame-loop thread only (like the button).
#include <utility>

#include "platform/engine/ui.h"

class ButtonExtension {
public:
    // Adds to button's click event a handler that calls OnClick(param). param is captured (copied
    // or moved) now and passed unchanged, as a const value, on every click.
    template <class T, class F>
    static void AddEventListener(engine::Button& button, T param, F OnClick) {
        button.onClick.addListener([param = std::move(param), OnClick = std::move(OnClick)]() { OnClick(param); });
    }
};
