/*
 * Hides a list of objects, directly or as a pausing step in a button's click.
 */
#include "editor/components/hide_many_items.h"

#include "play/object_switch.h"

void HideManyItems::hideitems() {
    for (const auto& g : gameObjects) play::setActive(g, false);
}

void HideManyItems::bindTo(engine::Button& button) {
    button.onClick.addPausingListener([self = engine::Handle<HideManyItems>(this)] {
        HideManyItems* me = self.get();
        // With the component gone, the press carries on without a pause.
        if (!me) return engine::Proceed::now();
        me->hideitems();
        return engine::Proceed::after(kPauseSeconds);
    });
}
