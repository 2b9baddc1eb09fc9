// The editor at work, headless at 576 x 1024 on the GL renderer (llvmpipe without a GPU), the
// renderer made with 4 samples per pixel as the app makes it:
//   EditorFrame/N/M     one frame of the editor screen with N placed templates (1, 100, 1,000) and
//                       the move handles on one of them: the frame's update, its drawing and the
//                       read-back that makes the headless renderer draw (Engine::readScreen). M 0
//                       is the screen as authored (editing frames are not multisampled), M 1 the
//                       same frame multisampled (as the thumbnail's frame is drawn)
//   EditorFrameWithout/P  the 1,000-template frame without one part, to see what each costs:
//                       P 0 nothing left out, 1 the widgets, 2 the sky, 3 the ground grid, 4 the
//                       templates (hidden; the handles stay on the first one)
//   ReadBackOnly        that read-back alone, of a frame already drawn, to tell the two apart
//   PreviewsAtStart     the preview snapshots of every template of the panel, as a fresh editor
//                       makes them when it starts
//
// Measured here (release, llvmpipe with 15 threads on a shared machine, medians of 5 to 7, each
// against the previous code run just before it): EditorFrame/1000/0 3.7 to 3.9 ms (433 templates in
// view, about 17,000 triangles; 4.0 to 4.2 ms before the mesh, grid and widget programs came in
// variants without the branches a drawing does not take, the widgets' batches without textures
// reading none; 4.3 to 4.8 ms before the sky went behind the opaque meshes, the 3D view went to the
// driver in parts before the widgets and wholly clear widgets were dropped), of which 2.5 ms is this
// thread (1.4 ms of it the driver taking the opaque meshes' triangles); EditorFrame/1000/1 6.4 to
// 6.7 ms, EditorFrame/1/0 1.8 ms (2.0 before the variants); without the widgets 3.2 to 3.5 ms, the
// sky 3.7 to 3.9, the grid 3.7, the templates 2.0 to 2.2; PreviewsAtStart 4.1 to 4.3 ms for 8
// templates. Before the editor drew its frames plain and round shapes took coarser levels by their
// curved part, the 1,000-template frame was 9.6 ms multisampled and 6.3 ms plain.
//
// On 4 rasteriser threads (LP_NUM_THREADS=4, same machine, load 5 to 9, medians of 5 in three
// alternating rounds): EditorFrame/1000/0 7.4 to 9.0 ms against 24 to 26 ms of the process's CPU,
// 1/0 3.5 to 4.1 ms (13 ms CPU); the frame waits for the rasteriser threads, which spend about
// four fifths of their time in shader code. Of this thread's part, the step before the drawing is
// 1.4 ms, gathering the meshes 0.45 ms and handing them to the driver 1.7 to 2.0 ms. Without the
// widgets the process's CPU falls by 4.7 ms, without the sky by 2, the grid 1.5, the templates 11.
// Neither drawing the opaque meshes near to far in depth bands, nor one part or parts of 1,500
// triangles, nor handing the clear to the driver before the meshes are gathered moved the figure.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "content/screens/editor_screen.h"
#include "content/templates/asset_templates.h"
#include "platform/engine.h"
#include "platform/render_gl.h"
#include "platform/runtime_editor.h"
#include "tests/support/app_parts.h"

namespace {

struct Editor : testsupport::AppParts {
    bench::BenchFolder folder{"editor-bench"};  // the data folder; outlives the engine
    engine::Log log{false};
    engine::ScreenRegistry screens;
    std::unique_ptr<engine::Engine> engine;

