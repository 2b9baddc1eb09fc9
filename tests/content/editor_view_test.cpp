// The editor as it opens at the 576 x 1024 reference, used as a person uses it: every point where
// a new primitive can land (the sphere of the spawner's distance around the origin) shows in the
// view, in front of the camera, inside the screen and under no widget; what lies below the ground
// is tapped where it shows through the grid; the template panel scrolls sideways to what does not
// fit and places it from there.
#include <gtest/gtest.h>

#include <cmath>

#include "content/screens/editor_screen.h"
#include "level/components/spawn_manager.h"
#include "platform/runtime_editor.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/renderer.h"

using namespace engine;

namespace {

// The points of the sphere where new primitives can land, spread evenly (a Fibonacci lattice).
std::vector<Vec3> landingPoints(int count = 400) {
    std::vector<Vec3> out;
    const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
    for (int i = 0; i < count; ++i) {
        const float y = 1 - 2 * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const float r = std::sqrt(1 - y * y);
        out.push_back(Vec3(std::cos(golden * static_cast<float>(i)) * r, y, std::sin(golden * static_cast<float>(i)) * r) *
                      content::kEditorDistanceOffset);
    }
    return out;
}

struct EditorAtReference : testsupport::AppParts {
    testsupport::EngineFixture fx;
    explicit EditorAtReference(Vec2 screen = {576, 1024}, bool withGl = false) {
        fx.screenSize = screen;
        if (withGl) {
            auto renderer = testsupport::testRenderer(true, static_cast<int>(screen.x), static_cast<int>(screen.y));
            if (!renderer) return;
            EngineConfig cfg;
            cfg.dataDir = fx.dataDir;
            fx.engine = std::make_unique<Engine>(fx.log, fx.screens, cfg, std::make_unique<ManualClock>(),
                                                 std::move(renderer).value());
        } else {
            fx.create();
        }
        wire(*fx.engine, fx.dataDir);
        fx.screens.add(content::kEditorScreen, [this](Scene& s) { content::buildEditorScreen(s, *services); });
        fx.engine->loadScreenNow(content::kEditorScreen);
        fx.frames(3);
    }
    ~EditorAtReference() { fx.engine.reset(); }
    EventSystem& events() { return fx.engine->eventSystem(); }
    GameObject& find(const std::string& name) { return *fx.scene().find(name); }
    platform::runtime_editor::EditorService& editor() { return *platform::runtime_editor::EditorService::resolve(fx.scene()); }
    // A press at `from`, a move to `to` in steps of a frame each, and the release there.
    void drag(Vec2 from, Vec2 to, int steps = 10) {
        events().pointerMove(from);
        events().pointerDown(from);
        fx.frames(1);
        for (int i = 1; i <= steps; ++i) {
            events().pointerMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            fx.frames(1);
        }
        events().pointerUp(to);
        fx.frames(2);
    }
};

}  // namespace

TEST(EditorView, TheStartViewShowsTheWholeSphereWhereNewPrimitivesLand) {
    EditorAtReference editor;
    testsupport::EngineFixture& fx = editor.fx;
    const Camera& camera = *Camera::main(fx.scene());
    EventSystem& events = fx.engine->eventSystem();
    // Points spread evenly over the sphere, its poles and its rim as seen.
    constexpr int kPoints = 400;
    int hidden = 0;
    for (const Vec3& p : landingPoints(kPoints)) {
        const Vec3 s = camera.worldToScreenPoint(p);
        const bool onScreen = s.z > camera.nearClipPlane && s.x >= 0 && s.x < 576 && s.y >= 0 && s.y < 1024;
        GameObject* cover = onScreen ? events.widgetAt(Vec2(s.x, s.y)) : nullptr;
        if (!onScreen || cover) {
            if (++hidden <= 5)
                ADD_FAILURE() << "(" << p.x << ", " << p.y << ", " << p.z << ") "
                              << (onScreen ? "is under " + objectPath(*cover) : std::string("is out of view"));
        }
    }
    EXPECT_EQ(hidden, 0) << "of " << kPoints << " points";
}

