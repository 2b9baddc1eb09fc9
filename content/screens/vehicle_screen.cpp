#include "content/screens/vehicle_screen.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "content/screens/level_view.h"
#include "content/screens/modes_screen.h"
#include "content/screens/screen_kit.h"
#include "content/templates/car_template.h"
#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"
#include "platform/vehicle.h"
#include "platform/virtual_camera.h"
#include "play/components/check_point_event.h"
#include "play/components/vehicle_free.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
using engine::Scene;
using engine::Vec3;
using engine::Vec4;
namespace ui = engine::ui;

std::string seconds(float s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%05.2f", static_cast<int>(s) / 60, std::fmod(s, 60.0f));
    return buf;
}

// The race and the car's state, over the track.
class RaceHud : public engine::Component {
public:
    const char* typeName() const override { return "RaceHud"; }
    Handle<platform::vehicle::RaceCheckpoints> race;
    Handle<play::VehicleFree> car;
    Handle<engine::Text> laps, lapTime, best, drive;
    void update() override {
        const auto* r = race.get();
        const auto* c = car.get();
        if (!r) return;
        if (auto* t = laps.get()) t->text = "Lap " + std::to_string(r->lapsCompleted() + 1);
        if (auto* t = lapTime.get())
            t->text = r->timing() ? "Time " + seconds(r->currentLapTime()) : "Cross the start line";
        if (auto* t = best.get()) {
            std::string text = r->lapTimes().empty() ? "Last -" : "Last " + seconds(r->lapTimes().back());
            text += r->bestLapTime() ? "   Best " + seconds(*r->bestLapTime()) : "   Best -";
            t->text = text;
        }
        if (auto* t = drive.get(); t && c) {
            const int n = static_cast<int>(c->gearRatios.size());
            const std::string g = c->gear == 0 ? "N" : (c->gear == n - 1 ? "R" : std::to_string(c->gear));
            const auto* rb = c->gameObject().getComponent<engine::RigidBody>();
            const int kmh = rb ? static_cast<int>(std::lround(glm::length(rb->velocity() * Vec3(1, 0, 1)) * 3.6f)) : 0;
            t->text = "Gear " + g + "   " + std::to_string(kmh) + " km/h";
        }
    }
};

GameObject& block(Scene& s, const std::string& name, Vec3 position, Vec3 scale, Vec4 color, float yaw = 0) {
    GameObject& g = s.createObject(name);
    g.addComponent<engine::MeshFilter>().sharedMesh = engine::primitiveMesh(engine::PrimitiveType::Cube);
    g.addComponent<engine::MeshRenderer>().setColor(color);
    g.transform().setPosition(position);
    g.transform().setLocalScale(scale);
    g.transform().setEulerAngles({0, yaw, 0});
    return g;
}

// The track: a rectangle of road 12 wide round a grass field, its centre line from (0, 0) up to
// (0, 80), across to (-40, 80), down to (-40, 0) and back; the car starts at the origin facing +z.
constexpr float kRoad = 12;
const Vec4 kGrass{0.32f, 0.55f, 0.27f, 1};
const Vec4 kAsphalt{0.3f, 0.3f, 0.33f, 1};
const Vec4 kLine{0.95f, 0.95f, 0.95f, 1};

void track(Scene& s) {
    GameObject& ground = block(s, "Ground", {-20, -0.5f, 40}, {600, 1, 600}, kGrass);
    ground.addComponent<engine::BoxCollider>();
    block(s, "RoadEast", {0, 0.005f, 40}, {kRoad, 0.01f, 80 + kRoad}, kAsphalt);
    block(s, "RoadWest", {-40, 0.005f, 40}, {kRoad, 0.01f, 80 + kRoad}, kAsphalt);
    block(s, "RoadNorth", {-20, 0.006f, 80}, {40 + kRoad, 0.01f, kRoad}, kAsphalt);
    block(s, "RoadSouth", {-20, 0.006f, 0}, {40 + kRoad, 0.01f, kRoad}, kAsphalt);
    // Tyre walls at the outer corners, to see the turns coming.
    const Vec3 corners[4] = {{8, 0.5f, 88}, {-48, 0.5f, 88}, {-48, 0.5f, -8}, {8, 0.5f, -8}};
    for (int i = 0; i < 4; ++i) {
        GameObject& w = block(s, "Barrier" + std::to_string(i), corners[i], {3, 1, 3}, {0.9f, 0.5f, 0.1f, 1});
        w.addComponent<engine::BoxCollider>();
    }
}

}  // namespace

