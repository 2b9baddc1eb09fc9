#pragma once
// Writes the active screen as a level document: every root object, in root order, active or
// not, by name with its world position, world Euler rotation and local scale. Nothing is
// filtered: cameras, lights and the canvas are written too; readers pass over names the asset
// catalogue has no template for. Frame-loop thread only (it reads the screen).
#include <string>
#include <vector>

#include "level/level_document.h"
#include "platform/engine.h"

class SerializerManager {
public:
    // The document text of the screen. Writes no file and sends nothing.
    static std::string SerializeScene(const engine::Scene& scene);
    // The records before they are written.
    static LevelData::CustomLevel BuildLevel(const engine::Scene& scene);
    // Root objects of the screen, in root order, active and inactive alike, but for the platform's
    // overlays (engine::LevelSave::NotListed: a toast, an advert, the sign-in prompt).
    static std::vector<engine::GameObject*> GetAllObjectsOnlyInScene(const engine::Scene& scene);
};
