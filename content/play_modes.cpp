/*
 * Holds the table of play modes that buildOrder walks to append a screen and its builder per row,
 * so moving a row changes build indexes.
 */
#include "content/play_modes.h"

#include "content/screens/endless_screen.h"
#include "content/screens/play_screens.h"
#include "content/screens/scene_packs_screen.h"
#include "content/screens/vehicle_screen.h"

namespace content {

const std::vector<PlayMode>& playModes() {
    // A row reads screen, builder, level, then the card's name, title and line. The first three
    // rows name levels that builtInLevels also lists; the last two pass an empty level. The table
    // is built on the first call, and later calls return the same one.
    static const std::vector<PlayMode> modes = {
        {kRunnerScreen, buildRunnerScreen, "iladho2",
         {"RunnerMode", "Lane runner",
          "Run down three lanes, change lanes and jump, collect the coins and keep clear of the blocks."}},
        {kFighterScreen, buildFighterScreen, "fighter",
         {"FighterMode", "Fighter", "Walk up to your opponent in the arena and strike until one of you is down."}},
        {kVehicleScreen, buildVehicleScreen, "ring",
         {"VehicleMode", "Vehicle", "Drive a car round the ring: pass every checkpoint, set your best lap."}},
        {kEndlessScreen, buildEndlessScreen, "",
         {"EndlessMode", "Endless",
          "The track comes at you: jump the obstacles with Space or a tap, and go as far as you can."}},
        {kScenePacksScreen, buildScenePacksScreen, "",
         {"ScenePacksMode", "Scene packs", "Download a pack of scenes from the game server and play its first scene."}},
    };
    return modes;
}

}  // namespace content
