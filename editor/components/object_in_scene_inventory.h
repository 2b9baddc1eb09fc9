#pragma once
// The editor's list of placed objects: one row per object rebuilt from a document or created as a
// primitive; pressing a row deletes its object (see InSceneObjectButton).
// Frame-loop thread only. Rows are children of this component's object, in the order added.
// `_instance` names the inventory of the screen created last (empty once that screen is gone).
#include <memory>

#include "platform/engine.h"

class ObjectInSceneInventory : public engine::Component {
public:
    const char* typeName() const override { return "ObjectInSceneInventory"; }

    static inline engine::Handle<ObjectInSceneInventory> _instance;

    // The row template (authored): a button with a text label somewhere inside it and an
    // InSceneObjectButton on its root. Shared and never modified.
    std::shared_ptr<const engine::GameObject> InSceneObjectTemplate;

    void awake() override { _instance = engine::Handle<ObjectInSceneInventory>(this); }

    // Adds a row labelled with obj's name as the last child; the row deletes obj unless obj bears
    // a fixed scene name. No check for duplicates. Without a template, logs and adds nothing.
    void SetupObjectButton(engine::GameObject& obj);
    // Deletes every row (at the end of the frame).
    void clearChildren();
};
