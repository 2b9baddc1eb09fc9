#include "platform/render_gl/ui_pass.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/frame_loop.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_layout.h"
#include "platform/render_gl/gl_program.h"
#include "platform/render_gl/glyph_atlas.h"
#include "platform/render_gl/text_layout.h"

namespace platform::render_gl {

using engine::UiRect;
using engine::Vec2;
using engine::Vec4;

namespace {

constexpr int kLabelSize = 14;
constexpr size_t kMaxAtlases = 16;
constexpr float kPi = 3.14159265358979f;

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec2 aHalf;
layout(location = 5) in vec4 aParams;
layout(location = 6) in vec4 aBorder;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColour;
out vec2 vLocal;
flat out vec2 vHalf;
flat out vec4 vParams;
flat out vec4 vBorder;
void main() {
    vUv = aUv;
    vColour = aColour;
    vLocal = aLocal;
    vHalf = aHalf;
    vParams = aParams;
    vBorder = aBorder;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Modes: 0 a shape in its colour, 1 glyph coverage from the atlas, 2 a sprite tinted by the
// colour. Shapes and sprites are masked by a rounded rectangle (half size, corner radius) with an
// optional border inside its edge, anti-aliased over one pixel. GLYPHS and SPRITES say whether the
// program is made for batches with glyphs, with a sprite: without, it has no such mode (and reads
// no such texture).
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
in vec2 vLocal;
flat in vec2 vHalf;
flat in vec4 vParams;
flat in vec4 vBorder;
uniform sampler2D uGlyphs;
uniform sampler2D uSprite;
out vec4 oColour;
float roundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
#if GLYPHS || SPRITES
    int mode = int(vParams.z + 0.5);
#endif
#if GLYPHS
    if (mode == 1) {
        oColour = vec4(vColour.rgb, vColour.a * texture(uGlyphs, vUv).r);
        return;
    }
#endif
    vec4 c = vColour;
#if SPRITES
    if (mode == 2) c *= texture(uSprite, vUv);
#endif
    float r = min(vParams.x, min(vHalf.x, vHalf.y));
    float d = roundedBox(vLocal, vHalf, r);
    float cover = clamp(0.5 - d, 0.0, 1.0);
    if (vParams.y > 0.0) {
        float inner = clamp(0.5 - (d + vParams.y), 0.0, 1.0);
        c = mix(vBorder, c, inner);
    }
    oColour = vec4(c.rgb, c.a * cover);
}
)";

struct UiVertex {
    float x, y, u, v;
    float r, g, b, a;
    float lx, ly;      // from the shape's centre, pixels
    float hx, hy;      // the shape's half size
    float radius, border, mode, unused;
    float br, bg, bb, ba;
};

enum class Mode { Shape = 0, Glyph = 1, Sprite = 2 };

struct Shape {
    UiRect box;  // the rounded rectangle that masks (pixels)
    float radius = 0;
    float border = 0;
    Vec4 colour{1};
    Vec4 borderColour{0, 0, 0, 1};
    Mode mode = Mode::Shape;
};

struct Scissor {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Scissor&) const = default;
};

struct SpriteTexture {
    std::weak_ptr<const engine::Image> image;
    GLuint texture = 0;
};

struct AtlasEntry {
    std::unique_ptr<GlyphAtlas> atlas;
    GLuint texture = 0;
    uint64_t lastUsed = 0;
};

Scissor scissorFor(const UiRect& r) {
    Scissor s;
    s.x = static_cast<int>(std::lround(r.min.x));
    s.y = static_cast<int>(std::lround(r.min.y));
    s.w = std::max(0, static_cast<int>(std::lround(r.max.x)) - s.x);
    s.h = std::max(0, static_cast<int>(std::lround(r.max.y)) - s.y);
    return s;
}

// Where a ray from the centre at angle a (radians) leaves a box of half size h.
Vec2 boxEdge(Vec2 h, float a) {
    const float c = std::cos(a), s = std::sin(a);
    float t = 1e30f;
    if (std::fabs(c) > 1e-7f) t = std::min(t, h.x / std::fabs(c));
    if (std::fabs(s) > 1e-7f) t = std::min(t, h.y / std::fabs(s));
    return Vec2(c, s) * t;
}

