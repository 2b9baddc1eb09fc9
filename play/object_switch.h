#pragma once
// Switching wired scene objects on and off, for the play screens' layouts: an object that is gone
// (or was never wired) is passed over. Frame-loop thread only.
#include "platform/engine.h"

namespace play {

inline void setActive(const engine::Handle<engine::GameObject>& object, bool on) {
    if (engine::GameObject* g = object.get()) g->setActive(on);
}

}  // namespace play
