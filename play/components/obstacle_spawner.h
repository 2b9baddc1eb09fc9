#pragma once
// The lane runner's track: segments spawned ahead of the player and removed behind it.
//
// When it starts, StartGround (the ground already in the scene) becomes the first entry of the
// segment list and templates_on_start segments follow. A segment is one of `templates`, chosen
// uniformly at random, placed unturned at (0, 0, last_position); each lies 19.9 further along z
// than the one before, the first at z = 20. Every frame, with a player: one segment is spawned when
// the last one is less than min_distance_to_spawn_new_one ahead of the player (or when none has
// been spawned yet), then the oldest is removed when the player is more than
// min_distance_to_delete_first past it. Without a player nothing is spawned or removed; without
// templates nothing is spawned.
//
// The choice among templates is random but repeatable: a nonzero `seed` fixes the sequence; 0
// takes a fixed sequence under the engine's manual clock (so a scripted run plays the same track
// every time) and a fresh one otherwise.
//
// Hooks and calls: frame-loop thread only. Ownership: the templates are asset templates owned by
// their catalogue, held weakly; the segments belong to the screen (roots), listed by weak handles.
// RemoveFirst logs the list's count before and after.
#include <cstdint>
#include <random>
#include <vector>

#include "platform/engine.h"

class ObstacleSpawner : public engine::Component {
public:
    const char* typeName() const override { return "ObstacleSpawner"; }

    engine::Handle<engine::GameObject> player;
    std::vector<engine::Handle<engine::GameObject>> templates;
    int templates_on_start = 3;
    engine::Handle<engine::GameObject> StartGround;
    float last_position = 20;
    engine::Handle<engine::GameObject> last_template;
    std::vector<engine::Handle<engine::GameObject>> instanciated_objects;  // oldest first
    float min_distance_to_spawn_new_one = 60;
    float min_distance_to_delete_first = 30;
    uint32_t seed = 0;

    void start() override;
    void update() override;

    // Spawns one segment (nothing without templates).
    void SpawnObject();
    // Destroys the oldest segment and drops it from the list (nothing when the list is empty).
    void RemoveFirst();
    // Takes the track back to before its start: every spawned segment destroyed, the list empty,
    // no player, last_position and the choice of templates as they were when it started. The next
    // frame it ticks starts the track again as its start did (StartGround and templates_on_start
    // segments), so every run after a reset plays the same track as the first.
    void resetTrack();

private:
    std::mt19937 random_;
    bool seeded_ = false;
    bool begun_ = false;
    bool restartPending_ = false;  // reset after a start: the next tick begins the track
    float firstPosition_ = 20;
    void seedOnce();
    void beginTrack();
};
