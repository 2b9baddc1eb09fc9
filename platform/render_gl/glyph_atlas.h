#pragma once
// Glyphs of DejaVu Sans rendered once by FreeType at one base pixel size into a single-channel
// atlas image; text at any font size scales these quads. Covers Latin-1 (U+0020..U+00FF); other
// code points draw as '?'. Pure CPU; any thread, but the drawer owns it on the frame-loop thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/engine/math.h"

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
    static constexpr int kBasePixelSize = 32;

    // Fails when the font cannot be loaded.
    static base::Result<std::unique_ptr<GlyphAtlas>> load(const std::string& fontPath);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }  // rows top to bottom
    float ascender() const { return ascender_; }                    // at the base size
    float lineHeight() const { return lineHeight_; }
    // The glyph for a code point ('?' when not covered).
    const Glyph& glyph(uint32_t codePoint) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    float ascender_ = 0, lineHeight_ = 0;
    std::array<Glyph, 256> glyphs_{};
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<uint32_t> decodeUtf8(std::string_view text);

}  // namespace platform::render_gl
