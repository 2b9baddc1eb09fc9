/*
 * Logs a number, switches the chosen object on and reports completion within the same call.
 */
#include "editor/components/action_show_ui.h"

#include <string>

#include "play/object_switch.h"

bool ActionShowUI::InstantExecute(engine::GameObject*, platform::character::Actions& actions, int) {
    actions.log().info(std::to_string(example));
    play::setActive(ui_to_show, true);
    return true;
}
