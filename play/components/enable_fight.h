#pragma once
// The melee mode's switch: when it starts, the object that carries the fight's interactions is
// switched on. Frame-loop thread; `interactions` is a weak handle set by the screen.
#include "play/object_switch.h"
#include "platform/engine.h"

class EnableFight : public engine::Component {
public:
    const char* typeName() const override { return "EnableFight"; }
    engine::Handle<engine::GameObject> interactions;
    void start() override { play::setActive(interactions, true); }
};
