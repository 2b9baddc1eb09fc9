/*
 * Gives the expected outcome of an editor session, section by section. A caller cuts the session
 * file with sections(), runs the steps of one section, then passes its name and the scene to one
 * Checks object. That object keeps the positions found after "Place" and measures later sections
 * against them, so it must see "Place" first and the others in the order of sectionNames(). After
 * "Save" it compares the written document with the same positions and keeps its text.
 */
#pragma once
// What the editor session of tests/app/editor_session.txt must have done after each of its
// sections ("## " headings), whoever drives it: the script runner, or a window's mouse and keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "level/level_document_reader.h"
#include "platform/engine.h"

namespace editor_session {

// The session file cut at its "## " headings: (heading, steps).
inline std::vector<std::pair<std::string, std::string>> sections(const std::filesystem::path& file) {
    // An unreadable file is recorded as a failure and gives an empty list.
    auto text = engine::files::readFile(file);
    EXPECT_TRUE(text) << file;
    std::vector<std::pair<std::string, std::string>> out;
    const std::string t = text ? *text : std::string();
    size_t pos = 0;
    while (pos < t.size()) {
        size_t end = t.find('\n', pos);
        if (end == std::string::npos) end = t.size();
        const std::string line = t.substr(pos, end - pos);
        // rfind from position 0 can match only at the start of the line. Lines before the first
        // heading are dropped: "intro\n## Place\ntap A\n" gives one pair, "Place" with "tap A\n".
        if (line.rfind("## ", 0) == 0) out.emplace_back(line.substr(3), "");
        else if (!out.empty()) out.back().second += line + "\n";
        pos = end + 1;
    }
    return out;
}

inline const std::vector<std::string>& sectionNames() {
    // These names must equal the headings in the session file and the strings compared in
    // Checks::after, so a renamed section has to change in all three.
    static const std::vector<std::string> names{"Place", "Move the house", "Undo", "Redo", "Turn and grow the tree",
                                                "Save"};
    return names;
}

class Checks {
public:
    // Checks the scene (and after "Save" the saved document in dataDir) after the named section.
    void after(const std::string& section, engine::Scene& scene, const std::filesystem::path& dataDir) {
        SCOPED_TRACE(section);
        using engine::Vec3;
        if (section == "Place") {
            // Kept as the baseline for the later sections, which then compare exactly: they test
            // what a step changed, not where the pointer happened to place things.
            house0_ = root(scene, "House").transform().position();
            tree0_ = root(scene, "Tree").transform().position();
            EXPECT_EQ(house0_.y, 0.0f) << "on the ground";
            EXPECT_LT(glm::length(house0_), 0.05f) << "at the centre of the view";
            EXPECT_NEAR(tree0_.y, 2.7f, 1e-4f) << "on the roof, not inside the house";
            EXPECT_LT(std::abs(tree0_.x - house0_.x), 1.1f);
            EXPECT_LT(std::abs(tree0_.z - house0_.z), 1.1f);
        } else if (section == "Move the house" || section == "Redo") {
            // Redo must bring back just what the move did, so both share these checks: 2 along x
            // for the house, while the tree on its roof stays put.
            EXPECT_EQ(root(scene, "House").transform().position(), house0_ + Vec3(2, 0, 0));
            EXPECT_EQ(root(scene, "Tree").transform().position(), tree0_);
        } else if (section == "Undo") {
            EXPECT_EQ(root(scene, "House").transform().position(), house0_) << "the house is back";
        } else if (section == "Turn and grow the tree") {
            engine::GameObject& tree = root(scene, "Tree");
            EXPECT_EQ(tree.transform().eulerAngles(), Vec3(0, 90, 0));
            EXPECT_EQ(tree.transform().localScale(), Vec3(1.5f));
            EXPECT_EQ(tree.transform().position(), tree0_);
        } else if (section == "Save") {
            auto text = engine::files::readFile(dataDir / "town_CustomLevel.json");
            // A failed ASSERT_ returns from after() only, so the caller has to look at
            // HasFatalFailure() before it goes on.
            ASSERT_TRUE(text);
            saved_ = *text;
            auto doc = LevelData::readLevelDocument(*text);
            ASSERT_TRUE(doc);
            const auto* house = entry(*doc, "House");
            const auto* tree = entry(*doc, "Tree");
            ASSERT_TRUE(house && tree);
            EXPECT_EQ(v(house->transform.position), house0_ + Vec3(2, 0, 0));
            EXPECT_EQ(v(house->transform.rotation), Vec3(0));
            EXPECT_EQ(v(house->transform.localScale), Vec3(1));
            EXPECT_EQ(v(tree->transform.position), tree0_);
            EXPECT_EQ(v(tree->transform.rotation), Vec3(0, 90, 0));
            EXPECT_EQ(v(tree->transform.localScale), Vec3(1.5f));
        } else {
            // A misspelt or new section name fails here instead of passing unchecked.
            ADD_FAILURE() << "no checks for this section";
        }
    }
    // The document the "Save" section wrote.
    const std::string& saved() const { return saved_; }

private:
    static engine::GameObject& root(engine::Scene& scene, const std::string& name) {
        engine::GameObject* found = nullptr;
        int count = 0;
        for (engine::GameObject* g : scene.rootObjects())
            if (g->name() == name) {
                found = g;
                ++count;
            }
        // Two objects of the same name are a failure but the last one is still returned; with none
        // there is nothing to refer to, so the function throws.
        EXPECT_EQ(count, 1) << name;
        if (!found) throw std::runtime_error("no " + name + " in the screen");
        return *found;
    }
    static const LevelData::InSceneObject* entry(const LevelData::CustomLevel& level, const std::string& name) {
        for (const auto& o : level.ObjectsInScene.objects)
            if (o.name == name) return &o;
        return nullptr;
    }
    template <class T>
    static engine::Vec3 v(const T& p) {
        return engine::Vec3(p.x, p.y, p.z);
    }

    engine::Vec3 house0_{0};
    engine::Vec3 tree0_{0};
    std::string saved_;
};

}  // namespace editor_session
