#pragma once
// The runtime editor kit: what an in-app level editor is built on, for mouse and touch alike.
//
//   EditorService     the screen's one selection (shared with touch tap-select), undo and redo,
//                     deleting the selection, preview snapshots of templates; Ctrl+Z undoes,
//                     Ctrl+Y and Ctrl+Shift+Z redo, Delete and Backspace delete the selection
//   SceneView         the editor's camera around a pivot on the ground: orbit (right button, or
//                     one finger dragged from empty space), pan (middle button, two fingers), zoom
//                     (wheel, pinch), focus on the selection (F); the current pointer and its ray
//   TransformHandles  move, rotate and scale handles on the active selection, drawn in the
//                     engine's overlay at a constant size on the screen; W / E / R switch them;
//                     holding Left Control snaps; every drag is one undoable step
//   ExposeToEditor    marks an object as the editor's: a tap on it selects it; its name is the
//                     name the kit shows
//
// A screen holds one object with an EditorService, a SceneView and TransformHandles (the service
// finds the other two, and the screen's SelectByFinger, when it wakes; without a SelectByFinger
// it adds one to its own object). The handles are not scene objects: nothing that walks the
// screen (a level serializer, a ray cast) sees them.
//
// Threads: frame-loop thread only. Ownership: components refer to each other and to the objects
// they edit by weak handles; the undo stack owns the copies of objects that an undo removed
// (detached, never ticking) until a redo puts them back or the record is dropped.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"
#include "platform/engine/ui.h"
#include "platform/touch.h"

namespace platform::runtime_editor {

class EditorService;
class SceneView;

// The editor's mark on an object that it shows and edits.
class ExposeToEditor final : public engine::Component {
public:
    const char* typeName() const override { return "ExposeToEditor"; }
    // The name the kit shows for the object: the object's own.
    const std::string& name() const { return gameObject().name(); }
    // Renames the object, and with it the kit's entry.
    void setName(std::string name) { gameObject().setName(std::move(name)); }
};

// An object's local transform at one moment.
struct TransformState {
    engine::Vec3 localPosition{0, 0, 0};
    engine::Quat localRotation{1, 0, 0, 0};
    engine::Vec3 localScale{1, 1, 1};
    static TransformState of(const engine::GameObject& object);
    void applyTo(engine::GameObject& object) const;
    bool operator==(const TransformState&) const = default;
};

// Undo and redo of the editor's edits, record by record. A record groups what happens between
// beginRecord and endRecord: created objects, removed objects, transform changes, and selection
// changes made through the service while it is open. Undoing a creation removes the object from
// the screen (keeping a detached copy); redoing it puts the copy back, with the same name,
// transform and components, and every record that names the object acts on the copy from then
// on. A removal is the same the other way round. A record whose objects have been destroyed
// meanwhile (by anything else) is undone and redone as far as its objects still exist. A new
// record drops everything that could be redone.
//
// Whenever an edit takes an object out of the screen or puts its copy back, the service tells
// (EditorService::objectRemoved, objectRestored), so whoever lists objects can follow.
class UndoStack {
public:
    static constexpr size_t kMaxRecords = 256;  // older records are dropped

    explicit UndoStack(EditorService& editor);
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Records nest: only the outermost endRecord closes the record. An empty record is dropped.
    void beginRecord();
    void registerCreatedObjects(const std::vector<ExposeToEditor*>& created);
    // Takes the object (a root or a child, with its descendants) out of the screen now, keeping
    // a detached copy, as one step of the open record (a record of its own when none is open).
    // It is destroyed at the end of the frame, as every destroy is.
    void removeObject(engine::GameObject& object);
    // object's transform changed from `before` to what it is now.
    void recordTransform(engine::GameObject& object, const TransformState& before);
    void endRecord();
    bool isRecording() const { return depth_ > 0; }

    bool canUndo() const { return !undo_.empty() && !isRecording(); }
    bool canRedo() const { return !redo_.empty() && !isRecording(); }
    // False when there is nothing to undo (or redo), or a record is open.
    bool undo();
    bool redo();
    size_t undoCount() const { return undo_.size(); }
    size_t redoCount() const { return redo_.size(); }

    // For the service: a selection change while a record is open.
    void recordSelection(engine::GameObject* before, engine::GameObject* after);

private:
    struct Tracked;
    struct Action;
    struct Record;
    enum class Direction { Back, Forward };  // undoing, redoing
    std::shared_ptr<Tracked> track(engine::GameObject* object);
    // The action joins the open record, or is a record of its own when none is open.
    void add(Action action);
    // Runs the last record of `from` and moves it to `to`.
    void replayLast(std::vector<std::unique_ptr<Record>>& from, std::vector<std::unique_ptr<Record>>& to,
                    Direction direction);
    void run(Record& record, Direction direction);
    void park(Tracked& t);
    void unpark(Tracked& t);

