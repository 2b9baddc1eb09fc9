/*
 * Hooks the row's button to DestroyObjectEvent(), which looks up the target at each press, so the
 * target may be set or replaced after the hookup.
 */
#include "editor/components/in_scene_object_button.h"

#include "editor/button_extension.h"

void InSceneObjectButton::awake() {
    auto* button = gameObject().getComponentInChildren<engine::Button>(true);
    if (!button) return;
    // The handler holds a handle, so a click after this component is gone does nothing.
    ButtonExtension::AddEventListener(*button, engine::Handle<InSceneObjectButton>(this),
                                      [](const engine::Handle<InSceneObjectButton>& row) {
                                          if (auto* r = row.get()) r->DestroyObjectEvent();
                                      });
}

void InSceneObjectButton::DestroyObjectEvent() {
    engine::GameObject* target = ObjectToDestroy.get();
    if (!target) {
        log().info("NULL");
        return;
    }
    scene().destroy(*target);
    scene().destroy(gameObject());
}