void buildVehicleScreen(Scene& s, AppServices&) {
    level_view::light(s);
    track(s);

    GameObject& raceObject = s.createObject("RaceCheckpoints");
    auto& race = raceObject.addComponent<platform::vehicle::RaceCheckpoints>();
    race.trackName = kVehicleTrackName;
    struct Gate {
        Vec3 at;
        float yaw;
    };
    const Gate gates[4] = {{{0, 1.5f, 8}, 0}, {{-20, 1.5f, 80}, 90}, {{-40, 1.5f, 40}, 0}, {{-20, 1.5f, 0}, 90}};
    for (int i = 0; i < 4; ++i) {
        GameObject& cp = s.createObject("Checkpoint" + std::to_string(i));
        cp.transform().setPosition(gates[i].at);
        cp.transform().setEulerAngles({0, gates[i].yaw, 0});
        auto& trigger = cp.addComponent<engine::BoxCollider>();
        trigger.isTrigger = true;
        trigger.size = {kRoad, 3, 1};
        cp.addComponent<play::CheckPointEvent>().checkpointManager = race;
        race.checkpoints.emplace_back(cp);
        // The line across the road.
        block(s, "Line" + std::to_string(i), {gates[i].at.x, 0.012f, gates[i].at.z}, {kRoad, 0.01f, i == 0 ? 1.0f : 0.4f},
              i == 0 ? kLine : Vec4{0.95f, 0.8f, 0.1f, 1}, gates[i].yaw);
    }

    GameObject& car = s.adopt(carTemplate("Player"));
    car.transform().setPosition({0, 0.8f, 0});

    GameObject& cam = level_view::cameraAt(s, {0, 6.3f, -12}, {20, 0, 0});
    auto& rig = cam.addComponent<platform::vcam::VirtualCamera>();
    rig.follow = car;
    rig.lookAt = car;
    rig.followOffset = {0, 5.5f, -12};
    rig.offsetSpace = platform::vcam::OffsetSpace::TargetHeading;
    rig.damping = {0.25f, 0.25f, 0.25f};

    GameObject& canvas = kit::canvas(s);
    GameObject& bar = kit::topBar(canvas, "Vehicle", kModesScreen);
    bar.setName("TopBar");
    auto& hud = canvas.addComponent<RaceHud>();
    hud.race = race;
    hud.car = Handle<play::VehicleFree>(car.getComponent<play::VehicleFree>());
    auto line = [&](const std::string& name, float y, int size) -> engine::Text& {
        engine::UiImage& box = ui::panel(canvas, name + "Panel");
        box.raycastTarget = false;
        ui::rectOf(box).place({0.5f, 1}, {0.5f, 1}, {552, static_cast<float>(size) + 20}, {0, y});
        engine::Text& t = ui::label(box.gameObject(), name, "", size, engine::TextAnchor::MiddleCenter);
        t.color = ui::theme().text;
        ui::rectOf(t).stretch(8, 2, 8, 2);
        return t;
    };
    const float top = -kit::kBarHeight - 8;
    engine::Text& laps = line("LapCounter", top, 40);
    laps.fontStyle = engine::FontStyle::Bold;
    hud.laps = laps;
    hud.lapTime = line("LapTime", top - 68, ui::theme().bodySize);
    hud.best = line("LapTimes", top - 116, ui::theme().smallSize);
    hud.drive = line("Drive", top - 158, ui::theme().smallSize);
    engine::UiImage& hintBox = ui::panel(canvas, "HintPanel");
    hintBox.raycastTarget = false;
    ui::rectOf(hintBox).place({0.5f, 0}, {0.5f, 0}, {552, 64}, {0, 24});
    engine::Text& hint = ui::label(hintBox.gameObject(), "Hint", "W gas, S brake, A D steer, Left Ctrl reverse",
                                   ui::theme().smallSize, engine::TextAnchor::MiddleCenter);
    hint.color = ui::theme().text;
    ui::rectOf(hint).stretch(8, 2, 8, 2);
}

}  // namespace content
