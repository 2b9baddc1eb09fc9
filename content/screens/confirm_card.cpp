/*
 * Builds the card once, hidden and with both buttons wired, and hands back weak handles through
 * which a caller shows it. Each ask() only swaps the question and switches the card on; the line,
 * captions and callbacks stay as built, so one card serves repeated questions.
 */
#include "content/screens/confirm_card.h"

#include "platform/engine/ui_kit.h"

namespace content {

namespace ui = engine::ui;
using engine::GameObject;
using engine::Handle;

namespace {
constexpr float kRow = 56;
}  // namespace

void ConfirmCard::ask(const std::string& question) const {
    GameObject* card = card_.get();
    if (!card) return;
    // Set before the card shows, so the previous question doesn't appear with it; without the
    // label the card still opens.
    if (engine::Text* q = question_.get()) q->text = question;
    card->setActive(true);
}

ConfirmCard confirmCard(GameObject& canvas, const ConfirmCardText& text, float topInset, std::function<void()> action,
                        std::function<void()> onCancel) {
    engine::UiImage& face = ui::panel(canvas, text.name);
    GameObject& card = face.gameObject();
    ui::rectOf(face).place({0.5f, 1}, {0.5f, 1}, {480, 240}, {0, -topInset});
    ui::rectOf(face).overlay = true;  // over the screen's controls on purpose
    face.color.a = 1;                 // what is under it would show through and muddle the question
    engine::Text& question = ui::label(card, text.name + "Title", "", ui::theme().bodySize, engine::TextAnchor::MiddleCenter);
    ui::rectOf(question).place({0.5f, 1}, {0.5f, 1}, {440, 64}, {0, -16});
    engine::Text& line = ui::label(card, text.name + "Line", text.line, ui::theme().smallSize,
                                   engine::TextAnchor::MiddleCenter);
    ui::rectOf(line).place({0.5f, 1}, {0.5f, 1}, {440, 56}, {0, -84});
    engine::Button& cancel = ui::button(card, text.name + "Cancel", text.cancel);
    ui::rectOf(cancel).place({0.5f, 0}, {0.5f, 0}, {200, kRow}, {-110, 16});
    engine::Button& sure =
        ui::button(card, text.name + "Confirm", text.confirm, text.destructive ? ui::ButtonStyle::Plain : ui::ButtonStyle::Accent);
    // Two buttons 200 wide, centred at -110 and 110, span -210 to -10 and 10 to 210: a gap of 20,
    // inside the card's 480.
    ui::rectOf(sure).place({0.5f, 0}, {0.5f, 0}, {200, kRow}, {110, 16});
    if (text.destructive) {
        sure.gameObject().getComponent<engine::UiImage>()->color = ui::theme().danger;
        engine::Text& caption = *sure.gameObject().getComponentInChildren<engine::Text>();
        caption.color = engine::Vec4(1);
        caption.fontStyle = engine::FontStyle::Bold;
    }
    card.setActive(false);
    const Handle<GameObject> h(&card);
    cancel.onClick.addListener([h, onCancel = std::move(onCancel)] {
        if (GameObject* c = h.get()) c->setActive(false);
        if (onCancel) onCancel();
    });
    sure.onClick.addListener([h, action = std::move(action)] {
        // Hidden before the action runs, so an action that asks again leaves the card showing. The
        // action doesn't depend on the handle: it runs even if the card is no longer found.
        if (GameObject* c = h.get()) c->setActive(false);
        if (action) action();
    });
    return ConfirmCard(card, question);
}

}  // namespace content
