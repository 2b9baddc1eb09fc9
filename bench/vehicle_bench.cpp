// The vehicle mode's costs.
//
//   BM_VehicleScreenFrame/0    one frame of the "Vehicle" screen without drawing (null renderer):
//                              the car (four wheels, VehicleFree's automatic drivetrain) driving
//                              with the gas held, the checkpoints, the follow camera and the HUD
//   BM_VehicleScreenFrame/1    the same frame drawn by the OpenGL renderer headless at 576 x 1024
//                              and read back (the headless renderer draws when the screen is read)
//   BM_CarStep/ours/N          N cars on wheel colliders through the engine's frame loop (one
//                              physics step a frame, motor torque set every step, poses read back)
//   BM_CarStep/bullet/N        the same cars on Bullet's raycast vehicle used directly
//   BM_CarStepPaired/N         both in each iteration; counter ratio = ours / bullet (the goal: at
//                              most 1.2)
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>

#include "bench/raw_bullet_cars.h"
#include "content/levels/built_in_levels.h"
#include "content/screens/vehicle_screen.h"
#include "platform/engine.h"
#include "platform/render_gl.h"
#include "platform/vehicle.h"
#include "tests/support/app_parts.h"
#include "bench/bench_folder.h"

namespace {

using namespace engine;

constexpr int kSteps = 150;

struct OurCars {
    Log log{false};
    ScreenRegistry screens;
    std::unique_ptr<Engine> engine;
    std::vector<GameObject*> bodies;
    std::vector<std::array<platform::vehicle::WheelCollider*, 4>> wheels;
    explicit OurCars(int count) {
        screens.add("s", [](Scene&) {});
        engine = std::make_unique<Engine>(log, screens, EngineConfig{}, std::make_unique<ManualClock>(Time::kFixedDeltaTime),
                                          std::make_unique<NullRenderer>(64, 32));
        engine->loadScreenNow("s");
        Scene& s = *engine->activeScene();
        GameObject& ground = s.createObject("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {400, 1, 400};
        const Vec3 at[4] = {{-0.9f, -0.2f, 1.4f}, {0.9f, -0.2f, 1.4f}, {-0.9f, -0.2f, -1.4f}, {0.9f, -0.2f, -1.4f}};
        for (int i = 0; i < count; ++i) {
            GameObject& b = s.createObject("Car");
            b.transform().setPosition({bench::carX(i), 1, 0});
            b.addComponent<BoxCollider>().size = {2, 0.5f, 4};
            auto& rb = b.addComponent<RigidBody>();
            rb.setMass(1000);
            rb.setAngularDrag(0);
            rb.setInterpolation(Interpolation::None);
            std::array<platform::vehicle::WheelCollider*, 4> ws{};
            for (int w = 0; w < 4; ++w) {
                GameObject& g = s.createObject("Wheel", &b);
                g.transform().setLocalPosition(at[w]);
                auto& wc = g.addComponent<platform::vehicle::WheelCollider>();
                wc.setRadius(bench::kCarWheelRadius);
                wc.setSuspensionDistance(0.3f);
                ws[static_cast<size_t>(w)] = &wc;
            }
            bodies.push_back(&b);
            wheels.push_back(ws);
        }
        // Joins happen before the first step; one frame without a step lets them in.
        engine->time().setTimeScale(0);
        engine->step();
        engine->time().setTimeScale(1);
    }
    void step() {
        for (auto& ws : wheels)
            for (auto* w : ws) w->setMotorTorque(bench::kCarMotorTorque);
        engine->step();
        Vec3 p;
        Quat q;
        for (auto& ws : wheels)
            for (auto* w : ws) w->getWorldPose(p, q);
    }
    float distanceSum() const {
        float sum = 0;
        for (GameObject* b : bodies) sum += b->transform().position().z;
        return sum;
    }
};

template <class Cars>
double runCars(benchmark::State& state, float& distance) {
    state.PauseTiming();
    auto cars = std::make_unique<Cars>(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) cars->step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    distance = cars->distanceSum();
    state.PauseTiming();
    cars.reset();
    state.ResumeTiming();
    return seconds;
}

void BM_CarStepOurs(benchmark::State& state) {
    float d = 0;
    double total = 0;
    for (auto _ : state) total += runCars<OurCars>(state, d);
    state.counters["step_us"] = total / (static_cast<double>(state.iterations()) * kSteps) * 1e6;
    state.counters["distance_sum"] = d;
}
BENCHMARK(BM_CarStepOurs)->Name("BM_CarStep/ours")->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CarStepBullet(benchmark::State& state) {
    float d = 0;
    double total = 0;
    for (auto _ : state) total += runCars<bench::RawBulletCars>(state, d);
    state.counters["step_us"] = total / (static_cast<double>(state.iterations()) * kSteps) * 1e6;
    state.counters["distance_sum"] = d;
}
BENCHMARK(BM_CarStepBullet)->Name("BM_CarStep/bullet")->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CarStepPaired(benchmark::State& state) {
    double ours = 0, raw = 0;
    float d1 = 0, d2 = 0;
    for (auto _ : state) {
        ours += runCars<OurCars>(state, d1);
        raw += runCars<bench::RawBulletCars>(state, d2);
    }
    const double n = static_cast<double>(state.iterations()) * kSteps;
    state.counters["ours_step_us"] = ours / n * 1e6;
    state.counters["bullet_step_us"] = raw / n * 1e6;
    state.counters["ratio"] = ours / raw;
    state.counters["distance_sums_differ"] = std::abs(d1 - d2);
}
BENCHMARK(BM_CarStepPaired)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VehicleScreenFrame(benchmark::State& state) {
    bench::BenchFolder dir{"vehicle-bench"};
    Log log{false};
    ScreenRegistry screens;
    testsupport::AppParts parts;
    std::unique_ptr<Renderer> renderer = std::make_unique<NullRenderer>(576, 1024);
    if (state.range(0) == 1) {
        auto made = platform::render_gl::createHeadlessRenderer(576, 1024);
        if (!made) {
            state.SkipWithError(made.error().message.c_str());
            return;
        }
        renderer = std::move(made).value();
    }
    auto engine = std::make_unique<Engine>(log, screens, EngineConfig{dir.path()}, std::make_unique<ManualClock>(1.0 / 60),
                                           std::move(renderer));
    (void)content::installBuiltInLevels(level::DataFolder(dir.path()));
    parts.wire(*engine, dir.path());
    screens.add(content::kVehicleScreen, [&](Scene& s) { content::buildVehicleScreen(s, *parts.services); });
    engine->loadScreenNow(content::kVehicleScreen);
    for (int i = 0; i < 30; ++i) engine->step();
    engine->input().setKey(Key::W, true);
    int frames = 0;
    const bool draw = state.range(0) == 1;
    for (auto _ : state) {
        engine->step();
        if (draw) benchmark::DoNotOptimize(engine->readScreen());
        // A fresh run from the start line every 10 simulated seconds, so the car stays on the ground.
        if (++frames % 600 == 0) {
            state.PauseTiming();
            engine->loadScreenNow(content::kVehicleScreen);
            for (int i = 0; i < 30; ++i) engine->step();
            state.ResumeTiming();
        }
    }
    engine.reset();
}
BENCHMARK(BM_VehicleScreenFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