// A variant of the widget program: [GLYPHS * 2 + SPRITES].
struct UiProgram {
    GlProgram program;
    GLint screen = -1;
    Vec2 screenSet{-1, -1};  // uScreen's value now
};

}  // namespace

struct UiPass::State {
    std::vector<UiProgram> programs;
    GLuint current = 0;  // the program in use this frame
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLuint whiteTexture = 0;
    std::string regularFont = PLOVIK_FONT_PATH;
    std::string boldFont = PLOVIK_BOLD_FONT_PATH;
    std::map<std::pair<int, int>, AtlasEntry> atlases;  // (style, pixel size)
    std::unordered_map<const engine::Image*, SpriteTexture> sprites;
    uint64_t frame = 0;
    int width = 0, height = 0;
    int batches = 0;

    // The batch being gathered.
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    GLuint batchGlyphs = 0, batchSprite = 0;
    Scissor batchScissor;

    ~State() {
        for (auto& [_, a] : atlases) glDeleteTextures(1, &a.texture);
        for (auto& [_, t] : sprites) glDeleteTextures(1, &t.texture);
        if (whiteTexture) glDeleteTextures(1, &whiteTexture);
        if (ebo) glDeleteBuffers(1, &ebo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }

    static GLuint makeTexture(GLenum internal, GLenum format, int w, int h, const void* pixels) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }

    // The atlas of a style at a pixel size, rasterised on first use; the least recently used
    // goes when too many are kept. Nullptr when the font cannot be loaded.
    AtlasEntry* atlasFor(engine::FontStyle style, int pixelSize) {
        pixelSize = std::clamp(pixelSize, GlyphAtlas::kMinPixelSize, GlyphAtlas::kMaxPixelSize);
        const auto key = std::make_pair(static_cast<int>(style), pixelSize);
        if (auto it = atlases.find(key); it != atlases.end()) {
            it->second.lastUsed = frame;
            return &it->second;
        }
        auto atlas = GlyphAtlas::load(style == engine::FontStyle::Bold ? boldFont : regularFont, pixelSize);
        if (!atlas && style == engine::FontStyle::Bold) atlas = GlyphAtlas::load(regularFont, pixelSize);
        if (!atlas) return nullptr;
        if (atlases.size() >= kMaxAtlases) {
            auto oldest = atlases.begin();
            for (auto it = atlases.begin(); it != atlases.end(); ++it)
                if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
            if (batchGlyphs == oldest->second.texture) flush();
            glDeleteTextures(1, &oldest->second.texture);
            atlases.erase(oldest);
        }
        AtlasEntry e;
        e.texture = makeTexture(GL_R8, GL_RED, atlas.value()->width(), atlas.value()->height(), atlas.value()->pixels().data());
        e.atlas = std::move(atlas).value();
        e.lastUsed = frame;
        return &(atlases[key] = std::move(e));
    }

