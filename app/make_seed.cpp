// plovik-make-seed: turns the sample games of content/seed into a seed folder for the backend
// (server/seed.h). Each game's authored level document is rebuilt from the app's own templates
// under the editor's camera and drawn by our renderer, headless, into its 576 x 1024 thumbnail;
// the document and the manifest are copied beside it. The build runs it; the embedded backend and
// "plovik-server --seed" read what it writes.
//
//   plovik-make-seed SOURCE_DIR OUT_DIR
//
// Without a GL context the thumbnails are plain colour cards (with a warning), so a machine that
// cannot draw still builds. Exit 0 on success, 1 with a one-line reason on stderr.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/screens/editor_screen.h"
#include "content/screens/level_view.h"
#include "content/templates/asset_templates.h"
#include "editor/components/object_in_scene_inventory.h"
#include "level/components/placeable_manager.h"
#include "level/components/spawn_manager.h"
#include "level/level_document_reader.h"
#include "platform/engine.h"
#include "platform/render_gl.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 576;
constexpr int kHeight = 1024;
constexpr int kMaxFrames = 600;

int fail(const std::string& reason) {
    std::fprintf(stderr, "plovik-make-seed: %s\n", reason.c_str());
    return 1;
}

// Rebuilds one document's entries and counts the rebuilds that have ended.
class SeedLevel : public engine::Component {
public:
    const char* typeName() const override { return "SeedLevel"; }
    LevelData::CustomLevel level;
    platform::assets::AssetCatalogue* assets = nullptr;
    std::vector<std::shared_ptr<PlacementOutcome>> outcomes;

    void start() override {
        for (const auto& entry : level.ObjectsInScene.objects) {
            outcomes.push_back(std::make_shared<PlacementOutcome>());
            startTask(PlaceableManager::CreateObjectAndWaitUntilCompleted(entry, *assets, outcomes.back()));
        }
    }
    bool built() const {
        if (!hasStarted()) return false;
        for (const auto& o : outcomes)
            if (!o->finished) return false;
        return true;
    }
};

// A card of one colour per game, for machines without GL.
engine::Image placeholderCard(const std::string& name) {
    size_t h = std::hash<std::string>{}(name);
    const engine::Vec4 colour(0.3f + static_cast<float>(h % 50) / 100.0f, 0.5f, 0.4f + static_cast<float>((h / 50) % 40) / 100.0f, 1);
    return engine::Image::filled(kWidth, kHeight, colour);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: plovik-make-seed SOURCE_DIR OUT_DIR");
    const fs::path source = argv[1];
    const fs::path out = argv[2];
    auto manifestText = engine::files::readFile(source / "seed.json");
    if (!manifestText) return fail(manifestText.error().message);
    const auto manifest = nlohmann::json::parse(*manifestText, nullptr, false);
    if (manifest.is_discarded() || !manifest.contains("games") || !manifest["games"].is_array())
        return fail("seed.json: no games array");

    engine::Log log(false);
    auto renderer = platform::render_gl::createHeadlessRenderer(kWidth, kHeight);
    const bool drawing = renderer.ok();
    if (!drawing)
        std::fprintf(stderr, "plovik-make-seed: warning: no GL (%s); thumbnails are plain cards\n",
                     renderer.error().message.c_str());

    engine::ScreenRegistry screens;
    LevelData::CustomLevel current;
    platform::assets::AssetCatalogue* assets = nullptr;
    screens.add("SeedShot", [&](engine::Scene& s) {
        // A view from above and behind the runner's start line (z = -6 in the samples), steeper
        // than the editor's so that a portrait picture is filled with the run ahead rather than
        // with sky; the editor's sky and ground grid, as a published game's screenshot shows them.
        content::level_view::cameraAt(s, {0, 11, -11}, {45, 0, 0});
        content::level_view::groundGrid(s);
        content::level_view::light(s);
        // What the rebuild registers its objects with.
        s.createObject("SpawnManager").addComponent<SpawnManager>().assets = assets;
        s.createObject("Inventory").addComponent<ObjectInSceneInventory>().InSceneObjectTemplate =
            content::makeInventoryRowTemplate();
        auto& seed = s.createObject("SeedLevel").addComponent<SeedLevel>();
        seed.level = current;
        seed.assets = assets;
    });

    const fs::path scratch = out / ".make-seed";
    engine::EngineConfig config;
    config.dataDir = scratch;
    std::unique_ptr<engine::Renderer> r =
        drawing ? std::move(renderer).value() : std::make_unique<engine::NullRenderer>(kWidth, kHeight);
    engine::Engine loop(log, screens, config, std::make_unique<engine::ManualClock>(), std::move(r));
    platform::assets::TemplateCatalogue catalogue(loop);
    content::registerAssetTemplates(catalogue);
    assets = &catalogue;

    if (auto made = engine::files::createDirectories(out); !made) return fail(made.error().message);
    for (const auto& game : manifest["games"]) {
        const std::string name = game.value("name", std::string());
        if (name.empty()) return fail("seed.json: a game without a name");
        const fs::path docPath = source / (name + "_CustomLevel.json");
        auto text = engine::files::readFile(docPath);
        if (!text) return fail(text.error().message);
        auto doc = LevelData::readLevelDocument(*text);
        if (!doc) return fail(docPath.string() + ": " + doc.error().describe());
        current = *doc;

        engine::Image picture;
        if (drawing) {
            if (!loop.loadScreenNow("SeedShot")) return fail("cannot build the seed screen");
            int frames = 0;
            const auto built = [&] {
                auto* seed = loop.activeScene()->findObjectOfType<SeedLevel>();
                return seed && seed->built();
            };
            while (!built() && frames++ < kMaxFrames) loop.step();
            if (!built()) return fail(name + ": the level did not finish building");
            loop.step();  // one frame with everything placed
            picture = loop.readScreen();
        } else {
            picture = placeholderCard(name);
        }
        auto png = engine::encodePng(picture);
        if (!png) return fail(png.error().message);
        if (auto w = engine::files::writeFileAtomic(out / (name + ".png"), *png); !w) return fail(w.error().message);
        if (auto w = engine::files::writeFileAtomic(out / (name + "_CustomLevel.txt"), *text); !w)
            return fail(w.error().message);
    }
    if (auto w = engine::files::writeFileAtomic(out / "seed.json", *manifestText); !w) return fail(w.error().message);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
