// The scene pack format: what a pack holds after a round trip, and every hostile pack refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/crypto.h"
#include "scenepacks/pack_manifest.h"
#include "scenepacks/scene_pack.h"

namespace {

using scenepacks::PackEntry;

const std::string kDocument =
    R"({"LevelName":"town","ObjectsInScene":{"objects":[{"name":"House","transform":{"position":{"x":1,"y":0,"z":2}}}]}})";

// The digest is taken first, because the bytes are moved into the entry afterwards.
PackEntry entry(std::string path, std::string bytes) {
    std::string digest = net::sha256(bytes);
    return {std::move(path), std::move(bytes), std::move(digest)};
}

// The three values are pasted in as they are, without JSON escaping.
std::string manifestFor(const std::string& name, const std::string& document, const std::string& screen) {
    return R"({"format":1,"scenes":[{"name":")" + name + R"(","document":")" + document + R"(","screen":")" +
           screen + R"("}]})";
}

// A pack of one scene "town" whose manifest and entries the cases change.
std::string packOf(const std::string& manifest, std::vector<PackEntry> documents) {
    // The manifest goes in front because the reader refuses a pack whose first entry is something
    // else.
    std::vector<PackEntry> entries{entry("manifest.json", manifest)};
    for (auto& d : documents) entries.push_back(std::move(d));
    return scenepacks::frameEntries(entries);
}

std::string goodPack() {
    return packOf(manifestFor("town", "levels/town_CustomLevel.json", "testplayer"),
                  {entry("levels/town_CustomLevel.json", kDocument)});
}

scenepacks::PackChecks appChecks() {
    scenepacks::PackChecks c;
    // A returned text refuses the name and has to turn up in the reader's message; nullopt accepts
    // it. Here "CON" is the one refused name and "testplayer" the one known screen.
    c.nameProblem = [](std::string_view name) -> std::optional<std::string> {
        if (name == "CON") return std::string("reserved");
        return std::nullopt;
    };
    c.knownScreen = [](std::string_view screen) { return screen == "testplayer"; };
    return c;
}

TEST(ScenePackFormat, WrittenPackReadsBackWithScenesInOrder) {
    auto bytes = scenepacks::writePack({{"town", "testplayer", kDocument}, {"farm", "testplayer", "{}"}});
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto pack = scenepacks::readPack(*bytes, appChecks());
    ASSERT_TRUE(pack) << pack.error().message;
    ASSERT_EQ(pack->scenes.size(), 2u);
    EXPECT_EQ(pack->scenes[0].name, "town");
    // The writer derives the entry path from the scene name, as levels/<name>_CustomLevel.json.
    // That is why names with separators or repeated names cannot be written.
    EXPECT_EQ(pack->scenes[0].document, "levels/town_CustomLevel.json");
    EXPECT_EQ(pack->scenes[1].name, "farm");
    EXPECT_EQ(pack->entry("levels/town_CustomLevel.json")->bytes, kDocument);
    EXPECT_EQ(pack->entries.front().path, "manifest.json");
}

TEST(ScenePackFormat, WriterRefusesUnusableAndRepeatedNames) {
    for (const std::string name : {"", "../x", "a/b", "a\\b"})
        EXPECT_FALSE(scenepacks::writePack({{name, "testplayer", kDocument}})) << name;
    EXPECT_FALSE(scenepacks::writePack({{"town", "testplayer", kDocument}, {"town", "testplayer", kDocument}}));
}

struct HostileCase {
    // Goes into the failure messages, since the cases run in one loop.
    const char* what;
    std::string bytes;
    const char* reason;  // a part of the refusal
};

