// Text layout with the real font: wrapping, cutting with "...", alignment, a field's end shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render_gl/glyph_atlas.h"
#include "platform/render_gl/text_layout.h"

using namespace engine;
using platform::render_gl::decodeUtf8;
using platform::render_gl::GlyphAtlas;
using platform::render_gl::layoutText;
using platform::render_gl::TextLayout;
using platform::render_gl::TextStyle;

namespace {

// Each call loads its own atlas at the given size. A failed load is recorded as a failure of the
// calling test, and the result is null.
std::unique_ptr<GlyphAtlas> atlas(int size = 20) {
    auto a = GlyphAtlas::load(PLOVIK_TEST_FONT, size);
    if (!a) {
        ADD_FAILURE() << a.error().message;
        return nullptr;
    }
    return std::move(a).value();
}

std::string text(const std::vector<uint32_t>& line) {
    std::string s;
    for (uint32_t cp : line) s.push_back(static_cast<char>(cp));  // the tests use ASCII
    return s;
}

// A one-line field 100 wide, as a text field lays out its text while focused.
const UiRect kField{Vec2(50, 0), Vec2(150, 40)};
// Overflow keeps a long text on one line instead of wrapping it at the field's width, which gives
// keepEndVisible something to shift. caretIndex is left at its default here; the test of a caret
// inside the text sets it.
TextStyle fieldStyle() {
    TextStyle style;
    style.alignment = TextAnchor::MiddleLeft;
    style.horizontal = Text::HorizontalOverflow::Overflow;
    style.keepEndVisible = true;
    return style;
}

// The box starts inside out, so the first glyph sets both corners and later ones widen it. Without
// glyphs it comes back inside out, with min at 1e9 and max at -1e9, so it means something only for
// text that drew glyphs.
UiRect bounds(const TextLayout& l) {
    UiRect b{Vec2(1e9f), Vec2(-1e9f)};
    for (const auto& g : l.glyphs) {
        b.min = glm::min(b.min, g.min);
        b.max = glm::max(b.max, g.max);
    }
    return b;
}

}  // namespace

TEST(TextLayout, WordsWrapToTheWidthAndLongWordsBreakInside) {
    auto a = atlas();
    const UiRect rect{Vec2(10, 0), Vec2(160, 400)};
    TextStyle style;
    style.alignment = TextAnchor::UpperLeft;
    const std::string sentence = "The quick brown fox jumps over the lazy dog";
    const TextLayout l = layoutText(*a, sentence, rect, style);
    ASSERT_GT(l.lines.size(), 1u);
    std::string joined;
    for (const auto& line : l.lines) {
        EXPECT_LE(a->measure(line), rect.size().x) << text(line);
        EXPECT_NE(text(line).front(), ' ') << "no line starts with the space it broke at";
        // Wrapping drops the space it breaks at, so putting one back between lines must give the
        // sentence again, with no word lost or doubled.
        joined += (joined.empty() ? "" : " ") + text(line);
    }
    EXPECT_EQ(joined, sentence);
    EXPECT_LE(bounds(l).max.x, rect.max.x);
    EXPECT_FALSE(l.truncated);

    const TextLayout word = layoutText(*a, "Supercalifragilistic", UiRect{Vec2(0), Vec2(60, 400)}, style);
    ASSERT_GT(word.lines.size(), 2u);
    std::string rejoined;
    for (const auto& line : word.lines) {
        EXPECT_LE(a->measure(line), 60.0f);
        rejoined += text(line);
    }
    // Joined with nothing between the pieces: a break inside a word adds no hyphen and loses no
    // letter.
    EXPECT_EQ(rejoined, "Supercalifragilistic");
    // Line breaks in the text are kept; an empty line stays a line.
    EXPECT_EQ(layoutText(*a, "a\n\nb", rect, style).lines.size(), 3u);
}

