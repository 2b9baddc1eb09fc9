#include "platform/render_gl/gl_drawer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/engine/frame_loop.h"
#include "platform/engine/object.h"
#include "platform/engine/render_components.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/render_gl/clip_space.h"
#include "platform/render_gl/framebuffer_read.h"
#include "platform/render_gl/gl_program.h"
#include "platform/render_gl/glyph_atlas.h"
#include "platform/render_gl/mesh_buffers.h"
#include "platform/render_gl/mesh_pass.h"
#include "platform/render_gl/widget_layout.h"

namespace platform::render_gl {

using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

namespace {

// Share of a lit colour that does not depend on the light's direction.
constexpr float kAmbient = 0.35f;
const Vec4 kLabelColour{1, 1, 1, 1};
// The sky of a screen without a camera: Camera's default background.
const Vec4 kDefaultSky{0.19f, 0.3f, 0.47f, 1};

const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColour;
uniform int uLit;
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform float uAmbient;
out vec4 oColour;
void main() {
    vec3 c = uColour.rgb;
    if (uLit != 0) {
        float len = length(vNormal);
        float d = len > 1e-6 ? max(dot(vNormal / len, uToLight), 0.0) : 1.0;
        c *= vec3(uAmbient) + (1.0 - uAmbient) * d * uLightColour;
    }
    oColour = vec4(clamp(c, 0.0, 1.0), uColour.a);
}
)";

const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
uniform vec2 uScreen;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uAtlas;
uniform int uTextured;  // 0 flat colour, 1 glyph coverage in red, 2 a sprite's colours
uniform vec4 uColour;
out vec4 oColour;
void main() {
    if (uTextured == 1) oColour = vec4(uColour.rgb, uColour.a * texture(uAtlas, vUv).r);
    else if (uTextured == 2) oColour = uColour * texture(uAtlas, vUv);
    else oColour = uColour;
}
)";

struct SpriteTexture {
    std::weak_ptr<const engine::Image> image;
    GLuint texture = 0;
};

enum class Fill { Flat = 0, Glyphs = 1, Sprite = 2 };

struct FlatVertex {
    float x, y, u, v;
};

}  // namespace

struct GlDrawer::State {
    int width = 0, height = 0;
    GLuint fbo = 0, colourRb = 0, depthRb = 0;
    GLuint meshProgram = 0, flatProgram = 0;
    GLint uClipFromWorld = -1, uWorldFromLocal = -1, uNormalToWorld = -1, uMeshColour = -1, uLit = -1,
          uToLight = -1, uLightColour = -1, uAmbient = -1;
    GLint uScreen = -1, uAtlas = -1, uTextured = -1, uFlatColour = -1;
    GLuint flatVao = 0, flatVbo = 0;
    GLuint atlasTexture = 0;
    std::unique_ptr<GlyphAtlas> atlas;
    MeshBufferCache meshes;
    std::unique_ptr<MeshPass> pass;  // overlay and snapshots; uses `meshes`, so declared after it
    std::unordered_map<const engine::Image*, SpriteTexture> sprites;
    std::vector<FlatVertex> scratch;

    ~State() {
        for (auto& [_, t] : sprites) glDeleteTextures(1, &t.texture);
        if (atlasTexture) glDeleteTextures(1, &atlasTexture);
        if (flatVbo) glDeleteBuffers(1, &flatVbo);
        if (flatVao) glDeleteVertexArrays(1, &flatVao);
        if (meshProgram) glDeleteProgram(meshProgram);
        if (flatProgram) glDeleteProgram(flatProgram);
        if (colourRb) glDeleteRenderbuffers(1, &colourRb);
        if (depthRb) glDeleteRenderbuffers(1, &depthRb);
        if (fbo) glDeleteFramebuffers(1, &fbo);
    }

