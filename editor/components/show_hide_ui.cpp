/*
 * Toggles a panel from its own flag, without reading whether the panel is actually shown.
 */
#include "editor/components/show_hide_ui.h"

void ShowHideUI::start() {
    isActive = false;
    engine::GameObject* panel = scrollView.get();
    if (panel && !panel->compareTag(kKeepShownTag)) panel->setActive(false);
}

void ShowHideUI::showUI() {
    engine::GameObject* panel = scrollView.get();
    isActive = !isActive;
    if (panel) panel->setActive(isActive);
}
