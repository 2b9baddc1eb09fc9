#pragma once
// Fills the editor's template panel once, when it starts: every entry of templatesSpawnPoint, in
// array order, becomes the panel's last child. Entries already gone are passed over.
// Frame-loop thread only.
#include <vector>

#include "platform/engine.h"

class templatePanelLoader : public engine::Component {
public:
    const char* typeName() const override { return "templatePanelLoader"; }
    engine::Handle<engine::GameObject> templatesPanel;
    std::vector<engine::Handle<engine::GameObject>> templatesSpawnPoint;  // authored
    void start() override;
};