    // The texture of a sprite's image, uploaded on first use; 0 for an empty or malformed image.
    GLuint textureFor(const std::shared_ptr<const engine::Image>& image) {
        auto it = sprites.find(image.get());
        if (it != sprites.end()) {
            if (it->second.image.lock() == image) return it->second.texture;
            glDeleteTextures(1, &it->second.texture);  // a new image at a freed one's address
            sprites.erase(it);
        }
        if (image->empty() ||
            image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
            return 0;
        SpriteTexture t;
        t.image = image;
        glGenTextures(1, &t.texture);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Rows go up top first, so texture coordinate v = 0 is the image's top row.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        sprites[image.get()] = t;
        return t.texture;
    }

    // Frees the buffers of meshes, and the textures of images, that no longer exist.
    void dropDeadResources() {
        for (auto it = sprites.begin(); it != sprites.end();) {
            if (it->second.image.expired()) {
                glDeleteTextures(1, &it->second.texture);
                it = sprites.erase(it);
            } else {
                ++it;
            }
        }
        meshes.dropDead();
    }

    void drawMeshes(engine::Scene& scene) {
        engine::Camera* camera = engine::Camera::main(scene);
        if (!camera) return;
        const Mat4 clipFromWorld = glClipFromWorld(*camera);
        engine::Light* light = nullptr;
        scene.forEachObject([&](engine::GameObject& g) {
            if (light || !g.activeInHierarchy()) return;
            for (engine::Light* l : g.getComponents<engine::Light>())
                if (l->enabled()) {
                    light = l;
                    return;
                }
        });
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glUseProgram(meshProgram);
        glUniformMatrix4fv(uClipFromWorld, 1, GL_FALSE, &clipFromWorld[0][0]);
        glUniform1i(uLit, light ? 1 : 0);
        glUniform1f(uAmbient, kAmbient);
        if (light) {
            const Vec3 toLight = -glm::normalize(light->transform().forward());
            const Vec3 colour = Vec3(light->color) * light->intensity;
            glUniform3f(uToLight, toLight.x, toLight.y, toLight.z);
            glUniform3f(uLightColour, colour.x, colour.y, colour.z);
        }
        scene.forEachObject([&](engine::GameObject& g) {
            if (!g.activeInHierarchy()) return;
            auto* renderer = g.getComponent<engine::MeshRenderer>();
            auto* filter = g.getComponent<engine::MeshFilter>();
            if (!renderer || !renderer->enabled() || !filter || !filter->sharedMesh) return;
            const Mat4 worldFromLocal = g.transform().localToWorldMatrix();
            const glm::mat3 linear(worldFromLocal);
            if (std::fabs(glm::determinant(linear)) < 1e-12f) return;  // squashed flat: nothing to see
            const MeshBuffers* m = meshes.buffersFor(filter->sharedMesh);
            if (!m || outsideView(clipFromWorld * worldFromLocal, *m)) return;
            const glm::mat3 normalToWorld = glm::transpose(glm::inverse(linear));
            const Vec4 c = renderer->color();
            glUniformMatrix4fv(uWorldFromLocal, 1, GL_FALSE, &worldFromLocal[0][0]);
            glUniformMatrix3fv(uNormalToWorld, 1, GL_FALSE, &normalToWorld[0][0]);
            glUniform4f(uMeshColour, c.r, c.g, c.b, c.a);
            glBindVertexArray(m->vao);
            glDrawElements(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr);
        });
        glBindVertexArray(0);
        glDisable(GL_DEPTH_TEST);
    }

    void drawFlat(const std::vector<FlatVertex>& vertices, const Vec4& colour, Fill fill) {
        if (vertices.empty()) return;
        glUniform1i(uTextured, static_cast<int>(fill));
        glUniform4f(uFlatColour, colour.r, colour.g, colour.b, colour.a);
        glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(FlatVertex)), vertices.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    }

    static void pushQuad(std::vector<FlatVertex>& out, Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax) {
        // uvMin is the top-left of the atlas cell (v grows downwards in the atlas).
        const FlatVertex a{min.x, min.y, uvMin.x, uvMax.y}, b{max.x, min.y, uvMax.x, uvMax.y},
            c{max.x, max.y, uvMax.x, uvMin.y}, d{min.x, max.y, uvMin.x, uvMin.y};
        out.insert(out.end(), {a, b, c, a, c, d});
    }

    enum class Align { Centre, TopLeft };

