// The physics behind our API against Bullet used directly, and ray casts among many pieces.
//
//   BM_FallingBoxes/ours      1,000 boxes falling onto a ground for 3 simulated seconds (150 steps),
//   BM_FallingBoxes/bullet    through the engine's frame loop (one step a frame, poses to the
//                             objects) and the same scene in raw Bullet (poses read back)
//   BM_FallingBoxesPaired     both in each iteration, one after the other; counter ratio = ours /
//                             bullet (the goal: at most 1.2)
//   BM_Raycast/world          one ray among 10,000 placed pieces through the physics world
//   BM_Raycast/everyCollider  the same ray tested on every collider of the screen, as ray casts
//                             worked before the world had a broadphase
//   BM_RaycastAfterMove       a piece moved (as the editor drags one), then the ray
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/raw_bullet_scene.h"
#include "platform/engine.h"

namespace {

using namespace engine;

constexpr int kBoxes = 1000;
constexpr int kSteps = 150;

// The engine with one empty screen, a frame of exactly one physics step.
struct EngineScene {
    Log log{false};
    ScreenRegistry screens;
    std::unique_ptr<Engine> engine;
    EngineScene() {
        screens.add("s", [](Scene&) {});
        EngineConfig cfg;
        engine = std::make_unique<Engine>(log, screens, cfg, std::make_unique<ManualClock>(Time::kFixedDeltaTime),
                                          std::make_unique<NullRenderer>(64, 32));
        engine->loadScreenNow("s");
    }
    Scene& scene() { return *engine->activeScene(); }
};

// The falling boxes through our API: a cube primitive with a body for each box.
struct OurScene : EngineScene {
    std::vector<GameObject*> boxes;
    explicit OurScene(const std::vector<bench::BoxPlacement>& placements) {
        GameObject& ground = createPrimitive(scene(), PrimitiveType::Cube);
        ground.transform().setPosition({0, -0.5f, 0});
        ground.transform().setLocalScale({20, 1, 20});
        for (const auto& p : placements) {
            GameObject& g = createPrimitive(scene(), PrimitiveType::Cube);
            g.transform().setPosition({p.x, p.y, p.z});
            g.addComponent<RigidBody>().setAngularDrag(0);  // as the raw scene's bodies
            boxes.push_back(&g);
        }
        // A frame without a step lets them join (the world applies joins lazily, before a step or
        // a query), so the run is the same 150 steps as the raw scene's.
        engine->time().setTimeScale(0);
        engine->step();
        engine->time().setTimeScale(1);
    }
    void step() { engine->step(); }
    float heightSum() const {
        float sum = 0;
        for (GameObject* g : boxes) sum += g->transform().position().y;
        return sum;
    }
};

template <class SceneT>
double runFalling(benchmark::State& state, float& heights) {
    state.PauseTiming();
    auto scene = std::make_unique<SceneT>(bench::fallingBoxes(kBoxes));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) scene->step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    heights = scene->heightSum();
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
    return seconds;
}

void BM_FallingBoxesOurs(benchmark::State& state) {
    float heights = 0;
    for (auto _ : state) runFalling<OurScene>(state, heights);
    state.counters["step_ms"] = benchmark::Counter(static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
    state.counters["height_sum"] = heights;
}
BENCHMARK(BM_FallingBoxesOurs)->Name("BM_FallingBoxes/ours")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FallingBoxesBullet(benchmark::State& state) {
    float heights = 0;
    for (auto _ : state) runFalling<bench::RawBulletScene>(state, heights);
    state.counters["step_ms"] = benchmark::Counter(static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
    state.counters["height_sum"] = heights;
}
BENCHMARK(BM_FallingBoxesBullet)->Name("BM_FallingBoxes/bullet")->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FallingBoxesPaired(benchmark::State& state) {
    double ours = 0;
    double raw = 0;
    float h1 = 0;
    float h2 = 0;
    for (auto _ : state) {
        ours += runFalling<OurScene>(state, h1);
        raw += runFalling<bench::RawBulletScene>(state, h2);
    }
    const double n = static_cast<double>(state.iterations()) * kSteps;
    state.counters["ours_step_ms"] = ours / n * 1e3;
    state.counters["bullet_step_ms"] = raw / n * 1e3;
    state.counters["ratio"] = ours / raw;
    state.counters["height_sums_differ"] = std::abs(h1 - h2);
}
BENCHMARK(BM_FallingBoxesPaired)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 pieces as the editor places them: a root with a collider and two shapes below it, on a
// 200 x 200 field, seen by a camera above one corner.
struct Field : EngineScene {
    std::vector<GameObject*> pieces;
    std::vector<Ray> rays;
    Field() {
        std::mt19937 rng(7);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        const PrimitiveType types[] = {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Capsule};
        for (int i = 0; i < 10000; ++i) {
            GameObject& g = createPrimitive(scene(), types[i % 3]);
            g.setName("Piece" + std::to_string(i));
            for (int c = 0; c < 2; ++c) {
                auto shape = GameObject::create("Shape");
                shape->addComponent<MeshFilter>().sharedMesh = primitiveMesh(PrimitiveType::Cube);
                shape->addComponent<MeshRenderer>();
                scene().adopt(std::move(shape), &g).transform().setLocalPosition({0, 0.5f * static_cast<float>(c), 0});
            }
            g.transform().setPosition({uniform(-100, 100), uniform(0, 3), uniform(-100, 100)});
            g.transform().setEulerAngles({0, uniform(0, 360), 0});
            g.transform().setLocalScale(Vec3(uniform(0.5f, 3)));
            pieces.push_back(&g);
        }
        GameObject& ground = createPrimitive(scene(), PrimitiveType::Cube);
        ground.transform().setPosition({0, -0.5f, 0});
        ground.transform().setLocalScale({220, 1, 220});
        engine->step();
        // Taps: from a camera high above a corner towards points of the field.
        for (int i = 0; i < 256; ++i) {
            const Vec3 from(-120, 60, -120);
            const Vec3 at(uniform(-100, 100), 0, uniform(-100, 100));
            rays.push_back(Ray{from, glm::normalize(at - from)});
        }
    }
};

Field& field() {
    static Field f;
    return f;
}

std::vector<RaycastHit> everyCollider(Scene& scene, const Ray& ray) {
    std::vector<RaycastHit> hits;
    scene.forEachObject([&](GameObject& g) {
        if (!g.activeInHierarchy()) return;
        for (Collider* c : g.getComponents<Collider>())
            if (c->enabled())
                if (auto hit = c->raycast(ray, Physics::kInfinity)) hits.push_back(*hit);
    });
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

void BM_RaycastWorld(benchmark::State& state) {
    Field& f = field();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        auto hit = Physics::raycast(f.scene(), f.rays[i++ % f.rays.size()]);
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastWorld)->Name("BM_Raycast/world")->Unit(benchmark::kMicrosecond);

void BM_RaycastEveryCollider(benchmark::State& state) {
    Field& f = field();
    size_t i = 0;
    for (auto _ : state) {
        auto hits = everyCollider(f.scene(), f.rays[i++ % f.rays.size()]);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RaycastEveryCollider)->Name("BM_Raycast/everyCollider")->Unit(benchmark::kMicrosecond);

void BM_RaycastAfterMove(benchmark::State& state) {
    Field& f = field();
    size_t i = 0;
    for (auto _ : state) {
        GameObject& g = *f.pieces[i % f.pieces.size()];
        g.transform().setPosition(g.transform().position() + Vec3(0.01f, 0, 0));
        auto hit = Physics::raycast(f.scene(), f.rays[i++ % f.rays.size()]);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RaycastAfterMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
