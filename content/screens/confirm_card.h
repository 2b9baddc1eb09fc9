#pragma once
// A card that asks before something that cannot be taken back: a question, a line saying what
// follows, a way out and the action itself. It starts hidden; ask() shows it with its question,
// the way out hides it, the action hides it and then runs. Built on a canvas above what it
// covers, at the top of the screen (under a top bar of `topInset` units).
//
// Screen building and frame-loop thread only. The card and its buttons belong to the screen;
// the handle it returns goes with them.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/engine/ui.h"

namespace content {

struct ConfirmCardText {
    std::string name;      // the card's object; its buttons are name + "Cancel" / name + "Confirm"
    std::string line;      // what follows the action, under the question
    std::string cancel;    // the way out's caption
    std::string confirm;   // the action's caption
    bool destructive = true;  // the action's button in the danger colour, else the accent
};

class ConfirmCard {
public:
    ConfirmCard() = default;
    ConfirmCard(engine::GameObject& card, engine::Text& question) : card_(&card), question_(&question) {}
    // Shows the card asking question (nothing when the screen has gone).
    void ask(const std::string& question) const;

private:
    engine::Handle<engine::GameObject> card_;
    engine::Handle<engine::Text> question_;
};

// onCancel, when given, runs after the way out has hidden the card.
ConfirmCard confirmCard(engine::GameObject& canvas, const ConfirmCardText& text, float topInset,
                        std::function<void()> action, std::function<void()> onCancel = {});

}  // namespace content