    EditorService& editor_;
    std::vector<std::unique_ptr<Record>> undo_;
    std::vector<std::unique_ptr<Record>> redo_;
    std::unique_ptr<Record> open_;
    int depth_ = 0;
    std::vector<std::weak_ptr<Tracked>> tracked_;
};

// Pictures of templates for the editor's panel: one hierarchy rendered offscreen, framed by its
// bounds, lit by the editor's light, on a transparent background; made once per template and
// kept for as long as the service lives.
class PreviewSnapshots {
public:
    static constexpr int kSize = 128;
    // The picture, or nullptr when the renderer draws none (or the template shows nothing).
    // The light is the scene's first light (the editor's), or a default one without a scene.
    std::shared_ptr<const engine::Image> snapshotOf(engine::Engine& engine, const engine::Scene* scene,
                                                    const engine::GameObject& templateRoot);
    size_t size() const { return cache_.size(); }
    void clear() { cache_.clear(); }

private:
    std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<const engine::Image>> cache_;
};

// The camera of the editor's 3D view and the pointer over it.
struct ScenePointer {
    engine::Vec2 screenPosition{0, 0};  // pixels, origin bottom left
    engine::Ray ray(const engine::Camera& camera) const { return camera.screenPointToRay(screenPosition); }
};

class EditorService final : public engine::Component {
public:
    const char* typeName() const override { return "EditorService"; }

    // The screen's editor service (the first on an active object), or nullptr.
    static EditorService* resolve(const engine::Scene& scene);

    // Wiring; found in the screen when it wakes if left empty.
    engine::Handle<SceneView> sceneViewComponent;
    engine::Handle<platform::touch::SelectByFinger> tapSelect;

    void awake() override;
    void update() override;
    // Lifts the selection's tint while the editing look is hidden (after the frame's taps, before
    // it is drawn).
    void lateUpdate() override;

    SceneView* sceneView() const { return sceneViewComponent.get(); }

    // The selection (the same as the screen's tap-select). A tap selects the nearest object up
    // the hit collider's parents that is exposed to the editor or carries a Selectable.
    engine::GameObject* activeObject() const;
    // Inside an open undo record the change is part of the record.
    void setActiveObject(engine::GameObject* object);
    // After every change of the selection, by tap or by setActiveObject, with the new selection.
    engine::Event<engine::GameObject*> selectionChanged;
    // What a tap at this screen point would select, or nullptr.
    engine::GameObject* objectAt(engine::Vec2 screen) const;

    UndoStack& undo() { return *undo_; }

    // Removes the active selection from the screen as one undoable step (deselecting it first),
    // as the Delete and Backspace keys do. False when nothing is selected.
    bool deleteSelection();
    // An undo, a redo or a deletion took the object out of the screen (it goes at the end of the
    // frame); called while it is still there.
    engine::Event<engine::GameObject&> objectRemoved;
    // An undo or a redo put a copy of a removed object back; `removed` names the object that
    // went (empty by now), so a list that held it can hold the copy instead.
    engine::Event<engine::GameObject&, const engine::Handle<engine::GameObject>&> objectRestored;

    // The editor's look over the scene (handles, the selection's tint) shows only while this
    // object is shown (while it is unset or gone, always). A screenshot taken while it is hidden
    // (the save pipeline hides the editor's panel for its thumbnail) shows the level as a player
    // sees it: no handles, which take no press then either, and the selection's own colours
    // (it stays the selection, and is tinted again once the object shows).
    engine::Handle<engine::GameObject> shownWith;
    bool editingShown() const;

    // A picture of the template (see PreviewSnapshots), or nullptr.
    std::shared_ptr<const engine::Image> previewSnapshot(const engine::GameObject& templateRoot);
    PreviewSnapshots& previews() { return *previews_; }

    EditorService();
    ~EditorService() override;

private:
    platform::touch::SelectByFinger* selector() const { return tapSelect.get(); }
    std::unique_ptr<UndoStack> undo_;
    bool liftedTint_ = false;  // the selection's Selectable was deselected while editing was hidden
    std::unique_ptr<PreviewSnapshots> previews_;
};

// The editor camera: looks at a pivot from yaw / pitch / distance and moves only through them, so
// it stays bounded: never closer to the pivot than minDistance (it cannot pass through it) and
// never lower than minHeight above the ground (y = 0). It drives the transform of its camera.
class SceneView final : public engine::Component {
public:
    const char* typeName() const override { return "SceneView"; }

    engine::Handle<engine::Camera> camera;    // wired; the screen's main camera when empty
    engine::Handle<EditorService> editor;     // set by the service when it wakes

    float minDistance = 1.5f;
    float maxDistance = 150.0f;
    float minHeight = 0.25f;
    float orbitDegreesPerPixel = 0.3f;
    float zoomPerNotch = 0.15f;  // a wheel notch brings the camera this share closer

