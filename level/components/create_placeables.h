#pragma once
// The work of rebuilding one level-document entry: every template stored under the entry's name
// is instantiated, one after the other, and each instance is named, placed, registered with the
// screen's spawner and inventory, and made touch-editable. Stateless; frame-loop thread only.
//
// Failure (the catalogue reports an error, an instantiation fails, the screen has no spawner or
// inventory to register with) ends the task: instances already made stay with the setup they
// received, the remaining templates of this entry are not requested, and nothing is logged. The
// failure goes only to the caller's outcome.
#include <string>
#include <vector>

#include "base/result.h"
#include "level/level_document.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"

// What one rebuild task did; shared between the task and a caller that wants to look.
struct PlacementOutcome {
    bool finished = false;      // the task ran to its end (with or without a failure)
    base::Result<void> result;  // the failure of the step that ended it, if one did
};

class CreatePlaceables {
public:
    // Rebuilds _asset; every instance made is appended to createdAssets, and a failure is put
    // into outcome (a task gives back no value). Both must outlive the task (the caller's own task
    // frame holds them); so must catalogue.
    static engine::Task InitAssets(LevelData::InSceneObject _asset,
                                   std::vector<engine::Handle<engine::GameObject>>& createdAssets,
                                   platform::assets::AssetCatalogue& catalogue, base::Result<void>& outcome);

    // Adds the touch-manipulation components in their required order: selectable by finger, the
    // renderer tint while selected (pure green), drag to translate, twist to rotate.
    static void AddTouchComponents(engine::GameObject& obj);
};
