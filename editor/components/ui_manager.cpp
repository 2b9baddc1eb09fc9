#include "editor/components/ui_manager.h"

void UIManager::setLoadedSceneName(const std::string& s) {
    if (auto* field = SceneNameInputFiled.get()) field->setText(s);
}

std::string UIManager::getloadedSceneName() const {
    auto* field = SceneNameInputFiled.get();
    return field ? field->text() : std::string();
}
