#pragma once
// The endless runner: a chain of platform tiles under the generator scrolls towards a camera that
// stays in place, tiles passed by the camera go round to the far end, the score grows with the
// distance, and the start, game-over and score messages are immediate labels.
//
// start builds the chain: tilesToPreSpawn copies of tileTemplate, the first one's startPoint on
// startPoint, each next one's startPoint on the previous endPoint, unturned, children of the
// generator; the first tilesWithoutObstacles are empty, every later one gets a random obstacle.
// update, in this order: while the run is going, the generator (and with it the chain) moves back
// along the first tile's forward at movingSpeed + score / 500 units a second and the score grows
// at movingSpeed a second; then, going or not, when the first tile's endPoint is behind
// mainCamera (negative depth) that tile goes to the end of the chain with a new random obstacle
// (one tile a frame at most); then, while the run is over or not yet started, Space or a press
// of the 3D view (a tap on a touch screen; presses on widgets never reach it) reloads the screen
// when it is over and starts the run otherwise. Without tiles nothing scrolls or recycles; the
// score still grows while the run goes, and the labels and keys work.
//
// Nothing here ends a run: another object of the screen (the runner's player) sets gameOver on
// `instance`. gameStarted is shared by every generator and outlives the screen: once a run has
// started, a reloaded screen (a restart) runs at once.
//
// Hooks: frame-loop thread. Ownership: the tiles are children of the generator's object, listed
// by weak handles; the template (an asset template of its catalogue) and the camera are weak.
#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "play/components/sc_platform_tile.h"
#include "platform/engine.h"

class SC_GroundGenerator : public engine::Component {
public:
    const char* typeName() const override { return "SC_GroundGenerator"; }

    engine::Handle<engine::Camera> mainCamera;
    engine::Handle<engine::GameObject> startPoint;  // its position: where the first tile begins
    engine::Handle<SC_PlatformTile> tileTemplate;
    float movingSpeed = 12;
    int tilesToPreSpawn = 15;
    int tilesWithoutObstacles = 3;
    std::deque<engine::Handle<SC_PlatformTile>> spawnedTiles;  // nearest first
    bool gameOver = false;
    float score = 0;
    // The random obstacles: a nonzero seed fixes them; 0 takes a fixed sequence under the
    // engine's manual clock and a fresh one otherwise.
    uint32_t seed = 0;

    inline static bool gameStarted = false;
    // The generator of the screen that started last (empty once that one is gone).
    inline static engine::Handle<SC_GroundGenerator> instance;

    void start() override;
    void update() override;
    void onGui(engine::Gui& gui) override;

    // The scrolling speed now, units per second.
    float scrollSpeed() const { return movingSpeed + score / 500; }
    // "Score: 12" for a score of 12.9: the whole part.
    std::string scoreText() const;

private:
    std::minstd_rand random_;
    void spawnChain();
    void recycleOne();
    void readKeys();
};
