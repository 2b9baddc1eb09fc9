#include "editor/components/template_spawn_point.h"

#include <cmath>
#include <functional>

#include "platform/engine/event_system.h"

namespace {

using platform::runtime_editor::EditorService;
using platform::runtime_editor::ScenePointer;

// The cosine of 1 degree: a camera up this close to the world's looks level.
constexpr float kLevelCameraCosine = 0.9998477f;

}  // namespace

engine::Camera* TemplateSpawnPoint::sceneCamera() const {
    auto* view = m_scene.get();
    return view ? view->sceneCamera() : nullptr;
}

void TemplateSpawnPoint::start() {
    engine::GameObject* templ = m_template.get();
    if (!templ) {
        log().warning("m_template is not set");
        return;
    }
    // Step 2 may fail without stopping the start: the name below is shown all the same.
    if (EditorService* editor = EditorService::resolve(scene())) {
        m_editor = engine::Handle<EditorService>(editor);
        m_scene = engine::Handle<platform::runtime_editor::SceneView>(editor->sceneView());
        if (!m_scene) log().info("the runtime editor has no scene view");
        m_texture = editor->previewSnapshot(*templ);
        if (m_texture) {
            if (engine::UiImage* preview = m_preview.get()) {
                auto sprite = std::make_shared<engine::Sprite>();
                sprite->name = templ->name();
                sprite->texture = m_texture;  // the whole picture
                preview->sprite = std::move(sprite);
                preview->color = engine::Vec4(1, 1, 1, 1);
            }
        }
    } else {
        log().info("no runtime editor in the screen");
    }
    if (engine::Text* label = m_templateName.get()) label->text = templ->name();
}

// A potential drag: the engine's press on the entry; nothing of the app's happens here.
void TemplateSpawnPoint::onPointerDown(const engine::PointerEvent&) {}

void TemplateSpawnPoint::onBeginDrag(const engine::PointerEvent&) {
    engine::GameObject* templ = m_template.get();
    engine::Camera* camera = sceneCamera();
    // Without a scene view there is no pointer to place by; the start has logged why.
    if (!templ || !camera) return;
    const ScenePointer pointer = m_scene->pointer();
    m_dragPlane = GetDragPlane(*camera, pointer, m_scene->scenePivot());

    // The copy starts switched off, so nothing of it wakes before it is named and placed.
    const bool wasActive = templ->activeSelf();
    templ->setActive(false);
    engine::Vec3 point(0);
    engine::Quat rotation(1, 0, 0, 0);
    engine::GameObject* instance = nullptr;
    if (GetPointOnDragPlane(*camera, pointer, point, rotation))
        instance = &InstantiateTemplate(*templ, point, rotation);
    else
        instance = &InstantiateTemplate(*templ, engine::Vec3(0), engine::Quat(1, 0, 0, 0));
    m_templateInstance = engine::Handle<engine::GameObject>(instance);

    m_templateInstanceTransforms.clear();
    std::function<void(engine::GameObject&)> collect = [&](engine::GameObject& g) {
        m_templateInstanceTransforms.insert(&g.transform());
        for (engine::GameObject* child : g.children()) collect(*child);
    };
    collect(*instance);
    templ->setActive(wasActive);

    if (auto* exposed = ExposeToEditor(*instance)) exposed->setName(templ->name());
    instance->setActive(true);
    log().info("kilo begindrag" + instance->name());
    playerBeforeDrag_ = theplayerpassed;
    if (instance->name() == "RunnerPlayer") {
        theplayerpassed = engine::Handle<engine::GameObject>(instance);
        log().info("pass begindrag" + instance->name());
    }
}

