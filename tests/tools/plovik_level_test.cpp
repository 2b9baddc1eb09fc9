// Runs the real plovik-level binary: exit codes, standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// Checks the command-line contract of the plovik-level program by starting it as a child process
// and comparing its exit code and the exact bytes of its two output streams. Each test gets a
// fresh fixture with its own temporary folder, writes its input documents there, and passes
// arguments to run(), which returns a ToolRun. The expectations fix three exit codes: 0 for
// success, 1 for input that is refused, 2 for a wrong command line. Two constants carry most of
// the tests: one level in canonical form, and the same level as differently written JSON.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What one finished child left behind. An exitCode of -1 means it could not be started or did not
// exit normally, for example because a signal killed it, so it matches none of the codes the tests
// expect.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class PlovikLevelTest : public ::testing::Test {
  protected:
    // Returns the path as a string because it goes straight into an argument list and also
    // reappears in the expected messages. Binary mode keeps the bytes exact, and a second call
    // with the same name replaces the content.
    std::string writeFile(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs plovik-level with `args`, feeding `input` on standard input.
    ToolRun run(std::vector<std::string> args, const std::string& input = "") {
        // The input is written even when it is empty, so the child reads end of file instead of
        // waiting on the terminal of whoever runs the tests.
        const std::string in = writeFile("stdin.txt", input);
        const fs::path out = dir_ / "stdout.txt";
        const fs::path err = dir_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Plain files stand in for pipes: the parent waits for the child before it reads anything,
        // and a full pipe would then block both for good. O_TRUNC clears the output of an earlier
        // run in the same test.
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        args.insert(args.begin(), PLOVIK_LEVEL_BINARY);
        std::vector<char*> argv;
        // The pointers refer to the strings inside args, so they are taken after the insert above,
        // which may move those strings. The list must end in a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, PLOVIK_LEVEL_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ToolRun result;
        // posix_spawn returns the error number itself rather than setting errno. Without a child
        // there is nothing to wait for, so the result keeps its -1.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << PLOVIK_LEVEL_BINARY;
            return result;
        }
        int status = 0;
        // Both output files are complete once the child has ended, so they are read after this
        // wait.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    testsupport::TempDir temp_{"level-tool"};
    // Initialised from temp_, so it must stay declared after it; members are built in declaration
    // order.
    const fs::path dir_ = temp_.path();
};

// One line with no spaces between tokens and no newline at the end. Three objects share two names,
// and the nesting reaches six levels: root, ObjectsInScene, objects, object, transform, position.
// Counts, limits and error positions in the tests below depend on this text.
const std::string kCanonical = R"({"LevelName":"town","ObjectsInScene":{"objects":[)"
                               R"({"name":"House","transform":{"position":{"x":0.1,"y":-2,"z":3.5},)"
                               R"("rotation":{"x":0,"y":90,"z":0},"localScale":{"x":1,"y":1,"z":1}}},)"
                               R"({"name":"House","transform":{"position":{"x":-4,"y":1,"z":10},)"
                               R"("rotation":{"x":0,"y":0,"z":0},"localScale":{"x":2,"y":2,"z":2}}},)"
                               R"({"name":"Main Camera","transform":{"position":{"x":0,"y":5,"z":-10},)"
                               R"("rotation":{"x":30,"y":0,"z":0},"localScale":{"x":1,"y":1,"z":1}}}]}})";

// kCanonical as another tool would write it: pretty-printed, keys reordered, extra keys,
// other number forms.
const std::string kPretty = R"({
  "version": 2,
  "ObjectsInScene": {
    "objects": [
      { "transform": { "rotation": { "x": 0, "y": 9e1, "z": 0.0 },
                       "position": { "x": 0.10000000149, "y": -2.0, "z": 3.5 },
                       "localScale": { "x": 1, "y": 1, "z": 1 } },
        "name": "House", "id": 17 },
      { "name": "House", "transform": { "position": { "x": -4, "y": 1E0, "z": 1.0e+1 },
        "rotation": { "x": 0, "y": 0, "z": 0 }, "localScale": { "x": 2, "y": 2, "z": 2 } } },
      { "name": "Main Camera", "transform": { "position": { "x": 0, "y": 5, "z": -10 },
        "rotation": { "x": 3e1, "y": 0, "z": 0 }, "localScale": { "x": 1, "y": 1, "z": 1 } } }
    ]
  },
  "LevelName": "town"
}
)";

