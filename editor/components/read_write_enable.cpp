/*
 * Logs the root objects at start and returns the test-play runner to its stopped state.
 */
#include "editor/components/read_write_enable.h"

#include "play/components/hide_objects_runner.h"

void ReadWriteEnable::start() {
    engine::Scene* active = engine().activeScene();
    // Uses this component's own screen when none is active.
    for (engine::GameObject* root : (active ? *active : scene()).rootObjects()) {
        log().info("Nameu: " + root->name());
        if (root->name() != kRunnerSwitchObject) continue;
        if (auto* runner = root->getComponent<HideObjects_Runner>()) runner->stopGame();
    }
}
