// The editor's template panel at the 576 x 1024 reference and in a landscape window, laid out with
// the app's own font as the renderer lays it out: every entry's label shows its template's whole
// name, never cut short with "...".
#include <gtest/gtest.h>

#include "content/screens/editor_screen.h"
#include "content/templates/asset_templates.h"
#include "platform/render_gl/glyph_atlas.h"
#include "platform/render_gl/text_layout.h"
#include "tests/support/app_parts.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
namespace render = platform::render_gl;

namespace {

std::string lineText(const std::vector<uint32_t>& line) {
    std::string s;
    for (uint32_t cp : line) s.push_back(static_cast<char>(cp));  // the template names are ASCII
    return s;
}

TEST(TemplatePanel, EveryEntryShowsItsTemplatesWholeName) {
    for (const Vec2 screen : {Vec2(576, 1024), Vec2(1280, 720)}) {
        SCOPED_TRACE(testing::Message() << screen.x << " x " << screen.y);
        testsupport::AppParts parts;  // outlives the engine that uses its services
        testsupport::EngineFixture fx;
        fx.screenSize = screen;
        fx.create();
        parts.wire(*fx.engine, fx.dataDir);
        fx.screens.add(content::kEditorScreen, [&parts](Scene& s) { content::buildEditorScreen(s, *parts.services); });
        ASSERT_TRUE(fx.engine->loadScreenNow(content::kEditorScreen));
        fx.frames(3);  // the entries have taken their templates' names
        const UiLayout layout = UiLayout::compute(fx.scene(), screen);
        const auto& keys = content::placeableTemplateKeys();
        ASSERT_FALSE(keys.empty());
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            GameObject* entry = fx.scene().find(key + "Template");
            ASSERT_NE(entry, nullptr);
            GameObject* nameObject = entry->findChild("Name");
            ASSERT_NE(nameObject, nullptr);
            const Text& name = *nameObject->getComponent<Text>();
            EXPECT_EQ(name.text, key);
            const PlacedWidget* placed = layout.find(*nameObject);
            ASSERT_NE(placed, nullptr);
            const int px = static_cast<int>(std::lround(static_cast<float>(name.fontSize) * placed->scale));
            auto atlas = render::GlyphAtlas::load(PLOVIK_TEST_FONT, px);
            ASSERT_TRUE(atlas) << atlas.error().message;
            render::TextStyle style;
            style.alignment = name.alignment;
            style.horizontal = name.horizontalOverflow;
            style.vertical = name.verticalOverflow;
            style.lineSpacing = name.lineSpacing;
            const render::TextLayout shown = render::layoutText(**atlas, name.text, placed->rect, style);
            EXPECT_FALSE(shown.truncated);
            std::string whole;
            for (const auto& line : shown.lines) whole += lineText(line);
            EXPECT_EQ(whole, key) << "in " << shown.lines.size() << " line(s)";
        }
        fx.engine.reset();
    }
}

}  // namespace