TEST(TextLayout, WhatDoesNotFitIsCutWithAnEllipsisNeverSpilled) {
    auto a = atlas();
    TextStyle oneLine;
    oneLine.horizontal = Text::HorizontalOverflow::Ellipsis;
    const UiRect narrow{Vec2(0), Vec2(100, 40)};
    TextLayout l = layoutText(*a, "A very long title that does not fit", narrow, oneLine);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_TRUE(l.truncated);
    EXPECT_TRUE(text(l.lines[0]).ends_with("...")) << text(l.lines[0]);
    // The dots count towards the width, so letters have to give way until text and dots together
    // fit into 100.
    EXPECT_LE(a->measure(l.lines[0]), 100.0f);
    l = layoutText(*a, "Fits", narrow, oneLine);
    EXPECT_EQ(text(l.lines[0]), "Fits");
    EXPECT_FALSE(l.truncated);

    // Five lines in the height of two and a half: two shown, the second ending in "...".
    TextStyle wrap;
    // A third line would need three line heights, so only two fit. The second gets the dots
    // although "two" itself fits the width, because they also mark lines dropped below.
    const UiRect shortBox{Vec2(0), Vec2(200, a->lineHeight() * 2.5f)};
    l = layoutText(*a, "one\ntwo\nthree\nfour\nfive", shortBox, wrap);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(text(l.lines[0]), "one");
    EXPECT_EQ(text(l.lines[1]), "two...");
    EXPECT_TRUE(l.truncated);
    const UiRect b = bounds(l);
    EXPECT_GE(b.min.y, shortBox.min.y);
    EXPECT_LE(b.max.y, shortBox.max.y);
}

TEST(TextLayout, AlignsTheBlockOnBothAxes) {
    auto a = atlas(24);
    const UiRect rect{Vec2(100, 100), Vec2(400, 300)};
    const float lh = a->lineHeight();
    struct Case {
        TextAnchor anchor;
        float x;  // 0 left, 0.5 centre, 1 right
        float y;  // 1 top, 0.5 middle, 0 bottom
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, 0, 1},   {TextAnchor::UpperCenter, 0.5f, 1},   {TextAnchor::UpperRight, 1, 1},
        {TextAnchor::MiddleLeft, 0, 0.5f}, {TextAnchor::MiddleCenter, 0.5f, 0.5f}, {TextAnchor::MiddleRight, 1, 0.5f},
        {TextAnchor::LowerLeft, 0, 0},   {TextAnchor::LowerCenter, 0.5f, 0},   {TextAnchor::LowerRight, 1, 0},
    };
    for (const Case& c : cases) {
        TextStyle style;
        style.alignment = c.anchor;
        const UiRect b = bounds(layoutText(*a, "Hello", rect, style));
        // The free width times the factor: a text 60 wide in this 300 wide rectangle leaves 240,
        // so centred it starts at 100 + 120 = 220. The tolerance of 4 covers ink that does not
        // start exactly at the pen position.
        const float wantX = rect.min.x + (rect.size().x - b.size().x) * c.x;
        EXPECT_NEAR(b.min.x, wantX, 4) << static_cast<int>(c.anchor);
        // The glyphs sit inside their line box, which the anchor puts at the top, middle or bottom.
        const float lineTop = rect.max.y - (rect.size().y - lh) * (1 - c.y);
        // y grows upwards. With a line height of 30, lineTop would be 300 at the top, 300 - 85 =
        // 215 in the middle and 130 at the bottom, where the line box then ends on the rectangle's
        // lower edge at 100.
        EXPECT_LE(b.max.y, lineTop + 1) << static_cast<int>(c.anchor);
        EXPECT_GE(b.min.y, lineTop - lh - 1) << static_cast<int>(c.anchor);
    }
}

