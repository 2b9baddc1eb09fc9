/*
 * Draws each icon from functions that give a point's distance to a shape, and keeps the finished
 * sprites. Small shapes (segment, arc, ring, triangle) are joined by taking the smallest of their
 * distances, which is how the icon functions build a picture. draw() samples such a function once
 * per pixel and turns the distance into alpha. editorIcon() picks the function for a kind and
 * draws it on first use; iconButton() puts the result on a button.
 */
#include "content/screens/editor_icons.h"

#include "platform/engine/ui_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace content {

namespace {

using engine::Vec2;

constexpr int kSize = 96;  // pixels a side
constexpr float kPi = 3.14159265358979f;
// The square is 2 wide over 96 pixels, so a full stroke of 0.15 comes to 7.2 pixels.
constexpr float kStroke = 0.075f;  // half a line's width, in the icon's [-1, 1] square

// Distances in the icon's square (x right, y up, [-1, 1]); negative inside a shape.
float segment(Vec2 p, Vec2 a, Vec2 b, float halfWidth = kStroke) {
    const Vec2 pa = p - a, ba = b - a;
    // h is how far along the line the nearest point lies. Clamping it to 0..1 makes the ends
    // round. For p (0, 0.2) and a line from (-0.6, 0) to (0.6, 0), h is 0.72 / 1.44 = 0.5 and the
    // result 0.2 - 0.075 = 0.125. The ends must differ, or this divides zero by zero.
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - halfWidth;
}

// A stroke along the circle of radius r about c, from angle a0 to a1 (radians, counter-clockwise).
float arc(Vec2 p, Vec2 c, float r, float a0, float a1, float halfWidth = kStroke) {
    const Vec2 d = p - c;
    // atan2 gives -pi to pi, so the angle is raised by full turns until it reaches a0; a0 should
    // not be below -pi, since nothing lowers the angle. In rotate() the arc runs from 0.75 to
    // about 6.18: a point at 0.5 becomes 6.78, past a1, and so falls in the gap.
    float a = std::atan2(d.y, d.x);
    while (a < a0) a += 2 * kPi;
    if (a <= a1) return std::abs(glm::length(d) - r) - halfWidth;
    const Vec2 e0 = c + r * Vec2(std::cos(a0), std::sin(a0));
    const Vec2 e1 = c + r * Vec2(std::cos(a1), std::sin(a1));
    // Outside the sweep the nearer end point counts, which rounds off both ends of the stroke.
    return std::min(glm::length(p - e0), glm::length(p - e1)) - halfWidth;
}

float circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float ring(Vec2 p, Vec2 c, float r, float halfWidth = kStroke) { return std::abs(glm::length(p - c) - r) - halfWidth; }

// A filled triangle (any winding).
float triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    const std::array<Vec2, 3> v{a, b, c};
    float d = 1e9f;
    float s = 0;
    int inside = 0;
    for (int i = 0; i < 3; ++i) {
        const Vec2 e = v[(i + 1) % 3] - v[i], w = p - v[i];
        const Vec2 q = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::length(q));
        s = e.x * w.y - e.y * w.x;
        // Each edge adds 1 or -1 for the side p lies on. Only a point on the same side of all
        // three sums to 3 or -3, whichever way the corners wind, and then the distance to the
        // nearest edge is made negative.
        inside += s > 0 ? 1 : (s < 0 ? -1 : 0);
    }
    return std::abs(inside) == 3 ? -d : d;
}

// An arrow head with its tip at `tip`, pointing along the unit direction `dir`.
float head(Vec2 p, Vec2 tip, Vec2 dir, float length = 0.34f, float halfBase = 0.24f) {
    // dir turned a quarter counter-clockwise. Both vectors are scaled by lengths, so dir has to be
    // a unit vector or the head changes size.
    const Vec2 side(-dir.y, dir.x);
    const Vec2 base = tip - dir * length;
    return triangle(p, tip, base + side * halfBase, base - side * halfBase);
}

// A rectangle's outline from lo to hi.
float box(Vec2 p, Vec2 lo, Vec2 hi, float halfWidth = kStroke) {
    return std::min({segment(p, lo, {hi.x, lo.y}, halfWidth), segment(p, {hi.x, lo.y}, hi, halfWidth),
                     segment(p, hi, {lo.x, hi.y}, halfWidth), segment(p, {lo.x, hi.y}, lo, halfWidth)});
}

float move(Vec2 p) {
    float d = std::min(segment(p, {-0.6f, 0}, {0.6f, 0}), segment(p, {0, -0.6f}, {0, 0.6f}));
    // Each head reaches back from 0.92 to 0.58 and the shafts run to 0.6, so they overlap and no
    // seam shows.
    for (Vec2 dir : {Vec2(1, 0), Vec2(-1, 0), Vec2(0, 1), Vec2(0, -1)}) d = std::min(d, head(p, dir * 0.92f, dir));
    return d;
}

