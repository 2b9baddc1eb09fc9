#pragma once
// Tells the person at once, while they type, why the text of the editor's scene-name field cannot
// name a level (level::gameNameProblem, applied to the name a save would use), and keeps the
// buttons that would save under it (publishing, the device save) off until it can. The save
// controller and the device save check the name again on their own; this is what the person sees.
//
// Frame-loop thread only. Built with the editor screen; the handles are the screen's.
#include <string>
#include <vector>

#include "editor/components/ui_manager.h"
#include "platform/engine.h"

namespace content {

class SceneNameCheck : public engine::Component {
public:
    const char* typeName() const override { return "SceneNameCheck"; }
    engine::Handle<UIManager> saveController;
    engine::Handle<engine::GameObject> banner;  // shown while the name cannot be used
    engine::Handle<engine::Text> message;       // why
    std::vector<engine::Handle<engine::Button>> saveButtons;

    void start() override;
    // The check of `typed` (the field's text): the banner and the buttons follow it.
    void check(const std::string& typed);
};

// Adds the banner (hidden) on `canvas`, `topInset` units under the screen's top, and the check to
// the controller's scene-name field, which must be wired already.
void addSceneNameCheck(engine::GameObject& canvas, float topInset, UIManager& controller,
                       std::vector<engine::Handle<engine::Button>> saveButtons);

}  // namespace content
