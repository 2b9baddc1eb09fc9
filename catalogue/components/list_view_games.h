#pragma once
// The list of the scenes saved in the cloud database ("SavedLevels"), one row per name. When it
// starts it asks the storage manager for the names; each row, a clone of the row template (the
// first child of the list's own object) appended as its last child and named after its scene,
// shows the name in its child 0 and, when clicked, records the name in `scenenamexs` and opens
// "PlayerWorking". Every listed
// scene's level document is downloaded into "DownloadedLevels" meanwhile, so a choice finds it.
// The scrolling content panel `gcontent` is made 80 units tall per row.
// A row may offer two buttons of its own, children of the template named kPlayButton and
// kEditButton (renamed in each row to their name + ":" + the scene's, so each can be tapped by
// name): Play does what a click on the row does; Edit opens the scene in the editor
// (`EditClicked`).
//
// Frame-loop thread only. It reaches the storage manager of its screen through
// StorageManager::_instance; without one, or when the database cannot be read, no row is made and
// the panel keeps its height.
#include <string>
#include <vector>

#include "platform/engine.h"

class ListViewGames : public engine::Component {
public:
    static constexpr float kRowHeight = 80;

    const char* typeName() const override { return "ListViewGames"; }

    // The chosen scene's name; read by "PlayerWorking". Kept across screens until the next choice.
    static inline std::string scenenamexs;

    std::vector<std::string> ScenesList;    // the names last received
    engine::Handle<engine::GameObject> gcontent;  // the scrolling content panel (set by the layout)
    std::string editorScreen;  // the screen Edit opens (set by the layout)

    static constexpr const char* kPlayButton = "Play";
    static constexpr const char* kEditButton = "Edit";

    void start() override;
    void ItemClicked(const std::string& s);
    // Opens scene s in the editor screen, which rebuilds it through its level spawner.
    void EditClicked(const std::string& s);
    // True once the storage manager's list has arrived (empty or not); false while it is asked
    // for, and for good when it could not be read.
    bool hasListed() const { return listed_; }

private:
    bool listed_ = false;
    void showNames(const std::vector<std::string>& names);
    engine::Handle<engine::GameObject> rowTemplate_;
};
