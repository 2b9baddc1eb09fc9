#include "platform/render_gl/gl_drawer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/render_gl/gl_program.h"
#include "platform/render_gl/ui_pass.h"
#include "platform/render_gl/world_pass.h"

namespace platform::render_gl {

struct GlDrawer::State {
    int width = 0, height = 0;
    int samples = 1;
    // The frame (read back and shown), and the multisampled 3D view resolved into it.
    GLuint fbo = 0, colourRb = 0, depthRb = 0;
    GLuint msFbo = 0, msColourRb = 0, msDepthRb = 0;
    std::unique_ptr<WorldPass> world;
    std::unique_ptr<UiPass> ui;

    ~State() {
        world.reset();
        ui.reset();
        for (GLuint* rb : {&colourRb, &depthRb, &msColourRb, &msDepthRb})
            if (*rb) glDeleteRenderbuffers(1, rb);
        for (GLuint* f : {&fbo, &msFbo})
            if (*f) glDeleteFramebuffers(1, f);
    }
};

namespace {

// A framebuffer with a colour and a depth renderbuffer of the size; false when incomplete.
bool makeFramebuffer(int width, int height, int samples, GLuint& fbo, GLuint& colour, GLuint& depth) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

GlDrawer::GlDrawer(Key, std::unique_ptr<State> state) : s_(std::move(state)) {}
GlDrawer::~GlDrawer() = default;

base::Result<std::unique_ptr<GlDrawer>> GlDrawer::create(int width, int height, const Options& options) {
    if (width <= 0 || height <= 0) return base::Error{"the screen size must be positive"};
    auto s = std::make_unique<State>();
    s->width = width;
    s->height = height;
    if (!makeFramebuffer(width, height, 0, s->fbo, s->colourRb, s->depthRb))
        return base::Error{"the offscreen framebuffer is incomplete"};
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const int wanted = std::min(options.samples, static_cast<int>(maxSamples));
    if (wanted > 1) {
        if (makeFramebuffer(width, height, wanted, s->msFbo, s->msColourRb, s->msDepthRb)) {
            GLint got = 0;
            glBindRenderbuffer(GL_RENDERBUFFER, s->msColourRb);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
            s->samples = std::max(1, static_cast<int>(got));
        } else {
            // No multisampling then: the 3D view is drawn into the frame directly.
            for (GLuint* rb : {&s->msColourRb, &s->msDepthRb}) glDeleteRenderbuffers(1, rb);
            glDeleteFramebuffers(1, &s->msFbo);
            s->msFbo = s->msColourRb = s->msDepthRb = 0;
        }
    }
    auto world = WorldPass::create();
    if (!world) return world.error();
    s->world = std::move(world).value();
    auto ui = UiPass::create();
    if (!ui) return ui.error();
    s->ui = std::move(ui).value();

    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (glGetError() != GL_NO_ERROR) return base::Error{"OpenGL reported an error while setting up"};
    return std::make_unique<GlDrawer>(Key{}, std::move(s));
}

int GlDrawer::width() const { return s_->width; }
int GlDrawer::height() const { return s_->height; }
int GlDrawer::samples() const { return s_->samples; }

void GlDrawer::draw(engine::Scene& scene, const engine::Gui& gui) {
    State& s = *s_;
    s.world->dropDeadResources();
    s.ui->dropDeadResources();
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, s.msFbo ? s.msFbo : s.fbo);
    glViewport(0, 0, s.width, s.height);
    s.world->draw(scene, s.width, s.height);
    if (s.msFbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.msFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
        glBlitFramebuffer(0, 0, s.width, s.height, 0, 0, s.width, s.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    s.ui->draw(scene, gui, s.width, s.height);
}

engine::Image GlDrawer::read() {
    engine::Image image;
    image.width = s_->width;
    image.height = s_->height;
    const size_t row = static_cast<size_t>(s_->width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(s_->height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s_->width, s_->height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    for (int y = 0; y < s_->height; ++y)
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(s_->height - 1 - y) * row, row);
    return image;
}

void GlDrawer::blitToDefaultFramebuffer() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, s_->width, s_->height, 0, 0, s_->width, s_->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s_->fbo);
}

void GlDrawer::finish() { glFinish(); }

}  // namespace platform::render_gl
