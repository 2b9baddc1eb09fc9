#pragma once
// The work of rebuilding one level-document entry: every template stored under the entry's name
// is instantiated, one after the other, and each instance is named, placed, registered with the
// screen's spawner and inventory, and made touch-editable. Stateless; frame-loop thread only.
//
// Failure (the catalogue reports an error, an instantiation fails, the screen has no spawner or
// inventory to register with) ends the task: instances already made stay with the setup they
// received, the remaining templates of this entry are not requested, and nothing is logged. The
// error goes only to the PlacementOutcome, when the caller passed one.
#include <string>
#include <vector>

#include "level/level_document.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"

// What one rebuild task did; shared between the task and a caller that wants to look.
struct PlacementOutcome {
    bool finished = false;  // the task ran to its end (with or without an error)
    std::string error;      // empty when every step succeeded
};

class CreatePlaceables {
public:
    // Rebuilds _asset; every instance made is appended to createdAssets, which must outlive the
    // task (the caller's own task frame holds it). catalogue must outlive the task.
    static engine::Task InitAssets(LevelData::InSceneObject _asset,
                                   std::vector<engine::Handle<engine::GameObject>>& createdAssets,
                                   platform::assets::AssetCatalogue& catalogue, std::string& error);

    // Adds the touch-manipulation components in their required order: selectable by finger, the
    // renderer tint while selected (pure green), drag to translate, twist to rotate.
    static void AddTouchComponents(engine::GameObject& obj);
};
