#pragma once
// The editor's publishing controls, authored on the editor screen: Save (labelled "Publish", beside
// the toolbar's local save), Delete and Account on the editor panel; beside it, on a canvas of its own that stays when the panel is hidden, the
// progress line and the completion panel, which says where the published game can be found and
// leads back to editing. When a save stops without completing (no connection, a refused upload),
// a smaller "Edit again" button appears after a while, so the player is never left without the
// editor panel.
#include "content/app_services.h"
#include "editor/components/ui_manager.h"
#include "platform/engine.h"

namespace content {

// How long the editor panel stays hidden without a completed save before "Edit again" appears.
inline constexpr double kEditAgainAfterSeconds = 20;

// Adds the controls to the editor screen and wires the save controller: UI_to_Hide = editorPanel,
// UI_to_Show = the completion panel, txtprogress = the progress line.
void addPublishControls(engine::Scene& scene, AppServices& services, engine::GameObject& editorPanel,
                        UIManager& controller);

// The completion panel's message: when it shows, it names the published game (the scene-name
// field's text, or the screen's name when that is empty) and the account it is listed under.
class PublishedNotice : public engine::Component {
public:
    const char* typeName() const override { return "PublishedNotice"; }
    engine::Handle<engine::Text> message;
    engine::Handle<UIManager> saveController;
    void onEnable() override;
};

// While `editorPanel` is hidden, nothing is drawn over the scene: the editor's transform handles
// go with its panel, so the thumbnail shows the level alone. It clears the frame's overlay in
// lateUpdate, after the handles have drawn into it and before the frame is rendered.
class OverlayFollowsPanel : public engine::Component {
public:
    const char* typeName() const override { return "OverlayFollowsPanel"; }
    engine::Handle<engine::GameObject> editorPanel;
    void lateUpdate() override;
};

// Shows `button` once `editorPanel` has been hidden for kEditAgainAfterSeconds while `completion`
// is not shown; hides it again when the panel is back.
class EditAgainPrompt : public engine::Component {
public:
    const char* typeName() const override { return "EditAgainPrompt"; }
    engine::Handle<engine::GameObject> editorPanel;
    engine::Handle<engine::GameObject> completion;
    engine::Handle<engine::GameObject> button;
    void update() override;

private:
    double hiddenSince_ = -1;
};

}  // namespace content
