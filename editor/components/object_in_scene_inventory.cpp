#include "editor/components/object_in_scene_inventory.h"

#include "editor/components/in_scene_object_button.h"
#include "level/fixed_scene_names.h"

void ObjectInSceneInventory::SetupObjectButton(engine::GameObject& obj) {
    if (!InSceneObjectTemplate) {
        log().error("ObjectInSceneInventory has no row template");
        return;
    }
    engine::GameObject& row = scene().instantiate(*InSceneObjectTemplate, &gameObject());
    // The list may be hidden when a row is added; its label is named all the same.
    if (auto* label = row.getComponentInChildren<engine::Text>(true)) label->text = obj.name();
    if (level::isFixedSceneName(obj.name())) return;
    if (auto* button = row.getComponent<InSceneObjectButton>()) button->SetupDestroyedObject(obj);
}

void ObjectInSceneInventory::clearChildren() {
    for (engine::GameObject* child : gameObject().children()) scene().destroy(*child);
}