TEST_F(PlovikLevelTest, FormatWritesTheCanonicalFormWithoutTrailingNewline) {
    // The three bytes in front are a UTF-8 byte order mark, which must be accepted and must not
    // reach the output. The value 0.10000000149 has to come out as 0.1, since both round to the
    // same single-precision number.
    const ToolRun fromFile = run({"format", writeFile("pretty.json", "\xEF\xBB\xBF" + kPretty)});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, kCanonical);
    EXPECT_EQ(fromFile.err, "");

    const ToolRun fromStdin = run({"format", "-"}, kPretty);
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, kCanonical);

    // Formatting text that is already canonical must change nothing.
    const ToolRun again = run({"format", "-"}, kCanonical);
    EXPECT_EQ(again.out, kCanonical);
}

TEST_F(PlovikLevelTest, ValidatePrintsOneLineSummary) {
    const std::string path = writeFile("town.json", kPretty);
    const ToolRun result = run({"validate", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, path + ": ok: 3 objects, 2 distinct names\n");
}

TEST_F(PlovikLevelTest, StatsCountsObjectsNamesAndBoundingBox) {
    const ToolRun result = run({"stats", writeFile("town.json", kCanonical)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Each bound is taken per axis, so a corner can mix objects: the minimum has x -4 from the
    // second House, y -2 from the first and z -10 from the camera. Scale plays no part.
    EXPECT_EQ(result.out,
              "level: \"town\"\nobjects: 3\ndistinct names: 2\n"
              "bounding box of positions: min (-4, -2, -10) max (0.1, 5, 10)\n");

    // A document without ObjectsInScene is valid and counts as a level with no objects, hence no
    // box. The newline in the name must be printed escaped, so the level still takes one line.
    const ToolRun empty = run({"stats", "-"}, R"({"LevelName":"a\nb"})");
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out,
              "level: \"a\\nb\"\nobjects: 0\ndistinct names: 0\nbounding box of positions: none\n");
}

TEST_F(PlovikLevelTest, InvalidDocumentsExitOneWithWhatAndWhere) {
    // The error offset counts from zero: 63 bytes precede the opening quote of "1", the value of
    // the wrong type. The empty first object is accepted, which puts the failure at objects[1].
    const std::string wrongType = writeFile(
        "wrong.json", R"({"ObjectsInScene":{"objects":[{},{"transform":{"position":{"x":"1"}}}]}})");
    const std::size_t cut = kCanonical.find(R"("x":0.1)");  // just after the first "position":{
    const std::string truncated = writeFile("truncated.json", kCanonical.substr(0, cut));
    const struct {
        std::vector<std::string> args;
        // The exact standard error expected; empty means the loop skips that comparison.
        std::string err;
    } cases[] = {
        {{"validate", wrongType},
         wrongType +
             ": error: expected a number, found a string at ObjectsInScene.objects[1].transform.position.x "
             "(byte 63)\n"},
        {{"format", wrongType},
         wrongType +
             ": error: expected a number, found a string at ObjectsInScene.objects[1].transform.position.x "
             "(byte 63)\n"},
        {{"stats", truncated},
         truncated + ": error: the document ends too early (an array or object is not closed) (byte " +
             std::to_string(cut) + ")\n"},
        {{"validate", (dir_ / "missing.json").string()},
         (dir_ / "missing.json").string() + ": error: cannot open: No such file or directory\n"},
        {{"validate", dir_.string()}, dir_.string() + ": error: cannot read: Is a directory\n"},
        {{"--max-bytes", "10", "validate", "-"}, "-: error: the document is over the limit of 10 bytes\n"},
        {{"--max-depth", "3", "validate", "-"}, ""},
    };
    // The canonical text is fed to all the cases, but matters just to those that name "-" as their
    // file. Standard output must stay empty on failure, so a caller that redirects it does not
    // mistake an error for a result.
    for (const auto& c : cases) {
        const ToolRun result = run(c.args, kCanonical);
        EXPECT_EQ(result.exitCode, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(result.out, "") << c.args[0] << " " << c.args[1];
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
    }
    // Checks the message left out of the table, by its main part. Root, ObjectsInScene and objects
    // use up the three levels, so the first object is the one refused.
    const ToolRun deep = run({"--max-depth", "3", "validate", "-"}, kCanonical);
    EXPECT_NE(deep.err.find("nested deeper than 3 levels at ObjectsInScene.objects[0]"), std::string::npos)
        << deep.err;
}

// Both limits are inclusive: the byte limit equals the size of the document and 6 is exactly its
// depth. The options also come after the command here, while the tests above put them before it.
TEST_F(PlovikLevelTest, LimitsLetTheDocumentThroughWhenLargeEnough) {
    const ToolRun result = run(
        {"validate", "--max-bytes", std::to_string(kCanonical.size()), "--max-depth", "6", "-"}, kCanonical);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "-: ok: 3 objects, 2 distinct names\n");
}

// Covers a missing command, missing file, unknown command, surplus file, unknown option, option
// without a value, a value that is no number, and a depth of zero. The message must point to the
// help text.
TEST_F(PlovikLevelTest, UsageErrorsExitTwo) {
    const std::string file = writeFile("town.json", kCanonical);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"validate"},
        {"check", file},
        {"validate", file, file},
        {"--verbose", "validate", file},
        {"--max-bytes"},
        {"--max-bytes", "lots", "validate", file},
        {"--max-depth", "0", "validate", file},
    };
    for (const auto& args : cases) {
        const ToolRun result = run(args);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("plovik-level --help"), std::string::npos) << result.err;
    }
}

