// Reloading a level over a loaded one, as the spawner does it: in one frame every placed piece is
// destroyed and one frame task per piece of the new level starts; each task asks the template
// catalogue for the piece's templates, instantiates them on later frames, places the instance and
// gives it the four touch components. The figure is the time from the reload call until every
// task has finished (a few frames), against the same load into an empty screen.
//
//   BM_ReloadLevel/N   N pieces loaded over N pieces
//   BM_FreshLevel/N    N pieces loaded into a screen without pieces
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/asset_catalogue.h"
#include "platform/engine.h"
#include "platform/touch.h"

namespace {

struct Piece {
    std::string name;
    engine::Vec3 position;
    engine::Vec3 euler;
};

std::vector<Piece> makeLevel(std::size_t count) {
    static const char* const kNames[] = {"House", "Tree", "Cube"};
    std::vector<Piece> level;
    level.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float f = static_cast<float>(i);
        level.push_back({kNames[i % std::size(kNames)], {f * 0.5f, 0.0f, -f * 0.25f}, {0.0f, f, 0.0f}});
    }
    return level;
}

// A template of a root and two primitive children, as the authored buildings are.
std::unique_ptr<engine::GameObject> compound(const char* name, engine::PrimitiveType base, engine::PrimitiveType top) {
    auto root = engine::GameObject::create(name);
    root->addChild(engine::createPrimitive(base));
    auto& upper = root->addChild(engine::createPrimitive(top));
    upper.transform().setLocalPosition({0.0f, 1.0f, 0.0f});
    return root;
}

// The spawner: keeps the pieces it made and replaces them on load().
class Spawner final : public engine::Component {
public:
    explicit Spawner(platform::assets::AssetCatalogue& catalogue) : catalogue_(&catalogue) {}
    const char* typeName() const override { return "Spawner"; }

    void load(const std::vector<Piece>& level) {
        for (auto& h : pieces_)
            if (engine::GameObject* g = h.get()) scene().destroy(*g);
        pieces_.clear();
        pieces_.reserve(level.size());
        for (const Piece& p : level) {
            ++pending_;
            startTask(place(p));
        }
    }
    std::size_t pending() const { return pending_; }
    std::size_t placed() const { return pieces_.size(); }

private:
    engine::Task place(Piece piece) {
        const auto found = co_await catalogue_->loadResourceLocations(piece.name);
        if (!found) {
            --pending_;
            co_return;
        }
        for (const auto& location : *found) {
            const auto made = co_await catalogue_->instantiateAsync(location);
            engine::GameObject* g = made ? made->get() : nullptr;
            if (!g) continue;
            g->setName(piece.name);
            g->transform().setPosition(piece.position);
            g->transform().setEulerAngles(piece.euler);
            g->addComponent<platform::touch::Selectable>();
            g->addComponent<platform::touch::RendererSelectedColor>();
            g->addComponent<platform::touch::DragTranslate>();
            g->addComponent<platform::touch::TwistRotate>();
            pieces_.emplace_back(g);
        }
        --pending_;
    }

    platform::assets::AssetCatalogue* catalogue_;
    std::vector<engine::Handle<engine::GameObject>> pieces_;
    std::size_t pending_ = 0;
};

// One screen with the touch input, the spawner and the catalogue's templates.
struct World {
    engine::Log log{false};
    engine::ScreenRegistry screens;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<platform::assets::TemplateCatalogue> catalogue;
    engine::Handle<Spawner> spawner;

    World() {
        screens.add("Editor", [this](engine::Scene& s) {
            s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
            spawner = engine::Handle<Spawner>(&s.createObject("SpawnManager").addComponent<Spawner>(*catalogue));
        });
        engine = std::make_unique<engine::Engine>(log, screens, engine::EngineConfig{},
                                                  std::make_unique<engine::ManualClock>(),
                                                  std::make_unique<engine::NullRenderer>(64, 32));
        catalogue = std::make_unique<platform::assets::TemplateCatalogue>(*engine);
        using engine::PrimitiveType;
        catalogue->add("House", compound("House", PrimitiveType::Cube, PrimitiveType::Cube));
        catalogue->add("Tree", compound("Tree", PrimitiveType::Cylinder, PrimitiveType::Sphere));
        catalogue->add("Cube", engine::createPrimitive(PrimitiveType::Cube));
        engine->loadScreenNow("Editor");
        engine->step();
    }
    ~World() {
        engine.reset();  // the screen's instances go before the catalogue that made them
        catalogue.reset();
    }

    // Loads level and steps frames until every placing task has finished; false if it never did.
    bool loadAndSettle(const std::vector<Piece>& level) {
        spawner->load(level);
        for (int frame = 0; frame < 100 && spawner->pending() > 0; ++frame) engine->step();
        engine->step();  // the frame in which the last destroys of a reload are carried out
        return spawner->pending() == 0 && spawner->placed() == level.size();
    }
};

void runLoad(benchmark::State& state, bool overLoaded) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<Piece> level = makeLevel(count);
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        if (overLoaded && !world->loadAndSettle(level)) {
            state.SkipWithError("the first load did not finish");
            return;
        }
        state.ResumeTiming();
        if (!world->loadAndSettle(level)) {
            state.SkipWithError("the load did not finish");
            return;
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(count));
}

void BM_ReloadLevel(benchmark::State& state) { runLoad(state, true); }
void BM_FreshLevel(benchmark::State& state) { runLoad(state, false); }

BENCHMARK(BM_ReloadLevel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshLevel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
