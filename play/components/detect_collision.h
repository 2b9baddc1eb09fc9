#pragma once
// A pick-up: an object tagged "Player" entering its trigger destroys this object. Every entry logs
// "Do something else here".
#include "platform/engine/component.h"

namespace play {

class detectCollision final : public engine::Component {
public:
    const char* typeName() const override { return "detectCollision"; }
    void onTriggerEnter(engine::Collider& other) override;
};

}  // namespace play