std::vector<HostileCase> hostileCases() {
    // Each case starts from a pack that reads and spoils it in one respect, so the reason given
    // can be tied to that change.
    const std::string good = goodPack();
    std::string badHash = good;
    // The document is the last entry, so the third byte from the end belongs to it. Flipping one
    // bit keeps all sizes valid and leaves the hash as the check that fails.
    badHash[badHash.size() - 3] ^= 1;  // a byte of the document, after its stated hash
    // The stated size of the last entry now reaches 10 bytes past the end of the file.
    std::string truncated = good.substr(0, good.size() - 10);
    // 70 * 1024 = 71680 letters of padding inside otherwise valid JSON, so size is the ground for
    // refusal, not content.
    const std::string hugeManifest = R"({"format":1,"scenes":[],"pad":")" + std::string(70 * 1024, 'x') + "\"}";
    // Some cases also pin the order of the checks. The oversized pack is a good one with 17 MB of
    // zeros behind it, which would also count as bytes after the last entry; expecting "larger
    // than" means the total size is tested before the entries are walked. A scene naming
    // manifest.json is told "missing entry", so the manifest does not count as a level document.
    return {
        {"an entry path with ..", packOf(manifestFor("town", "levels/../../etc/passwd", "testplayer"),
                                         {entry("levels/../../etc/passwd", kDocument)}),
         "climbs out"},
        {"an absolute entry path", packOf(manifestFor("town", "/etc/passwd", "testplayer"), {entry("/etc/passwd", kDocument)}),
         "is absolute"},
        {"a backslash path", packOf(manifestFor("town", "levels\\t.json", "testplayer"), {entry("levels\\t.json", kDocument)}),
         "backslash"},
        {"a scene name with ..", packOf(manifestFor("..", "levels/t.json", "testplayer"), {entry("levels/t.json", kDocument)}),
         "scene name"},
        {"a scene name the data folder refuses",
         packOf(manifestFor("CON", "levels/t.json", "testplayer"), {entry("levels/t.json", kDocument)}), "reserved"},
        {"a hash that does not match", badHash, "does not match"},
        {"a manifest over the bound", packOf(hugeManifest, {}), "manifest is larger"},
        {"a truncated file", truncated, "cut short"},
        {"a truncated header", good.substr(0, 10), "cut short"},
        {"bytes after the last entry", good + "x", "follow its last entry"},
        {"a pack over the size bound", good + std::string(17 * 1024 * 1024, '\0'), "larger than"},
        {"a scene naming an unknown screen",
         packOf(manifestFor("town", "levels/t.json", "LoadingAll"), {entry("levels/t.json", kDocument)}), "unknown screen"},
        {"a level document that does not read",
         packOf(manifestFor("town", "levels/t.json", "testplayer"), {entry("levels/t.json", "{\"ObjectsInScene\":{\"objects\":[")}),
         "does not read"},
        {"a scene naming a missing entry", packOf(manifestFor("town", "levels/none.json", "testplayer"), {}), "missing entry"},
        {"the manifest as a scene's document", packOf(manifestFor("town", "manifest.json", "testplayer"), {}),
         "missing entry"},
        {"not a pack", "PK\x03\x04 a zip file", "not a scene pack"},
        {"another format version", scenepacks::frameEntries({entry("manifest.json", "{}")}, 2), "not supported"},
        {"a manifest that is not first", scenepacks::frameEntries({entry("levels/t.json", kDocument)}), "not the manifest"},
        {"an entry given twice",
         packOf(manifestFor("town", "levels/t.json", "testplayer"), {entry("levels/t.json", kDocument), entry("levels/t.json", kDocument)}),
         "twice"},
        {"a manifest that is not JSON", packOf("{\"format\":1,", {}), "not JSON"},
    };
}

TEST(ScenePackFormat, HostilePacksAreRefusedWithTheirReason) {
    for (const HostileCase& c : hostileCases()) {
        auto pack = scenepacks::readPack(c.bytes, appChecks());
        ASSERT_FALSE(pack) << c.what;
        // The prefix is common to all refusals of readPack, and the specific reason may stand
        // anywhere behind it.
        EXPECT_TRUE(pack.error().message.starts_with("scene pack refused: ")) << c.what << ": " << pack.error().message;
        EXPECT_NE(pack.error().message.find(c.reason), std::string::npos) << c.what << ": " << pack.error().message;
    }
    // The good pack they are made from reads.
    EXPECT_TRUE(scenepacks::readPack(goodPack(), appChecks()));
}

TEST(ScenePackFormat, AStatedEntrySizeBeyondTheFileIsCutShortNotAllocated) {
    std::string bytes = goodPack();
    // The manifest's u64 size sits after magic, version, count, u16 length and the path.
    const size_t sizeAt = 8 + 4 + 4 + 2 + std::string("manifest.json").size();
    // The offset is 8 + 4 + 4 + 2 + 13 = 31. Eight equal bytes give the same number in either byte
    // order, 0x7f7f7f7f7f7f7f7f, far more than any file or memory could hold.
    for (int i = 0; i < 8; ++i) bytes[sizeAt + i] = '\x7f';
    scenepacks::PackLimits limits;
    // With the default bound the manifest would be refused as too large first. Raising it to the
    // highest 64-bit value lets the size reach the comparison with the bytes that are left.
    limits.maxManifestBytes = ~0ull;
    auto pack = scenepacks::readPack(bytes, {}, limits);
    ASSERT_FALSE(pack);
    EXPECT_NE(pack.error().message.find("cut short"), std::string::npos) << pack.error().message;
}

}  // namespace

TEST(PackManifest, AManifestWithANulByteIsNotJson) {
    using namespace std::string_literals;
    const std::string good = manifestFor("town", "town.json", "testplayer");
    ASSERT_TRUE(scenepacks::readManifest(good));
    // The s suffix makes a std::string that keeps the NUL and the four letters after it. A plain
    // literal would end at the NUL and append nothing, and the text would still be valid. The
    // message has no "scene pack refused" prefix, as readManifest is called directly.
    const auto cut = scenepacks::readManifest(good + "\0junk"s);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, "manifest is not JSON");
}
