/*
 * Steers a computer-driven fighter on each update: it finds a target, walks towards it, then
 * stands and strikes at intervals. Losing the target from sight, or having none fit to fight, sets
 * its movement to zero, so an earlier walk does not carry on.
 */
#include "platform/character.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace platform::character {

void OpponentFighter::update() {
    Character* me = gameObject().getComponent<Character>();
    if (!me || me->isKnockedOut()) return;
    engine::GameObject* t = target.get();
    if (!t && !targetTag.empty()) {
        t = scene().findWithTag(targetTag);
        // The tag search can find this very fighter; dropping it leaves the target empty, so the
        // next update searches again.
        if (t == &gameObject()) t = nullptr;
        target = engine::Handle<engine::GameObject>(t);
    }
    Character* them = t ? t->getComponent<Character>() : nullptr;
    if (!t || !t->activeInHierarchy() || (them && them->isKnockedOut())) {
        me->move(engine::Vec3(0));
        return;
    }
    engine::Vec3 offset = t->transform().position() - transform().position();
    // Height is ignored, so both range checks and the walking direction are horizontal.
    offset.y = 0;
    const float dist = glm::length(offset);
    if (dist > sightRange) {
        me->move(engine::Vec3(0));
        return;
    }
    // Walks until well within reach, then stands, faces and strikes.
    if (dist > me->attackReach * 0.8f) {
        // Dividing by the distance gives a direction of length 1. With a reach of 2 it walks while
        // farther than 1.6.
        me->move(offset / dist);
        return;
    }
    me->move(engine::Vec3(0));
    me->face(t->transform().position());
    const double now = time().time();
    // The wait restarts only when attack() reports success, so a refused blow is tried again on
    // the next update; the tiny term absorbs rounding in the subtraction.
    if (now - lastAttack_ + 1e-9 >= attackEverySeconds && me->attack()) lastAttack_ = now;
}

}  // namespace platform::character
