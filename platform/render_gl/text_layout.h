#pragma once
// Lays a label's text out in its rectangle with one glyph atlas: line breaks, word wrap, "..."
// where a line or the text is cut, horizontal and vertical alignment, whole-pixel glyph
// positions. Pure CPU (testable without GL); any thread.
#include <string_view>
#include <vector>

#include "platform/engine/ui.h"
#include "platform/render_gl/glyph_atlas.h"

namespace platform::render_gl {

struct TextStyle {
    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter;
    engine::Text::HorizontalOverflow horizontal = engine::Text::HorizontalOverflow::Wrap;
    engine::Text::VerticalOverflow vertical = engine::Text::VerticalOverflow::Truncate;
    float lineSpacing = 1.0f;
    // A line wider than the rectangle shows its end (a text field showing where one types), or
    // as much before the caret as keeps the caret in view.
    bool keepEndVisible = false;
    // Where the caret stands: after this many code points of the first line (npos: after the last
    // shown character).
    size_t caretIndex = static_cast<size_t>(-1);
};

struct PlacedGlyph {
    engine::Vec2 min, max;      // screen pixels, origin bottom left
    engine::Vec2 uvMin, uvMax;  // atlas coordinates, uvMin at the glyph's top left
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<std::vector<uint32_t>> lines;  // the code points of each line shown
    engine::Vec2 caret{0, 0};  // bottom of the caret (see TextStyle::caretIndex)
    float caretHeight = 0;
    bool truncated = false;    // some of the text is not shown
};

TextLayout layoutText(const GlyphAtlas& atlas, std::string_view text, const engine::UiRect& rect, const TextStyle& style);

}  // namespace platform::render_gl
