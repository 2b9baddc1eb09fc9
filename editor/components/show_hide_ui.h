#pragma once
// Shows and hides one panel with a toggle button (showUI is bound to the button by the screen).
// When it starts it believes the panel hidden (isActive false) and hides it, unless the panel is
// tagged "bottomUI": that one stays as authored. So a "bottomUI" panel that starts shown needs
// two presses to go: the first shows it (nothing changes on the screen), the second hides it.
//
// Frame-loop thread only. scrollView is a weak handle set by the screen; without it nothing
// happens but the flag.
#include "platform/engine.h"

class ShowHideUI : public engine::Component {
public:
    const char* typeName() const override { return "ShowHideUI"; }
    static constexpr const char* kKeepShownTag = "bottomUI";

    engine::Handle<engine::GameObject> scrollView;
    bool isActive = false;

    void start() override;
    void showUI();
};