    void drawText(const std::string& text, float fontSize, const WidgetRect& rect, Align align, const Vec4& colour) {
        if (text.empty() || fontSize <= 0) return;
        const float scale = fontSize / static_cast<float>(GlyphAtlas::kBasePixelSize);
        std::vector<std::vector<uint32_t>> lines(1);
        for (uint32_t cp : decodeUtf8(text)) {
            if (cp == '\n') lines.emplace_back();
            else if (cp != '\r') lines.back().push_back(cp);
        }
        const float lineHeight = atlas->lineHeight() * scale;
        const float blockHeight = lineHeight * static_cast<float>(lines.size());
        const float top = align == Align::Centre ? (rect.min.y + rect.max.y + blockHeight) / 2 : rect.max.y;
        const float aw = static_cast<float>(atlas->width()), ah = static_cast<float>(atlas->height());
        scratch.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            float lineWidth = 0;
            for (uint32_t cp : lines[i]) lineWidth += atlas->glyph(cp).advance * scale;
            float pen = align == Align::Centre ? (rect.min.x + rect.max.x - lineWidth) / 2 : rect.min.x;
            // Whole pixels keep glyph edges crisp and the same from frame to frame.
            pen = std::round(pen);
            const float baseline =
                std::round(top - atlas->ascender() * scale - lineHeight * static_cast<float>(i));
            for (uint32_t cp : lines[i]) {
                const Glyph& g = atlas->glyph(cp);
                if (g.width > 0 && g.height > 0) {
                    const Vec2 min(pen + g.bearingX * scale, baseline + (g.bearingY - static_cast<float>(g.height)) * scale);
                    const Vec2 max(min.x + static_cast<float>(g.width) * scale, baseline + g.bearingY * scale);
                    pushQuad(scratch, min, max, Vec2(static_cast<float>(g.x) / aw, static_cast<float>(g.y) / ah),
                             Vec2(static_cast<float>(g.x + g.width) / aw, static_cast<float>(g.y + g.height) / ah));
                }
                pen += g.advance * scale;
            }
        }
        drawFlat(scratch, colour, Fill::Glyphs);
    }

    void drawWidgets(engine::Scene& scene, const engine::Gui& gui) {
        glUseProgram(flatProgram);
        glUniform2f(uScreen, static_cast<float>(width), static_cast<float>(height));
        glUniform1i(uAtlas, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlasTexture);
        glBindVertexArray(flatVao);
        std::vector<FlatVertex> quad;
        forEachWidget(scene, Vec2(width, height), [&](engine::GameObject& g, const WidgetRect& rect) {
            if (auto* image = g.getComponent<engine::UiImage>(); image && image->enabled()) {
                const float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
                WidgetRect filled = rect;
                filled.max.x = rect.min.x + rect.size().x * fill;
                quad.clear();
                GLuint texture = 0;
                if (image->sprite && image->sprite->texture) texture = textureFor(image->sprite->texture);
                if (filled.max.x > filled.min.x && filled.max.y > filled.min.y) {
                    // A partly filled sprite shows the left part of its picture, not a squeezed whole.
                    pushQuad(quad, filled.min, filled.max, Vec2(0), Vec2(fill, 1));
                    if (texture) glBindTexture(GL_TEXTURE_2D, texture);
                    drawFlat(quad, image->color, texture ? Fill::Sprite : Fill::Flat);
                    if (texture) glBindTexture(GL_TEXTURE_2D, atlasTexture);
                }
            }
            if (auto* text = g.getComponent<engine::Text>(); text && text->enabled())
                drawText(text->text, static_cast<float>(text->fontSize), rect, Align::Centre, text->color);
        });
        for (const auto& label : gui.labels()) {
            // Labels are placed from the top left; the framebuffer's origin is the bottom left.
            WidgetRect r;
            r.min = Vec2(label.rect.x, static_cast<float>(height) - label.rect.y - label.rect.w);
            r.max = r.min + Vec2(label.rect.z, label.rect.w);
            drawText(label.text, 14.0f, r, Align::TopLeft, kLabelColour);
        }
        glBindVertexArray(0);
    }
};

GlDrawer::GlDrawer(Key, std::unique_ptr<State> state) : s_(std::move(state)) {}
GlDrawer::~GlDrawer() = default;