    // The texture of a sprite's image, uploaded on first use; 0 for an empty or malformed image.
    GLuint textureFor(const std::shared_ptr<const engine::Image>& image) {
        auto it = sprites.find(image.get());
        if (it != sprites.end()) {
            if (it->second.image.lock() == image) return it->second.texture;
            if (batchSprite == it->second.texture) flush();
            glDeleteTextures(1, &it->second.texture);  // a new image at a freed one's address
            sprites.erase(it);
        }
        if (image->empty() ||
            image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
            return 0;
        SpriteTexture t;
        t.image = image;
        // Rows go up top first, so texture coordinate v = 0 is the image's top row.
        t.texture = makeTexture(GL_RGBA8, GL_RGBA, image->width, image->height, image->rgba.data());
        sprites[image.get()] = t;
        return t.texture;
    }

    // The variant that reads only the textures the batch has.
    void useProgramForBatch() {
        UiProgram& p = programs[(batchGlyphs ? 2u : 0u) + (batchSprite ? 1u : 0u)];
        if (p.program.id() != current) {
            glUseProgram(p.program.id());
            current = p.program.id();
        }
        const Vec2 screen(static_cast<float>(width), static_cast<float>(height));
        if (p.screenSet != screen) {
            glUniform2f(p.screen, screen.x, screen.y);
            p.screenSet = screen;
        }
    }

    void flush() {
        if (indices.empty()) return;
        useProgramForBatch();
        glScissor(batchScissor.x, batchScissor.y, batchScissor.w, batchScissor.h);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, batchGlyphs ? batchGlyphs : whiteTexture);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, batchSprite ? batchSprite : whiteTexture);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(UiVertex)), vertices.data(),
                     GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
        ++batches;
        vertices.clear();
        indices.clear();
    }

    // Starts a new batch when what is drawn next needs other textures or another clip.
    void use(const Scissor& scissor, GLuint glyphs, GLuint sprite) {
        const bool glyphsClash = glyphs && batchGlyphs && glyphs != batchGlyphs;
        const bool spriteClash = sprite && batchSprite && sprite != batchSprite;
        if (!indices.empty() && (!(scissor == batchScissor) || glyphsClash || spriteClash)) flush();
        if (indices.empty()) {
            batchGlyphs = 0;
            batchSprite = 0;
        }
        batchScissor = scissor;
        if (glyphs) batchGlyphs = glyphs;
        if (sprite) batchSprite = sprite;
    }

    UiVertex vertex(Vec2 p, Vec2 uv, const Shape& s) const {
        const Vec2 c = s.box.center(), h = s.box.size() * 0.5f;
        return UiVertex{p.x,     p.y,        uv.x,    uv.y,   s.colour.r, s.colour.g,
                        s.colour.b, s.colour.a, p.x - c.x, p.y - c.y, h.x,       h.y,
                        s.radius, s.border,  static_cast<float>(s.mode), 0, s.borderColour.r, s.borderColour.g,
                        s.borderColour.b, s.borderColour.a};
    }

    // A rectangle with texture coordinates uvTopLeft at its top left, uvBottomRight at its
    // bottom right.
    void quad(const UiRect& r, Vec2 uvTopLeft, Vec2 uvBottomRight, const Shape& s) {
        const auto base = static_cast<uint32_t>(vertices.size());
        vertices.push_back(vertex(r.min, Vec2(uvTopLeft.x, uvBottomRight.y), s));
        vertices.push_back(vertex(Vec2(r.max.x, r.min.y), uvBottomRight, s));
        vertices.push_back(vertex(r.max, Vec2(uvBottomRight.x, uvTopLeft.y), s));
        vertices.push_back(vertex(Vec2(r.min.x, r.max.y), uvTopLeft, s));
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    // The sector of the rectangle from angle a0 sweeping by `sweep` radians (negative:
    // clockwise), as a fan from the centre; texture coordinates follow the position.
    void sector(const UiRect& r, float a0, float sweep, const Shape& s) {
        const Vec2 c = r.center(), h = r.size() * 0.5f;
        auto uvAt = [&](Vec2 p) { return Vec2((p.x - r.min.x) / r.size().x, 1 - (p.y - r.min.y) / r.size().y); };
        std::vector<float> angles{a0};
        // The corners inside the sweep keep the fan's outline on the rectangle's edge.
        const float corners[4] = {std::atan2(h.y, h.x), std::atan2(h.y, -h.x), std::atan2(-h.y, -h.x),
                                  std::atan2(-h.y, h.x)};
        const float lo = std::min(a0, a0 + sweep), hi = std::max(a0, a0 + sweep);
        std::vector<float> inside;
        for (float corner : corners)
            for (float k = -2; k <= 2; ++k) {
                const float a = corner + k * 2 * kPi;
                if (a > lo && a < hi) inside.push_back(a);
            }
        std::sort(inside.begin(), inside.end());
        if (sweep < 0) std::reverse(inside.begin(), inside.end());
        angles.insert(angles.end(), inside.begin(), inside.end());
        angles.push_back(a0 + sweep);
        const auto centre = static_cast<uint32_t>(vertices.size());
        vertices.push_back(vertex(c, uvAt(c), s));
        for (float a : angles) {
            const Vec2 p = c + boxEdge(h, a);
            vertices.push_back(vertex(p, uvAt(p), s));
        }
        for (uint32_t i = 1; i + 1 < angles.size() + 1; ++i) indices.insert(indices.end(), {centre, centre + i, centre + i + 1});
    }

    void drawImage(const engine::UiImage& image, const engine::PlacedWidget& w, const Scissor& scissor) {
        const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
        if (fill <= 0) return;
        GLuint texture = 0;
        if (image.sprite && image.sprite->texture) texture = textureFor(image.sprite->texture);
        UiRect r = w.rect;
        if (image.preserveAspect && texture) {
            const auto& img = *image.sprite->texture;
            const float aspect = static_cast<float>(img.width) / static_cast<float>(img.height);
            Vec2 size = r.size();
            if (size.x / std::max(size.y, 1e-6f) > aspect) size.x = size.y * aspect;
            else size.y = size.x / aspect;
            const Vec2 c = r.center();
            r = UiRect{c - size * 0.5f, c + size * 0.5f};
        }
        if (r.empty()) return;
        Shape s;
        s.box = r;
        s.radius = image.cornerRadius * w.scale;
        s.border = image.borderWidth * w.scale;
        s.colour = image.color * w.tint;
        s.borderColour = image.borderColor * w.tint;
        s.mode = texture ? Mode::Sprite : Mode::Shape;
        // Wholly clear (a list's backing, a hit area) it changes no pixel: blending it would only
        // cost the rasteriser its area.
        if (s.colour.a <= 0 && (s.border <= 0 || s.borderColour.a <= 0)) return;
        use(scissor, 0, texture);
        using Method = engine::UiImage::FillMethod;
        if (fill >= 1) {
            quad(r, Vec2(0, 0), Vec2(1, 1), s);
        } else if (image.fillMethod == Method::Horizontal) {
            UiRect part = r;
            const float width = r.size().x * fill;
            if (image.fillOrigin == 1) part.min.x = r.max.x - width;
            else part.max.x = r.min.x + width;
            // A partly filled sprite shows that part of its picture, not a squeezed whole.
            const float u0 = (part.min.x - r.min.x) / r.size().x, u1 = (part.max.x - r.min.x) / r.size().x;
            quad(part, Vec2(u0, 0), Vec2(u1, 1), s);
        } else if (image.fillMethod == Method::Vertical) {
            UiRect part = r;
            const float height = r.size().y * fill;
            if (image.fillOrigin == 1) part.min.y = r.max.y - height;
            else part.max.y = r.min.y + height;
            const float v0 = (r.max.y - part.max.y) / r.size().y, v1 = (r.max.y - part.min.y) / r.size().y;
            quad(part, Vec2(0, v0), Vec2(1, v1), s);
        } else {
            // Origins bottom, right, top, left; clockwise turns towards negative angles.
            const float starts[4] = {-kPi / 2, 0, kPi / 2, kPi};
            const float a0 = starts[std::clamp(image.fillOrigin, 0, 3)];
            sector(r, a0, (image.fillClockwise ? -1.0f : 1.0f) * fill * 2 * kPi, s);
        }
    }

    void drawText(const std::string& text, float pixelSize, engine::FontStyle fontStyle, const Vec4& colour,
                  const UiRect& rect, const UiRect& clip, const TextStyle& style, bool caret) {
        const int px = static_cast<int>(std::lround(pixelSize));
        if ((text.empty() && !caret) || px < 1) return;
        AtlasEntry* entry = atlasFor(fontStyle, px);
        if (!entry) return;
        // A label never draws outside its rectangle (or its clip): its glyphs are cut to the
        // rectangle here, where the scissor (the widget's clip, shared by its neighbours, so
        // they batch) would keep them whole. The cut lands on whole pixels, as a scissor's would.
        const Scissor scissor = scissorFor(clip);
        const Scissor own = scissorFor(clip.intersect(rect));
        if (own.w <= 0 || own.h <= 0) return;
        const UiRect cut{Vec2(static_cast<float>(own.x), static_cast<float>(own.y)),
                         Vec2(static_cast<float>(own.x + own.w), static_cast<float>(own.y + own.h))};
        const TextLayout layout = layoutText(*entry->atlas, text, rect, style);
        use(scissor, entry->texture, 0);
        Shape s;
        s.colour = colour;
        s.mode = Mode::Glyph;
        for (const PlacedGlyph& g : layout.glyphs) {
            const UiRect box{g.min, g.max};
            const UiRect kept = box.intersect(cut);
            if (kept.empty()) continue;
            // Texture coordinates follow the cut: u runs with x, v from the glyph's top down.
            const Vec2 size = box.size();
            auto uvAt = [&](Vec2 p) {
                const Vec2 t((p.x - box.min.x) / size.x, (box.max.y - p.y) / size.y);
                return g.uvMin + (g.uvMax - g.uvMin) * t;
            };
            s.box = kept;
            quad(kept, uvAt(Vec2(kept.min.x, kept.max.y)), uvAt(Vec2(kept.max.x, kept.min.y)), s);
        }
        if (caret) {
            Shape bar;
            const float w = std::max(2.0f, std::round(pixelSize / 12));
            bar.box = UiRect{Vec2(layout.caret.x, layout.caret.y), Vec2(layout.caret.x + w, layout.caret.y + layout.caretHeight)}
                          .intersect(cut);
            bar.colour = colour;
            if (!bar.box.empty()) quad(bar.box, Vec2(0), Vec2(1), bar);
        }
    }

    void drawWidgets(engine::Scene& scene) {
        const engine::UiLayout layout = engine::UiLayout::compute(scene, Vec2(static_cast<float>(width), static_cast<float>(height)));
        const double now = scene.engine().time().unscaledTime();
        for (const engine::PlacedWidget& w : layout.widgets()) {
            const UiRect clip = w.clip;
            if (clip.empty()) continue;
            engine::GameObject& g = *w.object;
            const Scissor scissor = scissorFor(clip);
            // A widget wholly outside its clip (a tile scrolled far away) changes no pixel: its
            // picture and label stay within its rectangle, and the scissor cuts the rest. A pixel's
            // margin keeps every partly clipped one.
            const UiRect reach{Vec2(static_cast<float>(scissor.x - 1), static_cast<float>(scissor.y - 1)),
                               Vec2(static_cast<float>(scissor.x + scissor.w + 1), static_cast<float>(scissor.y + scissor.h + 1))};
            if (w.rect.intersect(reach).empty()) continue;
            if (auto* image = g.getComponent<engine::UiImage>(); image && image->enabled()) drawImage(*image, w, scissor);
            auto* text = g.getComponent<engine::Text>();
            if (!text || !text->enabled()) continue;
            // A field's text shows its end and the caret while the field is focused.
            engine::InputField* field = g.getComponent<engine::InputField>();
            if (!field && g.parent()) field = g.parent()->getComponent<engine::InputField>();
            if (field && field->textComponent.get() != text) field = nullptr;
            const bool focused = field && field->isFocused();
            TextStyle style;
            style.alignment = text->alignment;
            style.horizontal = text->horizontalOverflow;
            style.vertical = text->verticalOverflow;
            style.lineSpacing = text->lineSpacing;
            style.keepEndVisible = focused;
            if (focused) style.caretIndex = field->caretCodePoints();
            drawText(text->text, static_cast<float>(text->fontSize) * w.scale, text->fontStyle, text->color, w.rect, clip,
                     style, focused && field->caretVisible(now));
        }
    }

    void drawLabels(const engine::Gui& gui) {
        const UiRect screen{Vec2(0, 0), Vec2(static_cast<float>(width), static_cast<float>(height))};
        TextStyle style;
        style.alignment = engine::TextAnchor::UpperLeft;
        style.horizontal = engine::Text::HorizontalOverflow::Overflow;
        style.vertical = engine::Text::VerticalOverflow::Overflow;
        for (const auto& label : gui.labels()) {
            // Labels are placed from the top left; the framebuffer's origin is the bottom left.
            UiRect r;
            r.min = Vec2(label.rect.x, static_cast<float>(height) - label.rect.y - label.rect.w);
            r.max = r.min + Vec2(label.rect.z, label.rect.w);
            drawText(label.text, kLabelSize, engine::FontStyle::Normal, label.colour, r, screen, style, false);
        }
    }
};

