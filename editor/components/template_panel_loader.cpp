/*
 * Moves the existing entry objects under the panel; without a panel they stay put.
 */
#include "editor/components/template_panel_loader.h"

void templatePanelLoader::start() {
    engine::GameObject* panel = templatesPanel.get();
    if (!panel) return;
    for (auto& entry : templatesSpawnPoint)
        if (engine::GameObject* g = entry.get()) g->setParent(panel);
}
