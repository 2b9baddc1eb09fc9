#include "editor/components/test_play_level.h"

#include <algorithm>

#include "level/serializer_manager.h"
#include "platform/touch.h"

namespace {

namespace rte = platform::runtime_editor;

// What the player placed or rebuilt: the kit's templates carry its exposure mark, rebuilt objects
// and primitives the touch-manipulation components.
bool isLevelObject(const engine::GameObject& g) {
    return g.getComponent<rte::ExposeToEditor>() || g.getComponent<platform::touch::Selectable>();
}

}  // namespace

engine::GameObject* TestPlayLevel::begin(engine::GameObject* runner) {
    if (playing_) return runnerCopy_.get();
    playing_ = true;
    ended_ = false;
    document_ = SerializerManager::SerializeScene(scene());
    rte::EditorService* editor = rte::EditorService::resolve(scene());
    // resolve finds only an active service; the kit may already rest.
    if (!editor)
        scene().forEachObject([&](engine::GameObject& g) {
            if (!editor) editor = g.getComponent<rte::EditorService>();
        });
    selection_ = engine::Handle<engine::GameObject>(editor ? editor->activeObject() : nullptr);
    // Deselected before the copies are made, so no copy carries the selection's tint.
    if (editor) editor->setActiveObject(nullptr);
    hasView_ = false;
    if (const rte::SceneView* v = editor ? editor->sceneView() : nullptr) {
        view_ = {v->scenePivot(), v->yaw(), v->pitch(), v->distance()};
        hasView_ = true;
    }
    roots_.clear();
    hidden_.clear();
    runnerCopy_ = {};
    const std::vector<engine::GameObject*> roots = scene().rootObjects();
    for (engine::GameObject* r : roots) roots_.push_back({engine::Handle<engine::GameObject>(r), rte::TransformState::of(*r)});
    for (engine::GameObject* r : roots) {
        if (!r->activeSelf() || !isLevelObject(*r)) continue;
        engine::GameObject& copy = scene().instantiate(*r);
        copy.setName(r->name());
        if (r == runner) runnerCopy_ = engine::Handle<engine::GameObject>(&copy);
        hidden_.emplace_back(r);
        r->setActive(false);
    }
    return runnerCopy_.get();
}

void TestPlayLevel::end() {
    if (!playing_) return;
    playing_ = false;
    ended_ = true;
    endedFrame_ = time().frameCount();
    for (engine::GameObject* r : scene().rootObjects()) {
        const bool kept = std::any_of(roots_.begin(), roots_.end(), [&](const Root& k) { return k.object.get() == r; });
        if (kept) continue;
        // Off at once, not only at the end of the frame: the physics steps still to come in this
        // frame must not meet a copy of the run (a runner that hits an obstacle ends the run).
        r->setActive(false);
        scene().destroy(*r);
    }
    rte::EditorService* editor = nullptr;
    scene().forEachObject([&](engine::GameObject& g) {
        if (!editor) editor = g.getComponent<rte::EditorService>();
    });
    // The view first: the camera's own transform, put back with the roots below, then is exactly
    // the one taken (the view recomputes it from its angles, which need not give the same bits).
    if (rte::SceneView* v = editor ? editor->sceneView() : nullptr; v && hasView_)
        v->lookAt(view_.pivot, view_.yaw, view_.pitch, view_.distance);
    for (const Root& k : roots_)
        if (engine::GameObject* g = k.object.get()) k.transform.applyTo(*g);
    for (const auto& h : hidden_)
        if (engine::GameObject* g = h.get()) g->setActive(true);
    hidden_.clear();
    runnerCopy_ = {};
    if (editor) editor->setActiveObject(selection_.get());
}

std::string TestPlayLevel::document() const {
    if (playing_ || (ended_ && time().frameCount() == endedFrame_)) return document_;
    return SerializerManager::SerializeScene(scene());
}

std::string TestPlayLevel::documentOf(const engine::Scene& scene) {
    const TestPlayLevel* level = nullptr;
    scene.forEachObject([&](engine::GameObject& g) {
        if (!level) level = g.getComponent<TestPlayLevel>();
    });
    return level ? level->document() : SerializerManager::SerializeScene(scene);
}