base::Result<std::unique_ptr<GlDrawer>> GlDrawer::create(int width, int height) {
    if (width <= 0 || height <= 0) return base::Error{"the screen size must be positive"};
    auto s = std::make_unique<State>();
    s->width = width;
    s->height = height;
    auto atlas = GlyphAtlas::load(PLOVIK_FONT_PATH);
    if (!atlas) return atlas.error();
    s->atlas = std::move(atlas).value();

    glGenFramebuffers(1, &s->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    glGenRenderbuffers(1, &s->colourRb);
    glBindRenderbuffer(GL_RENDERBUFFER, s->colourRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->colourRb);
    glGenRenderbuffers(1, &s->depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, s->depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->depthRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return base::Error{"the offscreen framebuffer is incomplete"};

    const auto meshProgram = linkProgram(kMeshVertexShader, kMeshFragment);
    if (!meshProgram) return meshProgram.error();
    s->meshProgram = *meshProgram;
    const auto flatProgram = linkProgram(kFlatVertex, kFlatFragment);
    if (!flatProgram) return flatProgram.error();
    s->flatProgram = *flatProgram;
    auto pass = MeshPass::create(s->meshes);
    if (!pass) return pass.error();
    s->pass = std::move(pass).value();
    s->uClipFromWorld = glGetUniformLocation(s->meshProgram, "uClipFromWorld");
    s->uWorldFromLocal = glGetUniformLocation(s->meshProgram, "uWorldFromLocal");
    s->uNormalToWorld = glGetUniformLocation(s->meshProgram, "uNormalToWorld");
    s->uMeshColour = glGetUniformLocation(s->meshProgram, "uColour");
    s->uLit = glGetUniformLocation(s->meshProgram, "uLit");
    s->uToLight = glGetUniformLocation(s->meshProgram, "uToLight");
    s->uLightColour = glGetUniformLocation(s->meshProgram, "uLightColour");
    s->uAmbient = glGetUniformLocation(s->meshProgram, "uAmbient");
    s->uScreen = glGetUniformLocation(s->flatProgram, "uScreen");
    s->uAtlas = glGetUniformLocation(s->flatProgram, "uAtlas");
    s->uTextured = glGetUniformLocation(s->flatProgram, "uTextured");
    s->uFlatColour = glGetUniformLocation(s->flatProgram, "uColour");

    glGenVertexArrays(1, &s->flatVao);
    glBindVertexArray(s->flatVao);
    glGenBuffers(1, &s->flatVbo);
    glBindBuffer(GL_ARRAY_BUFFER, s->flatVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);

    glGenTextures(1, &s->atlasTexture);
    glBindTexture(GL_TEXTURE_2D, s->atlasTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, s->atlas->width(), s->atlas->height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 s->atlas->pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (glGetError() != GL_NO_ERROR) return base::Error{"OpenGL reported an error while setting up"};
    return std::make_unique<GlDrawer>(Key{}, std::move(s));
}

int GlDrawer::width() const { return s_->width; }
int GlDrawer::height() const { return s_->height; }

void GlDrawer::draw(engine::Scene& scene, const engine::Gui& gui) {
    s_->dropDeadResources();
    glBindFramebuffer(GL_FRAMEBUFFER, s_->fbo);
    glViewport(0, 0, s_->width, s_->height);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The frame's alpha stays 1 (opaque) whatever widgets blend over it.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const engine::Camera* camera = engine::Camera::main(scene);
    const Vec4 sky = camera ? camera->backgroundColor : kDefaultSky;
    glClearColor(sky.r, sky.g, sky.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s_->drawMeshes(scene);
    if (camera) s_->pass->drawOverlay(scene.engine().overlay(), glClipFromWorld(*camera), camera->transform().forward());
    s_->drawWidgets(scene, gui);
}

engine::Result<engine::Image> GlDrawer::snapshot(const engine::GameObject& root, const engine::SnapshotView& view) {
    return s_->pass->snapshot(root, view, s_->fbo, s_->width, s_->height);
}

engine::Image GlDrawer::read() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_->fbo);
    return readBoundFramebuffer(s_->width, s_->height);
}

void GlDrawer::blitToDefaultFramebuffer() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, s_->width, s_->height, 0, 0, s_->width, s_->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s_->fbo);
}

}  // namespace platform::render_gl
