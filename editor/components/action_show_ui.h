#pragma once
// An action of the character framework's action lists: logs `example` and shows ui_to_show, and
// is done at once (the list goes on).
//
// Frame-loop thread only. ui_to_show is a weak handle set by the screen (remapped when the list's
// object is instantiated with it); a missing one is passed over.
#include <memory>

#include "platform/character.h"
#include "platform/engine.h"

class ActionShowUI final : public platform::character::Action {
public:
    int32_t example = 0;
    engine::Handle<engine::GameObject> ui_to_show;

    std::unique_ptr<platform::character::Action> clone() const override {
        return std::make_unique<ActionShowUI>(*this);
    }
    bool instantExecute(engine::GameObject* target, platform::character::Actions& actions, int index) override {
        return InstantExecute(target, actions, index);
    }
    bool InstantExecute(engine::GameObject* target, platform::character::Actions& actions, int index);
};
