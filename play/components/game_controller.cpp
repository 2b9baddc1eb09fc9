#include "play/components/game_controller.h"

#include "play/components/hide_objects_runner.h"
#include "play/object_switch.h"
#include "platform/character.h"

void GameController::Restart() {
    engine().time().setTimeScale(1);
    log().info("restart click");
    for (engine::GameObject* root : scene().rootObjects()) {
        log().info("Nameu: " + root->name());
        if (root->name() == "GameStart")
            if (auto* runner = root->getComponent<HideObjects_Runner>()) runner->stopGame();
    }
    // The hit is still in the globals while the score keeper's ticks are frozen; left there, its
    // next tick would end the run again just after the restart.
    if (auto* globals = platform::character::GlobalVariables::of(scene()); globals && globals->has("HitObstacl"))
        globals->set("HitObstacl", int64_t{0});
    play::setActive(CanvastoHide, false);
}
