/*
 * Chains the screen read, the PNG encoding and the file write, stopping at the first failure, so a
 * failed encoding leaves an existing file untouched.
 */
#include "cloud/screen_capture.h"

namespace cloud {

bool captureScreenTo(engine::Engine& engine, const std::filesystem::path& path) {
    auto png = engine::encodePng(engine.readScreen());
    if (!png) {
        engine.log().error(png.error().message);
        return false;
    }
    if (auto r = engine::files::writeFileAtomic(path, *png); !r) {
        engine.log().error(r.error().message);
        return false;
    }
    engine.log().info("screen captured");
    return true;
}

}  // namespace cloud
