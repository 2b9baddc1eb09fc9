#pragma once
// Routes a pointer (mouse button or finger) to the 3D object under it: a press casts a ray from
// the main camera through the pointer and sends PointerKind::Down to the object that holds the
// nearest collider hit; moves while pressed send Drag to that same object (the first move is
// preceded by BeginDrag), and the release sends EndDrag (after a drag), Up (and Click when the
// release is over the same object). The router also feeds the engine's Input (button held,
// pointer position), so components that read the mouse (axes "Mouse X"/"Mouse Y", touch fingers)
// see the same gesture.
//
// A press on a point that the engine's overlay takes (an editor's handles, Overlay::takesPress)
// reaches no 3D object; Input still sees it, so the overlay's owner can act on it.
//
// Widgets are not hit-tested here: the event system (event_system.h) routes a pointer to the
// widgets first and hands only the presses that miss every widget to its router of this kind; a
// press on a widget that is a drag source stays the event system's (it sends that widget its
// drag events itself).
//
// Threads: frame-loop thread, between frames (like every feed of Input). Ownership: borrows the
// Engine, which must outlive it; the pressed object is held by a weak handle.
#include "platform/engine/frame_loop.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"

namespace engine {

class PointerRouter {
public:
    explicit PointerRouter(Engine& engine) : engine_(engine) {}

    // The object under the screen point (its nearest collider hit through the main camera, see
    // pickThroughGround), or nullptr when nothing is hit or the screen has no camera.
    GameObject* pick(Vec2 screen) const;
    // The object of the nearest collider hit by the ray, except that a ground drawn see-through
    // (an object with an enabled GroundGrid) lets the pointer through to a collider behind it:
    // what shows through the grid is what a press there means. The ground itself when nothing
    // lies behind it.
    static GameObject* pickThroughGround(const Scene& scene, const Ray& ray, float maxDistance);

    // Returns the object that received Down, or nullptr.
    GameObject* press(Vec2 screen, int button = 0);
    // Moves the pointer; while pressed, sends Drag (BeginDrag first) to the pressed object (if it
    // still exists).
    void moveTo(Vec2 screen);
    // Ends the press at the screen point.
    void release(Vec2 screen);
    bool pressed() const { return isPressed_; }

private:
    Engine& engine_;
    Handle<GameObject> target_;
    Vec2 last_{0, 0};
    int button_ = 0;
    bool isPressed_ = false;
    bool dragging_ = false;  // the pressed pointer has moved
};

}  // namespace engine
