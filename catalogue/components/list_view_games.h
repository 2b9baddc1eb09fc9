#pragma once
// The saved-scene list's selection: the scene chosen last, which the play screen "PlayerWorking"
// reads. Only the selection lives here so far; the list itself (a row per saved scene, the choice
// that writes this field and opens "PlayerWorking") comes with the catalogue's screens.
// Frame-loop thread only.
#include <string>

#include "platform/engine.h"

class ListViewGames : public engine::Component {
public:
    const char* typeName() const override { return "ListViewGames"; }
    // The chosen scene's name. Kept across screens until the next choice.
    static inline std::string scenenamexs;
};
