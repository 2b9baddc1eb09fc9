#include "account/components/show_toast.h"

void ShowToast::showToastOnUiThread(const std::string& text) {
    toastString = text;
    platform::toast::Toasts* toasts = context_;
    if (!toasts) return;
    // The step owns copies of what it needs: the component may be gone when it runs.
    toasts->runOnUiThread([toasts, log = &log(), name = gameObject().name(), text] {
        log->info(name + ": Running on UI thread");
        toasts->show(text, platform::toast::Length::Short);
    });
}
