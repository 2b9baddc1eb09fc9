/*
 * Collects the shapes to draw over a frame and keeps one press filter, which takesPress consults
 * only while its owner is alive.
 */
#include "platform/engine/overlay.h"

namespace engine {

void Overlay::add(std::shared_ptr<const Mesh> mesh, const Mat4& worldFromLocal, const Vec4& colour) {
    if (!mesh) return;
    items_.push_back(OverlayItem{std::move(mesh), worldFromLocal, colour});
}

void Overlay::setPressFilter(Handle<Object> owner, std::function<bool(Vec2)> covers) {
    filterOwner_ = owner;
    filter_ = std::move(covers);
}

void Overlay::clearPressFilter(const Handle<Object>& owner) {
    if (!(filterOwner_ == owner)) return;
    filterOwner_.reset();
    filter_ = nullptr;
}

bool Overlay::takesPress(Vec2 screen) const {
    // filter_ is tested first because calling an empty std::function throws.
    return filter_ && filterOwner_.alive() && filter_(screen);
}

}  // namespace engine
