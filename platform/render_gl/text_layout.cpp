/*
 * Turns a UTF-8 string into glyph rectangles, atlas coordinates and a caret position inside a
 * rectangle whose y axis points up. The text is split into paragraphs at line breaks, each
 * paragraph becomes one or more lines by the horizontal overflow rule, and the vertical rule may
 * then cut the list of lines. Only after that is the block aligned and each line placed, since
 * alignment depends on the final number of lines and their widths.
 */
#include "platform/render_gl/text_layout.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <span>

namespace platform::render_gl {

using engine::Text;
using engine::Vec2;
using Line = std::vector<uint32_t>;

namespace {

bool isSpace(uint32_t cp) { return cp == ' ' || cp == '\t'; }

// The line cut so that it and "..." fit the width (trailing spaces dropped before the dots).
Line withEllipsis(const GlyphAtlas& atlas, Line line, float width) {
    static constexpr uint32_t dots[] = {'.', '.', '.'};
    // With advances of 10 and a width of 50 the dots take 30, so a line of eight characters is cut
    // to two. If even the dots are too wide, they are returned alone.
    const float dotsWidth = atlas.measure(dots);
    float w = atlas.measure(line);
    while (!line.empty() && w + dotsWidth > width) {
        w -= atlas.glyph(line.back()).advance;
        line.pop_back();
    }
    while (!line.empty() && isSpace(line.back())) line.pop_back();
    line.insert(line.end(), std::begin(dots), std::end(dots));
    return line;
}

// Greedy word wrap of one paragraph; a word wider than a line breaks between characters.
void wrap(const GlyphAtlas& atlas, const Line& paragraph, float width, std::vector<Line>& out) {
    Line line;
    float lineWidth = 0;
    size_t i = 0;
    const size_t n = paragraph.size();
    // Spaces at the end of a line are dropped so that they do not count when the line is aligned.
    auto flush = [&] {
        while (!line.empty() && isSpace(line.back())) {
            lineWidth -= atlas.glyph(line.back()).advance;
            line.pop_back();
        }
        out.push_back(std::move(line));
        line.clear();
        lineWidth = 0;
    };
    bool any = false;
    // Each round takes a run of spaces and the word after it. With advances of 10 and a width of
    // 50, "aa bb ccc" fills the first line with "aa bb" (exactly 50), then drops the space and
    // starts the next line with "ccc".
    while (i < n) {
        size_t spaceEnd = i;
        while (spaceEnd < n && isSpace(paragraph[spaceEnd])) ++spaceEnd;
        size_t wordEnd = spaceEnd;
        while (wordEnd < n && !isSpace(paragraph[wordEnd])) ++wordEnd;
        // Views into the paragraph: measured and copied into the line, never copied on their own.
        const std::span<const uint32_t> spaces(paragraph.data() + i, spaceEnd - i);
        const std::span<const uint32_t> word(paragraph.data() + spaceEnd, wordEnd - spaceEnd);
        i = wordEnd;
        const float spaceWidth = atlas.measure(spaces);
        const float wordWidth = atlas.measure(word);
        if (!line.empty() && lineWidth + spaceWidth + wordWidth > width) flush();
        if (!line.empty()) {
            line.insert(line.end(), spaces.begin(), spaces.end());
            lineWidth += spaceWidth;
        } else if (!any) {
            // Leading spaces of the paragraph are kept (indentation).
            line.assign(spaces.begin(), spaces.end());
            lineWidth = spaceWidth;
        }
        any = true;
        if (lineWidth + wordWidth <= width) {
            line.insert(line.end(), word.begin(), word.end());
            lineWidth += wordWidth;
            continue;
        }
        for (uint32_t cp : word) {
            const float a = atlas.glyph(cp).advance;
            // A character goes onto an empty line even when it is wider than the line, so the loop
            // always moves on. A word of 12 characters at 5 per line gives lines of 5, 5 and 2.
            if (!line.empty() && lineWidth + a > width) flush();
            line.push_back(cp);
            lineWidth += a;
        }
    }
    // An empty paragraph still yields one empty line, so blank lines keep their height.
    if (!line.empty() || !any) flush();
}

}  // namespace

TextLayout layoutText(const GlyphAtlas& atlas, std::string_view text, const engine::UiRect& rect, const TextStyle& style) {
    TextLayout out;
    const float width = rect.size().x;
    const float height = rect.size().y;
    // Starting with one paragraph means that empty text still gives a line, and so a baseline for
    // the caret. Carriage returns are dropped, so CR LF breaks once.
    std::vector<Line> paragraphs(1);
    for (uint32_t cp : decodeUtf8(text)) {
        if (cp == '\n') paragraphs.emplace_back();
        else if (cp != '\r') paragraphs.back().push_back(cp);
    }
    std::vector<Line>& lines = out.lines;
    for (Line& p : paragraphs) {
        if (style.horizontal == Text::HorizontalOverflow::Wrap && width > 0) {
            wrap(atlas, p, width, lines);
        } else if (style.horizontal == Text::HorizontalOverflow::Ellipsis && atlas.measure(p) > width) {
            lines.push_back(withEllipsis(atlas, std::move(p), width));
            out.truncated = true;
        } else {
            lines.push_back(std::move(p));
        }
    }
    const float lineHeight = atlas.lineHeight() * style.lineSpacing;
    if (style.vertical == Text::VerticalOverflow::Truncate && lineHeight > 0) {
        // At least one line is kept, however low the rectangle. The small addition stops rounding
        // from losing a line that fits exactly: 60 / 20 must give 3 even if it comes out just
        // below.
        const auto fit = static_cast<size_t>(std::max(1.0f, std::floor(height / lineHeight + 1e-3f)));
        if (lines.size() > fit) {
            lines.resize(fit);
            // The last line kept gets the dots even if it fits the width, to show that lines below
            // it are gone.
            lines.back() = withEllipsis(atlas, std::move(lines.back()), width);
            out.truncated = true;
        }
    }

    const float blockHeight = lineHeight * static_cast<float>(lines.size());
    // With y from 0 to 100, a block of 40 and an anchor of 0.5, top is 100 - 60 * 0.5 = 70. A
    // block taller than the rectangle makes the slack negative and sticks out by the same rule.
    const float top = rect.max.y - (height - blockHeight) * (1 - engine::anchorY(style.alignment));
    const float glyphBox = atlas.ascender() - atlas.descender();
    const float aw = static_cast<float>(atlas.width()), ah = static_cast<float>(atlas.height());
    float pen = 0, baseline = 0;
    std::optional<Vec2> caretAt;
    // The largest size_t stands for no caret index; the caret then goes after the last line's end.
    // A given index counts code points in the first line and is clamped to its length.
    const bool caretInLine = style.caretIndex != static_cast<size_t>(-1) && !lines.empty();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const float lineWidth = atlas.measure(line);
        float x = rect.min.x + (width - lineWidth) * engine::anchorX(style.alignment);
        float caretOffset = 0;
        const size_t caretHere = caretInLine && i == 0 ? std::min(style.caretIndex, line.size()) : 0;
        if (caretInLine && i == 0) caretOffset = atlas.measure(std::span<const uint32_t>(line.data(), caretHere));
        if (style.keepEndVisible && lineWidth > width) {
            // The end is pinned to the right edge, unless that would push the caret out on the
            // left. For x from 0 to 100 and a line of 160, x is -60; a caret at offset 30 would
            // land at -30, so x becomes -30 and the caret sits at 0.
            x = rect.max.x - lineWidth;
            if (caretInLine && i == 0 && x + caretOffset < rect.min.x) x = rect.min.x - caretOffset;
        }
        // Whole pixels keep glyph edges crisp and the same from frame to frame.
        pen = std::round(x);
        const float lineTop = top - lineHeight * static_cast<float>(i);
        // Centres the glyph box in the line. With line height 24, ascender 15 and descender -5,
        // the baseline lies 2 + 15 = 17 below the line's top.
        baseline = std::round(lineTop - (lineHeight - glyphBox) * 0.5f - atlas.ascender());
        if (caretInLine && i == 0) caretAt = Vec2(std::round(x + caretOffset), baseline + atlas.descender());
        for (uint32_t cp : line) {
            const Glyph& g = atlas.glyph(cp);
            // Glyphs without pixels, such as a space, place nothing but still move the pen.
            if (g.width > 0 && g.height > 0) {
                PlacedGlyph pg;
                pg.min = Vec2(pen + g.bearingX, baseline + g.bearingY - static_cast<float>(g.height));
                pg.max = Vec2(pg.min.x + static_cast<float>(g.width), baseline + g.bearingY);
                pg.uvMin = Vec2(static_cast<float>(g.x) / aw, static_cast<float>(g.y) / ah);
                pg.uvMax = Vec2(static_cast<float>(g.x + g.width) / aw, static_cast<float>(g.y + g.height) / ah);
                out.glyphs.push_back(pg);
            }
            pen += g.advance;
        }
    }
    out.caret = caretAt ? *caretAt : Vec2(pen, baseline + atlas.descender());
    out.caretHeight = glyphBox;
    return out;
}

}  // namespace platform::render_gl
