#pragma once
// Keeps the inventory's rows and the spawner's delete list in step with the runtime editor kit,
// which can take objects out of the screen (deleting the selection, undoing a creation) and put
// copies of them back (undo, redo). While the kit keeps an object away, its row is hidden (there
// is nothing for it to delete); when a copy comes back, the row shows again and deletes the copy,
// the spawner's list holds the copy, so loading another level clears it as it would have cleared
// the object, and a runner put back is the runner that Play plays.
//
// Frame-loop thread only. Wired to the screen's editor service when it wakes (the first one when
// `editor` is unset); it finds the rows and the list through the screen's inventory and spawner
// at each event, so either may come and go.
#include "platform/engine.h"
#include "platform/runtime_editor.h"

class InventoryFollowsEditor : public engine::Component {
public:
    const char* typeName() const override { return "InventoryFollowsEditor"; }
    engine::Handle<platform::runtime_editor::EditorService> editor;
    void awake() override;

private:
    void removed(engine::GameObject& object);
    void restored(engine::GameObject& copy, const engine::Handle<engine::GameObject>& was);
};
