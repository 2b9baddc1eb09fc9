// The real plovik binary, run headless under the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/embedded_backend.h"
#include "app/options.h"
#include "platform/engine/files.h"
#include "platform/engine/image.h"
#include "server/testing/http_client.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/run_binary.h"

using testsupport::PlovikRun;
using testsupport::runPlovik;

// Calls the parser in-process, so no binary is started: one command line that sets several options
// at once, then a table of bad ones whose whole error message must match.
TEST(AppCommandLine, OptionsParseAndUsageErrors) {
    auto o = app::parseOptions({"--headless", "--manual-clock", "--screen", "Boot", "--seconds", "2.5",
                                "--data-dir", "/tmp/x", "--backend", "http://h"});
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_TRUE(o->headless);
    EXPECT_TRUE(o->manualClock);
    EXPECT_EQ(o->screen, "Boot");
    EXPECT_DOUBLE_EQ(*o->seconds, 2.5);
    EXPECT_EQ(o->dataDir, "/tmp/x");
    EXPECT_EQ(o->backend, "http://h");
    // Each row holds the arguments and the exact message. "-1" does parse as a number but is
    // refused with the same wording as "soon", so negative durations count as bad values. A
    // missing value (--screen at the end) and an empty one (--data-dir "") give different
    // messages.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } bad[] = {
        {{"--seconds", "soon"}, "--seconds needs a number of seconds, not 'soon'"},
        {{"--seconds", "-1"}, "--seconds needs a number of seconds, not '-1'"},
        {{"--screen"}, "--screen needs a value"},
        {{"--data-dir", ""}, "--data-dir needs a folder"},
        {{"--fly"}, "unknown option '--fly'"},
    };
    for (const auto& c : bad) {
        const auto parsed = app::parseOptions(c.args);
        // Has to be an ASSERT: the next line reads error(), which is there only when parsing
        // failed. Every row needs at least one argument for args[0].
        ASSERT_FALSE(parsed) << c.args[0];
        EXPECT_EQ(parsed.error().message, c.error);
    }
}

// One of --verbose, --script, --headless or --manual-clock is enough to lower the level to Info.
// --screen and --seconds do not count, so a run with just those two still starts at Warning.
TEST(AppCommandLine, OnlyAnInteractiveRunWithoutVerboseHidesInfoLinesFromStderr) {
    using engine::LogLevel;
    const struct {
        std::vector<std::string> args;
        LogLevel lowest;
    } cases[] = {
        {{}, LogLevel::Warning},
        {{"--verbose"}, LogLevel::Info},
        {{"--script", "steps.txt"}, LogLevel::Info},
        {{"--headless"}, LogLevel::Info},
        {{"--manual-clock"}, LogLevel::Info},
        {{"--screen", "Editor", "--seconds", "3"}, LogLevel::Warning},
        {{"--verbose", "--headless"}, LogLevel::Info},
    };
    for (const auto& c : cases) {
        const auto o = app::parseOptions(c.args);
        ASSERT_TRUE(o) << o.error().message;
        // The expected flag comes from the row itself. For {"--headless"} verbose stays false
        // while the level is Info, which shows that the level is worked out from several options
        // and not stored in verbose.
        EXPECT_EQ(o->verbose, std::find(c.args.begin(), c.args.end(), "--verbose") != c.args.end());
        // Prints the whole list because the first row is empty and has no args[0] to show.
        EXPECT_EQ(app::stderrLogLevel(*o), c.lowest) << ::testing::PrintToString(c.args);
    }
}

// Exit code 2 stands for a command line that cannot be used; the tests below expect 1 when the
// command line was fine but the run itself failed.
TEST(AppBinary, HelpListsEveryOptionAndBadOptionsExitTwo) {
    const PlovikRun help = runPlovik("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* opt : {"--headless", "--manual-clock", "--screen", "--seconds", "--data-dir", "--backend",
                            "--script", "--verbose", "--help"})
        EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
    EXPECT_EQ(runPlovik("--no-such-option").exitCode, 2);
}

TEST(AppBinary, HeadlessRunOfHundredSimulatedSecondsWithUnreachableBackend) {
    testsupport::TempDir temp("app");
    const auto& dir = temp.path();
    // Port 1 on loopback is expected to have no listener, so the connection fails at once and
    // without any outside network. The hundred seconds are those of the manual clock.
    const PlovikRun r =
        runPlovik("--headless --manual-clock --seconds 100 --backend http://127.0.0.1:1 --data-dir " +
                  (dir / "data").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("backend check failed: Cannot connect to destination host"), std::string::npos)
        << r.output;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data-backend")) << "a configured backend starts no embedded one";
    // Uses the data folder left by the first run, so the unknown screen is the only new cause for
    // the exit code to change from 0 to 2.
    const PlovikRun unknown = runPlovik(
        "--headless --manual-clock --seconds 1 --screen Nowhere --backend http://127.0.0.1:1 "
        "--data-dir " +
        (dir / "data").string());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("Screen 'Nowhere' couldn't be loaded because it is not registered"),
              std::string::npos);
    // The text ends in a comma and a space: the first four screens and their order are fixed,
    // while more may follow.
    EXPECT_NE(unknown.output.find("plovik: the screens are: Loading, Editor, profile, runner3, "), std::string::npos)
        << unknown.output;
}

