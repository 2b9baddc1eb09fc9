#pragma once
// The app's editor screen for tests: the built-in templates in a catalogue and the services the
// screen is wired with. Register the screens before the engine is made, wire once it is; the
// catalogue answers through the engine, so the engine must go first (declare this before it).
#include "content/screens/editor_screen.h"
#include "tests/support/app_parts.h"

namespace testsupport {

class EditorApp : public AppParts {
public:
    // An empty screen "Start" and the editor screen.
    void registerScreens(engine::ScreenRegistry& screens) {
        screens.add("Start", [](engine::Scene&) {});
        screens.add(content::kEditorScreen, [this](engine::Scene& s) { content::buildEditorScreen(s, *services); });
    }
};

}  // namespace testsupport
