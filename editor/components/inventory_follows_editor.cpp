/*
 * Listens to the editor service's two events and finds rows by the object they would delete.
 * removed() only hides a row and leaves its handle on the object taken away; restored() needs that
 * old handle to find the row again, then points the row, the spawner's list and the remembered
 * runner at the copy.
 */
#include "editor/components/inventory_follows_editor.h"

#include "editor/components/in_scene_object_button.h"
#include "editor/components/object_in_scene_inventory.h"
#include "editor/components/template_spawn_point.h"
#include "level/components/spawn_manager.h"

void InventoryFollowsEditor::awake() {
    if (!editor) editor = engine::Handle<platform::runtime_editor::EditorService>(
                     platform::runtime_editor::EditorService::resolve(scene()));
    platform::runtime_editor::EditorService* e = editor.get();
    if (!e) return;
    // The listeners capture a handle rather than this, so an event that arrives after the
    // component is gone is ignored.
    const engine::Handle<InventoryFollowsEditor> self(this);
    e->objectRemoved.addListener([self](engine::GameObject& g) {
        if (InventoryFollowsEditor* f = self.get()) f->removed(g);
    });
    e->objectRestored.addListener([self](engine::GameObject& copy, const engine::Handle<engine::GameObject>& was) {
        if (InventoryFollowsEditor* f = self.get()) f->restored(copy, was);
    });
}

namespace {

// The inventory's rows for the object (an object listed twice has two rows).
template <class Fn>
void forRowsOf(const engine::Handle<engine::GameObject>& object, Fn fn) {
    ObjectInSceneInventory* inventory = ObjectInSceneInventory::_instance.get();
    // An empty handle is turned away here, because it would equal the unset ObjectToDestroy of
    // rows made for fixed-name objects.
    if (!inventory || !object.id()) return;
    for (engine::GameObject* row : inventory->gameObject().children())
        if (auto* button = row->getComponent<InSceneObjectButton>(); button && button->ObjectToDestroy == object) fn(*row, *button);
}

}  // namespace

void InventoryFollowsEditor::removed(engine::GameObject& object) {
    forRowsOf(engine::Handle<engine::GameObject>(&object), [](engine::GameObject& row, InSceneObjectButton&) { row.setActive(false); });
}

void InventoryFollowsEditor::restored(engine::GameObject& copy, const engine::Handle<engine::GameObject>& was) {
    forRowsOf(was, [&](engine::GameObject& row, InSceneObjectButton& button) {
        button.SetupDestroyedObject(copy);
        row.setActive(true);
    });
    // Each listing of the old object is replaced where it stands, so the list keeps its length and
    // order.
    if (SpawnManager* spawner = SpawnManager::_instance.get())
        for (auto& listed : spawner->objsInScene)
            if (listed == was) listed = engine::Handle<engine::GameObject>(&copy);
    // The runner to play is the copy.
    if (TemplateSpawnPoint::theplayerpassed.id() && TemplateSpawnPoint::theplayerpassed == was)
        TemplateSpawnPoint::theplayerpassed = engine::Handle<engine::GameObject>(&copy);
}
