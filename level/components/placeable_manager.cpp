/*
 * Wraps CreatePlaceables::InitAssets in a task that owns the storage its reference parameters
 * point to, then reports to an optional shared outcome.
 */
#include "level/components/placeable_manager.h"

engine::Task PlaceableManager::CreateObjectAndWaitUntilCompleted(LevelData::InSceneObject obj,
                                                                 platform::assets::AssetCatalogue& catalogue,
                                                                 std::shared_ptr<PlacementOutcome> outcome) {
    // Made for this call and dropped with it; nobody reads it afterwards.
    std::vector<engine::Handle<engine::GameObject>> createdAssets;
    base::Result<void> result;
    co_await CreatePlaceables::InitAssets(std::move(obj), createdAssets, catalogue, result);
    if (outcome) {
        outcome->result = std::move(result);
        // Stays false if the task is stopped midway, which tells that case from a failure.
        outcome->finished = true;
    }
}
