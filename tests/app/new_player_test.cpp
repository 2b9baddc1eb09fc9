// The new player's first session of tests/app/new_player.txt (the README names it), run by the
// plovik binary itself from a fresh data folder on its embedded backend: every step of the script
// must act (a step that cannot fails the run), and what it leaves behind is the session's outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "level/level_document_reader.h"
#include "platform/engine/files.h"
#include "platform/engine/image.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const std::string& document) {
    std::vector<std::string> names;
    auto level = LevelData::readLevelDocument(document);
    EXPECT_TRUE(level) << (level ? "" : level.error().describe());
    if (level)
        for (const auto& o : level->ObjectsInScene.objects) names.push_back(o.name);
    return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(NewPlayer, TheFirstSessionMakesPublishesFindsReopensAndKeepsItsLevel) {
    testsupport::TempDir dir("new-player");
    const fs::path data = dir.path() / "data";
    const testsupport::PlovikRun r = testsupport::runPlovik(
        "--headless --manual-clock --data-dir " + data.string() + " --script " + PLOVIK_NEW_PLAYER, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // Every step's picture, at the app's size.
    int shots = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().extension() != ".png") continue;
        ++shots;
        auto bytes = engine::files::readFile(entry.path());
        ASSERT_TRUE(bytes) << entry.path();
        auto image = engine::decodePng(*bytes);
        ASSERT_TRUE(image) << entry.path();
        EXPECT_EQ(image->width, 576) << entry.path();
        EXPECT_EQ(image->height, 1024) << entry.path();
    }
    auto script = engine::files::readFile(PLOVIK_NEW_PLAYER);
    ASSERT_TRUE(script);
    int steps = 0;
    for (size_t at = 0; (at = script->find("\nscreenshot ", at)) != std::string::npos; ++at) ++steps;
    EXPECT_GT(steps, 20);
    EXPECT_EQ(shots, steps);

    // The level saved on this device is the one made, without the runs' track; the backend lists
    // it and keeps its files; the draft holds the level as it stood when the account was opened.
    auto saved = engine::files::readFile(data / "mytrack_CustomLevel.json");
    ASSERT_TRUE(saved);
    const auto names = namesIn(*saved);
    for (const char* placed : {"RunnerPlayer", "Coin", "Obstacle", "House"}) EXPECT_TRUE(holds(names, placed)) << placed;
    EXPECT_FALSE(holds(names, "Tree")) << "the tree came after the save";
    const fs::path backend = data.string() + "-backend";
    EXPECT_TRUE(fs::exists(backend / "levels" / "mytrack_CustomLevel.txt"));
    EXPECT_TRUE(fs::exists(backend / "images" / "mytrack.png"));
    auto draft = engine::files::readFile(data / "EditorDraft" / "level.json");
    ASSERT_TRUE(draft) << "the draft the session restored is gone";
    EXPECT_TRUE(holds(namesIn(*draft), "Tree"));
}
