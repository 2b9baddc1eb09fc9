// The editor as it opens at the 576 x 1024 reference: every point where a new primitive can land
// (the sphere of the spawner's distance around the origin) shows in the view, in front of the
// camera, inside the screen and under no widget.
#include <gtest/gtest.h>

#include <cmath>

#include "content/app_services.h"
#include "content/screens/editor_screen.h"
#include "content/templates/asset_templates.h"
#include "platform/asset_catalogue.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

TEST(EditorView, TheStartViewShowsTheWholeSphereWhereNewPrimitivesLand) {
    testsupport::EngineFixture fx;
    fx.screenSize = {576, 1024};
    fx.create();
    platform::assets::TemplateCatalogue catalogue(*fx.engine);
    content::registerAssetTemplates(catalogue);
    content::AppServices services{level::DataFolder(fx.dataDir)};
    services.assets = &catalogue;
    services.templates = &catalogue;
    fx.screens.add(content::kEditorScreen, [&services](Scene& s) { content::buildEditorScreen(s, services); });
    ASSERT_TRUE(fx.engine->loadScreenNow(content::kEditorScreen));
    fx.frames(3);
    const Camera& camera = *Camera::main(fx.scene());
    EventSystem& events = fx.engine->eventSystem();
    // Points spread evenly over the sphere (a Fibonacci lattice), its poles and its rim as seen.
    constexpr int kPoints = 400;
    const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
    int hidden = 0;
    for (int i = 0; i < kPoints; ++i) {
        const float y = 1 - 2 * (static_cast<float>(i) + 0.5f) / kPoints;
        const float r = std::sqrt(1 - y * y);
        const Vec3 p = Vec3(std::cos(golden * i) * r, y, std::sin(golden * i) * r) * content::kEditorDistanceOffset;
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
