#include "platform/engine/scene.h"
#include "platform/runtime_editor.h"

namespace platform::runtime_editor {

using engine::GameObject;
using engine::Handle;

TransformState TransformState::of(const GameObject& object) {
    const engine::Transform& t = object.transform();
    return TransformState{t.localPosition(), t.localRotation(), t.localScale()};
}

void TransformState::applyTo(GameObject& object) const {
    engine::Transform& t = object.transform();
    t.setLocalPosition(localPosition);
    t.setLocalRotation(localRotation);
    t.setLocalScale(localScale);
}

// One object as the records know it: alive in the screen, or parked as a detached copy after an
// undone creation. Shared by every record that names the object, so a redo that brings the copy
// back brings it back for all of them.
struct UndoStack::Tracked {
    Handle<GameObject> live;
    std::unique_ptr<GameObject> parked;
    Handle<GameObject> parent;  // where the parked copy goes back (the screen's roots when gone)
    Handle<GameObject> removed;  // the object the parked copy was made from
};

struct UndoStack::Action {
    enum class Kind { Create, Remove, Transform, Select };
    Kind kind = Kind::Create;
    std::shared_ptr<Tracked> object;  // Create, Remove, Transform
    TransformState before, after;     // Transform
    std::shared_ptr<Tracked> selectedBefore, selectedAfter;  // Select; null for no selection
};

struct UndoStack::Record {
    std::vector<Action> actions;
};

UndoStack::UndoStack(EditorService& editor) : editor_(editor) {}
UndoStack::~UndoStack() = default;

std::shared_ptr<UndoStack::Tracked> UndoStack::track(GameObject* object) {
    if (!object) return nullptr;
    std::erase_if(tracked_, [](const std::weak_ptr<Tracked>& w) { return w.expired(); });
    const Handle<GameObject> h(object);
    for (auto& w : tracked_)
        if (auto t = w.lock(); t && t->live == h) return t;
    auto t = std::make_shared<Tracked>();
    t->live = h;
    tracked_.push_back(t);
    return t;
}

void UndoStack::beginRecord() {
    if (depth_++ == 0) open_ = std::make_unique<Record>();
}

void UndoStack::registerCreatedObjects(const std::vector<ExposeToEditor*>& created) {
    if (!open_) return;
    for (ExposeToEditor* e : created) {
        if (!e) continue;
        Action a;
        a.kind = Action::Kind::Create;
        a.object = track(&e->gameObject());
        open_->actions.push_back(std::move(a));
    }
}

void UndoStack::removeObject(GameObject& object) {
    Action a;
    a.kind = Action::Kind::Remove;
    a.object = track(&object);
    park(*a.object);
    add(std::move(a));
}

// Takes the tracked object out of the screen, keeping a detached copy.
void UndoStack::park(Tracked& t) {
    GameObject* g = t.live.get();
    if (!g || !g->scene()) return;
    // Deselect first, so the copy keeps the object's own colours, not a tint.
    if (editor_.activeObject() == g)
        if (auto* s = editor_.tapSelect.get()) s->select(nullptr);
    t.parked = g->cloneTree();
    t.parent = Handle<GameObject>(g->parent());
    t.removed = t.live;
    editor_.objectRemoved.invoke(*g);
    g->scene()->destroy(*g);
    t.live.reset();
}

// Puts the parked copy back where its object was (among the roots when that parent is gone).
void UndoStack::unpark(Tracked& t) {
    if (!t.parked) return;
    engine::Scene& scene = editor_.scene();
    GameObject* parent = t.parent.get();
    GameObject& back = scene.adopt(std::move(t.parked), parent && parent->scene() == &scene ? parent : nullptr);
    t.live = Handle<GameObject>(&back);
    editor_.objectRestored.invoke(back, t.removed);
}

void UndoStack::recordTransform(GameObject& object, const TransformState& before) {
    Action a;
    a.kind = Action::Kind::Transform;
    a.object = track(&object);
    a.before = before;
    a.after = TransformState::of(object);
    if (a.before == a.after) return;
    add(std::move(a));
}

void UndoStack::add(Action action) {
    const bool ownRecord = !open_;
    if (ownRecord) beginRecord();
    open_->actions.push_back(std::move(action));
    if (ownRecord) endRecord();
}

void UndoStack::recordSelection(GameObject* before, GameObject* after) {
    if (!open_) return;
    Action a;
    a.kind = Action::Kind::Select;
    a.selectedBefore = track(before);
    a.selectedAfter = track(after);
    open_->actions.push_back(std::move(a));
}

void UndoStack::endRecord() {
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    std::unique_ptr<Record> done = std::move(open_);
    if (!done || done->actions.empty()) return;
    redo_.clear();  // the parked copies there end here
    undo_.push_back(std::move(done));
    if (undo_.size() > kMaxRecords) undo_.erase(undo_.begin());
}

bool UndoStack::undo() {
    if (!canUndo()) return false;
    replayLast(undo_, redo_, Direction::Back);
    return true;
}

bool UndoStack::redo() {
    if (!canRedo()) return false;
    replayLast(redo_, undo_, Direction::Forward);
    return true;
}

void UndoStack::replayLast(std::vector<std::unique_ptr<Record>>& from,
                           std::vector<std::unique_ptr<Record>>& to, Direction direction) {
    std::unique_ptr<Record> r = std::move(from.back());
    from.pop_back();
    run(*r, direction);
    to.push_back(std::move(r));
}

void UndoStack::run(Record& record, Direction direction) {
    const bool forward = direction == Direction::Forward;
    auto step = [&](Action& a) {
        switch (a.kind) {
            case Action::Kind::Create:
            case Action::Kind::Remove:
                // Undoing a creation and redoing a removal take the object away.
                if (forward == (a.kind == Action::Kind::Remove)) park(*a.object);
                else unpark(*a.object);
                return;
            case Action::Kind::Transform:
                if (GameObject* g = a.object->live.get()) (forward ? a.after : a.before).applyTo(*g);
                return;
            case Action::Kind::Select: {
                const auto& which = forward ? a.selectedAfter : a.selectedBefore;
                if (auto* s = editor_.tapSelect.get()) s->select(which ? which->live.get() : nullptr);
                return;
            }
        }
    };
    if (forward) {
        for (auto& a : record.actions) step(a);
    } else {
        for (auto it = record.actions.rbegin(); it != record.actions.rend(); ++it) step(*it);
    }
}

}  // namespace platform::runtime_editor