UiPass::UiPass(Key, std::unique_ptr<State> state) : s_(std::move(state)) {}
UiPass::~UiPass() = default;

base::Result<std::unique_ptr<UiPass>> UiPass::create() {
    auto s = std::make_unique<State>();
    // Fail now, not at the first label, when the font is missing.
    if (auto probe = GlyphAtlas::load(s->regularFont, 14); !probe) return probe.error();
    for (int glyphs = 0; glyphs < 2; ++glyphs)
        for (int sprites = 0; sprites < 2; ++sprites) {
            const std::string defines =
                "#define GLYPHS " + std::to_string(glyphs) + "\n#define SPRITES " + std::to_string(sprites) + "\n";
            auto program = linkProgram(kVertex, kFragment, defines);
            if (!program) return program.error();
            UiProgram p;
            p.program = std::move(program).value();
            p.screen = p.program.uniform("uScreen");
            // The texture units never change: glyphs on 0, the sprite on 1.
            glUseProgram(p.program.id());
            if (const GLint u = p.program.uniform("uGlyphs"); u >= 0) glUniform1i(u, 0);
            if (const GLint u = p.program.uniform("uSprite"); u >= 0) glUniform1i(u, 1);
            s->programs.push_back(std::move(p));
        }
    glUseProgram(0);
    glGenVertexArrays(1, &s->vao);
    glBindVertexArray(s->vao);
    glGenBuffers(1, &s->vbo);
    glBindBuffer(GL_ARRAY_BUFFER, s->vbo);
    glGenBuffers(1, &s->ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->ebo);
    const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    const struct {
        GLuint location;
        GLint size;
        size_t offset;
    } attributes[] = {{0, 2, 0}, {1, 2, 2}, {2, 4, 4}, {3, 2, 8}, {4, 2, 10}, {5, 4, 12}, {6, 4, 16}};
    for (const auto& a : attributes) {
        glEnableVertexAttribArray(a.location);
        glVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(a.offset * sizeof(float)));
    }
    glBindVertexArray(0);
    const uint8_t white[4] = {255, 255, 255, 255};
    s->whiteTexture = State::makeTexture(GL_RGBA8, GL_RGBA, 1, 1, white);
    return std::make_unique<UiPass>(Key{}, std::move(s));
}

int UiPass::lastBatchCount() const { return s_->batches; }

void UiPass::dropDeadResources() {
    for (auto it = s_->sprites.begin(); it != s_->sprites.end();) {
        if (it->second.image.expired()) {
            glDeleteTextures(1, &it->second.texture);
            it = s_->sprites.erase(it);
        } else {
            ++it;
        }
    }
}

void UiPass::draw(engine::Scene& scene, const engine::Gui& gui, int width, int height) {
    State& s = *s_;
    ++s.frame;
    s.width = width;
    s.height = height;
    s.batches = 0;
    glDisable(GL_DEPTH_TEST);
    blendOver();  // the frame's alpha stays 1 (opaque) whatever widgets blend over it
    glEnable(GL_SCISSOR_TEST);
    s.current = 0;  // other passes use programs of their own in between
    glBindVertexArray(s.vao);
    s.vertices.clear();
    s.indices.clear();
    s.drawWidgets(scene);
    s.drawLabels(gui);
    s.flush();
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace platform::render_gl
