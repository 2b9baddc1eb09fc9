/*
 * Steps back one build index from the active scene, or from this component's own scene when none
 * is active.
 */
#include "editor/components/go_back.h"

void goBack::gobackscene() {
    const engine::Scene* active = engine().activeScene();
    (void)engine().loadScreen((active ? active->buildIndex() : scene().buildIndex()) - 1);
}