TEST(AppBinary, WithoutBackendTheEmbeddedOneAnswersWithItsDataBesideTheAppData) {
    testsupport::TempDir temp("app");
    const auto& dir = temp.path();
    const PlovikRun r =
        runPlovik("--headless --manual-clock --seconds 2 --data-dir " + (dir / "data").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The match stops at the colon, so it holds for whichever port the embedded backend got.
    EXPECT_NE(r.output.find("backend reachable at http://127.0.0.1:"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data-backend"));
}

// A web page under a name that its owner points at 127.0.0.1 reaches the embedded backend's port,
// but its requests carry that name in Host: none of them is served.
TEST(EmbeddedBackend, AnswersUnderItsLoopbackNamesOnly) {
    testsupport::TempDir temp("app");
    // Declared after temp, so the backend is destroyed before the folder that holds its data.
    auto started = app::EmbeddedBackend::start(temp.path() / "data", {});
    ASSERT_TRUE(started) << started.error().message;
    const auto& backend = **started;
    const std::string port = backend.baseUrl().substr(backend.baseUrl().rfind(':') + 1);
    server::testing::HttpClient client("127.0.0.1", static_cast<std::uint16_t>(std::stoi(port)));
    const std::pair<const char*, const char*> routes[] = {
        {"GET", "/api/checkgames"}, {"GET", "/healthz"}, {"POST", "/dev/token"}, {"GET", "/.well-known/openid-configuration"}};
    for (const auto& [method, target] : routes) {
        EXPECT_EQ(client.request(method, target, "", {{"Host", "rebound.example:" + port}}).status, 421) << target;
        EXPECT_EQ(client.request(method, target, "", {{"Host", "rebound.example"}}).status, 421) << target;
    }
    // Two of the routes refused above answer here, so the 421s came from the name and not from a
    // route that does not exist.
    EXPECT_EQ(client.request("GET", "/api/checkgames").status, 200);
    EXPECT_EQ(client.request("GET", "/healthz", "", {{"Host", "localhost:" + port}}).status, 200);
}

TEST(AppBinary, TheBackendFolderIsBesideTheDataFolderHoweverItIsWritten) {
    testsupport::TempDir temp("app");
    const auto& dir = temp.path();
    // "sub" has to exist for "sub/.." to lead back to the data folder.
    std::filesystem::create_directories(dir / "data" / "sub");
    for (const char* written : {".", "./", "sub/..", "../data"}) {
        SCOPED_TRACE(written);
        // The second argument is the folder the run starts in. From there all four spellings mean
        // dir/data, so the backend folder must be dir/data-backend each time.
        const PlovikRun r = runPlovik(
            "--headless --manual-clock --seconds 0.1 --data-dir " + std::string(written), dir / "data");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(std::filesystem::is_directory(dir / "data-backend"));
        // Adding the suffix to the text "." would give ".-backend" inside the data folder. This
        // loop sees direct children only; for "sub/.." the check above is the one that notices a
        // folder in the wrong place.
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
            EXPECT_EQ(entry.path().filename().string().find("-backend"), std::string::npos) << entry.path();
        std::filesystem::remove_all(dir / "data-backend");  // each spelling must make it anew
    }
}

TEST(AppBinary, UnusableDataFoldersAndScriptsAreRefused) {
    testsupport::TempDir temp("app");
    const auto& dir = temp.path();
    ASSERT_TRUE(engine::files::writeFileAtomic(dir / "afile", "x"));
    // The parent of "sub" is a regular file, so the folder cannot be created. That shows only when
    // the run tries it, hence exit code 1.
    const PlovikRun notAFolder =
        runPlovik("--headless --manual-clock --seconds 1 --data-dir " + (dir / "afile" / "sub").string());
    EXPECT_EQ(notAFolder.exitCode, 1);
    EXPECT_NE(notAFolder.output.find("cannot use the data folder"), std::string::npos) << notAFolder.output;
    // The quotes pass an empty value, not a missing one, and it is refused as a usage error.
    EXPECT_EQ(runPlovik("--headless --data-dir ''").exitCode, 2);
    const PlovikRun folderScript = runPlovik("--headless --manual-clock --data-dir " +
                                             (dir / "data").string() + " --script " + dir.string());
    EXPECT_EQ(folderScript.exitCode, 2) << folderScript.output;
}

TEST(AppBinary, AutomationScriptDrivesTheEditorAndItsOutcomeIsTheExitCode) {
    testsupport::TempDir temp("app");
    const auto& dir = temp.path();
    const auto shot = dir / "editor.png";
    const auto script = dir / "steps.txt";
    // The first step waits on the log line that the unreachable backend below produces, so the
    // script and the --backend option in common belong together. The screenshot path is absolute
    // and does not depend on where the run starts.
    ASSERT_TRUE(engine::files::writeFileAtomic(
        script, "expect-log \"backend check failed: Cannot connect to destination host\"\n"
                "screen Editor\ntap CubeButton\ntype SceneName town\nscreenshot " +
                    shot.string() + "\n"));
    const std::string common = "--headless --manual-clock --backend http://127.0.0.1:1 --data-dir " +
                               (dir / "data").string() + " --script ";
    const PlovikRun ok = runPlovik(common + script.string());
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    auto png = engine::files::readFile(shot);
    ASSERT_TRUE(png) << ok.output;
    EXPECT_TRUE(engine::decodePng(*png));

    ASSERT_TRUE(engine::files::writeFileAtomic(script, "screen Editor\ntap NoSuchButton\n"));
    const PlovikRun failed = runPlovik(common + script.string());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.output.find("script line 2: no active object named 'NoSuchButton'"), std::string::npos)
        << failed.output;
    // "fly" is no step the script knows, so the file is refused like a bad option, with 2 instead
    // of 1.
    ASSERT_TRUE(engine::files::writeFileAtomic(script, "fly away\n"));
    EXPECT_EQ(runPlovik(common + script.string()).exitCode, 2);
}
