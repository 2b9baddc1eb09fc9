#include "platform/render_gl/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace platform::render_gl {

namespace {

constexpr int kAtlasWidth = 512;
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

bool covered(uint32_t cp) { return cp >= 0x20 && cp <= 0xFF && !(cp >= 0x7F && cp < 0xA0); }

}  // namespace

base::Result<std::unique_ptr<GlyphAtlas>> GlyphAtlas::load(const std::string& fontPath) {
    FtLibrary ft;
    if (FT_Init_FreeType(&ft.lib) != 0) return base::Error{"cannot start FreeType"};
    FtFace f;
    if (FT_New_Face(ft.lib, fontPath.c_str(), 0, &f.face) != 0)
        return base::Error{"cannot load the font " + fontPath};
    if (FT_Set_Pixel_Sizes(f.face, 0, kBasePixelSize) != 0)
        return base::Error{"cannot size the font " + fontPath};
    auto atlas = std::make_unique<GlyphAtlas>();
    atlas->ascender_ = static_cast<float>(f.face->size->metrics.ascender) / 64.0f;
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
        if (penX + g.width + kPadding > kAtlasWidth) {
            penX = kPadding;
            penY += rowHeight + kPadding;
            rowHeight = 0;
        }
        g.x = penX;
        g.y = penY;
        penX += g.width + kPadding;
        rowHeight = std::max(rowHeight, g.height);
        Pending p{cp, std::vector<uint8_t>(static_cast<size_t>(g.width) * static_cast<size_t>(g.height))};
        for (int row = 0; row < g.height; ++row) {
            if (g.width == 0) break;
            std::memcpy(p.bitmap.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width),
                        bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch, static_cast<size_t>(g.width));
        }
        pending.push_back(std::move(p));
    }
    if (!atlas->glyphs_['?'].present) return base::Error{"the font " + fontPath + " has no '?' glyph"};
    atlas->width_ = kAtlasWidth;
    atlas->height_ = 1;
    while (atlas->height_ < penY + rowHeight + kPadding) atlas->height_ *= 2;
    atlas->pixels_.assign(static_cast<size_t>(atlas->width_) * static_cast<size_t>(atlas->height_), 0);
    for (const Pending& p : pending) {
        const Glyph& g = atlas->glyphs_[p.cp];
        for (int row = 0; row < g.height; ++row) {
            std::memcpy(atlas->pixels_.data() + static_cast<size_t>(g.y + row) * kAtlasWidth + static_cast<size_t>(g.x),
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

std::vector<uint32_t> decodeUtf8(std::string_view text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace platform::render_gl
