// Every screen of the app, as a person first sees it at the 576 x 1024 reference: no two widgets
// that take input lie on top of each other unless one is meant to cover the other.
#include <gtest/gtest.h>

#include "content/app_services.h"
#include "content/screen_list.h"
#include "content/templates/asset_templates.h"
#include "platform/asset_catalogue.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

TEST(Screens, NoTwoInputWidgetsOverlapOnAnyScreen) {
    testsupport::EngineFixture fx;
    fx.screenSize = {576, 1024};
    fx.create();
    platform::assets::TemplateCatalogue catalogue(*fx.engine);
    content::registerAssetTemplates(catalogue);
    content::AppServices services{level::DataFolder(fx.dataDir)};
    services.assets = &catalogue;
    content::registerScreens(fx.screens, services);
    ASSERT_GT(fx.screens.size(), 0u);
    for (const auto& entry : fx.screens.entries()) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(fx.engine->loadScreenNow(entry.name));
        fx.frames(3);  // every start has run (panels fill themselves there)
        const UiLayout layout = fx.engine->eventSystem().layout();
        for (const InputOverlap& o : findInputOverlaps(layout)) ADD_FAILURE() << o.describe();
    }
}