float rotate(Vec2 p) {
    // Most of a circle, its open end at the upper right, the head turning counter-clockwise.
    const float from = 0.5f, to = 2 * kPi - 0.1f;
    const float r = 0.62f;
    const Vec2 end(r * std::cos(from), r * std::sin(from));
    const Vec2 tangent(std::sin(from), -std::cos(from));  // clockwise at the start: the head's way
    // The arc starts 0.25 radians after `from`, which puts its round end under the head instead of
    // beside the tip.
    return std::min(arc(p, {0, 0}, r, from + 0.25f, to), head(p, end + tangent * 0.05f, tangent));
}

float scale(Vec2 p) {
    const float small = box(p, {-0.8f, -0.8f}, {0.05f, 0.05f});
    // Normalized because head() measures its length along this direction.
    const Vec2 dir = glm::normalize(Vec2(1, 1));
    return std::min({small, segment(p, {-0.25f, -0.25f}, {0.55f, 0.55f}), head(p, {0.85f, 0.85f}, dir)});
}

float undo(Vec2 p) {
    // Back along the top, round the right-hand bend, and on along the bottom.
    const float d = std::min({segment(p, {-0.35f, 0.32f}, {0.22f, 0.32f}), arc(p, {0.22f, -0.1f}, 0.42f, -kPi / 2, kPi / 2),
                              segment(p, {0.22f, -0.52f}, {-0.45f, -0.52f})});
    // The bend's centre is at y -0.1 with radius 0.42, so it meets the lines at 0.32 and -0.52;
    // change one and the others must follow. The head's base at x -0.32 covers the start of the
    // top line at -0.35.
    return std::min(d, head(p, {-0.8f, 0.32f}, {-1, 0}, 0.48f, 0.28f));
}

// Flipping the sampled point's x mirrors the picture, so a change to undo() shows here too.
float redo(Vec2 p) { return undo(Vec2(-p.x, p.y)); }

float focus(Vec2 p) {
    float d = std::min(ring(p, {0, 0}, 0.5f), circle(p, {0, 0}, 0.13f));
    for (Vec2 dir : {Vec2(1, 0), Vec2(-1, 0), Vec2(0, 1), Vec2(0, -1)})
        d = std::min(d, segment(p, dir * 0.62f, dir * 0.92f));
    return d;
}

float trash(Vec2 p) {
    float d = std::min(segment(p, {-0.68f, 0.52f}, {0.68f, 0.52f}), box(p, {-0.22f, 0.52f}, {0.22f, 0.78f}));
    // The bin: narrowing to the bottom, two ribs.
    d = std::min({d, segment(p, {-0.52f, 0.36f}, {-0.42f, -0.8f}), segment(p, {0.52f, 0.36f}, {0.42f, -0.8f}),
                  segment(p, {-0.42f, -0.8f}, {0.42f, -0.8f})});
    return std::min({d, segment(p, {-0.16f, 0.18f}, {-0.14f, -0.58f}), segment(p, {0.16f, 0.18f}, {0.14f, -0.58f})});
}

float saveDevice(Vec2 p) {
    // The head's base is at y 0.02, above the shaft's end at -0.05, so the two join.
    const float arrow = std::min(segment(p, {0, 0.85f}, {0, -0.05f}), head(p, {0, -0.38f}, {0, -1}, 0.4f, 0.3f));
    const float tray = std::min({segment(p, {-0.78f, -0.3f}, {-0.78f, -0.8f}), segment(p, {-0.78f, -0.8f}, {0.78f, -0.8f}),
                                 segment(p, {0.78f, -0.8f}, {0.78f, -0.3f})});
    return std::min(arrow, tray);
}

float account(Vec2 p) {
    // The shoulders' arc peaks at y -0.16 and the head's ring has its lowest point at 0.04. With a
    // stroke of 0.075 on each side, a gap of 0.05 stays between them, a little over two pixels.
    return std::min(ring(p, {0, 0.36f}, 0.32f), arc(p, {0, -0.82f}, 0.66f, 0.05f, kPi - 0.05f));
}

