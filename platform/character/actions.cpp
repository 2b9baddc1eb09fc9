/*
 * Runs action lists and implements the steps that change a global variable or destroy an object.
 * Actions::execute passes the list itself to each step, which reaches the scene, the log and its
 * own object through it. The steps here report done even when they could do nothing, so a variable
 * that can't be changed costs a warning and the list goes on.
 */
#include "platform/character.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace platform::character {

namespace {

// The store the action changes; warns when the screen has none.
GlobalVariables* storeFor(Actions& actions, const std::string& variable) {
    GlobalVariables* g = GlobalVariables::of(actions.scene());
    if (!g)
        actions.log().warning("Global variable '" + variable + "' couldn't be changed because the screen '" +
                              actions.scene().name() + "' has no global variables");
    return g;
}

}  // namespace

Actions::Actions(const Actions& other) : Component(other) {
    actions.reserve(other.actions.size());
    // clone() keeps each step's concrete type and gives the new list steps of its own.
    for (const auto& a : other.actions) actions.push_back(a->clone());
}

void Actions::execute(engine::GameObject* target) {
    // Tested once, so a step that switches the list off doesn't stop this run.
    if (!isActiveAndEnabled()) return;
    // By index: an action may add to the list; the ones added run too.
    for (size_t i = 0; i < actions.size(); ++i)
        if (!actions[i]->instantExecute(target, *this, static_cast<int>(i))) return;
}

bool ActionVariableAdd::instantExecute(engine::GameObject*, Actions& actions, int) {
    if (GlobalVariables* g = storeFor(actions, variable)) {
        if (auto r = g->add(variable, amount); !r) actions.log().warning(r.error().message);
    }
    return true;
}

bool ActionVariableSet::instantExecute(engine::GameObject*, Actions& actions, int) {
    if (GlobalVariables* g = storeFor(actions, variable)) g->set(variable, value);
    return true;
}

bool ActionDestroy::instantExecute(engine::GameObject* target, Actions& actions, int) {
    engine::GameObject* victim = what == DestroyWhat::Self ? &actions.gameObject() : target;
    if (victim) actions.scene().destroy(*victim);
    return true;
}

}  // namespace platform::character
