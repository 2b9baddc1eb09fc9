/*
 * Turns a level path into running rebuild tasks, or into a sentence saying why the level can't be
 * opened. Both functions take the path as a Result, so a name that gave no usable path arrives as
 * an ordinary failure and is handled first. They then go through the same stages, file text and
 * parsed document, and stop at the first that fails. Only buildLevel touches the component and its
 * log.
 */
#include "play/components/level_build_routine.h"

#include "level/components/placeable_manager.h"
#include "level/level_document_reader.h"

namespace play {

std::optional<std::string> levelCopyProblem(const base::Result<std::filesystem::path>& path) {
    if (!path) return "Its name can't be used as a file name on this device.";
    if (!engine::files::exists(*path)) return "It has not been downloaded to this device.";
    const auto text = engine::files::readFile(*path);
    if (!text) return "Its file can't be read (" + text.error().message + ").";
    const LevelData::ReadLimits limits;
    // A file of exactly maxBytes passes. The division drops any remainder, so the message gives
    // whole megabytes.
    if (text->size() > limits.maxBytes)
        return "Its file is larger than " + std::to_string(limits.maxBytes / (1024 * 1024)) + " MB, more than a level can be.";
    const auto level = LevelData::readLevelDocument(*text, limits);
    if (!level) return "Its file is damaged or cut short (" + level.error().describe() + ").";
    return std::nullopt;
}

base::Result<void> buildLevel(engine::Component& owner, platform::assets::AssetCatalogue* catalogue,
                              const std::string& name, const base::Result<std::filesystem::path>& path,
                              FoundLine found, Where where) {
    engine::Log& log = owner.log();
    if (found == FoundLine::Logged) log.info("JSON FILE OF SCENE : " + name + "  FOUND");
    // Captures by reference, so it is good only during this call; returning the error lets each
    // stage log and leave in one statement.
    auto fail = [&](const std::string& step, const std::string& reason) -> base::Result<void> {
        log.info("JSON FILE OF SCENE : " + name + " CANNOT BE FOUND");
        log.info(reason);
        if (where == Where::Logged) log.info(std::string("at ") + owner.typeName() + ".spawnLevel2, " + step);
        return base::Error{reason};
    };
    if (!path) return fail("finding the document", path.error().message);
    const auto text = engine::files::readFile(*path);
    if (!text) return fail("reading the document", text.error().message);
    const auto level = LevelData::readLevelDocument(*text);
    if (!level) return fail("parsing the document", level.error().describe());
    // Tested before the loop dereferences it, and after parsing, so a damaged document is reported
    // even when no catalogue is wired.
    if (!catalogue)
        return fail("starting the creations", std::string("no asset catalogue is wired into ") + owner.typeName());
    for (const auto& entry : level->ObjectsInScene.objects)
        owner.startTask(PlaceableManager::CreateObjectAndWaitUntilCompleted(entry, *catalogue));
    return base::okResult();
}

}  // namespace play
