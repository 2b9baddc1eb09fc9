#pragma once
// Shows a short toast when a control bound to showToastOnUiThread is pressed. The toast step runs
// on the thread toasts are shown on (platform/toast.h) and logs "<object name>: Running on UI
// thread" first.
//
// Frame-loop thread only. The toasts are borrowed (main owns them) and must outlive the component's
// requests; a request made before the component has started, or without toasts, shows nothing.
#include <string>

#include "platform/engine.h"
#include "platform/toast.h"

class ShowToast : public engine::Component {
public:
    explicit ShowToast(platform::toast::Toasts* toasts) : toasts_(toasts) {}
    const char* typeName() const override { return "ShowToast"; }

    std::string toastString;  // the text of the toast being shown

    void start() override { context_ = toasts_; }
    void showToastOnUiThread(const std::string& text);

private:
    platform::toast::Toasts* toasts_;
    platform::toast::Toasts* context_ = nullptr;  // taken when the component starts
};
