#pragma once
// The card a play screen shows instead of an empty arena when its level cannot be opened: "This
// level can't be opened", the reason, and Back to the game's page. Built hidden, over everything
// on the screen (its own canvas), covering the whole view so nothing under it can be pressed.
//
// Screen building only; the card and its parts belong to the screen.
#include <string>

#include "platform/engine.h"

namespace content {

struct UnopenableCard {
    engine::Handle<engine::GameObject> card;
    engine::Handle<engine::Text> reason;
};

UnopenableCard addUnopenableCard(engine::Scene& s, const std::string& backScreen);

}  // namespace content
