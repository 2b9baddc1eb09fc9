/*
 * Switches a whole list of objects off in one pass.
 */
#include "editor/components/hide_all_items.h"

#include "play/object_switch.h"

void HideAllItems::start() {
    for (const auto& g : gameObjects) play::setActive(g, false);
}
