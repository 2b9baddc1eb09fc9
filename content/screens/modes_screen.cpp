/*
 * Lays out a page of three cards under a top bar, each card opening one play mode by screen name.
 * Nothing is kept after building: the buttons carry their target screens.
 */
#include "content/screens/modes_screen.h"

#include "catalogue/screen_names.h"
#include "content/screens/play_screens.h"
#include "content/screens/screen_kit.h"
#include "content/screens/vehicle_screen.h"

namespace content {

namespace {

using engine::GameObject;

// A card with the mode's name, what it is, and a Play button that opens its screen.
void modeCard(GameObject& parent, const std::string& name, const std::string& title, const std::string& line,
              const std::string& screen, float y) {
    GameObject& card = kit::panel(parent, name).gameObject();
    kit::place(card, {0.5f, 1}, {528, 260}, {0, y});
    auto& heading = kit::label(card, "Title", title, kit::kTitleSize);
    heading.fontStyle = engine::FontStyle::Bold;
    kit::place(heading.gameObject(), {0.5f, 1}, {480, 56}, {0, -24});
    kit::place(kit::label(card, "Line", line, kit::kSmallSize, kit::palette().mutedText).gameObject(), {0.5f, 1},
               {480, 80}, {0, -84});
    // The mode's name prefixes the button's, as in "RunnerModePlay", so the three Play buttons can
    // be told apart.
    auto& play = kit::screenButton(card, name + "Play", "Play", screen, kit::ButtonStyle::Accent);
    kit::place(play.gameObject(), {0.5f, 0}, {240, kit::kControlHeight}, {0, 28});
}

}  // namespace

void buildModesScreen(engine::Scene& s, AppServices&) {
    GameObject& canvas = kit::canvas(s);
    kit::background(canvas);
    kit::topBar(canvas, "Play modes", catalogue::kHubScreen);
    // Offsets run down from the top edge, hence negative. Each card is 260 high and the next
    // starts 284 lower, which leaves a gap of 24; a change to the card height in modeCard needs
    // the 284 and 568 changed with it.
    const float top = -kit::kBarHeight - 24;
    modeCard(canvas, "RunnerMode", "Lane runner",
             "Run down three lanes, change lanes and jump, collect the coins and keep clear of the blocks.",
             kRunnerScreen, top);
    modeCard(canvas, "FighterMode", "Fighter", "Walk up to your opponent in the arena and strike until one of you is down.",
             kFighterScreen, top - 284);
    modeCard(canvas, "VehicleMode", "Vehicle", "Drive a car round the ring: pass every checkpoint, set your best lap.",
             kVehicleScreen, top - 568);
    kit::bottomBar(canvas, "");
}

}  // namespace content
