#include "catalogue/components/demo.h"

#include "cloud/components/storage_manager.h"

void Demo::addRow(const std::string& name) {
    engine::GameObject* tpl = buttonTemplate.get();
    if (!tpl) return;
    engine::GameObject& row = scene().instantiate(*tpl, &gameObject());
    row.setName(name);
    row.setActive(true);
    if (row.childCount() > 0)
        if (auto* label = row.child(0).getComponent<engine::Text>()) label->text = name;
}

void Demo::updateScenesList() {
    for (engine::GameObject* child : gameObject().children()) scene().destroy(*child);
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage) return;
    storage->getListOfAllScenesNames([self = engine::Handle<Demo>(this)](const std::vector<std::string>& names) {
        if (!self) return;
        self->ScenesList = names;
        for (const auto& n : names) self->addRow(n);
    });
}

void Demo::addSceneNameToList(const std::string& name) {
    for (engine::GameObject* child : gameObject().children())
        if (child->name() == name) scene().destroy(*child);
    addRow(name);
    log().info(name);
}
