/*
 * Turns a stored level document into objects in the active screen and tracks which objects the
 * next load removes. Both loads share rebuild, which gets a path from the storage manager, reads
 * and parses the file, then starts one task per entry. Objects join the delete list through
 * addObjectInDeleteSceneToList, as spawnerEvent does for its primitives, and spawnLevel clears
 * that list first.
 */
#include "level/components/spawn_manager.h"

#include <cmath>

#include "cloud/components/storage_manager.h"
#include "editor/components/object_in_scene_inventory.h"
#include "editor/components/ui_manager.h"
#include "level/components/create_placeables.h"
#include "level/components/placeable_manager.h"
#include "level/fixed_scene_names.h"
#include "level/level_document_reader.h"
#include "platform/engine/primitives.h"

// The old level goes before the new document is read, so a failed load leaves the delete list
// empty and the scene-name field as it was.
base::Result<void> SpawnManager::spawnLevel(const std::string& sceneName) {
    DestroyAllObjInScene();
    if (auto* inventory = ObjectInSceneInventory::_instance.get()) inventory->clearChildren();
    if (auto built = rebuild(sceneName); !built) return built;
    if (auto* ui = UIManager::_instance.get()) ui->setLoadedSceneName(sceneName);
    return {};
}

// The result is dropped, so a failure here shows only in the log.
void SpawnManager::spawnLevel2(const std::string& sceneName) { (void)rebuild(sceneName); }

base::Result<void> SpawnManager::rebuild(const std::string& sceneName) {
    const std::string notFound = "JSON FILE OF SCENE : " + sceneName + " CANNOT BE FOUND";
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage) {
        log().info("no StorageManager in the screen");
        log().info(notFound);
        return base::Error{"This screen has no storage to read it from."};
    }
    const std::string path = storage->GetJsonFromStorage(sceneName);
    if (path.empty()) {
        log().info(notFound);
        return base::Error{"\"" + sceneName + "\" can't be a level name."};
    }
    // Read now, whole: the local copy as an earlier download left it. The refresh just started
    // serves the next load.
    auto text = engine::files::readFile(path);
    if (!text) {
        log().info(notFound);
        return base::Error{"It is not on this device yet; its download from the cloud has just started."};
    }
    auto doc = LevelData::readLevelDocument(*text);
    if (!doc) {
        log().info(notFound);
        return base::Error{"Its file is damaged (" + doc.error().describe() + ")."};
    }
    if (!assets) {
        log().error("no asset catalogue is wired into the SpawnManager");
        log().info(notFound);
        return base::Error{"This screen has no templates to build it with."};
    }
    // The task takes its entry by value because doc dies when this function returns, while the
    // catalogue is passed by reference and must outlive the tasks. No outcome is passed, so
    // success means the tasks were started, not that every object was built.
    for (const auto& entry : doc->ObjectsInScene.objects)
        startTask(PlaceableManager::CreateObjectAndWaitUntilCompleted(entry, *assets));
    return {};
}

void SpawnManager::DestroyAllObjInScene() {
    for (auto& h : objsInScene)
        if (engine::GameObject* g = h.get()) scene().destroy(*g);
    objsInScene.clear();
}

void SpawnManager::addObjectInDeleteSceneToList(engine::GameObject& obj) {
    if (level::isFixedSceneName(obj.name())) return;
    objsInScene.emplace_back(&obj);
}

void SpawnManager::spawnerEvent(const std::string& b) {
    const engine::PrimitiveType kind = engine::primitiveFromName(b).value_or(engine::PrimitiveType::Plane);
    engine::GameObject& obj = engine::createPrimitive(scene(), kind);
    // A direction drawn uniformly from the unit sphere: a normalised 3D normal sample.
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // The zero start forces a first draw; near-zero samples are redrawn because normalising them
    // would divide by almost nothing.
    engine::Vec3 dir(0, 0, 0);
    while (glm::length(dir) < 1e-4f) dir = engine::Vec3(normal(random_), normal(random_), normal(random_));
    // With distanceOffset 5, a sample (0.3, 0, 0.4) of length 0.5 becomes (0.6, 0, 0.8), then (3,
    // 0, 4).
    obj.transform().setPosition(glm::normalize(dir) * distanceOffset);
    CreatePlaceables::AddTouchComponents(obj);
    addObjectInDeleteSceneToList(obj);
    if (auto* inventory = ObjectInSceneInventory::_instance.get()) inventory->SetupObjectButton(obj);
}
