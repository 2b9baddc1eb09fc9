/*
 * Starts an engine with a renderer of the chosen size, shows one screen made by the test's own
 * build function and hands back its pixels. A test sets width and height if it needs another size,
 * calls start() through START_OR_SKIP and then reads shot(); start() has stepped the engine once
 * by then. After changing the scene, a test steps the engine itself before the next shot(). The
 * add helpers are for use inside the build function, while at(), near() and the two dominance
 * checks judge the resulting pixels.
 */
#pragma once
// A headless GL engine for render tests, and helpers that build and read small screens.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/engine/primitives.h"
#include "platform/render_gl.h"
#include "tests/support/temp_dir.h"

namespace render_test {

using namespace engine;

inline constexpr int kW = 64;
inline constexpr int kH = 64;
inline const Vec4 kSky{0.2f, 0.4f, 0.6f, 1};

// An engine on the headless GL renderer with one screen built by the test.
struct RenderFixture {
    Log log{false};
    ScreenRegistry screens;
    testsupport::TempDir dir{"render"};
    // Declared after log, screens and dir, so it is destroyed before them; the engine is built
    // from all three.
    std::unique_ptr<Engine> engine;
    std::string error;

    int width = kW, height = kH;

    // False (with error set) when GL cannot start on this machine.
    bool start(std::function<void(Scene&)> build, bool withGl = true) {
        std::unique_ptr<Renderer> renderer;
        if (withGl) {
            auto made = platform::render_gl::createHeadlessRenderer(width, height);
            if (!made) {
                error = made.error().message;
                return false;
            }
            renderer = std::move(made).value();
        } else {
            renderer = std::make_unique<NullRenderer>(width, height);
        }
        screens.add("s", std::move(build));
        EngineConfig cfg;
        cfg.dataDir = dir.path();
        engine = std::make_unique<Engine>(log, screens, cfg, std::make_unique<ManualClock>(), std::move(renderer));
        engine->loadScreenNow("s");
        engine->step();
        return true;
    }
    Image shot() { return engine->readScreen(); }
    Scene& scene() { return *engine->activeScene(); }
};

// Variadic, so that commas inside the build lambda do not split it into several macro arguments.
// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body.
#define START_OR_SKIP(fx, ...)                                                           \
    do {                                                                                 \
        if (!(fx).start(__VA_ARGS__)) GTEST_SKIP() << "no headless OpenGL: " << (fx).error; \
    } while (0)

inline Camera& addCamera(Scene& s, bool orthographic = false) {
    GameObject& g = s.createObject("Main Camera");
    g.setTag("MainCamera");
    g.transform().setPosition(Vec3(0, 0, -5));
    auto& cam = g.addComponent<Camera>();
    cam.backgroundColor = kSky;
    cam.orthographic = orthographic;
    return cam;
}

inline void addLight(Scene& s) {
    GameObject& g = s.createObject("Light");
    g.transform().setEulerAngles(Vec3(50, -30, 0));
    g.addComponent<Light>();
}

inline GameObject& addCube(Scene& s, Vec3 position, Vec4 colour) {
    GameObject& cube = createPrimitive(s, PrimitiveType::Cube);
    cube.transform().setPosition(position);
    cube.getComponent<MeshRenderer>()->setColor(colour);
    return cube;
}

// Alpha is ignored. The tolerance lets a channel be one 8-bit step off (1/255) but not two.
inline bool near(const Vec4& a, const Vec4& b, float tolerance = 1.5f / 255.0f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}
// kSky fails both dominance checks through its blue of 0.6, so bare background does not pass for a
// cube.
inline bool redDominant(const Vec4& p) { return p.r > 0.25f && p.g < 0.05f && p.b < 0.05f; }
inline bool greenDominant(const Vec4& p) { return p.g > 0.25f && p.r < 0.05f && p.b < 0.05f; }

// Pixel of a screen point given with the origin at the bottom left.
inline Vec4 at(const Image& img, float x, float y) {
    // Image rows run from the top: in a 64-high image y = 31.5 truncates to 31 and reads row 32.
    return img.pixel(static_cast<int>(x), img.height - 1 - static_cast<int>(y));
}

inline GameObject& addCanvas(Scene& s, const char* name = "Canvas", int sortingOrder = 0) {
    GameObject& g = s.createObject(name);
    g.addComponent<Canvas>().sortingOrder = sortingOrder;
    return g;
}

// Where the anchors lie apart, size is added to the span between them: anchors 0 and 1 with size 0
// fill the parent.
inline GameObject& addImage(Scene& s, GameObject& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 position, Vec2 size,
                     Vec4 colour) {
    GameObject& g = s.createObject("Image", &parent);
    auto& rt = g.addComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    g.addComponent<UiImage>().color = colour;
    return g;
}

}  // namespace render_test
