#pragma once
// The manifest entry of a scene pack (see scene_pack.h for its form). Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scenepacks/scene_pack.h"

namespace scenepacks {

struct Manifest {
    std::uint32_t format = kPackFormatVersion;
    std::vector<PackScene> scenes;
};

// Compact JSON, keys in the order "format", "scenes"; each scene "name", "document", "screen".
std::string writeManifest(const Manifest& manifest);
// The manifest, or what is wrong with it ("manifest is not JSON", "scene 2 has no screen", ...).
base::Result<Manifest> readManifest(std::string_view json);

}  // namespace scenepacks
