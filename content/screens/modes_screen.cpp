#include "content/screens/modes_screen.h"

#include "catalogue/screen_names.h"
#include "content/play_modes.h"
#include "platform/engine/ui_kit.h"
#include "content/screens/screen_kit.h"

namespace content {

namespace {

using engine::GameObject;

constexpr float kCardHeight = 260;
constexpr float kGap = 24;

// A card with the mode's name, what it is, and a Play button that opens its screen.
void modeCard(GameObject& list, const PlayMode& mode) {
    GameObject& card = kit::panel(list, std::string(mode.card.name)).gameObject();
    card.addComponent<engine::LayoutElement>().preferredHeight = kCardHeight;
    auto& heading = kit::label(card, "Title", std::string(mode.card.title), kit::kTitleSize);
    heading.fontStyle = engine::FontStyle::Bold;
    kit::place(heading.gameObject(), {0.5f, 1}, {480, 56}, {0, -24});
    kit::place(kit::label(card, "Line", std::string(mode.card.line), kit::kSmallSize, kit::palette().mutedText).gameObject(),
               {0.5f, 1}, {480, 80}, {0, -84});
    auto& play = kit::screenButton(card, std::string(mode.card.name) + "Play", "Play", mode.screen, kit::ButtonStyle::Accent);
    kit::place(play.gameObject(), {0.5f, 0}, {240, kit::kControlHeight}, {0, 28});
}

}  // namespace

void buildModesScreen(engine::Scene& s, AppServices&) {
    GameObject& canvas = kit::canvas(s);
    kit::background(canvas);
    kit::topBar(canvas, "Play modes", catalogue::kHubScreen);
    // The cards in a column between the bars, scrolling once there are more than fit.
    engine::ScrollRect& scroller = engine::ui::scrollView(canvas, "ModesList", engine::ui::ScrollAxis::Vertical, kGap);
    engine::ui::rectOf(scroller).stretch(24, kit::kBarHeight + 24, 24, kit::kBarHeight + 12);
    scroller.gameObject().getComponent<engine::UiImage>()->color.a = 0;
    GameObject& list = *scroller.content.get();
    for (const PlayMode& mode : playModes())
        if (!mode.card.title.empty()) modeCard(list, mode);
    kit::bottomBar(canvas, "");
}

}  // namespace content
