#pragma once
// The level editor's screen: camera, light, a ground at y = 0, the canvas with the inventory list,
// the template panel, the primitive buttons, the editing toolbar and the scene-name field; the
// runtime editor kit (selection shared with touch tap-select, undo, scene view, handles); the
// spawner, the storage manager and the save controller. Objects rebuilt from a document or made
// as primitives are registered with the spawner and the inventory and are touch-editable; objects
// dragged from the template panel are handed to the kit.
#include <string>

#include "content/app_services.h"
#include "platform/engine.h"

namespace content {

inline constexpr const char* kEditorScreen = "Editor";
// The spawner's distance of new primitives from the origin.
inline constexpr float kEditorDistanceOffset = 5.0f;

void buildEditorScreen(engine::Scene& scene, AppServices& services);

// The inventory's row template: a button (with an InSceneObjectButton) and its label child.
std::shared_ptr<const engine::GameObject> makeInventoryRowTemplate();

}  // namespace content