// Help that was asked for is a success and goes to standard output, unlike the usage errors above.
TEST_F(PlovikLevelTest, HelpDescribesTheCommands) {
    const ToolRun result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.starts_with("usage: plovik-level")) << result.out;
    for (const char* word : {"validate FILE", "format FILE", "stats FILE", "--max-bytes", "--max-depth"}) {
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
}

}  // namespace

namespace {

// Scene names come from the file names, not from LevelName, which is "x" in both. With or without
// the _CustomLevel ending, a file is stored as levels/NAME_CustomLevel.json, and scenes keep the
// order of the arguments.
TEST_F(PlovikLevelTest, PackBuildsAPackThatUnpackListShowsInOrder) {
    const std::string town = writeFile("town_CustomLevel.json", R"({"LevelName":"x","ObjectsInScene":{"objects":[]}})");
    const std::string farm = writeFile("farm.json", R"({"LevelName":"x","ObjectsInScene":{"objects":[]}})");
    const std::string out = (dir_ / "two.pack").string();
    const ToolRun packed = run({"pack", "--screen", "testplayer", out, town, farm});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_NE(packed.out.find("2 scenes"), std::string::npos) << packed.out;

    const ToolRun listed = run({"unpack", "--list", out});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("format 1\nscene 1: town in testplayer from levels/town_CustomLevel.json\n"
                              "scene 2: farm in testplayer from levels/farm_CustomLevel.json\n"),
              std::string::npos)
        << listed.out;
    // The document is stored byte for byte, so the entry has the 49 bytes of the source text. The
    // digest itself is not compared.
    EXPECT_NE(listed.out.find("entry levels/farm_CustomLevel.json 49 bytes sha256 "), std::string::npos) << listed.out;
}

TEST_F(PlovikLevelTest, PackRefusesADocumentThatDoesNotReadAndUnpackRefusesACutPack) {
    const std::string bad = writeFile("bad.json", R"({"ObjectsInScene":{"objects":[)");
    const std::string out = (dir_ / "bad.pack").string();
    const ToolRun packed = run({"pack", out, bad});
    EXPECT_EQ(packed.exitCode, 1);
    // A refused document must leave no pack behind.
    EXPECT_FALSE(fs::exists(out));

    const std::string good = writeFile("good.json", R"({"LevelName":"x","ObjectsInScene":{"objects":[]}})");
    ASSERT_EQ(run({"pack", out, good}).exitCode, 0);
    const std::string whole = readFile(out);
    // Dropping the last five bytes of a good pack must be reported as a cut, not as some other
    // damage.
    const std::string cut = writeFile("cut.pack", whole.substr(0, whole.size() - 5));
    const ToolRun listed = run({"unpack", "--list", cut});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find("scene pack refused: it is cut short"), std::string::npos) << listed.err;
    // Without --list, a pack alone is an incomplete command line, hence 2 and not 1.
    EXPECT_EQ(run({"unpack", out}).exitCode, 2);
    // The level commands still work beside the pack commands.
    EXPECT_EQ(run({"validate", good}).exitCode, 0);
}

}  // namespace
