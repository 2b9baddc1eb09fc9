/*
 * Scrolls a fixed set of tiles past a still camera and reuses them in a ring. spawnChain fills
 * spawnedTiles in track order, and recycleOne relies on that order: the front is the next tile to
 * pass the camera, the back is where the chain ends. update moves the chain before it tests the
 * front tile, so the test sees this frame's positions.
 */
#include "play/components/sc_ground_generator.h"

#include <cmath>

namespace {

// The sequence of a generator with seed 0 under the manual clock.
constexpr uint32_t kManualClockSeed = 500;
const engine::Vec4 kRed{1, 0, 0, 1};
const engine::Vec4 kGreen{0, 1, 0, 1};

std::string wholePart(float v) { return std::to_string(static_cast<long long>(std::trunc(v))); }

}  // namespace

void SC_GroundGenerator::start() {
    instance = engine::Handle<SC_GroundGenerator>(this);
    uint32_t s = seed;
    if (s == 0) s = engine().isManualClock() ? kManualClockSeed : std::random_device{}();
    random_.seed(s);
    spawnChain();
}

void SC_GroundGenerator::spawnChain() {
    const SC_PlatformTile* tile = tileTemplate.get();
    if (tilesToPreSpawn > 0 && !tile) {
        log().info("SC_GroundGenerator: no tile template, no tiles");
        return;
    }
    const engine::GameObject* sp = startPoint.get();
    engine::Vec3 next = sp ? sp->transform().position() : transform().position();
    for (int i = 0; i < tilesToPreSpawn; ++i) {
        engine::GameObject& g = scene().instantiate(tile->gameObject(), &gameObject());
        // Subtracting the local offset puts the tile's start point, not its origin, on next: with
        // next at z 0 and a start point at local z -5, the origin goes to z 5.
        g.transform().setPosition(next - tile->startOffset());
        g.transform().setRotation(engine::Quat(1, 0, 0, 0));
        SC_PlatformTile* copy = g.getComponent<SC_PlatformTile>();
        // The lowest bit is forced on because a seed of 0 would make the tile choose its own; a
        // drawn 42 becomes 43. It must be set before the first obstacle is picked, since the tile
        // seeds itself only once.
        copy->seed = static_cast<uint32_t>(random_()) | 1u;
        if (i < tilesWithoutObstacles) copy->DeactivateAllObstacles();
        else copy->ActivateRandomObstacle();
        next = copy->endPosition();
        spawnedTiles.emplace_back(copy);
    }
}

void SC_GroundGenerator::update() {
    const float dt = time().deltaTime();
    if (gameStarted && !gameOver) {
        if (!spawnedTiles.empty())
            if (const SC_PlatformTile* first = spawnedTiles.front().get())
                transform().translate(-first->transform().forward() * dt * scrollSpeed());
        // Score feeds back into the speed: ten seconds at 12 give 120 points, and the chain then
        // scrolls at 12 + 120 / 500 = 12.24.
        score += dt * movingSpeed;
    }
    recycleOne();
    readKeys();
}

void SC_GroundGenerator::recycleOne() {
    if (spawnedTiles.empty()) return;
    SC_PlatformTile* first = spawnedTiles.front().get();
    if (!first) {
        // Destroyed by something else: it leaves the chain.
        spawnedTiles.pop_front();
        // Dropping a dead entry uses up this frame's turn; the next tile is looked at in the next
        // frame.
        return;
    }
    const engine::Camera* cam = mainCamera.get();
    if (!cam) return;
    const engine::Vec4 inView = cam->worldToCameraMatrix() * engine::Vec4(first->endPosition(), 1);
    // Points ahead of the camera have positive z here, so a tile stays until its end point is
    // behind.
    if (inView.z >= 0) return;
    const SC_PlatformTile* last = spawnedTiles.back().get();
    // If the last tile is gone, the first one's own end serves instead, and the tile moves ahead
    // by its own length.
    const engine::Vec3 end = last ? last->endPosition() : first->endPosition();
    first->transform().setPosition(end - first->startOffset());
    first->ActivateRandomObstacle();
    spawnedTiles.push_back(spawnedTiles.front());
    spawnedTiles.pop_front();
}

void SC_GroundGenerator::readKeys() {
    if (!gameOver && gameStarted) return;
    const engine::Input& in = input();
    if (!in.getKeyDown(engine::Key::Space) && !in.getMouseButtonDown(0)) return;
    // The game-over case is tested first because gameStarted is still true after a run.
    if (gameOver) engine().loadScreen(scene().name());
    else gameStarted = true;
}

std::string SC_GroundGenerator::scoreText() const { return "Score: " + wholePart(score); }

void SC_GroundGenerator::onGui(engine::Gui& gui) {
    engine::Renderer& screen = engine().renderer();
    // A 200 by 200 box centred on the screen: at 800 by 600 its corner is at 300, 200.
    const engine::Vec4 middle(static_cast<float>(screen.width() / 2 - 100), static_cast<float>(screen.height() / 2 - 100),
                              200, 200);
    if (gameOver)
        gui.label(middle, "Game Over\nYour score is: " + wholePart(score) + "\nPress 'Space' to restart", kRed);
    else if (!gameStarted)
        gui.label(middle, "Press 'Space' to start", kRed);
    gui.label(engine::Vec4(5, 5, 200, 25), scoreText(), kGreen);
}
