#pragma once
// The level editor's screen: camera, light, the canvas with the inventory list, the template panel,
// the primitive buttons and the scene-name field; touch selection; the spawner, the storage
// manager and the save controller. Objects placed from the panel or rebuilt from a document are
// registered with the spawner and the inventory and are touch-editable.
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

// An entry of the template panel: pressing it places the template under `key` at the origin.
class PlaceTemplateButton : public engine::Component {
public:
    const char* typeName() const override { return "PlaceTemplateButton"; }
    std::string key;
    platform::assets::AssetCatalogue* assets = nullptr;
    void awake() override;
    void place();
};

}  // namespace content
