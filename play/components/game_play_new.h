#pragma once
// The bootstrap of "PlayerWorking" and its switch between the idle layout and play.
//
// When it starts it asks the storage manager for the names of the saved levels ("SavedLevels" in
// the cloud database). When they arrive (on the frame-loop thread; never, when the query fails)
// they are kept in ScenesList, and for every name in order the download of its level document is
// started and, when the name is the chosen scene (ListViewGames::scenenamexs), that level is
// built through the spawner (SpawnManager::spawnLevel). When that level cannot be built (its copy
// missing or damaged), or the chosen name is not listed, `unopenableCard` shows with the reason in
// `unopenableReason` instead of an empty arena.
//
// startGame hides the edit panels and the bottom button, switches to the play camera and shows
// Stop and Jump; stopGame does the opposite. Save is hidden by both.
//
// Frame-loop thread only. Every object is a weak handle set by the screen; a missing one is
// passed over. The answer of the query holds this component by a weak handle.
#include <string>
#include <vector>

#include "platform/engine.h"

class GamePlayNew : public engine::Component {
public:
    const char* typeName() const override { return "GamePlayNew"; }

    engine::Handle<engine::GameObject> pnlTop, pnlBottom, btnBottom;
    engine::Handle<engine::GameObject> MainCamera, GameCamera;
    engine::Handle<engine::GameObject> btnStop, btnJump, btnSave;
    std::vector<std::string> ScenesList;
    engine::Handle<engine::GameObject> unopenableCard;
    engine::Handle<engine::Text> unopenableReason;

    void start() override;
    void startGame();
    void stopGame();

private:
    void namesArrived(const std::vector<std::string>& names);
    void cannotOpen(const std::string& name, const std::string& why);
};
