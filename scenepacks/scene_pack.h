#pragma once
// A scene pack: one file that carries scenes to open, each a level document and the play screen it
// opens in. Packs are data only: nothing in a pack is run, and nothing is written from a pack
// except the level documents that the opener puts where its screens read them.
//
// The container is our own framed format, all integers little-endian:
//   "PLVKPACK" (8 bytes), u32 format version (kPackFormatVersion), u32 entry count,
//   then per entry: u16 path length, the path (UTF-8, "/"-separated, relative), u64 size,
//   the 32-byte SHA-256 of the bytes, the bytes.
// The first entry is "manifest.json":
//   {"format":1,"scenes":[{"name":"town","document":"levels/town_CustomLevel.json",
//     "screen":"testplayer"}]}
// Every other entry is a level document named by a scene. Nothing is compressed, there are no
// links, modes or owners, and each entry's size is checked against what remains before a byte
// of it is taken, so a hostile pack costs at most its own size in memory.
//
// Pure functions; any thread. Shared by the app and plovik-level: no engine code here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace scenepacks {

inline constexpr std::string_view kPackMagic = "PLVKPACK";
inline constexpr std::uint32_t kPackFormatVersion = 1;
inline constexpr std::string_view kManifestPath = "manifest.json";

struct PackLimits {
    std::uint64_t maxPackBytes = 16ull * 1024 * 1024;  // the object store's largest object
    std::uint64_t maxManifestBytes = 64 * 1024;
    std::uint32_t maxEntries = 256;
    std::size_t maxPathBytes = 200;
};

struct PackEntry {
    std::string path;
    std::string bytes;
    std::string sha256;  // 32 raw bytes, as the pack states it (checked against the bytes)
};

struct PackScene {
    std::string name;      // the level's name: where its document goes in the data folder
    std::string document;  // the entry path of its level document
    std::string screen;    // the play screen it opens in
};

struct ScenePack {
    std::uint32_t formatVersion = 0;
    std::vector<PackScene> scenes;  // in order; the first opens first
    std::vector<PackEntry> entries; // the manifest first
    const PackEntry* entry(std::string_view path) const;
};

// What the reader asks of its caller beyond the format: whether a scene name can be used in the
// data folder (a reason when it cannot) and whether a screen is one a scene may open in. Unset
// checks accept everything (plovik-level lists packs for any app).
struct PackChecks {
    std::function<std::optional<std::string>(std::string_view name)> nameProblem;
    std::function<bool(std::string_view screen)> knownScreen;
};

// The pack, or why it is refused, in one line ("scene pack refused: ..."). Every entry's hash, the
// manifest, every scene's document (read as a level document) and the checks are tested before
// anything is returned.
base::Result<ScenePack> readPack(std::string_view bytes, const PackChecks& checks = {},
                                 const PackLimits& limits = {});

// Why an entry path is unsafe, or nothing: empty, absolute, a "\", a control character, an
// empty, "." or ".." segment, or longer than maxPathBytes.
std::optional<std::string> entryPathProblem(std::string_view path, std::size_t maxPathBytes);

// One scene to pack: its name, its screen and its level document's bytes.
struct SceneSource {
    std::string name;
    std::string screen;
    std::string document;
};
// The document's entry path for a scene name: "levels/" + name + "_CustomLevel.json".
std::string documentEntryPath(std::string_view name);
// The bytes of a pack of these scenes, in order. Fails when a name is unsafe or given twice.
base::Result<std::string> writePack(const std::vector<SceneSource>& scenes);
// Frames given entries as they are (the manifest too); for tools and tests that build packs by hand.
std::string frameEntries(const std::vector<PackEntry>& entries, std::uint32_t formatVersion = kPackFormatVersion);

std::string hexOf(std::string_view bytes);

}  // namespace scenepacks
