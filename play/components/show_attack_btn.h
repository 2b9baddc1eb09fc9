#pragma once
// Shows the melee mode's attack button: when it starts, it looks up the object named "btnAttack"
// (an active one; find sees no other), keeps it in attackBtn and switches it on. Frame-loop thread.
#include "platform/engine.h"

class ShowAttackBtn : public engine::Component {
public:
    const char* typeName() const override { return "ShowAttackBtn"; }
    engine::Handle<engine::GameObject> attackBtn;
    void start() override {
        attackBtn = engine::Handle<engine::GameObject>(scene().find("btnAttack"));
        if (engine::GameObject* b = attackBtn.get()) b->setActive(true);
    }
};
