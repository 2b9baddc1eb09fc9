#pragma once
// Goes back to the screen before the active one in build order (its build index minus 1),
// replacing it at the end of the frame. On the screen with build index 0 that asks for -1, which
// the engine logs and refuses: the screen stays. Bound to a button by the screen.
//
// Frame-loop thread only.
#include "platform/engine.h"

class goBack : public engine::Component {
public:
    const char* typeName() const override { return "goBack"; }
    void gobackscene();
};
