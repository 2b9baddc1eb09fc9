/*
 * Joins the screen's tap-select, the undo stack and the keyboard into one editing service. The
 * selection itself lives in the SelectByFinger: it is read and changed through that component,
 * whose change event is passed on as selectionChanged, so taps and calls from code reach listeners
 * the same way. awake() has to run first, since it finds or adds that selector. After that
 * update() turns keys into undo, redo or deletion, and lateUpdate() takes off or restores the
 * selection's tint as the editing look goes and comes.
 */
#include <cmath>

#include "platform/engine/frame_loop.h"
#include "platform/engine/pointer_router.h"
#include "platform/engine/scene.h"
#include "platform/runtime_editor.h"

namespace platform::runtime_editor {

using engine::GameObject;

namespace {

// What a tap selects in the editor: the nearest object up from the one hit that the editor shows
// or that touch can select.
GameObject* editableOwner(GameObject& hit) {
    // Starts at the hit object itself, so a marked child wins over a marked parent.
    for (GameObject* g = &hit; g; g = g->parent())
        if (g->getComponent<ExposeToEditor>() || g->getComponent<platform::touch::Selectable>()) return g;
    return nullptr;
}

bool controlHeld(const engine::Input& in) {
    return in.getKey(engine::Key::LeftControl) || in.getKey(engine::Key::RightControl);
}

bool shiftHeld(const engine::Input& in) {
    return in.getKey(engine::Key::LeftShift) || in.getKey(engine::Key::RightShift);
}

}  // namespace

EditorService::EditorService()
    : undo_(std::make_unique<UndoStack>(*this)), previews_(std::make_unique<PreviewSnapshots>()) {}

EditorService::~EditorService() = default;

EditorService* EditorService::resolve(const engine::Scene& scene) { return scene.findObjectOfType<EditorService>(); }

void EditorService::awake() {
    if (!sceneViewComponent) sceneViewComponent = engine::Handle<SceneView>(scene().findObjectOfType<SceneView>());
    if (SceneView* view = sceneViewComponent.get()) view->editor = engine::Handle<EditorService>(this);
    if (!tapSelect) {
        auto* found = scene().findObjectOfType<platform::touch::SelectByFinger>();
        if (!found) found = &gameObject().addComponent<platform::touch::SelectByFinger>();
        tapSelect = engine::Handle<platform::touch::SelectByFinger>(found);
    }
    platform::touch::SelectByFinger* s = selector();
    s->tapTarget = &editableOwner;
    // The listener holds a weak handle, as the selector may sit on another object and outlive this
    // service; a captured this would then dangle.
    s->onSelectionChanged.addListener([self = engine::Handle<EditorService>(this)](GameObject* now) {
        if (EditorService* e = self.get()) e->selectionChanged.invoke(now);
    });
}

GameObject* EditorService::activeObject() const {
    platform::touch::SelectByFinger* s = selector();
    return s ? s->selectedObject() : nullptr;
}

void EditorService::setActiveObject(GameObject* object) {
    platform::touch::SelectByFinger* s = selector();
    if (!s) return;
    GameObject* before = s->selectedObject();
    // The old selection is read before select() replaces it. Choosing the same object again adds
    // nothing to the open record.
    if (undo_->isRecording() && before != object) undo_->recordSelection(before, object);
    s->select(object);
}

GameObject* EditorService::objectAt(engine::Vec2 screen) const {
    const SceneView* view = sceneView();
    engine::Camera* cam = view ? view->sceneCamera() : engine::Camera::main(scene());
    if (!cam) return nullptr;
    GameObject* hit = engine::PointerRouter::pickThroughGround(scene(), cam->screenPointToRay(screen), cam->farClipPlane);
    return hit ? editableOwner(*hit) : nullptr;
}

bool EditorService::deleteSelection() {
    GameObject* g = activeObject();
    if (!g || g->scene() != &scene()) return false;
    // The record is opened first because setActiveObject() records only while one is open.
    // Deselection and removal then form one step, so a single undo brings back both the object and
    // its selection.
    undo_->beginRecord();
    setActiveObject(nullptr);
    undo_->removeObject(*g);
    undo_->endRecord();
    return true;
}

bool EditorService::editingShown() const {
    const GameObject* g = shownWith.get();
    // activeInHierarchy() means that hiding a parent of the panel hides the editing look too.
    return !g || g->activeInHierarchy();
}

void EditorService::lateUpdate() {
    if (editingShown()) {
        // Tinted again once the editing look is back (select() re-selects a deselected one).
        if (platform::touch::SelectByFinger* s = selector(); s && liftedTint_) s->select(s->selectedObject());
        liftedTint_ = false;
        return;
    }
    // Runs on each hidden frame, so an object selected meanwhile loses its tint as well. The
    // isSelected() test keeps an already lifted one from being deselected again.
    if (platform::touch::SelectByFinger* s = selector())
        if (platform::touch::Selectable* selected = s->selected(); selected && selected->isSelected()) {
            selected->deselect();
            liftedTint_ = true;
        }
}

void EditorService::update() {
    if (!editingShown()) return;  // no edits while the editor's panel is away
    const engine::Input& in = input();
    // Letter and editing keys never reach Input while a text field has the focus.
    if (!controlHeld(in) && (in.getKeyDown(engine::Key::Delete) || in.getKeyDown(engine::Key::Backspace))) {
        (void)deleteSelection();
        return;
    }
    // From here on the keys need Control, while deletion above needs it released, so one frame
    // never does both.
    if (!controlHeld(in)) return;
    if (in.getKeyDown(engine::Key::Z)) {
        if (shiftHeld(in)) (void)undo_->redo();
        else (void)undo_->undo();
    } else if (in.getKeyDown(engine::Key::Y)) {
        (void)undo_->redo();
    }
}

std::shared_ptr<const engine::Image> EditorService::previewSnapshot(const GameObject& templateRoot) {
    return previews_->snapshotOf(engine(), &scene(), templateRoot);
}

}  // namespace platform::runtime_editor
