#pragma once
// The lane runner's controls besides the keys the mover reads itself (A, D, Space): the arrow keys
// (left and right change lanes, up jumps), swipes on the 3D view (a quick stroke of at least
// kSwipePixels, mostly sideways: a lane; mostly upwards: a jump) and the on-screen buttons, which
// call left(), right() and jump(). They all act on the Movement of the spawner's player, when it has
// one and this component is on (on the object of the player's scripts, playerScrp).
//
// Swipes come from the first finger (the left mouse button) as the engine's Input sees it: a press
// on a widget never shows there, so pressing a button is no swipe.
//
// Frame-loop thread only. The spawner is a weak handle set by the screen.
#include "play/components/obstacle_spawner.h"
#include "platform/engine.h"

class Movement;

class RunnerControls : public engine::Component {
public:
    static constexpr float kSwipePixels = 48;
    static constexpr double kSwipeSeconds = 0.6;  // unscaled; slower strokes are no swipe

    const char* typeName() const override { return "RunnerControls"; }
    engine::Handle<ObstacleSpawner> spawner;

    void update() override;
    void left();
    void right();
    void jump();

private:
    Movement* mover() const;
    bool pressed_ = false;
    engine::Vec2 pressAt_{0, 0};
    double pressTime_ = 0;
};
