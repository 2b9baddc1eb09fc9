#pragma once
// The level build routine of the play bootstraps that build a level themselves (RunScene2,
// PlayGame, LoadScNew; each calls it from its own spawnLevel2): the whole document at a path is
// read and parsed, and the rebuild of every entry is started, in document order, through
// PlaceableManager, without waiting for any of them. Nothing is cleared first.
//
// Log lines: with FoundLine::Logged, "JSON FILE OF SCENE : " + name + "  FOUND" first (two
// spaces), whether or not the document is there. A failure (no usable path, no file, text that is
// not a level document, no catalogue to rebuild from) ends the build and logs
// "JSON FILE OF SCENE : " + name + " CANNOT BE FOUND", then the reason on a line of its own, then,
// with Where::Logged, where the build stopped ("at " + the caller's name + ...). Rebuilds started
// before a failure go on; a rebuild that fails later is not reported.
//
// The document is read once, now, whole: a download that refreshes the same file writes a
// temporary file and renames it when complete, so the read sees the old document or the new one,
// never a part.
//
// Frame-loop thread only. The rebuild tasks belong to `owner` (they stop with its object); the
// catalogue is borrowed and must outlive them.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"

namespace play {

enum class FoundLine { Logged, Silent };
enum class Where { Logged, Silent };

// Why the level document at `path` cannot be opened, in words a player reads under "This level
// can't be opened"; nothing when it reads as a level document. Reads the whole file.
std::optional<std::string> levelCopyProblem(const base::Result<std::filesystem::path>& path);

// The rebuilds started, or the failure that ended the build (already logged).
base::Result<void> buildLevel(engine::Component& owner, platform::assets::AssetCatalogue* catalogue,
                              const std::string& name, const base::Result<std::filesystem::path>& path,
                              FoundLine found, Where where);

}  // namespace play
