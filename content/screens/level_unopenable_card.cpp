/*
 * Builds a full-view card on a canvas of its own and returns handles to the card and to its still
 * empty reason text. Callers pass both handles to the component that opens the level.
 */
#include "content/screens/level_unopenable_card.h"

#include "content/screens/screen_kit.h"
#include "platform/engine/ui_kit.h"

namespace content {

namespace ui = engine::ui;

UnopenableCard addUnopenableCard(engine::Scene& s, const std::string& backScreen) {
    engine::GameObject& canvas = ui::canvas(s, "UnopenableCanvas", 30);
    engine::UiImage& face = ui::panel(canvas, "LevelUnopenableCard", ui::theme().surface);
    // Full alpha and square corners matter here: a translucent or rounded face would let the
    // screen behind show through.
    face.color.a = 1;
    face.cornerRadius = 0;
    ui::rectOf(face).stretch();
    engine::GameObject& card = face.gameObject();
    engine::Text& title = ui::label(card, "LevelUnopenableTitle", "This level can't be opened", ui::theme().titleSize,
                                    engine::TextAnchor::MiddleCenter);
    title.fontStyle = engine::FontStyle::Bold;
    ui::rectOf(title).place({0.5f, 0.5f}, {0.5f, 0.5f}, {520, 64}, {0, 120});
    engine::Text& reason = ui::label(card, "LevelUnopenableReason", "", ui::theme().bodySize,
                                     engine::TextAnchor::MiddleCenter);
    reason.horizontalOverflow = engine::Text::HorizontalOverflow::Wrap;
    ui::rectOf(reason).place({0.5f, 0.5f}, {0.5f, 0.5f}, {500, 160}, {0, 0});
    engine::Button& back = kit::screenButton(card, "LevelUnopenableBack", "Back", backScreen, kit::ButtonStyle::Accent);
    ui::rectOf(back).place({0.5f, 0.5f}, {0.5f, 0.5f}, {240, 56}, {0, -130});
    // Only the card is hidden, not its canvas, so the returned card handle is enough to show it.
    card.setActive(false);
    return {engine::Handle<engine::GameObject>(&card), engine::Handle<engine::Text>(&reason)};
}

}  // namespace content
