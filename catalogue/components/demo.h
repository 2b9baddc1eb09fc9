#pragma once
// The in-screen list of saved scenes ("SavedLevels" of the cloud database). When it starts it
// rebuilds, through the level spawner, the game last chosen in a game grid, and lists the saved
// names, one row each (a clone of `buttonTemplate`), downloading every listed scene's level
// document meanwhile; a row's click rebuilds that level in this screen. The storage manager calls
// updateScenesList after deleting a scene, through `_instance`.
//
// Frame-loop thread only. It reaches the storage manager and the spawner of its screen through
// their `_instance` fields; without them the list stays empty or nothing is rebuilt (logged).
#include <string>
#include <vector>

#include "platform/engine.h"

class Demo : public engine::Component {
public:
    const char* typeName() const override { return "Demo"; }

    static inline engine::Handle<Demo> _instance;

    std::vector<std::string> ScenesList;
    // The row cloned per name: child 0 a text label, a Button on the row itself. It must live
    // outside this component's object, since refreshing destroys every child of that object.
    engine::Handle<engine::GameObject> buttonTemplate;

    void awake() override { _instance = engine::Handle<Demo>(this); }
    // Lists the saved scenes (downloading each document) and, without waiting for them, rebuilds
    // the grid's chosen game.
    void start() override;
    // Rebuilds level s in this screen.
    void ItemClicked(const std::string& s);
    // Destroys every row, then lists the names the database holds when it answers (no downloads).
    void updateScenesList();
    // Replaces the rows named `name` with one new row, and logs the name.
    void addSceneNameToList(const std::string& name);

private:
    enum class Download { Document, None };
    void listNames(Download download);
    void addRow(const std::string& name);
};
