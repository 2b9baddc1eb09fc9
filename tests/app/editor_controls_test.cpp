// The editor's screen controls through the plovik binary (tests/app/editor_controls.txt): every
// step acts, every picture is taken at the app's size, the camera views give different pictures,
// and the level saved after the run is the one saved before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/files.h"
#include "platform/engine/image.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(EditorControls, TheScriptPlaysEveryViewAndStopLeavesTheSavedLevelAsItWas) {
    testsupport::TempDir dir("editor-controls");
    const fs::path data = dir.path() / "data";
    const testsupport::PlovikRun r = testsupport::runPlovik(
        "--headless --manual-clock --data-dir " + data.string() + " --script " + PLOVIK_EDITOR_CONTROLS, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("script line"), std::string::npos) << r.output;

    std::vector<engine::Image> shots;
    for (const char* name : {"controls-03-testplay-follow.png", "controls-04-first-person.png",
                             "controls-05-keep-in-sight.png", "controls-06-follow.png"}) {
        SCOPED_TRACE(name);
        auto bytes = engine::files::readFile(dir.path() / name);
        ASSERT_TRUE(bytes);
        auto image = engine::decodePng(*bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 576);
        EXPECT_EQ(image->height, 1024);
        shots.push_back(std::move(*image));
    }
    EXPECT_NE(shots[1].rgba, shots[0].rgba) << "first person looks like follow";
    EXPECT_NE(shots[2].rgba, shots[1].rgba) << "keep in sight looks like first person";
    EXPECT_TRUE(fs::exists(dir.path() / "controls-08-after-stop.png"));
    EXPECT_NE(r.output.find("check switching motor"), std::string::npos);

    // The level as saved before Play and after Stop.
    std::vector<std::string> saved(2);
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (name == "laps_CustomLevel.json") saved[0] = *engine::files::readFile(entry.path());
        if (name == "laps2_CustomLevel.json") saved[1] = *engine::files::readFile(entry.path());
    }
    ASSERT_FALSE(saved[0].empty());
    EXPECT_NE(saved[0].find("RunnerPlayer"), std::string::npos);
    EXPECT_EQ(saved[1], saved[0]) << "the run changed the level";
}
