#pragma once
// The level spawner: rebuilds a level from its downloaded document, keeps the delete list of the
// objects the app put into the screen, and creates primitives at the press of an editor button.
//
// Threads: frame-loop thread only. The document is read from the data folder while the storage
// manager may be downloading a fresh copy of the same file; the storage manager replaces the
// file atomically (temporary file, then rename), so the read sees the old document or the new
// one, never a part.
//
// Ownership: the delete list holds weak handles (objects deleted meanwhile are passed over). The
// asset catalogue is borrowed (owned by main, wired by the screen builder through `assets`); the
// rebuild tasks are owned by this component and stop with its object.
// `_instance` names the spawner of the screen created last (empty once that screen is gone).
#include <random>
#include <string>
#include <vector>

#include "platform/asset_catalogue.h"
#include "base/result.h"
#include "platform/engine.h"

class SpawnManager : public engine::Component {
public:
    const char* typeName() const override { return "SpawnManager"; }

    static inline engine::Handle<SpawnManager> _instance;

    std::vector<engine::Handle<engine::GameObject>> objsInScene;  // the delete list, in adding order
    float distanceOffset = 5.0f;                                 // authored
    platform::assets::AssetCatalogue* assets = nullptr;          // wired by the screen builder

    void awake() override { _instance = engine::Handle<SpawnManager>(this); }
    void start() override { objsInScene.clear(); }

    // Clears the previous level (delete list, inventory rows), then rebuilds sceneName and puts
    // the name into the save controller's scene-name field. Returns before the objects exist.
    // A missing or unreadable document logs "JSON FILE OF SCENE : " + name + " CANNOT BE FOUND"
    // and fails with why, in words a player can be shown.
    base::Result<void> spawnLevel(const std::string& sceneName);
    // Rebuilds sceneName on top of what the screen holds; the scene-name field is left alone.
    void spawnLevel2(const std::string& sceneName);
    // Deletes every object on the delete list (passing over deleted ones) and empties it.
    void DestroyAllObjInScene();
    // Appends obj unless its name is a fixed scene name.
    void addObjectInDeleteSceneToList(engine::GameObject& obj);
    // "Cube", "Sphere", "Capsule", "Cylinder" make that primitive; any other text a plane. Placed
    // at a random point at distanceOffset from the origin, registered and touch-editable.
    void spawnerEvent(const std::string& b);

private:
    // Steps shared by both loads: fetch the path, read, parse, start the rebuild tasks. On failure
    // the message is logged and the reason returned.
    base::Result<void> rebuild(const std::string& sceneName);
    std::mt19937 random_{std::random_device{}()};
};