TEST(EditorView, AShapeBelowTheGroundIsSelectedByATapWhereItShowsThroughTheGrid) {
    EditorAtReference e;
    SpawnManager::_instance->spawnerEvent("Cube");
    GameObject& cube = *e.fx.scene().rootObjects().back();
    cube.transform().setPosition({1, -2.5f, -1});
    e.fx.frames(1);
    // The tap of a script: the same routing as a click, aimed where the cube shows.
    auto tapped = e.events().tap(cube);
    ASSERT_TRUE(tapped) << tapped.error().message;
    e.fx.frames(2);
    EXPECT_EQ(e.editor().activeObject(), &cube);
    EXPECT_EQ(cube.getComponent<MeshRenderer>()->color(), Vec4(0, 1, 0, 1)) << "and the selection shows";
    EXPECT_FALSE(e.fx.engine->overlay().items().empty()) << "with its handles";
    // A tap on the bare ground beside it selects nothing.
    e.drag({60, 700}, {60, 700}, 1);
    EXPECT_EQ(e.editor().activeObject(), nullptr);
}

TEST(EditorView, TheTemplatePanelScrollsSidewaysToWhatDoesNotFitAndPlacesItFromThere) {
    EditorAtReference e;
    auto& scroll = *e.find("TemplatesScroll").getComponent<ScrollRect>();
    (void)e.events().layout();  // where everything is now (the scroll view's range with it)
    ASSERT_GT(scroll.scrollRange().x, 0) << "eight entries do not fit the width";
    GameObject& runner = e.find("RunnerPlayerTemplate");
    EXPECT_FALSE(e.events().tapPoint(runner)) << "the last entry starts out of view";
    const Vec2 house = *e.events().tapPoint(e.find("HouseTemplate"));

    // A sideways drag across the entries scrolls the row and places nothing.
    const size_t roots = e.fx.scene().rootCount();
    e.drag(house + Vec2(300, 0), house + Vec2(-200, 10));
    EXPECT_GT(scroll.normalizedPosition.x, 0.5f);
    EXPECT_EQ(e.fx.scene().rootCount(), roots);
    auto at = e.events().tapPoint(runner);
    ASSERT_TRUE(at) << at.error().message;

    // From there a drag up out of the panel places the template where it is let go.
    e.drag(*at, {288, 512});
    EXPECT_EQ(e.fx.scene().rootCount(), roots + 1);
    GameObject& placed = *e.fx.scene().rootObjects().back();
    EXPECT_EQ(placed.name(), "RunnerPlayer");
    EXPECT_LT(glm::length(placed.transform().position()), 0.05f) << "at the origin, the middle of the view";
    EXPECT_EQ(e.editor().activeObject(), &placed);

    // The wheel scrolls it back.
    e.events().wheel(*e.events().tapPoint(e.find("TemplatesPanel")), {0, 10});
    EXPECT_EQ(scroll.normalizedPosition.x, 0.0f);
    EXPECT_TRUE(e.events().tapPoint(e.find("HouseTemplate")));
}

TEST(EditorView, EveryControlAndTheWholeSphereShowInPortraitAndLandscapeWindowsToo) {
    const char* shots = std::getenv("PLOVIK_SHOT_DIR");
    for (const Vec2 screen : {Vec2(1080, 1920), Vec2(1024, 768), Vec2(480, 800)}) {
        SCOPED_TRACE(testing::Message() << screen.x << " x " << screen.y);
        EditorAtReference e(screen, shots != nullptr);
        if (!e.fx.engine) GTEST_SKIP() << "no headless OpenGL for the screenshots";
        for (const char* name : {"SceneName", "SaveLocalButton", "SaveButton", "DeleteButton", "AccountButton",
                                 "MoveButton", "RotateButton", "ScaleButton", "UndoButton", "RedoButton", "FocusButton",
                                 "DeleteSelectionButton", "ObjectsHeader", "CubeButton", "PlaneButton", "HouseTemplate"}) {
            auto at = e.events().tapPoint(e.find(name));
            EXPECT_TRUE(at) << at.error().message;
        }
        for (const InputOverlap& o : findInputOverlaps(e.events().layout())) ADD_FAILURE() << o.describe();
        const Camera& camera = *Camera::main(e.fx.scene());
        int hidden = 0;
        for (const Vec3& p : landingPoints()) {
            const Vec3 s = camera.worldToScreenPoint(p);
            const bool onScreen = s.z > camera.nearClipPlane && s.x >= 0 && s.x < screen.x && s.y >= 0 && s.y < screen.y;
            hidden += !onScreen || e.events().widgetAt(Vec2(s.x, s.y));
        }
        EXPECT_EQ(hidden, 0);
        if (shots) {
            auto png = encodePng(e.fx.engine->readScreen());
            ASSERT_TRUE(png);
            (void)files::writeFileAtomic(std::filesystem::path(shots) / ("editor-" + std::to_string(int(screen.x)) + "x" +
                                                                         std::to_string(int(screen.y)) + ".png"),
                                         *png);
        }
    }
}
