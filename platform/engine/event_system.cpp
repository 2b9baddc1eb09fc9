/*
 * Routes pointer, wheel and key input to widgets, and passes what no widget takes to the
 * PointerRouter or to Input. A press fixes its targets once, in pointerDown; pointerMove and
 * pointerUp then work from those stored handles, not from whatever lies under the pointer by then,
 * and endPress clears them. pressButton_ switches the state: negative means hovering, anything
 * else a press in progress, which pressOnWidget_ assigns to the UI or to the 3D side. Calls that
 * hit-test compute the layout anew, so no placement is kept between them. A tap takes the same
 * down and up path as a mouse click.
 */
#include "platform/engine/event_system.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/engine/frame_loop.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"
#include "platform/engine/scene.h"

namespace engine {

namespace {

// Strict: the walk starts at the parent, so an object is not its own ancestor. inside() adds that
// case.
bool isAncestor(const GameObject& ancestor, const GameObject& g) {
    for (const GameObject* p = g.parent(); p; p = p->parent())
        if (p == &ancestor) return true;
    return false;
}

bool inside(const GameObject& root, const GameObject& g) { return &root == &g || isAncestor(root, g); }

// The nearest object from g up that has an enabled component handling this pointer hook.
GameObject* handlerFor(GameObject* g, uint32_t hook);

// The nearest scroll view above a drag source that can scroll now (its content is larger than
// its viewport along an axis it scrolls), or nullptr.
ScrollRect* scrollingContainerOf(GameObject& source) {
    for (GameObject* g = source.parent(); g; g = g->parent())
        if (auto* scroll = g->getComponent<ScrollRect>(); scroll && scroll->isActiveAndEnabled()) {
            const Vec2 range = scroll->scrollRange();
            if ((scroll->horizontal && range.x > 0) || (scroll->vertical && range.y > 0)) return scroll;
            // The first enabled scroll view settles it. If its content fits, a scroll view further
            // out is not considered and the source is dragged as if it stood in none.
            return nullptr;
        }
    return nullptr;
}

// Whether a movement runs mostly along the axes the scroll view scrolls.
bool alongScrollAxis(const ScrollRect& scroll, Vec2 moved) {
    // For a vertical view, a movement of (3, 9) gives along 9 and across 3, so it scrolls. A tie
    // such as (8, 8) does not. With both axes on, across is 0 and any movement at all scrolls.
    const float along = (scroll.horizontal ? std::abs(moved.x) : 0.0f) + (scroll.vertical ? std::abs(moved.y) : 0.0f);
    const float across = (scroll.horizontal ? 0.0f : std::abs(moved.x)) + (scroll.vertical ? 0.0f : std::abs(moved.y));
    return along > across;
}

GameObject* handlerFor(GameObject* g, uint32_t hook) {
    for (; g; g = g->parent())
        for (size_t i = 0; i < g->componentCount(); ++i) {
            const Component& c = g->componentAt(i);
            // One common bit is enough, so a mask of several hooks finds the nearest object that
            // handles at least one of them.
            if ((c.hookMask() & hook) && c.isActiveAndEnabled()) return g;
        }
    return nullptr;
}

// The nearest enabled control from g up, interactable or not: a control that is not interactable
// still ends the walk, so a press on it never marks a control further up as pressed.
UiControl* controlFor(GameObject* g) {
    for (; g; g = g->parent())
        for (UiControl* c : g->getComponents<UiControl>())
            if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

bool isModifier(Key k) {
    switch (k) {
        case Key::LeftShift:
        case Key::RightShift:
        case Key::LeftControl:
        case Key::RightControl:
        case Key::LeftAlt:
        case Key::RightAlt: return true;
        default: return false;
    }
}

// Widens the box lo..hi by the box a..b after m. All eight corners are transformed because a
// rotation can make any of them the extreme one. The bits of i pick the corner: i = 5 (binary 101)
// takes b.x, a.y, b.z.
void grow(Vec3& lo, Vec3& hi, const Mat4& m, Vec3 a, Vec3 b) {
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
        const Vec3 w = Vec3(m * Vec4(corner, 1));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
}

// The centre of the world box around the object's meshes (its own and its active children's),
// else of its collider; nothing when it has neither.
std::optional<Vec3> boundsCentre(GameObject& target) {
    // The box starts inside out, so the first corner replaces both ends. Without a mesh it stays
    // that way, which is why any is checked before the centre is computed.
    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    bool any = false;
    for (MeshFilter* f : target.getComponentsInChildren<MeshFilter>()) {
        if (!f->sharedMesh || f->sharedMesh->vertices.empty()) continue;
        grow(lo, hi, f->transform().localToWorldMatrix(), f->sharedMesh->boundsMin(), f->sharedMesh->boundsMax());
        any = true;
    }
    if (any) return (lo + hi) * 0.5f;
    const Transform& t = target.transform();
    // Unlike the meshes, colliders are looked up on the target alone, not on its children. Their
    // centres are in local space and need the transform.
    if (auto* box = target.getComponent<BoxCollider>()) return t.transformPoint(box->center);
    if (auto* sphere = target.getComponent<SphereCollider>()) return t.transformPoint(sphere->center);
    if (auto* capsule = target.getComponent<CapsuleCollider>()) return t.transformPoint(capsule->center);
    if (auto* mesh = target.getComponent<MeshCollider>(); mesh && mesh->sharedMesh && !mesh->sharedMesh->vertices.empty())
        return t.transformPoint((mesh->sharedMesh->boundsMin() + mesh->sharedMesh->boundsMax()) * 0.5f);
    return std::nullopt;
}

std::string quoted(const GameObject& g) { return "'" + g.name() + "'"; }

}  // namespace

EventSystem::EventSystem(Engine& engine) : engine_(engine), world_(engine) {}

UiLayout EventSystem::layout() const {
    Scene* scene = engine_.activeScene();
    Renderer& r = engine_.renderer();
    if (!scene) return UiLayout{};
    return UiLayout::compute(*scene, Vec2(static_cast<float>(r.width()), static_cast<float>(r.height())));
}

GameObject* EventSystem::widgetAt(Vec2 p) const {
    const UiLayout l = layout();
    const PlacedWidget* w = l.hit(p);
    return w ? w->object : nullptr;
}

// The handle is resolved at each send, since the hook of an earlier event may have destroyed the
// target; the event is then dropped.
void EventSystem::send(const Handle<GameObject>& target, const PointerEvent& e, PointerKind kind) {
    if (GameObject* g = target.get()) engine_.sendPointer(*g, e, kind);
}

// The flag lives on the control itself, so the old control must be cleared when another takes
// over. Passing nullptr just clears it.
void EventSystem::setHovered(UiControl* control) {
    if (UiControl* old = hovered_.get(); old && old != control) old->hovered_ = false;
    hovered_ = Handle<UiControl>(control);
    if (control) control->hovered_ = true;
}

void EventSystem::setPressedControl(UiControl* control) {
    if (UiControl* old = pressedControl_.get(); old && old != control) old->pressed_ = false;
    pressedControl_ = Handle<UiControl>(control);
    if (control) control->pressed_ = true;
}

// Forgets the press. pressAt_ and last_ keep their old values: a drag needs a dragTarget_, and
// pointerDown writes both before it sets one.
void EventSystem::endPress() {
    setPressedControl(nullptr);
    pressButton_ = -1;
    pressOnWidget_ = false;
    downTarget_.reset();
    clickTarget_.reset();
    dragTarget_.reset();
    sourceInScroll_.reset();
    dragging_ = false;
    eligibleForClick_ = false;
}

void EventSystem::pointerDown(Vec2 p, int button) {
    Input& in = engine_.input();
    if (pressButton_ >= 0) {
        // A second button while one is held: the 3D side sees it as Input's; a widget ignores it.
        if (!pressOnWidget_) in.setMouseButton(button, true);
        return;
    }
    const UiLayout l = layout();
    const PlacedWidget* hit = l.hit(p);
    GameObject* hitObject = hit ? hit->object : nullptr;

    // A press that hits no widget counts as beside the pop-up too.
    if (GameObject* popup = popup_.get(); popup && !(hitObject && inside(*popup, *hitObject))) {
        // A press beside an open pop-up closes it and goes no further.
        auto dismiss = std::move(dismiss_);
        popup_.reset();
        dismiss_ = nullptr;
        in.moveMouseTo(p);
        // Recorded as a widget press without targets, so the moves and the release that follow
        // send no event and do not reach the 3D side.
        pressButton_ = button;
        pressOnWidget_ = true;
        if (dismiss) dismiss();
        return;
    }
    // A press inside the focused field keeps its focus. Otherwise the edit is submitted before the
    // press is routed, so the field's end-edit work comes ahead of the new target's Down. This
    // holds for any button.
    if (InputField* field = focus_.get(); field && !(hitObject && inside(field->gameObject(), *hitObject)))
        endEditing(EndEdit::Submit);

    pressButton_ = button;
    pressAt_ = last_ = p;
    if (!hitObject) {
        pressOnWidget_ = false;
        world_.press(p, button);
        return;
    }
    pressOnWidget_ = true;
    in.moveMouseTo(p);
    // Other buttons stay recorded with no targets, so their moves and release only update the
    // mouse position.
    if (button != 0) return;
    // The three targets are looked up separately and may be three objects: a press on a button in
    // a scroll view can have the button for the click and the view for the drag.
    downTarget_ = Handle<GameObject>(handlerFor(hitObject, kHookPointerDown));
    clickTarget_ = Handle<GameObject>(handlerFor(hitObject, kHookPointerClick));
    // A drag source (a template panel entry) takes the drag as a scroll view does, usually
    // before the scroll view it sits in.
    dragTarget_ = Handle<GameObject>(handlerFor(hitObject, kHookPointerDrag | kHookDrag));
    sourceInScroll_.reset();
    // A scroll view that is itself the drag target has no rival, so it skips the choice between
    // scrolling and dragging.
    if (GameObject* source = dragTarget_.get(); source && !source->getComponent<ScrollRect>())
        sourceInScroll_ = Handle<ScrollRect>(scrollingContainerOf(*source));
    eligibleForClick_ = clickTarget_.alive();
    dragging_ = false;
    UiControl* control = controlFor(hitObject);
    if (control && control->interactable) setPressedControl(control);
    // Down goes out last, when the whole press state is stored, so a handler that asks about the
    // press sees it complete.
    send(downTarget_, PointerEvent{p, Vec2(0, 0), 0}, PointerKind::Down);
}

void EventSystem::pointerMove(Vec2 p) {
    if (pressButton_ < 0) {
        engine_.input().moveMouseTo(p);
        const UiLayout l = layout();
        const PlacedWidget* hit = l.hit(p);
        // Hover changes only while no button is held; during a press the control keeps the flag it
        // had.
        setHovered(hit ? controlFor(hit->object) : nullptr);
        return;
    }
    if (!pressOnWidget_) {
        world_.moveTo(p);
        return;
    }
    engine_.input().moveMouseTo(p);
    const Vec2 delta = p - last_;
    // Updated even when the move stays below the threshold, so delta is the step since the
    // previous move, not since the press.
    last_ = p;
    if (pressButton_ != 0 || !dragTarget_.alive()) return;
    if (!dragging_) {
        // True when the object that took the down also takes the drag: it then needs no threshold,
        // unless a scroll view around it has a claim.
        bool sameAsDown = dragTarget_ == downTarget_;
        if (sourceInScroll_) {
            // A drag source in a scroll view: the first kDragThreshold pixels decide. Mostly
            // along the view's axis scrolls it (the press ends without a drag of the source);
            // any other way drags the source, which then sees the drag from the press on.
            if (glm::length(p - pressAt_) < kDragThreshold) return;
            ScrollRect* scroll = sourceInScroll_.get();
            // With a vertical view and a press at (100, 100), a move to (102, 115) is about 15
            // pixels long, 15 along and 2 across, so the view takes the drag. A move to (115, 102)
            // leaves it with the source.
            if (scroll && alongScrollAxis(*scroll, p - pressAt_)) {
                dragTarget_ = Handle<GameObject>(&scroll->gameObject());
                sameAsDown = false;
            }
            // Cleared so the choice is made once per press; a later change of direction does not
            // reopen it.
            sourceInScroll_.reset();
        }
        if (!sameAsDown && glm::length(p - pressAt_) < kDragThreshold) return;
        dragging_ = true;
        if (!sameAsDown) {
            // The drag belongs to a container (a scroll view): the press ends without a click.
            send(downTarget_, PointerEvent{p, Vec2(0, 0), 0}, PointerKind::Up);
            downTarget_.reset();
            // An object that handles both the click and the drag keeps its click; for any other
            // click target the drag cancels it.
            if (!(clickTarget_ == dragTarget_)) eligibleForClick_ = false;
            setPressedControl(nullptr);
            // Carries the whole way from the press, so the content catches up with the pointer:
            // pressed at y = 100 and over the threshold at y = 112, the first delta is 12, however
            // small the last step was.
            const PointerEvent first{p, p - pressAt_, 0};
            send(dragTarget_, first, PointerKind::BeginDrag);
            // The begin-drag hook may have destroyed or switched off the target.
            send(dragTarget_, first, PointerKind::Drag);
            return;
        }
        send(dragTarget_, PointerEvent{p, delta, 0}, PointerKind::BeginDrag);
    }
    send(dragTarget_, PointerEvent{p, delta, 0}, PointerKind::Drag);
}

void EventSystem::pointerUp(Vec2 p, int button) {
    if (pressButton_ < 0 || button != pressButton_) {
        // The counterpart of the second button in pointerDown: it was shown to Input for a press
        // on the 3D side, so its release must be as well.
        if (pressButton_ >= 0 && !pressOnWidget_) engine_.input().setMouseButton(button, false);
        return;
    }
    if (!pressOnWidget_) {
        world_.release(p);
        endPress();
        return;
    }
    // A release at a new position counts as a move first. A jump beyond the threshold can thus
    // still start a drag and lose the click.
    if (p != last_) pointerMove(p);
    const PointerEvent e{p, Vec2(0, 0), 0};
    if (dragging_) send(dragTarget_, e, PointerKind::EndDrag);
    send(downTarget_, e, PointerKind::Up);
    // When a container took over the drag, downTarget_ has already had its Up and was reset, so
    // the send above did nothing. The container gets an Up here if it handles that hook itself; no
    // object receives two.
    if (dragging_ && !(dragTarget_ == downTarget_)) {
        if (GameObject* d = dragTarget_.get(); d && handlerFor(d, kHookPointerUp) == d) send(dragTarget_, e, PointerKind::Up);
    }
    if (eligibleForClick_ && clickTarget_.alive()) {
        // Laid out again because the EndDrag and Up hooks may have moved or hidden widgets. The
        // click needs the release to be over the same click handler as the press.
        const UiLayout l = layout();
        const PlacedWidget* hit = l.hit(p);
        if (hit && handlerFor(hit->object, kHookPointerClick) == clickTarget_.get()) send(clickTarget_, e, PointerKind::Click);
    }
    engine_.input().moveMouseTo(p);
    // Last, so that the hooks above still see the press as in progress.
    endPress();
}

void EventSystem::wheel(Vec2 p, Vec2 notches) {
    const UiLayout l = layout();
    if (const PlacedWidget* hit = l.hit(p)) {
        // The nearest enabled scroll view takes the notches even if it has nothing to scroll; they
        // are not passed to an outer one.
        for (GameObject* g = hit->object; g; g = g->parent())
            if (auto* scroll = g->getComponent<ScrollRect>(); scroll && scroll->isActiveAndEnabled()) {
                scroll->onScroll(notches);
                break;
            }
        return;  // a wheel over a widget never zooms the scene behind it
    }
    engine_.input().addMouseScroll(notches);
}

void EventSystem::textInput(std::string_view utf8Text) {
    if (InputField* field = focus_.get()) field->appendText(utf8Text);
}

bool EventSystem::keyDown(Key key) {
    InputField* field = focus_.get();
    if (!field || isModifier(key)) return false;
    switch (key) {
        case Key::Backspace: field->deleteBackward(); break;
        case Key::Delete: field->deleteForward(); break;
        case Key::LeftArrow: field->moveCaret(-1); break;
        case Key::RightArrow: field->moveCaret(1); break;
        case Key::Home: field->caretToStart(); break;
        case Key::End: field->caretToEnd(); break;
        case Key::Return: endEditing(EndEdit::Submit); break;
        case Key::Escape: endEditing(EndEdit::Leave); break;
        default: break;
    }
    // Also true for keys the switch ignores, and for Return and Escape, which have just given up
    // the focus: the key that ends an edit must not act as a shortcut as well.
    return true;
}

void EventSystem::setFocus(InputField* field) {
    if (field == focus_.get()) return;
    // The old field is submitted first and the new one checked afterwards, so a submit hook that
    // disables the new field is respected. The old field loses the focus even when the new one
    // cannot take it.
    endEditing(EndEdit::Submit);
    if (!field || !field->isActiveAndEnabled() || !field->interactable) return;
    focus_ = Handle<InputField>(field);
    field->setFocused(true, engine_.time().unscaledTime());
}

void EventSystem::endEditing(EndEdit how) {
    InputField* field = focus_.get();
    // Cleared before submit runs, so a hook that calls back into endEditing or setFocus cannot
    // submit this field twice, and a focus it sets is kept.
    focus_.reset();
    if (!field) return;
    field->setFocused(false, engine_.time().unscaledTime());
    if (how == EndEdit::Submit) field->submit();
}

void EventSystem::openPopup(GameObject& popup, std::function<void()> dismiss) {
    // The old pop-up's dismiss runs before the new one is stored, so a closePopup inside it cannot
    // wipe the new entry. Reopening the same pop-up replaces the callback without running it.
    if (GameObject* old = popup_.get(); old && old != &popup) {
        auto d = std::move(dismiss_);
        if (d) d();
    }
    popup_ = Handle<GameObject>(&popup);
    dismiss_ = std::move(dismiss);
}

void EventSystem::closePopup(const GameObject& popup) {
    // A pop-up that has already been replaced must not close its successor. dismiss is dropped
    // without being run, as the caller is doing the closing.
    if (popup_.get() == &popup) {
        popup_.reset();
        dismiss_ = nullptr;
    }
}

Result<Vec2> EventSystem::tapPoint(GameObject& target) {
    Scene* scene = engine_.activeScene();
    if (!scene || target.scene() != scene || !target.activeInHierarchy())
        return Error{quoted(target) + " is not active on the screen"};
    const UiLayout l = layout();
    if (const PlacedWidget* w = l.find(target)) {
        // No size, off the screen and clipped are tested one after the other so that each gets its
        // own message.
        const UiRect onScreen = w->rect.intersect(UiRect{Vec2(0, 0), l.screenSize()});
        if (w->rect.empty()) return Error{quoted(target) + " has no size on the screen"};
        if (onScreen.empty()) return Error{quoted(target) + " is outside the screen"};
        const UiRect visible = w->visible();
        if (visible.empty()) return Error{quoted(target) + " is clipped out of view (scrolled away or masked)"};
        const Vec2 c = visible.center();
        const PlacedWidget* hit = l.hit(c);
        if (!hit) return Error{quoted(target) + " does not take the pointer"};
        // The tap reaches the target, a part of it, or (for a label or picture that lets the
        // pointer through) the widget it sits on.
        const bool through = !w->takesPointer && isAncestor(*hit->object, target);
        if (!inside(target, *hit->object) && !through)
            return Error{quoted(target) + " is covered by '" + objectPath(*hit->object) + "'"};
        return c;
    }
    // No placed widget, so the target is treated as a 3D object.
    Camera* camera = Camera::main(*scene);
    const auto centre = boundsCentre(target);
    if (!centre) return Error{quoted(target) + " is neither a widget on a shown canvas nor an object with a mesh or collider"};
    if (!camera) return Error{"no camera shows " + quoted(target)};
    const Vec3 s = camera->worldToScreenPoint(*centre);
    const Vec2 size = l.screenSize();
    const Vec2 p(s.x, s.y);
    // The depth test matters as well as the rectangle: a point behind the camera can still project
    // to x and y within the screen.
    if (s.z < camera->nearClipPlane || s.z > camera->farClipPlane || !UiRect{Vec2(0, 0), size}.contains(p))
        return Error{quoted(target) + " is not in view"};
    // Widgets come before the ray cast, in the same order as a real press.
    if (const PlacedWidget* hit = l.hit(p)) return Error{quoted(target) + " is covered by the widget '" + objectPath(*hit->object) + "'"};
    GameObject* picked = world_.pick(p);
    if (!picked) return Error{"a tap at the centre of " + quoted(target) + " hits nothing (it has no collider there)"};
    // A collider on a child counts as the target; one on its parent does not.
    if (!inside(target, *picked)) return Error{quoted(target) + " is covered by " + quoted(*picked)};
    return p;
}

Result<void> EventSystem::tap(GameObject& target) {
    // The point is found first, so a failure sends no event. Down and up share it, so the release
    // adds no move and starts no drag.
    auto p = tapPoint(target);
    if (!p) return p.error();
    pointerDown(*p, 0);
    pointerUp(*p, 0);
    return {};
}

}  // namespace engine
