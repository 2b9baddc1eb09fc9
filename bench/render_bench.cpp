// Frame times of the OpenGL renderer, headless at 576 x 1024 (on llvmpipe where there is no GPU):
// a thousand simple objects with the sky, a light and a ground grid, with and without
// multisampling and with an editor-like set of widgets over them; the widget layout pass alone;
// reading a frame back. A frame is timed from render() until the drawing is done (finish()).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/engine/primitives.h"
#include "platform/render_gl.h"

namespace {

using namespace engine;

constexpr int kWidth = 576;
constexpr int kHeight = 1024;

// Mixed: cubes, spheres, capsules and cylinders in turn; else cubes only.
enum class Shapes { Cubes, Mixed };

void world(Scene& s, int objects, Shapes shapes = Shapes::Mixed) {
    GameObject& cam = s.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 12, -26});
    cam.transform().setEulerAngles({25, 0, 0});
    cam.addComponent<Camera>().clearFlags = Camera::ClearFlags::Skybox;
    GameObject& light = s.createObject("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<Light>();
    s.createObject("Ground").addComponent<GroundGrid>();
    const PrimitiveType kinds[] = {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Capsule,
                                   PrimitiveType::Cylinder};
    // A 40 x 25 field of objects in front of the camera, each its own colour.
    for (int i = 0; i < objects; ++i) {
        GameObject& g = createPrimitive(s, shapes == Shapes::Mixed ? kinds[i % 4] : PrimitiveType::Cube);
        const float x = static_cast<float>(i % 40) - 19.5f, z = static_cast<float>(i / 40) * 1.2f;
        g.transform().setPosition({x * 0.9f, 0.5f, z});
        g.transform().setLocalScale(Vec3(0.6f));
        g.getComponent<MeshRenderer>()->setColor(
            Vec4(0.3f + 0.7f * static_cast<float>(i % 7) / 6, 0.5f, 0.3f + 0.7f * static_cast<float>(i % 5) / 4, 1));
    }
}

// About what the editor shows: a field, a list of rows, a row of buttons, a panel of entries.
void editorWidgets(Scene& s) {
    GameObject& c = ui::canvas(s);
    ui::rectOf(ui::inputField(c, "SceneName", "Scene name")).place({0.5f, 1}, {0.5f, 1}, {360, 56}, {0, -12});
    ScrollRect& list = ui::scrollView(c, "ObjectsList", ui::ScrollAxis::Vertical, 6);
    ui::rectOf(list).place({0, 1}, {0, 1}, {200, 540}, {12, -80});
    for (int i = 0; i < 40; ++i) ui::rectOf(ui::button(*list.content, "Row", "Cube " + std::to_string(i))).sizeDelta = {0, 48};
    GameObject& bar = ui::object(c, "Bar");
    ui::rectOf(bar).place({0.5f, 0}, {0.5f, 0}, {552, 56}, {0, 152});
    bar.addComponent<HorizontalLayoutGroup>().childForceExpandWidth = true;
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) ui::button(bar, kind, kind);
    UiImage& panel = ui::panel(c, "Panel");
    ui::rectOf(panel).place({0.5f, 0}, {0.5f, 0}, {576, 144}, {0, 0});
    auto& grid = panel.gameObject().addComponent<GridLayoutGroup>();
    grid.cellSize = {132, 56};
    grid.spacing = {8, 8};
    grid.constraintCount = 4;
    for (int i = 0; i < 8; ++i) ui::button(panel.gameObject(), "Entry", "Template " + std::to_string(i));
}

struct Bench {
    Log log{false};
    ScreenRegistry screens;
    std::unique_ptr<Engine> engine;
    std::string error;

    bool start(int samples, std::function<void(Scene&)> build) {
        platform::render_gl::RenderOptions options;
        options.samples = samples;
        auto made = platform::render_gl::createHeadlessRenderer(kWidth, kHeight, options);
        if (!made) {
            error = made.error().message;
            return false;
        }
        auto renderer = std::move(made).value();
        screens.add("s", std::move(build));
        engine = std::make_unique<Engine>(log, screens, EngineConfig{}, std::make_unique<ManualClock>(), std::move(renderer));
        engine->loadScreenNow("s");
        engine->step();
        frame();  // meshes, textures and glyphs are uploaded once, before timing
        return true;
    }
    void frame() {
        engine->renderer().render(*engine->activeScene(), engine->gui());
        engine->renderer().finish();
    }
};

void BM_Frame(benchmark::State& state, bool widgets) {
    const int samples = static_cast<int>(state.range(0));
    const int objects = static_cast<int>(state.range(1));
    const Shapes shapes = state.range(2) ? Shapes::Mixed : Shapes::Cubes;
    Bench b;
    if (!b.start(samples, [&](Scene& s) {
            world(s, objects, shapes);
            if (widgets) editorWidgets(s);
        })) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) b.frame();
    state.counters["objects"] = objects;
    state.counters["samples"] = samples;
    state.SetLabel(shapes == Shapes::Mixed ? "cubes, spheres, capsules, cylinders" : "cubes");
}

void BM_WorldFrame(benchmark::State& state) { BM_Frame(state, false); }
void BM_WorldAndWidgetsFrame(benchmark::State& state) { BM_Frame(state, true); }
// Arguments: samples per pixel, objects, shapes (0 cubes, 1 mixed).
BENCHMARK(BM_WorldFrame)->ArgsProduct({{1, 4}, {1000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldAndWidgetsFrame)
    ->ArgsProduct({{1, 4}, {0, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WidgetLayout(benchmark::State& state) {
    Log log{false};
    ScreenRegistry screens;
    screens.add("s", editorWidgets);
    Engine engine(log, screens, EngineConfig{}, std::make_unique<ManualClock>(), std::make_unique<NullRenderer>(kWidth, kHeight));
    engine.loadScreenNow("s");
    engine.step();
    size_t widgets = 0;
    for (auto _ : state) {
        const UiLayout l = UiLayout::compute(*engine.activeScene(), Vec2(kWidth, kHeight));
        widgets = l.widgets().size();
        benchmark::DoNotOptimize(widgets);
    }
    state.counters["widgets"] = static_cast<double>(widgets);
}
BENCHMARK(BM_WidgetLayout)->Unit(benchmark::kMicrosecond);

void BM_ReadScreen(benchmark::State& state) {
    Bench b;
    if (!b.start(4, [](Scene& s) { world(s, 0); })) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(b.engine->renderer().readScreen());
}
BENCHMARK(BM_ReadScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
