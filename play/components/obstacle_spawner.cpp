/*
 * Keeps a moving window of track around the player: segments are added at a running z position and
 * dropped from the front of a list. beginTrack serves both the first start and a restart, while
 * resetTrack only clears the state and leaves the next update to begin again. They share
 * last_position, which SpawnObject advances and resetTrack rewinds to the value beginTrack saved.
 */
#include "play/components/obstacle_spawner.h"

#include "play/lane_step.h"

namespace {

// The sequence a spawner with seed 0 plays under the manual clock.
constexpr uint32_t kManualClockSeed = 20;

}  // namespace

// The guard lets later spawns continue the random sequence instead of restarting it; resetTrack
// lifts it, so a nonzero seed replays the same choices.
void ObstacleSpawner::seedOnce() {
    if (seeded_) return;
    seeded_ = true;
    uint32_t s = seed;
    if (s == 0) s = engine().isManualClock() ? kManualClockSeed : std::random_device{}();
    random_.seed(s);
}

void ObstacleSpawner::start() { beginTrack(); }

void ObstacleSpawner::beginTrack() {
    // Must be saved before the spawns below move last_position.
    if (!begun_) firstPosition_ = last_position;
    begun_ = true;
    seedOnce();
    instanciated_objects.insert(instanciated_objects.begin(), StartGround);
    for (int i = 0; i < templates_on_start; ++i) SpawnObject();
}

void ObstacleSpawner::resetTrack() {
    if (!begun_) return;
    // StartGround is spared because beginTrack puts it back at the head of the list.
    for (const auto& h : instanciated_objects)
        if (engine::GameObject* g = h.get(); g && h != StartGround) scene().destroy(*g);
    instanciated_objects.clear();
    last_template = {};
    player = {};
    last_position = firstPosition_;
    seeded_ = false;
    begun_ = false;
    restartPending_ = true;
}

void ObstacleSpawner::update() {
    if (restartPending_) {
        restartPending_ = false;
        beginTrack();
    }
    const engine::GameObject* p = player.get();
    // resetTrack empties player, so a restarted track stays at its opening segments until player
    // is set again.
    if (!p) return;
    const float z = p->transform().position().z;
    const engine::GameObject* last = last_template.get();
    // With the defaults the third opening segment lies at 59.8, less than 60 from a player at z =
    // 0, so a fourth is added at 79.7; the next follows once the player passes 19.7.
    if (!last || last->transform().position().z - z < min_distance_to_spawn_new_one) SpawnObject();
    if (!instanciated_objects.empty()) {
        const engine::GameObject* oldest = instanciated_objects.front().get();
        // A segment destroyed by something else is past too: it goes from the list as well.
        if (!oldest || z - oldest->transform().position().z > min_distance_to_delete_first) RemoveFirst();
    }
}

void ObstacleSpawner::SpawnObject() {
    seedOnce();
    std::vector<const engine::GameObject*> live;
    for (const auto& t : templates)
        if (const engine::GameObject* g = t.get()) live.push_back(g);
    // Returning here also keeps live.size() - 1 below from wrapping around on an empty list.
    if (live.empty()) return;
    std::uniform_int_distribution<size_t> pick(0, live.size() - 1);
    engine::GameObject& segment = scene().instantiate(*live[pick(random_)]);
    segment.transform().setPosition({0, 0, last_position});
    segment.transform().setRotation(engine::Quat(1, 0, 0, 0));
    last_template = engine::Handle<engine::GameObject>(&segment);
    instanciated_objects.emplace_back(&segment);
    last_position += play::kSegmentSpacing;
}

void ObstacleSpawner::RemoveFirst() {
    if (instanciated_objects.empty()) return;
    log().info(std::to_string(instanciated_objects.size()));
    if (engine::GameObject* g = instanciated_objects.front().get()) scene().destroy(*g);
    instanciated_objects.erase(instanciated_objects.begin());
    log().info(std::to_string(instanciated_objects.size()));
}
