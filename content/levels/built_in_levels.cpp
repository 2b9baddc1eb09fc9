/*
 * Holds the table of built-in levels and copies their documents into the data folder, stopping at
 * the first path or write error.
 */
#include "content/levels/built_in_levels.h"

#include "content/levels/built_in_level_texts.h"
#include "platform/engine/files.h"

namespace content {

const std::vector<BuiltInLevel>& builtInLevels() {
    static const std::vector<BuiltInLevel> levels = {
        {"iladho2", levels::kIladho2Document},
        {"fighter", levels::kFighterDocument},
        {"ring", levels::kRingDocument},
    };
    return levels;
}

base::Result<std::vector<std::string>> installBuiltInLevels(const level::DataFolder& folder) {
    std::vector<std::string> written;
    for (const BuiltInLevel& l : builtInLevels()) {
        auto path = folder.downloadedLevel(l.name);
        if (!path) return path.error();
        // A rerun after a failure carries on with the files still missing; names written before
        // the failure are not returned with the error.
        if (engine::files::exists(*path)) continue;
        if (auto w = engine::files::writeFileAtomic(*path, l.document); !w) return w.error();
        written.emplace_back(l.name);
    }
    return written;
}

}  // namespace content
