#pragma once
// Opens the screen with build index 1 (the editor, in the app's build order), replacing the
// current one at the end of the frame. Bound to a button by the screen.
//
// Frame-loop thread only.
#include "platform/engine.h"

class ButtonsManager : public engine::Component {
public:
    const char* typeName() const override { return "ButtonsManager"; }
    static constexpr int kGameScreenIndex = 1;
    void LoadGame();
};
