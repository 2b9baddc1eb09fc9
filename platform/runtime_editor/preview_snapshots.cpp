/*
 * Renders a still picture of a template object and caches it under the object's id. A call that
 * misses the cache fits a camera with a fixed angle to the object's mesh bounds, picks a light and
 * asks the renderer for the image. The scene supplies only the light and is not part of the key,
 * so a later call with another scene returns the picture already kept.
 */
#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/runtime_editor.h"

namespace platform::runtime_editor {

using engine::Vec3;

namespace {

// The preview camera: a little from the left, a little from above, as templates are shown
// in a shop: their front (-z) faces it.
constexpr float kFieldOfView = 30.0f;
const Vec3 kViewEuler{25.0f, 35.0f, 0.0f};
const Vec3 kDefaultLightEuler{50.0f, -30.0f, 0.0f};
const Vec3 kDefaultLightColour{1.0f, 0.96f, 0.84f};

}  // namespace

std::shared_ptr<const engine::Image> PreviewSnapshots::snapshotOf(engine::Engine& engine, const engine::Scene* scene,
                                                                  const engine::GameObject& templateRoot) {
    // The generation tells apart two objects that used the same index one after the other.
    const auto key = std::make_pair(templateRoot.objectId().index, templateRoot.objectId().generation);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::shared_ptr<const engine::Image>& slot = cache_[key];  // a failure is remembered too

    const auto b = engine::meshBounds(templateRoot);
    if (!b) return slot;
    const Vec3 centre = b->centre();
    const float radius = std::max(glm::length(b->size()) * 0.5f, 1e-3f);
    // At this distance the bounding sphere just touches the view cone. The half angle is 15
    // degrees, so a radius of 1 gives about 3.86. The edge is tangent to the sphere, hence the
    // sine and not the tangent.
    const float distance = radius / std::sin(glm::radians(kFieldOfView * 0.5f));
    const engine::Quat rotation = engine::quatFromEuler(kViewEuler);
    const Vec3 eye = centre - rotation * engine::kForward * distance;

    engine::SnapshotView view;
    view.width = view.height = kSize;
    // Points are first moved relative to the eye, then turned by the inverse of the camera's
    // rotation.
    view.worldToCamera = glm::mat4_cast(glm::inverse(rotation)) * glm::translate(engine::Mat4(1.0f), -eye);
    view.projection = glm::perspectiveLH_NO(glm::radians(kFieldOfView), 1.0f, std::max(distance - radius * 1.5f, 0.01f),
                                            distance + radius * 1.5f);
    view.toLight = -(engine::quatFromEuler(kDefaultLightEuler) * engine::kForward);
    view.lightColour = kDefaultLightColour;
    if (scene) {
        // The editor's light: the screen's first one.
        engine::Light* light = scene->findObjectOfType<engine::Light>();
        // With no light, or a disabled one, the defaults set above stay.
        if (light && light->enabled()) {
            view.toLight = -light->transform().forward();
            view.lightColour = Vec3(light->color) * light->intensity;
        }
    }
    auto image = engine.renderer().renderSnapshot(templateRoot, view);
    if (image) slot = std::make_shared<const engine::Image>(std::move(image).value());
    return slot;
}

}  // namespace platform::runtime_editor
