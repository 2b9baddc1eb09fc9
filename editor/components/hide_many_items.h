#pragma once
// Hides every object of gameObjects, in array order, on a button press, then pauses the press:
// the press's further listeners run kPauseSeconds (5 s, unscaled) later, while the screen goes on.
// Bind it with bindTo (a pausing listener of the button's click; Button runs the rest in a frame
// task of its own, so a button that hideitems hides drops the rest of its press: keep the button
// off the list). hideitems called on its own only hides.
//
// Frame-loop thread only. The objects are weak handles set by the screen; a missing one is passed
// over.
#include <vector>

#include "platform/engine.h"

class HideManyItems : public engine::Component {
public:
    const char* typeName() const override { return "HideManyItems"; }
    static constexpr double kPauseSeconds = 5.0;

    std::vector<engine::Handle<engine::GameObject>> gameObjects;

    void hideitems();
    // Adds hideitems with its pause to the button's click listeners (after those added so far).
    void bindTo(engine::Button& button);
};
