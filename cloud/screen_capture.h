#pragma once
// Captures the screen into a PNG file of the data folder, as the capture operations of the storage
// components do. Frame-loop thread only, and only in the end-of-frame phase (after rendering),
// when the screen can be read: callers co_await engine::EndOfFrame first.
#include <filesystem>

#include "platform/engine.h"

namespace cloud {

// Encodes the last rendered frame and replaces `path` atomically. Logs "screen captured" once the
// file is written; on failure logs the error and returns false.
bool captureScreenTo(engine::Engine& engine, const std::filesystem::path& path);

}  // namespace cloud
