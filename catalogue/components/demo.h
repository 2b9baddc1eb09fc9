#pragma once
// The in-screen list of saved scenes. This holds the part of it that the storage manager relies on:
// `_instance`, refreshing the list after a deletion, and adding one row. Its start (list the saved
// scenes and rebuild the grid's choice) and the row's choice (rebuild through the spawner) are not
// built yet; rows are made with no click action until then.
// Frame-loop thread only.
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

    // Destroys every row, then lists the names the database holds when it answers.
    void updateScenesList();
    // Replaces the rows named `name` with one new row, and logs the name.
    void addSceneNameToList(const std::string& name);

private:
    void addRow(const std::string& name);
};
