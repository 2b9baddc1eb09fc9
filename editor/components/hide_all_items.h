#pragma once
// Hides every object of gameObjects, in array order, when it starts: what a screen authors shown
// (so it wakes with the screen) and keeps out of sight until something shows it.
//
// Frame-loop thread only. The objects are weak handles set by the screen; a missing one is passed
// over.
#include <vector>

#include "platform/engine.h"

class HideAllItems : public engine::Component {
public:
    const char* typeName() const override { return "HideAllItems"; }
    std::vector<engine::Handle<engine::GameObject>> gameObjects;
    void start() override;
};
