#pragma once
// Shapes drawn over the 3D scene of a frame: after the scene's meshes, with the depth buffer
// cleared, so they hide one another but nothing of the scene hides them; widgets still draw over
// them. An editor's transform handles are drawn this way. They are not scene objects: no
// serializer, ray cast or find sees them.
//
// The list belongs to the engine and is emptied at the start of every frame (and when the screen
// changes); components add their shapes in lateUpdate, after everything has moved for the frame.
//
// The owner of grabbable shapes also tells which screen points they cover (setPressFilter): a
// press there belongs to the overlay, so the pointer router sends it to no 3D object and touch
// fingers leave it out. The filter is asked about the shapes of the last drawn frame, which is
// what the user saw when pressing.
//
// Threads: frame-loop thread only. Ownership: items share their (immutable) meshes; the filter
// is held until it is replaced or cleared, so its owner clears it before it goes.
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {

struct Mesh;

struct OverlayItem {
    std::shared_ptr<const Mesh> mesh;
    Mat4 worldFromLocal{1.0f};
    Vec4 colour{1, 1, 1, 1};  // alpha blends
};

class Overlay {
public:
    void add(std::shared_ptr<const Mesh> mesh, const Mat4& worldFromLocal, const Vec4& colour);
    const std::vector<OverlayItem>& items() const { return items_; }
    void clear() { items_.clear(); }

    // owner names whoever set the filter: clearPressFilter(owner) removes it only if it is still
    // that owner's, and a filter whose owner is gone covers nothing.
    void setPressFilter(Handle<Object> owner, std::function<bool(Vec2 screen)> covers);
    void clearPressFilter(const Handle<Object>& owner);
    // True when a press at this screen point (pixels, origin bottom left) belongs to the overlay.
    bool takesPress(Vec2 screen) const;

private:
    std::vector<OverlayItem> items_;
    Handle<Object> filterOwner_;
    std::function<bool(Vec2)> filter_;
};

}  // namespace engine
