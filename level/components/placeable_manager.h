#pragma once
// Rebuilds one entry of a level document in the active screen, through the asset catalogue: the
// entry point that the spawner and the play loaders call once per entry without waiting.
// Frame-loop thread only. Stateless.
#include <memory>
#include <string>

#include "level/components/create_placeables.h"
#include "level/level_document.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"

class PlaceableManager {
public:
    // A frame task (start it on a component: it stops with that component's object) that
    // completes when every template under obj.name has been instantiated and set up, or when a
    // step failed. The catalogue must outlive the task. When outcome is given, it receives the
    // failure (nobody else is told) and whether the task ran to its end.
    static engine::Task CreateObjectAndWaitUntilCompleted(LevelData::InSceneObject obj,
                                                          platform::assets::AssetCatalogue& catalogue,
                                                          std::shared_ptr<PlacementOutcome> outcome = nullptr);
};