float home(Vec2 p) {
    const float roof = std::min(segment(p, {-0.85f, 0.0f}, {0, 0.78f}), segment(p, {0, 0.78f}, {0.85f, 0.0f}));
    const float walls = std::min({segment(p, {-0.6f, 0.18f}, {-0.6f, -0.8f}), segment(p, {-0.6f, -0.8f}, {0.6f, -0.8f}),
                                  segment(p, {0.6f, -0.8f}, {0.6f, 0.18f})});
    const float door = std::min({segment(p, {-0.18f, -0.8f}, {-0.18f, -0.3f}), segment(p, {-0.18f, -0.3f}, {0.18f, -0.3f}),
                                 segment(p, {0.18f, -0.3f}, {0.18f, -0.8f})});
    return std::min({roof, walls, door});
}

float list(Vec2 p) {
    float d = 1e9f;
    for (float y : {0.55f, 0.0f, -0.55f})
        d = std::min({d, circle(p, {-0.7f, y}, 0.13f), segment(p, {-0.35f, y}, {0.8f, y})});
    return d;
}

float chevronRight(Vec2 p) {
    return std::min(segment(p, {-0.25f, 0.55f}, {0.3f, 0}, 0.1f), segment(p, {0.3f, 0}, {-0.25f, -0.55f}, 0.1f));
}

// A quarter turn of the sampled point: the tip at (0.3, 0) is found at (0, -0.3), pointing down.
float chevronDown(Vec2 p) { return chevronRight(Vec2(-p.y, p.x)); }

std::shared_ptr<const engine::Sprite> draw(const std::string& name, const std::function<float(Vec2)>& distance) {
    engine::Image img;
    img.width = img.height = kSize;
    // Every byte starts at 255, so the picture is white throughout and the loop below writes only
    // alpha. White lets a tint come out as its own colour.
    img.rgba.assign(static_cast<size_t>(kSize) * kSize * 4, 255);
    const float pixel = 2.0f / kSize;  // one pixel in the icon's square
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Samples the pixel's centre. Rows count downward while the icon's y points up, hence
            // the flip: row 0 lies at y 1 - 0.5 / 48, about 0.99.
            const Vec2 p((static_cast<float>(x) + 0.5f) * pixel - 1, 1 - (static_cast<float>(y) + 0.5f) * pixel);
            // Alpha falls from full to none over one pixel across the edge: half a pixel inside
            // gives 1, the edge itself 0.5 (stored as 128) and half a pixel outside 0.
            const float cover = std::clamp(0.5f - distance(p) / pixel, 0.0f, 1.0f);
            img.rgba[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4 + 3] =
                static_cast<uint8_t>(std::lround(cover * 255));
        }
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = name;
    sprite->texture = std::make_shared<const engine::Image>(std::move(img));
    return sprite;
}

}  // namespace

std::shared_ptr<const engine::Sprite> editorIcon(EditorIcon icon) {
    // One slot for each kind, indexed by the enum's value, which relies on the values running from
    // 0 without gaps. The sprites stay for the life of the program.
    static std::array<std::shared_ptr<const engine::Sprite>, kEditorIconCount> made;
    auto& sprite = made[static_cast<size_t>(icon)];
    if (sprite) return sprite;
    // A kind without a case here leaves its slot empty and the caller gets a null sprite, so a new
    // icon needs a line below as well as its enum value.
    switch (icon) {
        case EditorIcon::Move: sprite = draw("Move", move); break;
        case EditorIcon::Rotate: sprite = draw("Rotate", rotate); break;
        case EditorIcon::Scale: sprite = draw("Scale", scale); break;
        case EditorIcon::Undo: sprite = draw("Undo", undo); break;
        case EditorIcon::Redo: sprite = draw("Redo", redo); break;
        case EditorIcon::Focus: sprite = draw("Focus", focus); break;
        case EditorIcon::Trash: sprite = draw("Trash", trash); break;
        case EditorIcon::SaveDevice: sprite = draw("SaveDevice", saveDevice); break;
        case EditorIcon::Account: sprite = draw("Account", account); break;
        case EditorIcon::Home: sprite = draw("Home", home); break;
        case EditorIcon::List: sprite = draw("List", list); break;
        case EditorIcon::ChevronRight: sprite = draw("ChevronRight", chevronRight); break;
        case EditorIcon::ChevronDown: sprite = draw("ChevronDown", chevronDown); break;
    }
    return sprite;
}

engine::Button& iconButton(engine::GameObject& parent, const std::string& name, EditorIcon icon, engine::Vec4 tint) {
    engine::Button& b = engine::ui::button(parent, name, "");
    // Found by name: this depends on ui::button calling its caption object "Text".
    b.gameObject().findChild("Text")->setActive(false);
    engine::UiImage& picture = engine::ui::image(b.gameObject(), "Icon", editorIcon(icon), tint);
    picture.raycastTarget = false;
    engine::ui::rectOf(picture).place({0.5f, 0.5f}, {30, 30});
    return b;
}

}  // namespace content
