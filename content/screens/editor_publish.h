#pragma once
// The editor's publishing controls, authored on the editor screen: Save (publishing), Delete and
// the account in the top bar (at the places the screen's layout gives them); over the editor, on
// a canvas of its own that stays when the editor's canvas is hidden, the progress line and the
// completion panel, which says where the published game can be found and leads back to editing.
// A save that stops on a failure shows its card at once (publish_failed_card.h); when a save stalls
// without either card (a request that never answers), a smaller "Edit again" button appears after
// a while, so the player is never left without the editor.
//
// What the thumbnail shows: the save controller hides the editor's canvas (UI_to_Hide) for the
// capture; the runtime editor kit draws its handles and the selection's tint only while that
// canvas shows (EditorService::shownWith), so the picture holds the level alone.
#include "content/app_services.h"
#include "editor/components/ui_manager.h"
#include "platform/engine.h"

namespace content {

// How long the editor panel stays hidden without a completed save before "Edit again" appears.
inline constexpr double kEditAgainAfterSeconds = 20;

// Where the buttons go in the top bar: each one's right edge from the bar's right, and its width.
struct PublishSlot {
    float fromRight = 0;
    float width = 0;
};
struct PublishSlots {
    PublishSlot save, remove, account;
    float cardTop = 0;  // from the screen's top to where cards over the editor start (under the top bar)
};

// Adds the controls to the editor screen (the buttons into `topBar`, a row of the controls' height
// within editorPanel) and wires the save controller: UI_to_Hide = editorPanel, UI_to_Show = the
// completion panel, txtprogress = the progress line.
void addPublishControls(engine::Scene& scene, AppServices& services, engine::GameObject& editorPanel,
                        engine::GameObject& topBar, const PublishSlots& slots, UIManager& controller);

// The completion panel's message: when it shows, it names the published game (the scene-name
// field's text, or the screen's name when that is empty) and the account it is listed under.
class PublishedNotice : public engine::Component {
public:
    const char* typeName() const override { return "PublishedNotice"; }
    engine::Handle<engine::Text> message;
    engine::Handle<UIManager> saveController;
    void onEnable() override;
};

// Shows `button` once `editorPanel` has been hidden for kEditAgainAfterSeconds while neither
// `completion` nor `failed` is shown; hides it again when the panel or a card is back.
class EditAgainPrompt : public engine::Component {
public:
    const char* typeName() const override { return "EditAgainPrompt"; }
    engine::Handle<engine::GameObject> editorPanel;
    engine::Handle<engine::GameObject> completion;
    engine::Handle<engine::GameObject> failed;
    engine::Handle<engine::GameObject> button;
    void update() override;

private:
    double hiddenSince_ = -1;
};

}  // namespace content
