// The template panel loader and the click binding with an argument.
#include <gtest/gtest.h>

#include "editor/button_extension.h"
#include "editor/components/template_panel_loader.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Checks two editor helpers on small screens of their own: one moves listed objects under a panel
// when its component starts, the other binds a button press to a handler with a stored argument.
// Each test builds its screen first and then looks objects up by name, because the builder's
// references are local.
TEST(TemplatePanelLoader, MovesTheEntriesIntoThePanelInArrayOrder) {
    testsupport::EngineFixture fx;
    fx.screens.add("s", [](Scene& s) {
        auto& canvas = s.createObject("Canvas");
        auto& panel = s.createObject("Panel", &canvas);
        s.createObject("AlreadyThere", &panel);
        auto& elsewhere = s.createObject("Elsewhere", &canvas);
        auto& a = s.createObject("A", &elsewhere);
        auto& b = s.createObject("B");
        auto& c = s.createObject("C", &elsewhere);
        auto& loader = s.createObject("Loader").addComponent<templatePanelLoader>();
        loader.templatesPanel = Handle<GameObject>(&panel);
        // The order C, A, B differs from the order of creation, so only the array can explain the
        // result. B is a root object and the others have a parent, which covers both kinds of
        // move.
        loader.templatesSpawnPoint = {Handle<GameObject>(&c), Handle<GameObject>(&a), Handle<GameObject>(&b)};
    });
    fx.start("s");
    GameObject* panel = fx.scene().find("Panel");
    EXPECT_EQ(panel->childCount(), 1u);  // nothing moves before the loader starts
    fx.frames(1);
    std::vector<std::string> names;
    for (auto* g : panel->children()) names.push_back(g->name());
    EXPECT_EQ(names, (std::vector<std::string>{"AlreadyThere", "C", "A", "B"}));
    EXPECT_EQ(fx.scene().find("Elsewhere")->childCount(), 0u);
}

TEST(ButtonExtension, PassesTheArgumentCapturedWhenTheHandlerWasAdded) {
    testsupport::EngineFixture fx;
    fx.screens.add("s", [](Scene& s) { s.createObject("Button").addComponent<Button>(); });
    fx.start("s");
    Button& b = *fx.scene().find("Button")->getComponent<Button>();
    std::vector<std::string> got;
    std::string kind = "Cube";
    ButtonExtension::AddEventListener(b, kind, [&](const std::string& k) { got.push_back(k); });
    kind = "Sphere";  // later changes of the caller's variable do not reach the handler
    ButtonExtension::AddEventListener(b, 7, [&](int n) { got.push_back(std::to_string(n)); });
    b.press();
    // A second press shows that handlers stay bound and run in the order they were added.
    b.press();
    EXPECT_EQ(got, (std::vector<std::string>{"Cube", "7", "Cube", "7"}));
}

}  // namespace
