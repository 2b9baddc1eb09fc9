/*
 * Turns one level-document entry into live objects: the entry's name is looked up in the
 * catalogue, and each location found yields an instance that is named, placed and registered.
 * Results travel through the reference parameters; outcome is written only on failure, so after a
 * success it still holds the caller's initial value. SpawnManager reuses the touch setup for its
 * primitives.
 */
#include "level/components/create_placeables.h"

#include "editor/components/object_in_scene_inventory.h"
#include "level/components/spawn_manager.h"
#include "platform/touch.h"

engine::Task CreatePlaceables::InitAssets(LevelData::InSceneObject _asset,
                                          std::vector<engine::Handle<engine::GameObject>>& createdAssets,
                                          platform::assets::AssetCatalogue& catalogue,
                                          base::Result<void>& outcome) {
    const platform::assets::LocateResult found = co_await catalogue.loadResourceLocations(_asset.name);
    if (!found) {
        outcome = found.error();
        co_return;
    }
    // A lookup that succeeds with no locations skips the loop and counts as a success without
    // objects.
    for (const auto& location : *found) {
        // The next template is requested only once this instance is fully set up.
        const platform::assets::InstantiateResult made = co_await catalogue.instantiateAsync(location);
        if (!made) {
            outcome = made.error();
            co_return;
        }
        engine::GameObject* obj = made->get();
        if (!obj) {
            outcome = base::Error{"the instance of '" + _asset.name + "' was destroyed before its setup"};
            co_return;
        }
        const auto& t = _asset.transform;
        obj->setName(_asset.name);
        obj->transform().setPosition({t.position.x, t.position.y, t.position.z});
        obj->transform().setEulerAngles({t.rotation.x, t.rotation.y, t.rotation.z});
        obj->transform().setLocalScale({t.localScale.x, t.localScale.y, t.localScale.z});
        // Appended before registration, so the caller also learns of an instance whose setup stops
        // at one of the checks below.
        createdAssets.push_back(*made);

        SpawnManager* spawner = SpawnManager::_instance.get();
        if (!spawner) {
            outcome = base::Error{"no SpawnManager in the screen"};
            co_return;
        }
        // The name must be set by now: the spawner compares it with the fixed scene names to
        // decide whether the object joins the delete list.
        spawner->addObjectInDeleteSceneToList(*obj);
        ObjectInSceneInventory* inventory = ObjectInSceneInventory::_instance.get();
        if (!inventory) {
            outcome = base::Error{"no ObjectInSceneInventory in the screen"};
            co_return;
        }
        inventory->SetupObjectButton(*obj);
        AddTouchComponents(*obj);
    }
}

void CreatePlaceables::AddTouchComponents(engine::GameObject& obj) {
    obj.addComponent<platform::touch::Selectable>();
    obj.addComponent<platform::touch::RendererSelectedColor>().selectedColor = engine::Vec4(0, 1, 0, 1);
    obj.addComponent<platform::touch::DragTranslate>();
    obj.addComponent<platform::touch::TwistRotate>();
}
