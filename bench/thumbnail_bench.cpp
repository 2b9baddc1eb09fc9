// The save controller's thumbnail: the screen read back, resampled to 576 x 1024 and encoded as PNG.
//
//   BM_Resize/resized        Image::resized (a float Vec4 blend per pixel), 1080 x 1920 -> 576 x 1024
//   BM_Resize/ScaleTexture   the save controller's ScaleTexture on the same capture
//   BM_Resize/reference      the thumbnail sampling read straight off its definition (double per
//                            channel); before any benchmark runs, ScaleTexture's pixels are checked
//                            against it, bit for bit, on both captures (the program stops otherwise)
//   BM_EncodePng/C/L/F       the 576 x 1024 thumbnail of capture C (0 detailed, 1 flat) at zlib
//                            level L with row filter F (0 adaptive, 1 none); the counter "bytes" is
//                            the PNG's size
//   BM_Thumbnail/W           the whole step at a W-wide screen (576: the app's window, 1080: a
//                            phone's): a frame drawn and read back, ScaleTexture, PNG at the level
//                            and filter UIManager uses
//
// The captures are the editor screen drawn headless (EGL, llvmpipe): "detailed" with every
// placeable template twice in a grid on the ground grid under the sky, with the editor's widgets
// (the template panel's pictures among them); "flat" with the panel, the ground and the sky gone
// (the camera's solid colour). Without a GL context the program says so and stops.
//
// Measured here (release, llvmpipe): ScaleTexture 2.5 ms against 30 ms; the detailed thumbnail at
// level 6 with adaptive filters 280 KB in 38 ms, without filters 243 KB at level 4 in 9.8 ms (233 KB
// at level 6 in 17 ms, 269 KB at level 1 in 6.3 ms); the flat one 4.6 KB at level 4 in 4.4 ms
// (18 ms with adaptive filters); the whole thumbnail 17 ms at 576 wide, 24 ms at 1080.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/bench_folder.h"
#include "content/screens/editor_screen.h"
#include "content/templates/asset_templates.h"
#include "editor/components/ui_manager.h"
#include "platform/engine.h"
#include "platform/render_gl.h"
#include "tests/support/app_parts.h"
#include "tests/support/reference_scale.h"

namespace {

// The editor screen on a headless renderer of the given size.
struct EditorScreen : testsupport::AppParts {
    bench::BenchFolder folder{"thumbnail-bench"};  // the data folder; outlives the engine
    engine::Log log{false};
    engine::ScreenRegistry screens;
    std::unique_ptr<engine::Engine> loop;

    EditorScreen(int width, int height, bool detailed) {
        auto renderer = platform::render_gl::createHeadlessRenderer(width, height);
        if (!renderer) {
            std::fprintf(stderr, "thumbnail_bench: no headless renderer: %s\n", renderer.error().message.c_str());
            std::exit(1);
        }
        engine::EngineConfig config;
        config.dataDir = folder.path();
        loop = std::make_unique<engine::Engine>(log, screens, config, std::make_unique<engine::ManualClock>(),
                                                std::move(renderer).value());
        wire(*loop, config.dataDir);
        screens.add(content::kEditorScreen, [this](engine::Scene& s) { content::buildEditorScreen(s, *services); });
        loop->loadScreenNow(content::kEditorScreen);
        loop->step();
        engine::Scene& s = *loop->activeScene();
        if (detailed) {
            int n = 0;
            for (int round = 0; round < 2; ++round)
                for (const auto& key : content::placeableTemplateKeys()) {
                    const engine::GameObject* prototype = catalogue->prototype(key);
                    if (!prototype) continue;
                    engine::GameObject& g = s.instantiate(*prototype);
                    g.setActive(true);
                    g.transform().setPosition({static_cast<float>(n % 4) * 2.2f - 3.3f, 0.0f,
                                               static_cast<float>(n / 4) * 2.0f - 2.0f});
                    ++n;
                }
        } else {
            // Nothing but a plain background: the panel hidden, no ground, the camera's solid colour.
            s.find("Canvas")->setActive(false);
            if (engine::GameObject* ground = s.find("Ground")) ground->setActive(false);
            if (auto* camera = engine::Camera::main(s)) camera->clearFlags = engine::Camera::ClearFlags::SolidColor;
        }
        loop->step();
    }
    engine::Image capture() {
        loop->step();
        return loop->readScreen();
    }
};

engine::Image& capture(int which) {
    static engine::Image captures[2] = {EditorScreen(1080, 1920, true).capture(), EditorScreen(1080, 1920, false).capture()};
    return captures[which];
}

constexpr int kW = UIManager::kThumbnailWidth;
constexpr int kH = UIManager::kThumbnailHeight;

void BM_Resize(benchmark::State& state, int how) {
    const engine::Image& src = capture(0);
    for (auto _ : state) {
        engine::Image out = how == 0   ? src.resized(kW, kH)
                            : how == 1 ? UIManager::ScaleTexture(src, kW, kH)
                                       : testsupport::referenceBilinear(src, kW, kH);
        benchmark::DoNotOptimize(out.rgba.data());
    }
}
BENCHMARK_CAPTURE(BM_Resize, resized, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resize, ScaleTexture, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resize, reference, 2)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
    const engine::Image thumbnail = UIManager::ScaleTexture(capture(static_cast<int>(state.range(0))), kW, kH);
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = engine::encodePng(thumbnail, static_cast<int>(state.range(1)),
                                     state.range(2) == 0 ? engine::PngFilter::Adaptive : engine::PngFilter::None);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePng)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Thumbnail(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    EditorScreen screen(width, width * 16 / 9, true);
    size_t bytes = 0;
    for (auto _ : state) {
        const engine::Image shot = screen.capture();
        auto png = engine::encodePng(UIManager::ScaleTexture(shot, kW, kH), UIManager::kThumbnailPngLevel,
                                     UIManager::kThumbnailPngFilter);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Thumbnail)->Arg(576)->Arg(1080)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int which = 0; which < 2; ++which)
        if (UIManager::ScaleTexture(capture(which), kW, kH).rgba != testsupport::referenceBilinear(capture(which), kW, kH).rgba) {
            std::fprintf(stderr, "thumbnail_bench: ScaleTexture differs from the reference on capture %d\n", which);
            return 1;
        }
    std::fprintf(stderr, "thumbnail_bench: ScaleTexture matches the reference on both captures, bit for bit\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
