// A steady frame of the editor's screen: N placed pieces, each a compound of two primitives with
// colliders carrying the four touch components (Selectable, RendererSelectedColor, DragTranslate,
// TwistRotate), a camera, the touch input, nothing selected and no finger down. The figure is one
// engine step (fixed steps, updates, tasks, drawing into the null renderer), so growth with N shows.
//
//   BM_SteadyFrame/N   N pieces
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

#include "platform/engine.h"
#include "platform/touch.h"

namespace {

std::unique_ptr<engine::GameObject> piece() {
    auto root = engine::GameObject::create("House");
    root->addChild(engine::createPrimitive(engine::PrimitiveType::Cube));
    auto& upper = root->addChild(engine::createPrimitive(engine::PrimitiveType::Sphere));
    upper.transform().setLocalPosition({0.0f, 1.0f, 0.0f});
    return root;
}

struct World {
    engine::Log log{false};
    engine::ScreenRegistry screens;
    std::unique_ptr<engine::Engine> engine;

    explicit World(std::size_t count) {
        screens.add("Editor", [count](engine::Scene& s) {
            auto& camera = s.createObject("Main Camera");
            camera.setTag("MainCamera");
            camera.addComponent<engine::Camera>();
            camera.transform().setPosition({0.0f, 20.0f, -60.0f});
            s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
            s.createObject("Tap To Select").addComponent<platform::touch::SelectByFinger>();
            const auto made = piece();
            for (std::size_t i = 0; i < count; ++i) {
                auto& g = s.instantiate(*made);
                const float f = static_cast<float>(i);
                g.transform().setPosition({f * 0.5f, 0.0f, -f * 0.25f});
                g.addComponent<platform::touch::Selectable>();
                g.addComponent<platform::touch::RendererSelectedColor>();
                g.addComponent<platform::touch::DragTranslate>();
                g.addComponent<platform::touch::TwistRotate>();
            }
        });
        engine = std::make_unique<engine::Engine>(log, screens, engine::EngineConfig{},
                                                  std::make_unique<engine::ManualClock>(),
                                                  std::make_unique<engine::NullRenderer>(64, 32));
        engine->loadScreenNow("Editor");
        for (int i = 0; i < 3; ++i) engine->step();  // awake, start, first updates
    }
};

void BM_SteadyFrame(benchmark::State& state) {
    World world(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) world.engine->step();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_SteadyFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
