#include "platform/character.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace platform::character {

// A copy listens to no button yet: the original's listener calls the original.
PlayerFighter::PlayerFighter(const PlayerFighter& other)
    : Component(other), attackKey(other.attackKey), attackButton(other.attackButton) {}

void PlayerFighter::attackPressed() {
    if (!isActiveAndEnabled()) return;
    if (Character* me = gameObject().getComponent<Character>()) me->attack();
}

void PlayerFighter::update() {
    if (!hooked_ && !attackButton.empty()) {
        if (engine::GameObject* g = scene().find(attackButton)) {
            if (auto* button = g->getComponent<engine::Button>()) {
                hooked_ = engine::Handle<engine::Button>(button);
                engine::Handle<PlayerFighter> self(this);
                button->onClick.addListener([self] {
                    if (PlayerFighter* p = self.get()) p->attackPressed();
                });
            }
        }
    }
    Character* me = gameObject().getComponent<Character>();
    if (!me) return;
    me->move({input().getAxis("Horizontal"), 0, input().getAxis("Vertical")});
    if (input().getKeyDown(attackKey)) me->attack();
}

}  // namespace platform::character
