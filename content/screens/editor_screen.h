#pragma once
// The level editor's screen: camera, light, a ground at y = 0 with a see-through grid, the sky;
// the canvas ("Canvas", what the save controller hides for a thumbnail) with, from the top: the
// top bar (scene-name field "SceneName", "SaveLocalButton", and the publishing "SaveButton",
// "DeleteButton", "AccountButton"), the toolbar ("MoveButton", "RotateButton", "ScaleButton",
// "UndoButton", "RedoButton", "FocusButton", "DeleteSelectionButton"; its right end, from x = 472
// at the reference size, is left free for the test-play controls), the inventory's header
// ("ObjectsHeader") over its list ("ObjectsList", folded at the start), the primitive buttons
// ("CubeButton" ... "PlaneButton"), and the template panel ("TemplatesPanel" in the sideways
// "TemplatesScroll"; entries "HouseTemplate" ...). Then the runtime editor kit (selection shared
// with touch tap-select, undo, scene view, handles), the spawner, the storage manager and the save
// controller. Objects rebuilt from a document or made as primitives are registered with the
// spawner and the inventory and are touch-editable; objects dragged from the template panel are
// handed to the kit. The names are what scripts and tests tap.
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
