#pragma once
// The bootstrap of "testplayer": when it starts it builds the published game chosen in a grid
// (GridViewGames::scenenamexs) from the copy the catalogue loader downloaded,
// "DownloadedLevels/" + name + "_CustomLevel.json" (play/components/level_build_routine.h, with
// its "FOUND" line), then logs "restart click" and sets the time scale to 1, so a game over in an
// earlier screen does not freeze this one (even when the build failed).
//
// A copy that cannot be opened (missing, damaged, cut short, too large) is not kept: it is removed
// and, with an HTTP client wired, fetched again from the backend ("/levels/" + name +
// "_CustomLevel.txt") and built when the fetched document reads; otherwise (or when that fails
// too) `unopenableCard` shows with the reason in `unopenableReason`, over the empty arena. Logs
// "fetching " + name + " again from the game server" before such a fetch and the reason when the
// card shows.
//
// Frame-loop thread only. The catalogue and the HTTP client are borrowed (main owns them), wired
// by the screen builder.
#include <string>

#include "platform/asset_catalogue.h"
#include "base/result.h"
#include "platform/engine.h"
#include "platform/engine/http.h"

class RunScene2 : public engine::Component {
public:
    const char* typeName() const override { return "RunScene2"; }
    platform::assets::AssetCatalogue* assets = nullptr;
    engine::HttpClient* http = nullptr;
    engine::Handle<engine::GameObject> unopenableCard;
    engine::Handle<engine::Text> unopenableReason;

    void start() override;
    void spawnLevel2(const std::string& name);

private:
    base::Result<void> build(const std::string& name);
    // After a failed build: the copy removed, fetched again and built, or the card.
    engine::Task openAgain(std::string name, std::string problem);
    void cannotOpen(const std::string& name, const std::string& why);
};
