#include "platform/render_gl/gl_drawer.h"

#include <algorithm>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/render_gl/framebuffer.h"
#include "platform/render_gl/gl_program.h"
#include "platform/render_gl/ui_pass.h"
#include "platform/render_gl/world_pass.h"

namespace platform::render_gl {

struct GlDrawer::State {
    int width = 0, height = 0;
    // The frame (read back and shown), and the multisampled 3D view resolved into it (none
    // without multisampling: the 3D view is drawn into the frame directly).
    Framebuffer frame, multisampled;
    std::unique_ptr<WorldPass> world;
    std::unique_ptr<UiPass> ui;

    int samples() const { return multisampled ? multisampled.samples() : 1; }
    void bindFrame() const { frame.bind(); }

    ~State() {
        // The passes go before the framebuffers, while the context is still current.
        world.reset();
        ui.reset();
    }
};

GlDrawer::GlDrawer(Key, std::unique_ptr<State> state) : s_(std::move(state)) {}
GlDrawer::~GlDrawer() = default;

base::Result<std::unique_ptr<GlDrawer>> GlDrawer::create(int width, int height, const Options& options) {
    if (width <= 0 || height <= 0) return base::Error{"the screen size must be positive"};
    auto s = std::make_unique<State>();
    s->width = width;
    s->height = height;
    auto frame = Framebuffer::create(width, height);
    if (!frame) return base::Error{"the offscreen framebuffer is incomplete"};
    s->frame = std::move(frame).value();
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const int wanted = std::min(options.samples, static_cast<int>(maxSamples));
    if (wanted > 1) {
        // Without it the 3D view is drawn into the frame directly.
        if (auto ms = Framebuffer::create(width, height, wanted)) s->multisampled = std::move(ms).value();
    }
    auto world = WorldPass::create();
    if (!world) return world.error();
    s->world = std::move(world).value();
    auto ui = UiPass::create();
    if (!ui) return ui.error();
    s->ui = std::move(ui).value();

    s->bindFrame();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (glGetError() != GL_NO_ERROR) return base::Error{"OpenGL reported an error while setting up"};
    return std::make_unique<GlDrawer>(Key{}, std::move(s));
}

int GlDrawer::width() const { return s_->width; }
int GlDrawer::height() const { return s_->height; }
int GlDrawer::samples() const { return s_->samples(); }

void GlDrawer::draw(engine::Scene& scene, const engine::Gui& gui) {
    State& s = *s_;
    s.world->dropDeadResources();
    s.ui->dropDeadResources();
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    const bool multisample = s.multisampled && scene.renderSettings().multisampling;
    if (multisample) s.multisampled.bind();
    else s.bindFrame();
    s.world->draw(scene, scene.engine().overlay(), s.width, s.height);
    if (multisample) s.multisampled.blitColourTo(s.frame.id());
    // Hands the 3D view to the driver now: a software rasteriser shades it while this thread
    // lays out and submits the widgets.
    glFlush();
    s.bindFrame();
    s.ui->draw(scene, gui, s.width, s.height);
}

base::Result<engine::Image> GlDrawer::snapshot(const engine::GameObject& root, const engine::SnapshotView& view) {
    auto image = s_->world->snapshot(root, view, s_->samples());
    s_->bindFrame();
    return image;
}

engine::Image GlDrawer::read() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_->frame.id());
    return readBoundFramebuffer(s_->width, s_->height);
}

void GlDrawer::blitToDefaultFramebuffer() {
    s_->frame.blitColourTo(0);
    glBindFramebuffer(GL_FRAMEBUFFER, s_->frame.id());
}

void GlDrawer::finish() { glFinish(); }

}  // namespace platform::render_gl
