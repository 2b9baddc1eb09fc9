/*
 * Builds a hidden card of two texts and two buttons and ties it to the controller with three
 * listeners: a failure fills in the texts and shows the card, and either button hides it again.
 * Retry calls back into the controller, so a second failure arrives through the same listener and
 * overwrites the old texts. The listeners hold handles and test each one before use, because an
 * event may come when its target is already gone.
 */
#include "content/screens/publish_failed_card.h"

#include "platform/engine/ui_kit.h"

namespace content {

namespace ui = engine::ui;
using engine::GameObject;
using engine::Handle;

namespace {
constexpr float kRow = 56;
}  // namespace

GameObject& addPublishFailedCard(GameObject& canvas, float topInset, UIManager& controller, GameObject& editorPanel) {
    engine::UiImage& face = ui::panel(canvas, "PublishFailedPanel");
    GameObject& card = face.gameObject();
    ui::rectOf(face).place({0.5f, 1}, {0.5f, 1}, {480, 260}, {0, -topInset});
    ui::rectOf(face).overlay = true;
    face.color.a = 1;  // the level under it would muddle the words
    engine::Text& title = ui::label(card, "PublishFailedTitle", "", ui::theme().bodySize, engine::TextAnchor::MiddleCenter);
    title.fontStyle = engine::FontStyle::Bold;
    ui::rectOf(title).place({0.5f, 1}, {0.5f, 1}, {440, 56}, {0, -14});
    engine::Text& why = ui::label(card, "PublishFailedMessage", "", ui::theme().smallSize, engine::TextAnchor::MiddleCenter);
    why.horizontalOverflow = engine::Text::HorizontalOverflow::Wrap;
    ui::rectOf(why).place({0.5f, 1}, {0.5f, 1}, {440, 96}, {0, -72});
    engine::Button& back = ui::button(card, "BackToEditingButton", "Back to editing");
    // The pair is centred: 212 wide at -110 and 110, the buttons span -216 to -4 and 4 to 216,
    // which leaves a gap of 8.
    ui::rectOf(back).place({0.5f, 0}, {0.5f, 0}, {212, kRow}, {-110, 16});
    engine::Button& retry = ui::button(card, "RetryButton", "Retry", ui::ButtonStyle::Accent);
    ui::rectOf(retry).place({0.5f, 0}, {0.5f, 0}, {212, kRow}, {110, 16});
    card.setActive(false);

    const Handle<GameObject> cardHandle(&card);
    const Handle<GameObject> panelHandle(&editorPanel);
    const Handle<UIManager> controllerHandle(&controller);
    controller.onPublishFailed.addListener(
        [cardHandle, t = Handle<engine::Text>(&title), w = Handle<engine::Text>(&why)](const PublishFailure& failure) {
            GameObject* c = cardHandle.get();
            if (!c) return;
            // Both texts are written before the card is switched on, so it does not appear with
            // the words of the previous failure.
            if (engine::Text* text = t.get()) text->text = std::string("Couldn't publish: ") + publishStepTitle(failure.step) + " failed";
            if (engine::Text* text = w.get()) text->text = failure.why;
            c->setActive(true);
        });
    back.onClick.addListener([cardHandle, panelHandle] {
        if (GameObject* c = cardHandle.get()) c->setActive(false);
        if (GameObject* p = panelHandle.get()) p->setActive(true);
    });
    retry.onClick.addListener([cardHandle, controllerHandle] {
        // The card goes before the save starts: if the save reports a failure before it returns,
        // hiding afterwards would take down the new message.
        if (GameObject* c = cardHandle.get()) c->setActive(false);
        if (UIManager* m = controllerHandle.get()) m->saveCurrentScene();
    });
    return card;
}

}  // namespace content
