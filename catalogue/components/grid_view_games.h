#pragma once
// The game grids' selection: the published game chosen last in a grid, which the detail view and
// the play screen "testplayer" read. Only the selection lives here so far; the grids themselves
// (tiles, play counts, the tap that writes these fields) come with the catalogue's screens.
// Frame-loop thread only.
#include <string>

#include "platform/engine.h"

class GridViewGames : public engine::Component {
public:
    const char* typeName() const override { return "GridViewGames"; }
    // The chosen game's name and the play-count text its tile showed. Kept across screens, never
    // cleared.
    static inline std::string scenenamexs;
    static inline std::string passednums;
};
