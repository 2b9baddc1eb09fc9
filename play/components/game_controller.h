#pragma once
// The restart button's handler on the lane runner's game-over panel. Restart sets the time scale
// back to 1 and logs "restart click"; logs "Nameu: " + the name of every root object and, on the
// root object named "GameStart", brings the editor back to its building layout
// (HideObjects_Runner::stopGame; a screen without one just goes on); then hides the game-over
// canvas. The obstacle hit that ended the run is cleared too (the global "HitObstacl" back to 0,
// when the screen keeps it), so the score keeper does not end the next run with it.
//
// Frame-loop thread only. CanvastoHide is a weak handle set by the screen.
#include "platform/engine.h"

class GameController : public engine::Component {
public:
    const char* typeName() const override { return "GameController"; }
    engine::Handle<engine::GameObject> CanvastoHide;
    void Restart();
};