void TemplateSpawnPoint::onPointerDrag(const engine::PointerEvent&) {
    engine::GameObject* instance = m_templateInstance.get();
    engine::Camera* camera = sceneCamera();
    if (!instance || !camera) return;
    const ScenePointer pointer = m_scene->pointer();
    engine::Vec3 point(0);
    engine::Quat rotation(1, 0, 0, 0);
    if (!GetPointOnDragPlane(*camera, pointer, point, rotation)) return;
    instance->transform().setPosition(point);
    instance->transform().setRotation(rotation);
    // The first surface under the pointer that is not the instance itself.
    for (const engine::RaycastHit& hit : engine::Physics::raycastAll(scene(), pointer.ray(*camera))) {
        if (m_templateInstanceTransforms.contains(&hit.gameObject().transform())) continue;
        instance->transform().setPosition(hit.point);
        break;
    }
}

void TemplateSpawnPoint::onEndDrag(const engine::PointerEvent& e) {
    engine::GameObject* instance = m_templateInstance.get();
    if (!instance) return;
    // What the pointer is over at the release decides, not where the drag went meanwhile.
    if (engine().eventSystem().widgetAt(e.position)) {
        cancelDrop(*instance);
        return;
    }
    if (EditorService* editor = m_editor.get()) {
        platform::runtime_editor::ExposeToEditor* exposed = ExposeToEditor(*instance);
        editor->undo().beginRecord();
        editor->undo().registerCreatedObjects({exposed});
        editor->setActiveObject(instance);
        editor->undo().endRecord();
    }
    log().info("kilo enddrga" + instance->name());
    m_templateInstance.reset();
}

void TemplateSpawnPoint::cancelDrop(engine::GameObject& instance) {
    if (theplayerpassed == m_templateInstance) theplayerpassed = playerBeforeDrag_;
    playerBeforeDrag_.reset();
    log().info("drop over the interface placed nothing: " + instance.name());
    m_templateInstance.reset();
    m_templateInstanceTransforms.clear();
    // Switched off at once, so nothing of it shows or collides in what is left of the frame.
    instance.setActive(false);
    scene().destroy(instance);
}

// The entry lets go of its picture; the kit's cache keeps it for the entries that follow.
void TemplateSpawnPoint::onDestroy() { m_texture.reset(); }

engine::Plane TemplateSpawnPoint::GetDragPlane(const engine::Camera& camera, const ScenePointer&,
                                               engine::Vec3 scenePivot) {
    const engine::Vec3 up = camera.transform().up();
    if (std::abs(glm::dot(up, engine::kUp)) > kLevelCameraCosine) {
        const engine::Vec3 n = glm::cross(camera.transform().right(), engine::kUp);
        const float len = glm::length(n);
        return engine::Plane::through(len > 0 ? n / len : engine::kForward, scenePivot);
    }
    return engine::Plane::through(engine::kUp, scenePivot);
}

bool TemplateSpawnPoint::GetPointOnDragPlane(const engine::Camera& camera, const ScenePointer& pointer,
                                             engine::Vec3& point, engine::Quat& rotation) {
    rotation = engine::Quat(1, 0, 0, 0);
    const engine::Ray ray = pointer.ray(camera);
    float enter = 0;
    if (m_dragPlane.raycast(ray, enter)) {
        point = ray.pointAt(enter);
        return true;
    }
    point = engine::Vec3(0);
    return false;
}

engine::GameObject& TemplateSpawnPoint::InstantiateTemplate(engine::GameObject& templateObject, engine::Vec3 point,
                                                            engine::Quat rotation) {
    engine::GameObject& instance = scene().instantiate(templateObject);
    instance.transform().setPosition(point);
    instance.transform().setRotation(rotation);
    instance.transform().setLocalScale(instance.transform().localScale() * m_templateScale);
    log().info("kilo instantiae" + instance.name());
    return instance;
}

platform::runtime_editor::ExposeToEditor* TemplateSpawnPoint::ExposeToEditor(engine::GameObject& instance) {
    if (auto* e = instance.getComponent<platform::runtime_editor::ExposeToEditor>()) return e;
    return &instance.addComponent<platform::runtime_editor::ExposeToEditor>();
}
