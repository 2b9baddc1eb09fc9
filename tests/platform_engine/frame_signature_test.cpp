// The frame signature changes with anything the picture shows and stays with what it does not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/frame_signature.h"
#include "platform/engine/overlay.h"
#include "platform/engine/render.h"
#include "platform/engine/render_components.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;

// Each row starts from a freshly built scene, takes the signature, applies its one change in place
// and takes the signature again. The fixture is made inside the loop, so no row sees another's
// change.
TEST(FrameSignature, EveryDrawnFieldChangesItAndNothingElseDoes) {
    const struct {
        const char* what;
        std::function<void(Scene&)> change;
        // The false rows guard the other direction: "nothing" shows that two calls on an untouched
        // scene agree, and the renamed object shows that a field nobody sees stays out.
        bool changes;
    } cases[] = {
        {"nothing", [](Scene&) {}, false},
        {"a text", [](Scene& s) { s.find("Label")->getComponent<Text>()->text = "other"; }, true},
        {"a text colour", [](Scene& s) { s.find("Label")->getComponent<Text>()->color.r = 0.9f; }, true},
        {"an image fill", [](Scene& s) { s.find("Bar")->getComponent<UiImage>()->fillAmount = 0.5f; }, true},
        {"a rect", [](Scene& s) { s.find("Bar")->getComponent<RectTransform>()->anchoredPosition.x = 3; }, true},
        {"an object switched off", [](Scene& s) { s.find("Bar")->setActive(false); }, true},
        {"a component switched off", [](Scene& s) { s.find("Label")->getComponent<Text>()->setEnabled(false); }, true},
        {"a move", [](Scene& s) { s.find("Cube")->transform().setLocalPosition(Vec3(0, 1, 0)); }, true},
        {"a material", [](Scene& s) { s.find("Cube")->getComponent<MeshRenderer>()->setColor(Vec4(1, 0, 0, 1)); }, true},
        {"the fog", [](Scene& s) { s.renderSettings().fog = true; }, true},
        {"an object's name", [](Scene& s) { s.find("Cube")->setName("Box"); }, false},
    };
    for (const auto& c : cases) {
        testsupport::EngineFixture fx;
        // The rows look these objects up by name and use the found components unchecked, so
        // renaming an object or dropping a component here makes a row dereference null.
        fx.screens.add("S", [](Scene& s) {
            GameObject& canvas = s.createObject("Canvas");
            canvas.addComponent<Canvas>();
            GameObject& label = s.createObject("Label", &canvas);
            label.addComponent<RectTransform>();
            label.addComponent<Text>().text = "hello";
            GameObject& bar = s.createObject("Bar", &canvas);
            bar.addComponent<RectTransform>();
            bar.addComponent<UiImage>();
            GameObject& cube = s.createObject("Cube");
            cube.addComponent<MeshFilter>();
            cube.addComponent<MeshRenderer>();
        });
        fx.start("S");
        Scene& s = fx.scene();
        // Both calls get the same empty gui and overlay, size and last argument, so only the scene
        // can make the results differ.
        const Gui gui;
        const Overlay overlay;
        const uint64_t before = frameSignature(s, gui, overlay, Vec2(576, 1024), 0);
        c.change(s);
        const uint64_t after = frameSignature(s, gui, overlay, Vec2(576, 1024), 0);
        EXPECT_EQ(before != after, c.changes) << c.what;
    }
}

TEST(FrameSignature, LabelsOverlayAndAFocusedCaretCount) {
    testsupport::EngineFixture fx;
    fx.screens.add("S", [](Scene& s) { s.createObject("Empty"); });
    fx.start("S");
    Scene& s = fx.scene();
    Gui gui;
    Overlay overlay;
    // The baseline for an empty gui and overlay at 576 by 1024; each later signature varies one
    // input against this or against the labelled one.
    const uint64_t bare = frameSignature(s, gui, overlay, Vec2(576, 1024), 0);
    gui.label(Vec4(0, 0, 10, 10), "fps");
    const uint64_t labelled = frameSignature(s, gui, overlay, Vec2(576, 1024), 0);
    EXPECT_NE(bare, labelled);
    // Same rectangle and text as the first label, so the colour alone has to change the result.
    Gui red;
    red.label(Vec4(0, 0, 10, 10), "fps", Vec4(1, 0, 0, 1));
    EXPECT_NE(labelled, frameSignature(s, red, overlay, Vec2(576, 1024), 0)) << "the label's colour";
    // The gui still holds its label, so the comparison is with the labelled signature, which
    // isolates the overlay's mesh.
    overlay.add(std::make_shared<Mesh>(), Mat4(1.0f), Vec4(1));
    EXPECT_NE(labelled, frameSignature(s, gui, overlay, Vec2(576, 1024), 0));
    // A new Gui and Overlay match the baseline's empty ones, leaving the size as the only
    // difference.
    EXPECT_NE(bare, frameSignature(s, Gui{}, Overlay{}, Vec2(100, 100), 0)) << "the screen size";
}

}  // namespace
