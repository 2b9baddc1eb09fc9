#pragma once
// The editor's save controller. For now it holds the scene-name field that the spawner and the
// storage manager read and write; the save-and-publish pipeline grows it.
// Frame-loop thread only. `_instance` names the save controller of the screen created last.
#include <string>

#include "platform/engine.h"

class UIManager : public engine::Component {
public:
    const char* typeName() const override { return "UIManager"; }

    static inline engine::Handle<UIManager> _instance;

    // The scene-name text field; wired by the screen builder.
    engine::Handle<engine::InputField> SceneNameInputFiled;

    void awake() override { _instance = engine::Handle<UIManager>(this); }

    // Puts s into the scene-name field (nothing when the field is gone).
    void setLoadedSceneName(const std::string& s);
    // The scene-name field's current text ("" when the field is gone).
    std::string getloadedSceneName() const;
};
