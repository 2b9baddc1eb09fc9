#pragma once
// One row of the inventory: pressing its button deletes the placed object it was made for, then
// the row itself. Frame-loop thread only. Binds itself to the first Button of its row when it
// wakes.
#include "platform/engine.h"

class InSceneObjectButton : public engine::Component {
public:
    const char* typeName() const override { return "InSceneObjectButton"; }

    // The object this row deletes; none for rows of fixed-name objects.
    engine::Handle<engine::GameObject> ObjectToDestroy;

    void awake() override;
    // Deletes ObjectToDestroy and the row; logs "NULL" and keeps the row when there is no target
    // (none, or deleted already).
    void DestroyObjectEvent();
    void SetupDestroyedObject(engine::GameObject& obj) { ObjectToDestroy = engine::Handle<engine::GameObject>(&obj); }
};
