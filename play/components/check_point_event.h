#pragma once
// A race checkpoint's trigger: whatever enters it is passed, with the checkpoint, to the race's
// checkpoint manager.
//
// Ownership: the manager by a weak handle.
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/vehicle.h"

namespace play {

class CheckPointEvent final : public engine::Component {
public:
    const char* typeName() const override { return "CheckPointEvent"; }
    engine::Handle<platform::vehicle::RaceCheckpoints> checkpointManager;
    void onTriggerEnter(engine::Collider& other) override;
};

}  // namespace play
