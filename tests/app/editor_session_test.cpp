// The editor session of tests/app/editor_session.txt (the README shows it): run section by section
// in-process on the real editor screen, looking at the scene between the sections, then by the
// real plovik binary, which must save the very same document.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/automation_script.h"
#include "content/app_services.h"
#include "content/screens/editor_screen.h"
#include "content/templates/asset_templates.h"
#include "level/level_document_reader.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

// The session file cut at its "## " headings.
std::vector<std::pair<std::string, std::string>> sections() {
    auto text = files::readFile(PLOVIK_EDITOR_SESSION);
    EXPECT_TRUE(text) << PLOVIK_EDITOR_SESSION;
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    const std::string& t = text ? *text : std::string();
    while (pos < t.size()) {
        size_t end = t.find('\n', pos);
        if (end == std::string::npos) end = t.size();
        const std::string line = t.substr(pos, end - pos);
        if (line.rfind("## ", 0) == 0) out.emplace_back(line.substr(3), "");
        else if (!out.empty()) out.back().second += line + "\n";
        pos = end + 1;
    }
    return out;
}

const LevelData::InSceneObject* entryNamed(const LevelData::CustomLevel& level, const std::string& name) {
    for (const auto& o : level.ObjectsInScene.objects)
        if (o.name == name) return &o;
    return nullptr;
}

Vec3 v(const LevelData::ObjectPosition& p) { return Vec3(p.x, p.y, p.z); }
Vec3 v(const LevelData::ObjectRotation& p) { return Vec3(p.x, p.y, p.z); }
Vec3 v(const LevelData::ObjectScale& p) { return Vec3(p.x, p.y, p.z); }

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override {
        EngineConfig cfg;
        cfg.dataDir = dir.path() / "data";
        screens.add("Start", [](Scene&) {});
        screens.add(content::kEditorScreen, [this](Scene& s) { content::buildEditorScreen(s, *services); });
        engine = std::make_unique<Engine>(log, screens, cfg, std::make_unique<ManualClock>(),
                                          std::make_unique<NullRenderer>(576, 1024));
        catalogue = std::make_unique<platform::assets::TemplateCatalogue>(*engine);
        content::registerAssetTemplates(*catalogue);
        services = std::make_unique<content::AppServices>(level::DataFolder(cfg.dataDir));
        services->assets = catalogue.get();
        services->templates = catalogue.get();
        engine->loadScreenNow("Start");
    }
    void TearDown() override {
        engine.reset();
        catalogue.reset();
    }
    // Runs one section of the session to its end.
    void run(const std::string& name, const std::string& steps) {
        SCOPED_TRACE(name);
        auto parsed = app::AutomationScript::parse(steps);
        ASSERT_TRUE(parsed) << parsed.error().message;
        app::AutomationScript script = std::move(parsed).value();
        script.attach(log);
        engine->setAfterFrame([&](Engine& e) { script.afterFrame(e); });
        for (int frame = 0; frame < 3000 && !script.finished(); ++frame) engine->step();
        // The last step is seen by the next frame, and a key it pressed is let go after that one.
        engine->step();
        engine->step();
        engine->setAfterFrame(nullptr);
        ASSERT_TRUE(script.finished());
        ASSERT_FALSE(script.failed()) << capture.texts().back();
    }
    GameObject& root(const std::string& name) {
        GameObject* found = nullptr;
        for (GameObject* g : engine->activeScene()->rootObjects())
            if (g->name() == name) {
                EXPECT_EQ(found, nullptr) << "one " << name;
                found = g;
            }
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    Log log{false};
    LogCapture capture{log};
    ScreenRegistry screens;
    testsupport::TempDir dir{"session"};
    std::unique_ptr<Engine> engine;
    std::unique_ptr<platform::assets::TemplateCatalogue> catalogue;
    std::unique_ptr<content::AppServices> services;
};

struct Outcome {
    int exitCode = -1;
    std::string output;
};

Outcome runBinary(const std::string& args) {
    Outcome r;
    const std::string cmd = "env -u PLOVIK_BACKEND_HOST -u PLOVIK_CLOUD_HOST -u PLOVIK_LEVEL_FILE_HOST " +
                            std::string(PLOVIK_BINARY) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST_F(EditorSession, PlaceMoveUndoRedoTurnGrowAndSaveExactlyWhatTheSceneHolds) {
    const auto parts = sections();
    ASSERT_EQ(parts.size(), 6u);
    const std::vector<std::string> names{"Place", "Move the house", "Undo", "Redo", "Turn and grow the tree", "Save"};
    for (size_t i = 0; i < parts.size(); ++i) ASSERT_EQ(parts[i].first, names[i]);

    run(parts[0].first, parts[0].second);
    const Vec3 house0 = root("House").transform().position();
    const Vec3 tree0 = root("Tree").transform().position();
    EXPECT_EQ(house0.y, 0.0f) << "on the ground";
    EXPECT_LT(glm::length(house0), 0.05f) << "at the centre of the view";
    EXPECT_NEAR(tree0.y, 2.7f, 1e-4f) << "on the roof, not inside the house";
    EXPECT_LT(std::abs(tree0.x - house0.x), 1.1f);
    EXPECT_LT(std::abs(tree0.z - house0.z), 1.1f);

    run(parts[1].first, parts[1].second);
    EXPECT_EQ(root("House").transform().position(), house0 + Vec3(2, 0, 0));
    EXPECT_EQ(root("Tree").transform().position(), tree0);
    run(parts[2].first, parts[2].second);
    EXPECT_EQ(root("House").transform().position(), house0) << "the house is back";
    run(parts[3].first, parts[3].second);
    EXPECT_EQ(root("House").transform().position(), house0 + Vec3(2, 0, 0));

    run(parts[4].first, parts[4].second);
    GameObject& tree = root("Tree");
    EXPECT_EQ(tree.transform().eulerAngles(), Vec3(0, 90, 0));
    EXPECT_EQ(tree.transform().localScale(), Vec3(1.5f));
    EXPECT_EQ(tree.transform().position(), tree0);

    run(parts[5].first, parts[5].second);
    auto text = files::readFile(dir.path() / "data" / "town_CustomLevel.json");
    ASSERT_TRUE(text);
    auto doc = LevelData::readLevelDocument(*text);
    ASSERT_TRUE(doc);
    const auto* house = entryNamed(*doc.level, "House");
    const auto* savedTree = entryNamed(*doc.level, "Tree");
    ASSERT_TRUE(house && savedTree);
    EXPECT_EQ(v(house->transform.position), house0 + Vec3(2, 0, 0));
    EXPECT_EQ(v(house->transform.rotation), Vec3(0));
    EXPECT_EQ(v(house->transform.localScale), Vec3(1));
    EXPECT_EQ(v(savedTree->transform.position), tree0);
    EXPECT_EQ(v(savedTree->transform.rotation), Vec3(0, 90, 0));
    EXPECT_EQ(v(savedTree->transform.localScale), Vec3(1.5f));

    // The app itself, headless, runs the same file to the same document.
    const auto appData = dir.path() / "app-data";
    const Outcome r = runBinary("--headless --manual-clock --backend http://127.0.0.1:1 --data-dir " +
                                appData.string() + " --script " + PLOVIK_EDITOR_SESSION);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto appText = files::readFile(appData / "town_CustomLevel.json");
    ASSERT_TRUE(appText) << r.output;
    EXPECT_EQ(*appText, *text);
}
