#pragma once
// What draws a screen and reads it back, and the immediate-mode labels of onGui.
// Frame-loop thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/math.h"
#include "platform/engine/result.h"

namespace engine {

class Scene;
class GameObject;

// Immediate labels drawn this frame by onGui hooks; cleared before each render.
class Gui {
public:
    static constexpr Vec4 kDefaultColour{1, 1, 1, 1};
    struct Label {
        Vec4 rect;  // x, y, width, height in screen pixels, origin top left
        std::string text;
        Vec4 colour = kDefaultColour;  // straight (not premultiplied) RGBA of the glyphs
    };
    void label(Vec4 rect, std::string text, Vec4 colour = kDefaultColour) {
        labels_.push_back({rect, std::move(text), colour});
    }
    const std::vector<Label>& labels() const { return labels_; }
    void clear() { labels_.clear(); }

private:
    std::vector<Label> labels_;
};

// How to picture one object hierarchy on its own (an editor's preview of a template).
struct SnapshotView {
    int width = 128;
    int height = 128;
    Mat4 worldToCamera{1.0f};  // as Camera::worldToCameraMatrix: left-handed, z the depth
    Mat4 projection{1.0f};     // as Camera::projectionMatrix
    Vec3 toLight{0, 1, 0};     // unit, world: towards the light
    Vec3 lightColour{1, 1, 1};
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Draws the screen (3D objects, then the engine's overlay, then widgets, then the onGui labels).
    virtual void render(Scene& scene, const Gui& gui) = 0;
    // Draws root and its descendants alone into a new image of view's size: transparent (alpha 0)
    // where nothing is drawn, the meshes lit by the view's light (alpha 1 where an opaque one is,
    // a translucent one's coverage where only such are). The root is drawn
    // whatever its own active flag (templates are kept switched off); switched-off descendants are
    // not. The screen's frame is left as it was. A renderer that draws nothing fails.
    virtual Result<Image> renderSnapshot(const GameObject& root, const SnapshotView& view) {
        (void)root;
        (void)view;
        return Error{"this renderer draws no snapshots"};
    }
    // The pixels of the last rendered frame, width() × height().
    virtual Image readScreen() = 0;
    // True for a renderer nobody looks at (offscreen): the engine then draws a frame only when
    // the screen is read (Engine::readScreen), not every frame.
    virtual bool drawsOnDemand() const { return false; }
    // Returns once the last render's drawing is done (benchmarks time frames with it).
    virtual void finish() {}
    // True while presenting a frame waits for the display's refresh (vsync that works): the
    // frame loop then does not pace real-time frames itself.
    virtual bool pacesFrames() const { return false; }
};

// Draws nothing; the screen reads back as a blank (opaque black) image of its size.
class NullRenderer final : public Renderer {
public:
    NullRenderer(int width = 576, int height = 1024) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void render(Scene&, const Gui&) override {}
    Image readScreen() override { return Image::filled(width_, height_, Vec4(0, 0, 0, 1)); }

private:
    int width_;
    int height_;
};

}  // namespace engine
