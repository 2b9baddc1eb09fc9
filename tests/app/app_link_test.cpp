// Links that open the app: which game a "plovik://game/NAME" link names, and the app started with
// one, headless: at that game's page, or at the hub with a toast for a link it cannot open.
#include <gtest/gtest.h>

#include "app/app_link.h"
#include "app/options.h"
#include "platform/engine/files.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AppLink, TheGameALinkNamesOrWhyNot) {
    const struct {
        const char* link;
        const char* game;  // nullptr: refused
    } cases[] = {
        {"plovik://game/TinyVillage", "TinyVillage"},
        {"plovik://game/Ramp%20Rally", "Ramp Rally"},
        {"plovik://game/Castle/", "Castle"},
        {"plovik://game/Castle?from=chat#top", "Castle"},
        {"plovik://game/", nullptr},
        {"plovik://game/a%2Fb", nullptr},       // a name the app refuses (a folder separator)
        {"plovik://game/%2E%2E", nullptr},
        {"plovik://game/%zz", nullptr},         // malformed escape
        {"plovik://level/Castle", nullptr},
        {"https://example.org/games/Castle", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const auto game = app::gameOfLink(c.link);
        if (c.game) {
            ASSERT_TRUE(game) << game.error().message;
            EXPECT_EQ(*game, c.game);
        } else {
            EXPECT_FALSE(game);
        }
    }
    const auto parsed = app::parseOptions({"--headless", "plovik://game/Castle"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->link, "plovik://game/Castle");
    EXPECT_FALSE(app::parseOptions({"plovik://game/A", "plovik://game/B"}));  // one link at most
}

TEST(AppLink, TheAppOpensTheLinkedGameOrTheHubWithAToast) {
    testsupport::TempDir temp("app-link");
    const auto script = temp.path() / "steps.txt";
    ASSERT_TRUE(engine::files::writeFileAtomic(script, "tap ShareButton\nwait 1\n"));
    const std::string common = "--headless --manual-clock --data-dir " + (temp.path() / "data").string() +
                               " --script " + script.string() + " ";
    // The sample games are published into a new embedded backend: the link opens one's page.
    const auto opened = testsupport::runPlovik(common + "'plovik://game/TinyVillage'");
    EXPECT_EQ(opened.exitCode, 0) << opened.output;
    EXPECT_NE(opened.output.find("opening plovik://game/TinyVillage"), std::string::npos) << opened.output;
    EXPECT_NE(opened.output.find("Download Plovik and play my game - TinyVillage"), std::string::npos) << opened.output;

    ASSERT_TRUE(engine::files::writeFileAtomic(script, "tap ModesButton\n"));  // a control of the hub
    const auto refused = testsupport::runPlovik(common + "'plovik://game/a%2Fb'");
    EXPECT_EQ(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("This link names no game Plovik can open."), std::string::npos) << refused.output;
}

}  // namespace
