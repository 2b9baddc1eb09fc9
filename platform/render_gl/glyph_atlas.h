#pragma once
// Glyphs of one font at one pixel size, rendered once by FreeType (hinted, so text is crisp at
// the size it is drawn) into a single-channel atlas image. Covers Latin-1 (U+0020..U+00FF); other
// code points draw as '?'. Pure CPU; any thread, but the drawer owns its atlases on the
// frame-loop thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/engine/math.h"
#include "platform/engine/utf8.h"

namespace platform::render_gl {

struct Glyph {
    int x = 0, y = 0;          // top-left corner in the atlas, pixels (row 0 at the top)
    int width = 0, height = 0;
    float bearingX = 0;        // from the pen to the bitmap's left edge
    float bearingY = 0;        // from the baseline up to the bitmap's top edge
    float advance = 0;
    bool present = false;
};

class GlyphAtlas {
public:
    static constexpr int kMinPixelSize = 6;
    static constexpr int kMaxPixelSize = 128;

    // Fails when the font cannot be loaded. pixelSize is clamped to [kMinPixelSize, kMaxPixelSize].
    static base::Result<std::unique_ptr<GlyphAtlas>> load(const std::string& fontPath, int pixelSize);

    int pixelSize() const { return pixelSize_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }  // rows top to bottom
    float ascender() const { return ascender_; }                    // above the baseline, > 0
    float descender() const { return descender_; }                  // below the baseline, <= 0
    float lineHeight() const { return lineHeight_; }
    // The glyph for a code point ('?' when not covered).
    const Glyph& glyph(uint32_t codePoint) const;
    // The advance of a run of code points.
    float measure(std::span<const uint32_t> codePoints) const;

private:
    int pixelSize_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    float ascender_ = 0, descender_ = 0, lineHeight_ = 0;
    std::array<Glyph, 256> glyphs_{};
};

// UTF-8 to code points; malformed bytes become U+FFFD.
inline std::vector<uint32_t> decodeUtf8(std::string_view text) { return engine::utf8::decode(text); }

}  // namespace platform::render_gl
