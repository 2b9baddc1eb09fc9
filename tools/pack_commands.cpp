/*
 * Builds a scene pack from level documents and lists what a pack holds. Packing reads and checks
 * each document, gathers the original bytes as scenes, builds the pack in memory, reads it back as
 * a check, and then puts it on disk through a temporary file. Both commands return the process
 * exit code: 0, or 1 after a failure, which the shared helper reports on standard error with the
 * file concerned.
 */
#include "tools/pack_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "scenepacks/scene_pack.h"
#include "tools/input_file.h"

namespace level_tool {

namespace {

// Returns the exit code so that callers can report and leave in one statement.
int fail(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", file.c_str(), message.c_str());
    return 1;
}

// "town_CustomLevel.json" and "town.json" both name the scene "town".
std::string sceneNameOf(const std::string& file) {
    std::string stem = std::filesystem::path(file).stem().string();
    constexpr std::string_view kSuffix = "_CustomLevel";
    // The strict comparison keeps a file called just "_CustomLevel.json" from getting an empty
    // scene name.
    if (stem.size() > kSuffix.size() && stem.ends_with(kSuffix)) stem.resize(stem.size() - kSuffix.size());
    return stem;
}

}  // namespace

int packCommand(const std::string& out, const std::vector<std::string>& files, const std::string& screen,
                const LevelData::ReadLimits& limits) {
    std::vector<scenepacks::SceneSource> scenes;
    LevelData::LevelDocumentReader reader(limits);
    for (const std::string& file : files) {
        auto text = readInput(file, limits.maxBytes);
        if (!text) return fail(file, text.error().message);
        // The parsed level is dropped; reading it serves as validation, and the text goes into the
        // pack unchanged.
        if (auto level = reader.read(*text); !level) return fail(file, level.error().describe());
        scenes.push_back({sceneNameOf(file), screen, std::move(*text)});
    }
    auto pack = scenepacks::writePack(scenes);
    if (!pack) return fail(out, pack.error().message);
    // Done before the disk is touched, so a pack that would not read back never replaces an
    // existing file.
    if (auto checked = scenepacks::readPack(*pack); !checked) return fail(out, checked.error().message);

    const std::filesystem::path target(out);
    std::filesystem::path tmp = target;
    // The temporary file sits beside the target, "two.pack.part" for "two.pack", so the rename
    // stays within one folder and readers do not see a half-written pack under the final name.
    tmp += ".part";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(pack->data(), static_cast<std::streamsize>(pack->size()));
        // Flushing brings out errors still hidden in the buffer; a failed open also ends up here.
        // The block closes the stream before the rename.
        if (!f.flush()) return fail(out, "cannot write the pack");
    }
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return fail(out, "cannot write the pack");
    }
    std::printf("%s: %zu %s, %zu bytes\n", out.c_str(), scenes.size(), scenes.size() == 1 ? "scene" : "scenes",
                pack->size());
    return 0;
}

int listPackCommand(const std::string& file) {
    const scenepacks::PackLimits limits;
    // The default pack limits cap the read itself, so an oversized file is refused before parsing.
    auto bytes = readInput(file, limits.maxPackBytes);
    if (!bytes) return fail(file, bytes.error().message);
    auto pack = scenepacks::readPack(*bytes, {}, limits);
    if (!pack) return fail(file, pack.error().message);
    std::string out = "format " + std::to_string(pack->formatVersion) + "\n";
    int number = 0;
    for (const auto& s : pack->scenes)
        out += "scene " + std::to_string(++number) + ": " + s.name + " in " + s.screen + " from " + s.document + "\n";
    for (const auto& e : pack->entries)
        out += "entry " + e.path + " " + std::to_string(e.bytes.size()) + " bytes sha256 " + scenepacks::hexOf(e.sha256) + "\n";
    // A short write counts as failure, so a listing that was cut off does not exit with 0.
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

}  // namespace level_tool
