/*
 * Builds the bytes of a scene pack, the counterpart of readPack. writePack checks the scenes,
 * lists them in a manifest and hands the finished entries to frameEntries, which lays them out
 * without checking them.
 */
#include <set>

#include "net/crypto.h"
#include "scenepacks/pack_manifest.h"
#include "scenepacks/scene_pack.h"

namespace scenepacks {

namespace {

// Puts the low byte first: 300 in two bytes becomes 2C 01. Bits beyond the given bytes are
// dropped, so the value must fit.
void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::string documentEntryPath(std::string_view name) { return "levels/" + std::string(name) + "_CustomLevel.json"; }

std::string frameEntries(const std::vector<PackEntry>& entries, std::uint32_t formatVersion) {
    std::string out(kPackMagic);
    putLittleEndian(out, formatVersion, 4);
    putLittleEndian(out, entries.size(), 4);
    for (const PackEntry& e : entries) {
        putLittleEndian(out, e.path.size(), 2);
        out += e.path;
        putLittleEndian(out, e.bytes.size(), 8);
        // A 32-byte hash is written as given, even if it doesn't match the bytes; with another
        // length it is computed.
        out += e.sha256.size() == 32 ? e.sha256 : net::sha256(e.bytes);
        out += e.bytes;
    }
    return out;
}

base::Result<std::string> writePack(const std::vector<SceneSource>& scenes) {
    if (scenes.empty()) return base::Error{"a scene pack needs at least one scene"};
    Manifest manifest;
    // Slot 0 is held for the manifest, which must come first but can't be written until the scenes
    // are known.
    std::vector<PackEntry> entries(1);
    std::set<std::string> names;
    for (const SceneSource& s : scenes) {
        const std::string path = documentEntryPath(s.name);
        // The path adds 24 bytes to the name, so with the default limit of 200 a name may have
        // 176. Emptiness needs its own test, as "levels/_CustomLevel.json" is a valid path.
        if (s.name.empty() || s.name.find('/') != std::string::npos || entryPathProblem(path, PackLimits{}.maxPathBytes))
            return base::Error{"not a usable scene name: " + s.name};
        if (s.screen.empty()) return base::Error{"scene " + s.name + " names no screen"};
        if (!names.insert(s.name).second) return base::Error{"scene " + s.name + " is given twice"};
        manifest.scenes.push_back({s.name, path, s.screen});
        entries.push_back({path, s.document, net::sha256(s.document)});
    }
    const std::string json = writeManifest(manifest);
    entries[0] = {std::string(kManifestPath), json, net::sha256(json)};
    return frameEntries(entries);
}

}  // namespace scenepacks
