// The headless renderer: an OpenGL 3.3 core context on EGL's surfaceless platform (Mesa), drawing
// into the drawer's framebuffer object; no window system is involved.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/engine/scene.h"
#include "platform/render_gl.h"
#include "platform/render_gl/gl_drawer.h"

namespace platform::render_gl {

namespace {

base::Result<EGLDisplay> openSurfacelessDisplay() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
        return base::Error{"EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)"};
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return base::Error{"EGL has no eglGetPlatformDisplayEXT"};
    EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
        return base::Error{"cannot initialise the EGL surfaceless display"};
    return d;
}

// The surfaceless display, shared by the live renderers and terminated with the last of them.
// eglTerminate ends every context on the display, so no renderer may end it for the others; but
// left initialised, Mesa keeps its rasteriser and compute threads (one each per core) until the
// process is gone, and a leak check at exit would have to stop all of them. eglGetPlatformDisplayEXT
// answers the same handle each time, initialising it again is harmless, and EGL allows it after a
// terminate. Threads: any; leases are taken and given back under one mutex, so a terminate never
// overlaps the next initialise.
struct DisplayUsers {
    std::mutex mutex;
    int count = 0;
    bool driversPinned = false;
};

DisplayUsers& displayUsers() {
    static DisplayUsers users;
    return users;
}

class DisplayLease {
public:
    explicit DisplayLease(EGLDisplay display) : display_(display) {}  // under the users' mutex
    ~DisplayLease() {
        DisplayUsers& users = displayUsers();
        const std::lock_guard<std::mutex> lock(users.mutex);
        if (--users.count > 0) return;
        eglTerminate(display_);
        eglReleaseThread();
    }
    DisplayLease(const DisplayLease&) = delete;
    DisplayLease& operator=(const DisplayLease&) = delete;
    EGLDisplay handle() const { return display_; }

private:
    EGLDisplay display_;
};

// The terminate unloads Mesa's driver, and with it the globals through which the driver still
// reaches what it allocated for the process; kept loaded, that memory stays reachable. Each
// driver is pinned for the process (RTLD_NODELETE) the first time a display is opened.
void pinLoadedDrivers() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            if (path.ends_with("_dri.so")) (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

base::Result<std::unique_ptr<DisplayLease>> acquireDisplay() {
    DisplayUsers& users = displayUsers();
    const std::lock_guard<std::mutex> lock(users.mutex);
    auto opened = openSurfacelessDisplay();
    if (!opened) return opened.error();
    if (!users.driversPinned) pinLoadedDrivers();
    users.driversPinned = true;
    ++users.count;
    return std::make_unique<DisplayLease>(*opened);
}

class EglRenderer final : public engine::Renderer {
public:
    EglRenderer(std::unique_ptr<DisplayLease> display, EGLContext context)
        : lease_(std::move(display)), display_(lease_->handle()), context_(context) {}
    ~EglRenderer() override {
        makeCurrent();
        drawer_.reset();
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    base::Result<void> start(int width, int height, const RenderOptions& options) {
        if (!makeCurrent()) return base::Error{"cannot make the EGL context current without a surface"};
        GlDrawer::Options o;
        o.samples = options.samples;
        auto drawer = GlDrawer::create(width, height, o);
        if (!drawer) return drawer.error();
        drawer_ = std::move(drawer).value();
        return {};
    }

    int width() const override { return drawer_->width(); }
    int height() const override { return drawer_->height(); }
    void render(engine::Scene& scene, const engine::Gui& gui) override {
        makeCurrent();
        drawer_->draw(scene, gui);
    }
    engine::Image readScreen() override {
        makeCurrent();
        return drawer_->read();
    }
    engine::Result<engine::Image> renderSnapshot(const engine::GameObject& root,
                                                 const engine::SnapshotView& view) override {
        makeCurrent();
        return drawer_->snapshot(root, view);
    }
    bool drawsOnDemand() const override { return true; }  // offscreen: nobody sees a frame unread
    void finish() override {
        makeCurrent();
        drawer_->finish();
    }

private:
    // Several renderers may live on one thread (tests); each draws in its own context.
    bool makeCurrent() { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }

    std::unique_ptr<DisplayLease> lease_;  // released after the context is destroyed
    EGLDisplay display_;
    EGLContext context_;
    std::unique_ptr<GlDrawer> drawer_;
};

}  // namespace

base::Result<std::unique_ptr<engine::Renderer>> createHeadlessRenderer(int width, int height,
                                                                       const RenderOptions& options) {
    auto lease = acquireDisplay();
    if (!lease) return lease.error();
    EGLDisplay display = (*lease)->handle();
    if (!eglBindAPI(EGL_OPENGL_API)) return base::Error{"EGL cannot bind the OpenGL API"};
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // Without a config (EGL_KHR_no_config_context) the context draws only into framebuffer objects,
    // which is all the drawer uses.
    EGLContext context = eglCreateContext(display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) return base::Error{"cannot create an OpenGL 3.3 core context on EGL"};
    auto renderer = std::make_unique<EglRenderer>(std::move(lease).value(), context);
    if (auto started = renderer->start(width, height, options); !started) return started.error();
    return std::unique_ptr<engine::Renderer>(std::move(renderer));
}

}  // namespace platform::render_gl
