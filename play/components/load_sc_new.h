#pragma once
// The bootstrap and wiring of a lane-runner screen that plays the level "iladho2".
//
// When it starts it builds "iladho2" from "DownloadedLevels/iladho2_CustomLevel.json"
// (play/components/level_build_routine.h, with its "FOUND" line), switches playerScrp off and
// PlaneRunnerActivate on.
//
// Every frame it looks up the object named "RunnerPlayer" (kept in runplayer). While there is one,
// "found" + its name is logged, the rig follows it (the segment spawner's player, "kajamaa" + its
// name, and the virtual camera's target) and the player's scripts are switched on; then the object named "PlaneRunner", if one is there, is switched off. Without a runner
// player the frame's wiring ends at once. Rebuilt objects arrive frames after the start, so the
// wiring takes hold in the first frame in which the player exists.
//
// runGame (the start button) starts the rig's run (the play camera, the play controls and the
// track, which starts the score keeper); it logs
// "kajamaa" + the spawner's player and "kacoin" + the score keeper's coin label.
//
// Frame-loop thread only. Every object is a weak handle set by the screen; a missing one is passed
// over. The catalogue is borrowed (main owns it), wired by the screen builder.
#include <string>

#include "play/components/runner_rig.h"
#include "platform/asset_catalogue.h"
#include "platform/engine.h"

class LoadScNew : public engine::Component {
public:
    static constexpr const char* kLevel = "iladho2";

    const char* typeName() const override { return "LoadScNew"; }
    platform::assets::AssetCatalogue* assets = nullptr;

    play::RunnerRig rig;
    engine::Handle<engine::GameObject> PlaneRunnerActivate;
    engine::Handle<engine::GameObject> runplayer;

    void start() override;
    void update() override;
    void runGame();
    void spawnLevel2(const std::string& name);
};
