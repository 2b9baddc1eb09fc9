/*
 * Rasterises the Latin-1 glyphs of a font with FreeType and packs them into one single-channel
 * image, left to right in shelves. load() works in two passes because the image height is known
 * only once the glyphs have their places: the first renders and positions, the second copies.
 * glyph() and measure() then read the stored table without FreeType, falling back to '?' for
 * anything absent, which is why load() refuses a font lacking it.
 */
#include "platform/render_gl/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace platform::render_gl {

namespace {

constexpr int kPadding = 1;

struct FtLibrary {
    FT_Library lib = nullptr;
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};
struct FtFace {
    FT_Face face = nullptr;
    ~FtFace() {
        if (face) FT_Done_Face(face);
    }
};

// Leaves out the control codes: below 0x20, and 0x7F to 0x9F.
bool covered(uint32_t cp) { return cp >= 0x20 && cp <= 0xFF && !(cp >= 0x7F && cp < 0xA0); }

}  // namespace

base::Result<std::unique_ptr<GlyphAtlas>> GlyphAtlas::load(const std::string& fontPath, int pixelSize) {
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    // Wide enough for about a dozen glyphs a row at any size, so the atlas stays squarish.
    const int atlasWidth = pixelSize <= 40 ? 512 : 1024;
    FtLibrary ft;
    if (FT_Init_FreeType(&ft.lib) != 0) return base::Error{"cannot start FreeType"};
    // Declared after ft so it is destroyed first: FT_Done_FreeType also destroys the library's
    // faces, and f must not release one after that.
    FtFace f;
    if (FT_New_Face(ft.lib, fontPath.c_str(), 0, &f.face) != 0)
        return base::Error{"cannot load the font " + fontPath};
    if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return base::Error{"cannot size the font " + fontPath};
    auto atlas = std::make_unique<GlyphAtlas>();
    atlas->pixelSize_ = pixelSize;
    // FreeType gives these metrics in 1/64 pixel: 832 becomes 13.0.
    atlas->ascender_ = static_cast<float>(f.face->size->metrics.ascender) / 64.0f;
    atlas->descender_ = static_cast<float>(f.face->size->metrics.descender) / 64.0f;
    atlas->lineHeight_ = static_cast<float>(f.face->size->metrics.height) / 64.0f;

    // First pass renders each glyph into its own buffer and shelves it; the second copies.
    struct Pending {
        uint32_t cp;
        std::vector<uint8_t> bitmap;
    };
    std::vector<Pending> pending;
    int penX = kPadding, penY = kPadding, rowHeight = 0;
    for (uint32_t cp = 0; cp < 256; ++cp) {
        if (!covered(cp)) continue;
        // A glyph that fails to load keeps present false and draws as '?'.
        if (FT_Load_Char(f.face, cp, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = f.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Glyph& g = atlas->glyphs_[cp];
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.bearingX = static_cast<float>(slot->bitmap_left);
        g.bearingY = static_cast<float>(slot->bitmap_top);
        g.advance = static_cast<float>(slot->advance.x) / 64.0f;
        g.present = true;
        // Starts a new shelf when the glyph and its padding do not fit: at penX 500 in a 512
        // atlas, width 11 fits (512) and 12 wraps (513).
        if (penX + g.width + kPadding > atlasWidth) {
            penX = kPadding;
            penY += rowHeight + kPadding;
            rowHeight = 0;
        }
        g.x = penX;
        g.y = penY;
        penX += g.width + kPadding;
        rowHeight = std::max(rowHeight, g.height);
        // The next FT_Load_Char overwrites the slot's bitmap, so its pixels are copied out,
        // dropping any row padding that pitch includes.
        Pending p{cp, std::vector<uint8_t>(static_cast<size_t>(g.width) * static_cast<size_t>(g.height))};
        for (int row = 0; row < g.height; ++row) {
            if (g.width == 0) break;
            std::memcpy(p.bitmap.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width),
                        bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch, static_cast<size_t>(g.width));
        }
        pending.push_back(std::move(p));
    }
    if (!atlas->glyphs_['?'].present) return base::Error{"the font " + fontPath + " has no '?' glyph"};
    atlas->width_ = atlasWidth;
    // Doubles to the first power of two that holds the last shelf: penY 180 and rowHeight 20 need
    // 201, giving 256.
    atlas->height_ = 1;
    while (atlas->height_ < penY + rowHeight + kPadding) atlas->height_ *= 2;
    atlas->pixels_.assign(static_cast<size_t>(atlas->width_) * static_cast<size_t>(atlas->height_), 0);
    for (const Pending& p : pending) {
        const Glyph& g = atlas->glyphs_[p.cp];
        for (int row = 0; row < g.height; ++row) {
            std::memcpy(atlas->pixels_.data() + static_cast<size_t>(g.y + row) * static_cast<size_t>(atlasWidth) + static_cast<size_t>(g.x),
                        p.bitmap.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width),
                        static_cast<size_t>(g.width));
        }
    }
    return atlas;
}

const Glyph& GlyphAtlas::glyph(uint32_t cp) const {
    if (cp < 256 && glyphs_[cp].present) return glyphs_[cp];
    return glyphs_['?'];
}

float GlyphAtlas::measure(std::span<const uint32_t> codePoints) const {
    float w = 0;
    // Sums advances alone, with no kerning between pairs; an empty run measures 0.
    for (uint32_t cp : codePoints) w += glyph(cp).advance;
    return w;
}

}  // namespace platform::render_gl
