#pragma once
// One entry of the editor's template panel: it shows the preview picture and the name of one
// asset template, and a drag from it into the 3D view places a new instance of the template
// under the pointer, lets it follow the pointer on a drag plane, settles it on the first surface
// under the pointer and, at the release, hands it to the runtime editor kit as one undoable
// creation that becomes the selection. A release over a widget (the panel itself, or the bars and
// lists laid over the view) is no drop into the view: the instance goes again, nothing is recorded
// and the selection stays. The instance bears the template's name exactly, so a save records the
// template's address key; a "RunnerPlayer" is remembered in theplayerpassed for the lane runner's
// play switch, and when the kit takes it away and puts a copy of it back (undo and redo of its
// deletion or placement) the copy is remembered in its place (by InventoryFollowsEditor, which
// keeps the app's handles in step with the kit).
//
// Hooks (frame-loop thread, from the engine's pointer events on the entry): start; a press (a
// potential drag: nothing of the app's); begin drag, drag, end drag; destroy. The four virtual
// operations may be overridden, in this order: GetDragPlane, GetPointOnDragPlane,
// InstantiateTemplate, ExposeToEditor.
//
// Log lines: warning "m_template is not set"; "kilo begindrag" + name, "pass begindrag" + name,
// "kilo instantiae" + name, "kilo enddrga" + name (the name follows with no space); a release
// over a widget logs "drop over the interface placed nothing: " + name.
//
// Ownership: m_template is a template the asset catalogue owns, held weakly; the instance belongs
// to the screen (a drag only refers to it); m_texture shares the kit's cached picture, which
// stays in the kit's cache when the entry releases it.
#include <memory>
#include <unordered_set>

#include "platform/engine.h"
#include "platform/runtime_editor.h"

class TemplateSpawnPoint : public engine::Component {
public:
    const char* typeName() const override { return "TemplateSpawnPoint"; }

    engine::Handle<engine::GameObject> m_template;                 // authored; required
    static inline engine::Handle<engine::GameObject> theplayerpassed;  // the last "RunnerPlayer"; never cleared
    engine::Handle<engine::UiImage> m_preview;                     // authored
    engine::Handle<engine::Text> m_templateName;                   // authored, optional
    engine::Vec3 m_templateScale{1, 1, 1};                         // authored
    std::shared_ptr<const engine::Image> m_texture;
    engine::Handle<engine::GameObject> m_templateInstance;         // only during a drag
    // The instance's own transform and those of all its descendants (compared, never followed).
    std::unordered_set<const engine::Transform*> m_templateInstanceTransforms;
    engine::Plane m_dragPlane;
    engine::Handle<platform::runtime_editor::EditorService> m_editor;
    engine::Handle<platform::runtime_editor::SceneView> m_scene;

    void start() override;
    void onPointerDown(const engine::PointerEvent& e) override;
    void onBeginDrag(const engine::PointerEvent& e) override;
    void onPointerDrag(const engine::PointerEvent& e) override;
    void onEndDrag(const engine::PointerEvent& e) override;
    void onDestroy() override;

    // A vertical plane facing the camera when it looks level (its up within 1 degree of the
    // world's), else the ground plane; through scenePivot either way.
    virtual engine::Plane GetDragPlane(const engine::Camera& camera, const platform::runtime_editor::ScenePointer& pointer,
                                       engine::Vec3 scenePivot);
    // Where the pointer's ray meets m_dragPlane (false, and the origin, when it does not);
    // rotation is always the identity.
    virtual bool GetPointOnDragPlane(const engine::Camera& camera, const platform::runtime_editor::ScenePointer& pointer,
                                     engine::Vec3& point, engine::Quat& rotation);
    // A new root object from templateObject at point with rotation, its own scale multiplied by
    // m_templateScale.
    virtual engine::GameObject& InstantiateTemplate(engine::GameObject& templateObject, engine::Vec3 point,
                                                    engine::Quat rotation);
    // The instance's exposure component (the templates of the panel carry one; one is added to an
    // instance that has none).
    virtual platform::runtime_editor::ExposeToEditor* ExposeToEditor(engine::GameObject& instance);

private:
    // The scene camera, or nullptr when the entry has no scene view.
    engine::Camera* sceneCamera() const;
    // A drag released over a widget: the instance goes, and theplayerpassed is what it was before.
    void cancelDrop(engine::GameObject& instance);

    engine::Handle<engine::GameObject> playerBeforeDrag_;  // theplayerpassed when the drag began
};
