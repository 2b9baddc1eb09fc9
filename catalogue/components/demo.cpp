/*
 * Turns the storage manager's reply into rows under this object and passes a clicked row's name to
 * the level spawner. The manager and the spawner are looked up through their handles at each use.
 * Listing only appends rows, so a refresh destroys the old children before it asks again.
 */
#include "catalogue/components/demo.h"

#include "catalogue/components/grid_view_games.h"
#include "cloud/components/storage_manager.h"
#include "level/components/spawn_manager.h"

void Demo::start() {
    listNames(Download::Document);
    if (SpawnManager* spawner = SpawnManager::_instance.get()) (void)spawner->spawnLevel(GridViewGames::scenenamexs);
    else log().error("Demo: no level spawner in this screen");
}

void Demo::ItemClicked(const std::string& s) {
    if (SpawnManager* spawner = SpawnManager::_instance.get()) (void)spawner->spawnLevel(s);
    else log().error("Demo: no level spawner in this screen");
}

void Demo::listNames(Download download) {
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage) {
        log().error("Demo: no storage manager in this screen");
        return;
    }
    // The reply may come after this component is gone, so the callback holds a handle and gives up
    // when it is empty; a raw pointer would dangle.
    storage->getListOfAllScenesNames([self = engine::Handle<Demo>(this), download](const std::vector<std::string>& names) {
        Demo* demo = self.get();
        if (!demo) return;
        demo->ScenesList = names;
        for (const auto& n : names) {
            demo->addRow(n);
            if (download == Download::Document)
                if (StorageManager* s = StorageManager::_instance.get()) s->GetJsonFromStorage(n);
        }
    });
}

void Demo::addRow(const std::string& name) {
    engine::GameObject* tpl = buttonTemplate.get();
    if (!tpl) return;
    engine::GameObject& row = scene().instantiate(*tpl, &gameObject());
    row.setName(name);
    row.setActive(true);
    if (row.childCount() > 0)
        if (auto* label = row.child(0).getComponent<engine::Text>()) label->text = name;
    // The listener keeps its own copy of the name, so a click does not depend on ScenesList, which
    // a later reply replaces.
    if (auto* button = row.getComponent<engine::Button>())
        button->onClick.addListener([self = engine::Handle<Demo>(this), name] {
            if (Demo* demo = self.get()) demo->ItemClicked(name);
        });
}

void Demo::updateScenesList() {
    for (engine::GameObject* child : gameObject().children()) scene().destroy(*child);
    listNames(Download::None);
}

void Demo::addSceneNameToList(const std::string& name) {
    // There is no break after a match: duplicates of the name go too, leaving the single row added
    // below.
    for (engine::GameObject* child : gameObject().children())
        if (child->name() == name) scene().destroy(*child);
    addRow(name);
    log().info(name);
}
