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
    if (Character* me = gameObject().getComponent<Character>()) strike(*me);
}

void PlayerFighter::strike(Character& me) {
    if (me.state() == FighterState::Idle) {
        // The player aims with the moves, not with the blow: it turns to the nearest fighter in
        // reach, as melee games do, so a strike at an opponent just beside it lands.
        if (const Character* nearest = me.nearestInReach()) me.face(nearest->transform().position());
    }
    me.attack();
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
    if (input().getKeyDown(attackKey)) strike(*me);
}

}  // namespace platform::character
