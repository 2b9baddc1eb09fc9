#include "level/components/placeable_manager.h"

engine::Task PlaceableManager::CreateObjectAndWaitUntilCompleted(LevelData::InSceneObject obj,
                                                                 platform::assets::AssetCatalogue& catalogue,
                                                                 std::shared_ptr<PlacementOutcome> outcome) {
    // Made for this call and dropped with it; nobody reads it afterwards.
    std::vector<engine::Handle<engine::GameObject>> createdAssets;
    std::string error;
    co_await CreatePlaceables::InitAssets(std::move(obj), createdAssets, catalogue, error);
    if (outcome) {
        outcome->error = error;
        outcome->finished = true;
    }
}
