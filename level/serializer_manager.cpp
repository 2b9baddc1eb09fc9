/*
 * Turns a scene into document text in a chain of static calls: the root objects are picked, copied
 * into plain records in the same order, and passed to the canonical writer. No state is kept
 * between calls.
 */
#include "level/serializer_manager.h"

#include "level/level_document_writer.h"

std::vector<engine::GameObject*> SerializerManager::GetAllObjectsOnlyInScene(const engine::Scene& scene) {
    std::vector<engine::GameObject*> roots = scene.rootObjects();
    // Erases from the local vector, so the scene's own list is untouched and the remaining objects
    // keep their root order.
    std::erase_if(roots, [](const engine::GameObject* g) { return g->levelSave() == engine::LevelSave::NotListed; });
    return roots;
}

LevelData::CustomLevel SerializerManager::BuildLevel(const engine::Scene& scene) {
    LevelData::CustomLevel level;
    level.LevelName = scene.name();
    for (engine::GameObject* g : GetAllObjectsOnlyInScene(scene)) {
        LevelData::InSceneObject o;
        o.name = g->name();
        const engine::Vec3 p = g->transform().position();
        const engine::Vec3 r = g->transform().eulerAngles();
        const engine::Vec3 s = g->transform().localScale();
        o.transform.position = {p.x, p.y, p.z};
        o.transform.rotation = {r.x, r.y, r.z};
        o.transform.localScale = {s.x, s.y, s.z};
        level.ObjectsInScene.objects.push_back(std::move(o));
    }
    return level;
}

std::string SerializerManager::SerializeScene(const engine::Scene& scene) {
    return LevelData::writeLevelDocument(BuildLevel(scene));
}
