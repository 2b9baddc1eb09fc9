/*
 * Runs the scene-name text through one check, at the start and on each change of the field, and
 * lets the banner, its message and the save buttons follow the result. addSceneNameCheck builds
 * the banner and puts the component on the input field's own object; the field's change event then
 * calls it through a handle.
 */
#include "content/screens/scene_name_check.h"

#include <cassert>

#include "level/data_folder.h"
#include "platform/engine/ui_kit.h"

namespace content {

namespace ui = engine::ui;
using engine::GameObject;
using engine::Handle;

void SceneNameCheck::start() {
    // The field's change event reports later edits only, so the name already loaded is checked
    // once here.
    if (const UIManager* m = saveController.get()) check(m->getloadedSceneName());
}

void SceneNameCheck::check(const std::string& typed) {
    const UIManager* m = saveController.get();
    // Without a controller no level name can be worked out, and banner and buttons stay as they
    // are.
    if (!m) return;
    // The name judged is the one the controller would save under, not the raw text. An empty
    // result means there is no problem.
    const auto problem = level::gameNameProblem(m->levelNameFor(typed));
    if (engine::Text* t = message.get()) t->text = problem ? *problem : std::string();
    // The banner is switched only when its state differs, so typing on through a bad name changes
    // just the message.
    if (GameObject* b = banner.get(); b && b->activeSelf() != problem.has_value()) b->setActive(problem.has_value());
    for (const auto& button : saveButtons)
        if (engine::Button* b = button.get()) b->interactable = !problem;
}

void addSceneNameCheck(GameObject& canvas, float topInset, UIManager& controller,
                       std::vector<Handle<engine::Button>> saveButtons) {
    engine::InputField* field = controller.SceneNameInputFiled.get();
    // The check is attached to this field, so the controller's handle to it must be set
    // beforehand.
    assert(field && "the scene-name field is wired before its check");
    engine::UiImage& face = ui::panel(canvas, "SceneNameProblem");
    // Over the editing toolbar, the row right under the top bar, which it covers whole while the
    // name stands (what is typed is the matter then).
    ui::rectOf(face).place({0.5f, 1}, {0.5f, 1}, {552, 56}, {0, -topInset});
    ui::rectOf(face).overlay = true;
    face.color = ui::theme().danger;
    engine::Text& why = ui::label(face.gameObject(), "SceneNameProblemText", "", ui::theme().smallSize,
                                  engine::TextAnchor::MiddleCenter);
    why.color = engine::Vec4(1);
    ui::rectOf(why).stretch(12, 0, 12, 0);
    face.gameObject().setActive(false);

    auto& check = field->gameObject().addComponent<SceneNameCheck>();
    check.saveController = Handle<UIManager>(&controller);
    check.banner = Handle<GameObject>(&face.gameObject());
    check.message = Handle<engine::Text>(&why);
    check.saveButtons = std::move(saveButtons);
    field->onValueChanged.addListener([h = Handle<SceneNameCheck>(&check)](const std::string& text) {
        if (SceneNameCheck* c = h.get()) c->check(text);
    });
}

}  // namespace content
