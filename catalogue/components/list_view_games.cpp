/*
 * Fills a scrolled list with one row per stored scene name and turns taps on it into screen
 * changes. The storage manager delivers the names through a callback, and each row is a clone of
 * the list's first child, with its name as label and its own click actions. A tap leaves the
 * chosen name in a shared field and then loads the player screen or the editor screen.
 */
#include "catalogue/components/list_view_games.h"

#include "catalogue/screen_names.h"
#include "cloud/components/storage_manager.h"
#include "editor/components/saved_level_opener.h"

void ListViewGames::start() {
    // Taken before any row is added, while child 0 is still the template.
    rowTemplate_ = gameObject().childCount() > 0 ? engine::Handle<engine::GameObject>(&gameObject().child(0)) : nullptr;
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage) {
        log().error("ListViewGames: no storage manager in this screen");
        return;
    }
    // The handle, not a bare pointer, lets a reply that comes after the list is gone be dropped.
    storage->getListOfAllScenesNames([self = engine::Handle<ListViewGames>(this)](const std::vector<std::string>& names) {
        if (ListViewGames* list = self.get()) list->showNames(names);
    });
}

void ListViewGames::showNames(const std::vector<std::string>& names) {
    ScenesList = names;
    // Set before the rows are made, so it also holds for an empty list or one that stops part way.
    listed_ = true;
    float h = 0;
    for (const auto& name : names) {
        // A row that cannot be made ends the list: the rows so far stay, the panel keeps its height.
        engine::GameObject* tpl = rowTemplate_.get();
        StorageManager* storage = StorageManager::_instance.get();
        if (!tpl || !storage) {
            log().error(!tpl ? "ListViewGames: the list has no row template" : "ListViewGames: the storage manager is gone");
            return;
        }
        engine::GameObject& row = scene().instantiate(*tpl, &gameObject());
        row.setName(name);  // a row answers to its scene's name (automation taps it by name)
        engine::Text* label = row.childCount() > 0 ? row.child(0).getComponent<engine::Text>() : nullptr;
        engine::Button* button = row.getComponent<engine::Button>();
        if (!label || !button) {
            log().error("ListViewGames: a row needs a label in its child 0 and a button");
            return;
        }
        label->text = name;
        const engine::Handle<ListViewGames> self(this);
        button->onClick.addListener([self, name] {
            if (ListViewGames* list = self.get()) list->ItemClicked(name);
        });
        for (const char* action : {kPlayButton, kEditButton}) {
            engine::GameObject* child = row.findChild(action);
            engine::Button* b = child ? child->getComponent<engine::Button>() : nullptr;
            if (!b) continue;
            // Only the clone's button is renamed, so the template keeps the plain name that
            // findChild needs for the next row.
            child->setName(std::string(action) + ":" + name);
            // Compares pointers, which works because action is copied from the constant itself.
            const bool edit = action == kEditButton;
            b->onClick.addListener([self, name, edit] {
                if (ListViewGames* list = self.get()) edit ? list->EditClicked(name) : list->ItemClicked(name);
            });
        }
        storage->GetJsonFromStorage(name);
        // Counts finished rows only: three names give 3 * kRowHeight, none gives 0.
        h += kRowHeight;
    }
    if (engine::GameObject* content = gcontent.get())
        if (auto* rect = content->getComponent<engine::RectTransform>()) rect->sizeDelta.y = h;
}

void ListViewGames::ItemClicked(const std::string& s) {
    scenenamexs = s;
    engine().loadScreen(catalogue::kPlayerWorkingScreen);
}

void ListViewGames::EditClicked(const std::string& s) {
    // Tested first, so a refused edit leaves levelToOpen as it was.
    if (editorScreen.empty()) {
        log().error("ListViewGames: no editor screen to open " + s + " in");
        return;
    }
    SavedLevelOpener::levelToOpen = s;
    engine().loadScreen(editorScreen);
}