    // False (with the reason in error) when GL cannot start.
    bool start(std::string& error) {
        platform::render_gl::RenderOptions options;
        options.samples = 4;
        auto renderer = platform::render_gl::createHeadlessRenderer(576, 1024, options);
        if (!renderer) {
            error = renderer.error().message;
            return false;
        }
        engine::EngineConfig cfg;
        cfg.dataDir = folder.path();
        screens.add(content::kEditorScreen, [this](engine::Scene& s) { content::buildEditorScreen(s, *services); });
        engine = std::make_unique<engine::Engine>(log, screens, cfg, std::make_unique<engine::ManualClock>(),
                                                  std::move(renderer).value());
        wire(*engine, cfg.dataDir);
        engine->loadScreenNow(content::kEditorScreen);
        engine->step();
        return true;
    }
    engine::Scene& scene() { return *engine->activeScene(); }
};

// Places `count` templates on a 32 x 32 grid two units apart around the origin, from the cell at
// the origin on, and selects the first.
std::vector<engine::GameObject*> placeTemplates(Editor& e, int count) {
    const auto& keys = content::placeableTemplateKeys();
    std::vector<engine::GameObject*> placed;
    for (int i = 0; i < count; ++i) {
        const int cell = (i + 16 * 32 + 16) % (32 * 32);
        engine::GameObject& g = e.scene().instantiate(*e.catalogue->prototype(keys[static_cast<size_t>(i) % keys.size()]));
        g.transform().setPosition({static_cast<float>(cell % 32 - 16) * 2.0f, 0, static_cast<float>(cell / 32 - 16) * 2.0f});
        placed.push_back(&g);
    }
    if (!placed.empty()) platform::runtime_editor::EditorService::resolve(e.scene())->setActiveObject(placed.front());
    return placed;
}

void EditorFrame(benchmark::State& state) {
    Editor e;
    std::string error;
    if (!e.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const bool multisampled = state.range(1) != 0;
    placeTemplates(e, static_cast<int>(state.range(0)));
    e.engine->step();
    (void)e.engine->readScreen();
    if (e.engine->overlay().items().empty()) {
        state.SkipWithError("the handles are not shown");
        return;
    }
    for (auto _ : state) {
        e.engine->step();
        // After the step: the screen sets its own look in every frame's lateUpdate.
        if (multisampled) e.scene().renderSettings().multisampling = true;
        benchmark::DoNotOptimize(e.engine->readScreen());
    }
}
// The CPU column is the whole process's, llvmpipe's rasteriser threads included: the work a frame
// hands them, which sets its time on few threads.
BENCHMARK(EditorFrame)
    ->ArgsProduct({{1, 100, 1000}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void EditorFrameWithout(benchmark::State& state) {
    Editor e;
    std::string error;
    if (!e.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto placed = placeTemplates(e, 1000);
    e.engine->step();
    (void)e.engine->readScreen();  // the handles are drawn on the first template
    switch (state.range(0)) {
        case 1: e.scene().find("Canvas")->getComponent<engine::Canvas>()->setEnabled(false); break;
        case 2: engine::Camera::main(e.scene())->clearFlags = engine::Camera::ClearFlags::SolidColor; break;
        case 3: e.scene().find("Ground")->getComponent<engine::GroundGrid>()->setEnabled(false); break;
        case 4:
            for (engine::GameObject* g : placed)
                for (auto* r : g->getComponentsInChildren<engine::MeshRenderer>()) r->setEnabled(false);
            break;
        default: break;
    }
    for (auto _ : state) {
        e.engine->step();
        benchmark::DoNotOptimize(e.engine->readScreen());
    }
}
BENCHMARK(EditorFrameWithout)->DenseRange(0, 4)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void ReadBackOnly(benchmark::State& state) {
    Editor e;
    std::string error;
    if (!e.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    (void)e.engine->readScreen();
    for (auto _ : state) benchmark::DoNotOptimize(e.engine->readScreen());
}
BENCHMARK(ReadBackOnly)->Unit(benchmark::kMillisecond);

void PreviewsAtStart(benchmark::State& state) {
    Editor e;
    std::string error;
    if (!e.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto* editor = platform::runtime_editor::EditorService::resolve(e.scene());
    const auto& keys = content::placeableTemplateKeys();
    for (auto _ : state) {
        editor->previews().clear();
        for (const auto& key : keys) benchmark::DoNotOptimize(editor->previewSnapshot(*e.catalogue->prototype(key)));
    }
    state.counters["templates"] = static_cast<double>(keys.size());
}
BENCHMARK(PreviewsAtStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