TEST(TextLayout, AFieldShowsTheEndOfALongTextAndItsCaretAfterIt) {
    auto a = atlas();
    const UiRect rect = kField;
    TextStyle style = fieldStyle();
    const TextLayout l = layoutText(*a, "a text far longer than the field", rect, style);
    const UiRect b = bounds(l);
    EXPECT_LE(b.max.x, rect.max.x + 1);
    // Together with the check above, the ink has to end between 138 and 151, so the text is pushed
    // against the right edge and not merely cut somewhere before it.
    EXPECT_GT(b.max.x, rect.max.x - 12);
    EXPECT_LT(b.min.x, rect.min.x) << "the start is cut off on the left";
    EXPECT_NEAR(l.caret.x, rect.max.x, 1.0f);
    EXPECT_GT(l.caretHeight, 0);
    // Empty: the caret waits at the start.
    const TextLayout empty = layoutText(*a, "", rect, style);
    EXPECT_TRUE(empty.glyphs.empty());
    EXPECT_NEAR(empty.caret.x, rect.min.x, 1.0f);
    // caret is the lower end of the bar and caretHeight runs up from it, so both ends are checked
    // against the field.
    EXPECT_GT(empty.caret.y, rect.min.y);
    EXPECT_LT(empty.caret.y + empty.caretHeight, rect.max.y);
}

// A caret inside the text stands after its code points; a long text scrolls only as far as keeps
// the caret in view.
TEST(TextLayout, ACaretInsideTheTextStandsAfterItsCodePointsAndStaysInView) {
    auto a = atlas();
    const UiRect rect = kField;
    TextStyle style = fieldStyle();
    style.caretIndex = 2;
    const TextLayout shortText = layoutText(*a, "town", rect, style);
    // A text that fits is not shifted, so the caret is the width of the code points before it,
    // added to the left edge at 50.
    EXPECT_NEAR(shortText.caret.x, rect.min.x + a->measure(decodeUtf8("to")), 1.0f);
    const std::string longText = "a text far longer than the field";
    // Start, inside and end. The text is ASCII, so its size in bytes is also its number of code
    // points, which is what caretIndex counts.
    for (size_t at : {size_t(0), size_t(5), longText.size()}) {
        SCOPED_TRACE(at);
        style.caretIndex = at;
        const TextLayout l = layoutText(*a, longText, rect, style);
        EXPECT_GE(l.caret.x, rect.min.x - 1);
        EXPECT_LE(l.caret.x, rect.max.x + 1);
        if (at == 0) {
            EXPECT_NEAR(l.caret.x, rect.min.x, 1.0f) << "the start shows with the caret";
            EXPECT_GE(bounds(l).min.x, rect.min.x - 1) << "and the text starts in the field";
        }
        if (at == longText.size()) {
            EXPECT_NEAR(l.caret.x, rect.max.x, 1.0f) << "the end shows, as without a caret";
        }
    }
}

TEST(TextLayout, DecodesUtf8AndReplacesMalformedBytes) {
    EXPECT_EQ(decodeUtf8("Ab"), (std::vector<uint32_t>{'A', 'b'}));
    EXPECT_EQ(decodeUtf8("\xC3\xA9"), (std::vector<uint32_t>{0xE9}));               // é
    EXPECT_EQ(decodeUtf8("\xE2\x82\xAC"), (std::vector<uint32_t>{0x20AC}));         // €
    EXPECT_EQ(decodeUtf8("\xC3"), (std::vector<uint32_t>{0xFFFD})) << "truncated at the end";
    // A broken sequence costs one replacement character, and decoding goes on at the byte that
    // broke it, so the x is not swallowed.
    EXPECT_EQ(decodeUtf8("\xC3x"), (std::vector<uint32_t>{0xFFFD, 'x'})) << "bad continuation";
    EXPECT_EQ(decodeUtf8("\xFF" "a"), (std::vector<uint32_t>{0xFFFD, 'a'}));
    // The limit counts code points, not bytes: the four kept here take five bytes, and a cut after
    // four bytes would split the last one. The start found in the next check is a byte offset, 2,
    // where the three-byte character begins.
    EXPECT_EQ(engine::utf8::truncate("caf\xC3\xA9s", 4), "caf\xC3\xA9");
    EXPECT_EQ(engine::utf8::lastCodePointStart("ab\xE2\x82\xAC"), 2u);
}
