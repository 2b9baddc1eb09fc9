/*
 * Turns the bytes of a scene pack into a ScenePack, or into an error at the first rule they break.
 * readPack works in two passes: it walks the framing with a Cursor, checking path, size and hash
 * before it stores an entry, then parses the manifest from the first entry and resolves its scenes
 * against the stored ones. The second pass relies on the first, which leaves at least one entry,
 * the manifest in front and no path twice. The pack is built in a local, so a caller gets a
 * complete one or none.
 */
#include <set>

#include <openssl/crypto.h>

#include "level/level_document_reader.h"
#include "net/crypto.h"
#include "scenepacks/pack_manifest.h"
#include "scenepacks/scene_pack.h"

namespace scenepacks {

namespace {

base::Error refused(const std::string& why) { return base::Error{"scene pack refused: " + why}; }

// Reads the framing front to back; every take checks what remains first.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : rest_(bytes) {}
    // On false neither out nor the position changes. The length test must come first, since
    // remove_prefix past the end is undefined behaviour.
    bool take(std::size_t n, std::string_view& out) {
        if (rest_.size() < n) return false;
        out = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return true;
    }
    // Walks from the last byte down, because the last byte of a little-endian number is the most
    // significant: the bytes 2C 01 give 0x01, then 0x012C, which is 300. At most 8 bytes fit in
    // out.
    bool number(int bytes, std::uint64_t& out) {
        std::string_view raw;
        if (!take(static_cast<std::size_t>(bytes), raw)) return false;
        out = 0;
        for (int i = bytes - 1; i >= 0; --i) out = (out << 8) | static_cast<unsigned char>(raw[i]);
        return true;
    }
    std::size_t remaining() const { return rest_.size(); }

private:
    std::string_view rest_;
};

// The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides.
bool sameDigest(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The pointer leads into entries, so it holds only until that vector changes. readPack looks
// documents up after the last push_back.
const PackEntry* ScenePack::entry(std::string_view path) const {
    for (const PackEntry& e : entries)
        if (e.path == path) return &e;
    return nullptr;
}

std::optional<std::string> entryPathProblem(std::string_view path, std::size_t maxPathBytes) {
    if (path.empty()) return "an entry has an empty path";
    // Messages quote at most 80 bytes, so an overlong path can't swell the error line.
    const std::string quoted = "entry path \"" + std::string(path.substr(0, 80)) + "\"";
    if (path.size() > maxPathBytes) return quoted + " is longer than " + std::to_string(maxPathBytes) + " bytes";
    if (path.front() == '/') return quoted + " is absolute";
    // The loop variable is unsigned because UTF-8 bytes from 0x80 up would be negative in a signed
    // char and count as control characters.
    for (unsigned char c : path) {
        if (c == '\\') return quoted + " holds a backslash";
        if (c < 0x20 || c == 0x7f) return quoted + " holds a control character";
    }
    if (path.size() >= 2 && path[1] == ':') return quoted + " is absolute";
    std::size_t start = 0;
    // The bound is <=, so that a trailing slash still yields a last, empty segment: for "levels/"
    // start becomes 7, the length, and the path is refused. Segments are compared whole, so "..a"
    // passes.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, (slash == std::string_view::npos ? path.size() : slash) - start);
        if (segment.empty()) return quoted + " has an empty segment";
        if (segment == "..") return quoted + " climbs out with \"..\"";
        if (segment == ".") return quoted + " has a \".\" segment";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return std::nullopt;
}

base::Result<ScenePack> readPack(std::string_view bytes, const PackChecks& checks, const PackLimits& limits) {
    if (bytes.size() > limits.maxPackBytes)
        return refused("it is larger than " + std::to_string(limits.maxPackBytes) + " bytes");
    Cursor in(bytes);
    std::string_view magic;
    if (!in.take(kPackMagic.size(), magic) || magic != kPackMagic) return refused("it is not a scene pack");
    std::uint64_t version = 0, count = 0;
    if (!in.number(4, version) || !in.number(4, count)) return refused("it is cut short in its header");
    if (version != kPackFormatVersion) return refused("format version " + std::to_string(version) + " is not supported");
    // With a count of zero the loop would not run, and entries.front() below would have nothing to
    // return.
    if (count == 0) return refused("it holds no manifest");
    if (count > limits.maxEntries) return refused("it holds more than " + std::to_string(limits.maxEntries) + " entries");

    ScenePack pack;
    pack.formatVersion = static_cast<std::uint32_t>(version);
    std::set<std::string, std::less<>> paths;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t pathLength = 0, size = 0;
        std::string_view path, digest, data;
        if (!in.number(2, pathLength) || !in.take(pathLength, path)) return refused("it is cut short in an entry path");
        if (auto problem = entryPathProblem(path, limits.maxPathBytes)) return refused(*problem);
        if (i == 0 && path != kManifestPath) return refused("its first entry is not the manifest");
        // Unique paths let a scene's document name exactly one entry.
        if (!paths.insert(std::string(path)).second) return refused("entry \"" + std::string(path) + "\" is given twice");
        if (!in.number(8, size) || !in.take(32, digest)) return refused("it is cut short in entry \"" + std::string(path) + "\"");
        if (i == 0 && size > limits.maxManifestBytes)
            return refused("its manifest is larger than " + std::to_string(limits.maxManifestBytes) + " bytes");
        // The size is compared as 64 bits before the cast; where size_t is narrower, a huge size
        // could otherwise shrink to one that fits.
        if (size > in.remaining() || !in.take(static_cast<std::size_t>(size), data))
            return refused("it is cut short in entry \"" + std::string(path) + "\"");
        if (!sameDigest(net::sha256(data), digest))
            return refused("the hash of entry \"" + std::string(path) + "\" does not match its bytes");
        pack.entries.push_back({std::string(path), std::string(data), std::string(digest)});
    }
    if (in.remaining() != 0) return refused("bytes follow its last entry");

    auto manifest = readManifest(pack.entries.front().bytes);
    if (!manifest) return refused(manifest.error().message);
    LevelData::LevelDocumentReader reader;
    std::set<std::string, std::less<>> names;
    for (const PackScene& s : manifest->scenes) {
        // A name follows the path rules and must also be a single segment, so "a/b" is refused
        // here though it would do as an entry path.
        if (entryPathProblem(s.name, limits.maxPathBytes) || s.name.find('/') != std::string::npos)
            return refused("scene name \"" + s.name.substr(0, 80) + "\" is not usable");
        if (checks.nameProblem)
            if (auto problem = checks.nameProblem(s.name)) return refused("scene name \"" + s.name.substr(0, 80) + "\": " + *problem);
        if (!names.insert(s.name).second) return refused("scene \"" + s.name + "\" is given twice");
        if (checks.knownScreen && !checks.knownScreen(s.screen))
            return refused("scene \"" + s.name + "\" opens in the unknown screen \"" + s.screen.substr(0, 80) + "\"");
        // The manifest is an entry too, so it is ruled out by hand as a level document.
        const PackEntry* document = s.document == kManifestPath ? nullptr : pack.entry(s.document);
        if (!document) return refused("scene \"" + s.name + "\" names the missing entry \"" + s.document.substr(0, 80) + "\"");
        if (auto level = reader.read(document->bytes); !level)
            return refused("the level document of scene \"" + s.name + "\" does not read: " + level.error().describe());
    }
    pack.scenes = std::move(manifest->scenes);
    return pack;
}

}  // namespace scenepacks
