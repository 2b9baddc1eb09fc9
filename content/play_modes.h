#pragma once
// The play modes that ship with the app, one row each: the one place that names a mode. The screen
// list registers each mode's screen (in this order, after the published and saved levels' play
// screens), the Modes screen shows a card for each row that has one, and a mode that plays a level
// of its own names it here; that level must be one of the built-in levels (content/levels/, listed
// in content/CMakeLists.txt). A new mode is a new row.
//
// Static data, read on the frame-loop thread while screens are built.
#include <string_view>
#include <vector>

#include "content/screen_list.h"

namespace content {

// The card on the Modes screen that leads to a mode; an empty title shows no card.
struct ModeCard {
    std::string_view name;   // the card's object; its Play button is name + "Play"
    std::string_view title;
    std::string_view line;   // what the mode is, in a sentence
};

struct PlayMode {
    const char* screen;  // the screen's name (its build index follows from the list's order)
    ScreenBuild build;
    std::string_view level;   // the built-in level it plays, or empty
    ModeCard card;
};

const std::vector<PlayMode>& playModes();

}  // namespace content