    // Takes the view from where the camera stands: its pivot is the ground point at the view's
    // centre (ten units ahead when the camera does not look down).
    void awake() override;
    void update() override;

    engine::Camera* sceneCamera() const;
    // The mouse, or the first finger (it moves the same pointer).
    ScenePointer pointer() const;
    // The point the view turns around.
    engine::Vec3 scenePivot() const { return pivot_; }
    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    float distance() const { return distance_; }

    // All within the bounds above; each moves the camera at once.
    void lookAt(engine::Vec3 pivot, float yawDegrees, float pitchDegrees, float distance);
    void orbit(float yawDegrees, float pitchDegrees);
    // The ground point under `from` goes under `to` (pixels).
    void pan(engine::Vec2 from, engine::Vec2 to);
    // The distance to the pivot times factor (< 1 comes closer).
    void zoom(float factor);
    // Pivot at the centre of the object's bounds, near enough to fill about half the view.
    void focus(const engine::GameObject& object);

private:
    void takeViewFromCamera();
    void apply();
    void handleFingers();

    engine::Vec3 pivot_{0, 0, 0};
    float yaw_ = 0, pitch_ = 30, distance_ = 10;
    bool placed_ = false;
    // A one-finger gesture: pending (pressed on empty space, not yet moved past a tap), orbiting.
    enum class FingerDrag { None, Pending, Orbit, Ignored };
    FingerDrag fingerDrag_ = FingerDrag::None;
};

enum class HandleMode { Move, Rotate, Scale };

enum class HandlePart : uint8_t {
    None,
    MoveX, MoveY, MoveZ, MoveXY, MoveYZ, MoveXZ,
    RotateX, RotateY, RotateZ,
    ScaleX, ScaleY, ScaleZ, ScaleUniform,
};

// "MoveX", "RotateY", "ScaleUniform", ... ("None" for None).
const char* handlePartName(HandlePart part);
std::optional<HandlePart> handlePartFromName(std::string_view name);

// Handles on the editor's active selection, about its position: move (three axis arrows and
// three plane squares, world axes), rotate (three rings about the world axes), scale (three axis
// boxes along the object's own axes and a centre box for all three). The part under the pointer
// is highlighted; a press on a part is taken before any object behind it (the engine's overlay
// press filter) and drags it; the release ends one undoable step. With snapKey held, a move goes
// in moveSnap steps, a turn in rotateSnapDegrees steps and a scale to multiples of scaleSnap.
class TransformHandles final : public engine::Component {
public:
    const char* typeName() const override { return "TransformHandles"; }

    engine::Handle<EditorService> editor;  // wired; the screen's service when empty
    float sizePixels = 110.0f;             // an arm's length on the screen
    float pickPixels = 10.0f;              // how near the pointer must come to a part
    float moveSnap = 0.25f;
    float rotateSnapDegrees = 15.0f;
    float scaleSnap = 0.1f;
    engine::Key snapKey = engine::Key::LeftControl;
    // Pixels of pointer travel (right plus up) that double the size with the centre box.
    static constexpr float kUniformScalePixels = 200.0f;

    HandleMode mode() const { return mode_; }
    void setMode(HandleMode mode);

    // The editor's active object while it is active in this screen and the editing look shows
    // (EditorService::shownWith), else nullptr.
    engine::GameObject* target() const;
    HandlePart hovered() const { return hovered_; }
    HandlePart dragged() const { return dragged_; }

    // The part the handles show at a screen point (pixels, origin bottom left), as last drawn.
    HandlePart partAt(engine::Vec2 screen) const;
    // A screen point that grabs the part (clear of the other parts), as last drawn; nothing when
    // the part is not shown.
    std::optional<engine::Vec2> grabPoint(HandlePart part) const;
    // Where to drag the pointer from grabPoint(part) to change the target by amount: units along
    // the axis (move; a plane square moves by amount along both of its axes), degrees about the
    // axis (rotate), or the factor of the scale (scale).
    std::optional<engine::Vec2> dragPointFor(HandlePart part, float amount) const;

    TransformHandles();
    ~TransformHandles() override;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void lateUpdate() override;

    struct Geometry;  // what was last drawn (handle_geometry.h)

private:
    void beginDrag(HandlePart part, engine::Vec2 screen);
    void continueDrag(engine::Vec2 screen);
    void endDrag();

    HandleMode mode_ = HandleMode::Move;
    HandlePart hovered_ = HandlePart::None;
    HandlePart dragged_ = HandlePart::None;
    std::unique_ptr<Geometry> drawn_;  // empty when nothing was drawn
    struct DragState;
    std::unique_ptr<DragState> drag_;
};

}  // namespace platform::runtime_editor
