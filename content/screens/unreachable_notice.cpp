/*
 * The probe's verdict drives the card: on every late update its active state is made to match
 * showing(), and the widgets it replaces are switched off while it is up. The component sits on
 * the canvas, not on the card, because the card starts inactive and something must be left running
 * to show it.
 */
#include "content/screens/unreachable_notice.h"

#include "content/screens/screen_kit.h"

namespace content {

bool UnreachableNotice::showing() const {
    const BackendProbe* p = probe.get();
    return p && p->reach == BackendProbe::Reach::Unreachable;
}

void UnreachableNotice::lateUpdate() {
    engine::GameObject* panel = card.get();
    if (!panel) return;
    const bool show = showing();
    if (panel->activeSelf() != show) panel->setActive(show);
    if (!show) return;
    // Repeated each frame while the card is up, so a widget that other code switches on again is
    // hidden before drawing. Nothing here switches them back on when the card goes.
    for (const auto& h : hideWhileShown)
        if (engine::GameObject* o = h.get(); o && o->activeSelf()) o->setActive(false);
}

UnreachableNotice& unreachableCard(engine::GameObject& canvas, BackendProbe& probe, const std::string& line,
                                   const std::string& retryScreen,
                                   std::function<void(UnreachableNotice&)> playOffline) {
    using engine::GameObject;
    GameObject& card = kit::panel(canvas, "Unreachable").gameObject();
    kit::place(card, {0.5f, 0.5f}, {496, 320}, {0, -32});
    kit::place(kit::label(card, "Title", kUnreachableTitle, kit::kTitleSize).gameObject(), {0.5f, 1}, {460, 56},
               {0, -28});
    kit::place(kit::label(card, "Line", line, kit::kSmallSize, kit::palette().mutedText).gameObject(), {0.5f, 1},
               {460, 96}, {0, -88});
    auto& retry = kit::screenButton(card, kRetryButton, "Retry", retryScreen, kit::ButtonStyle::Accent);
    // The buttons are 200 wide and centred 112 either side of the middle, which leaves a gap of 24
    // between them.
    kit::place(retry.gameObject(), {0.5f, 0}, {200, kit::kControlHeight}, {-112, 32});
    auto& offline = kit::button(card, kPlayOfflineButton, "Play offline");
    kit::place(offline.gameObject(), {0.5f, 0}, {200, kit::kControlHeight}, {112, 32});
    engine::ui::rectOf(card).overlay = true;  // it lies over the screen's middle on purpose
    card.setActive(false);

    auto& notice = canvas.addComponent<UnreachableNotice>();
    notice.probe = engine::Handle<BackendProbe>(&probe);
    notice.card = card;
    // The listener holds a weak handle, so a press after the notice is gone does nothing.
    offline.onClick.addListener([to = engine::Handle<UnreachableNotice>(&notice), act = std::move(playOffline)] {
        if (UnreachableNotice* n = to.get()) act(*n);
    });
    return notice;
}

}  // namespace content
