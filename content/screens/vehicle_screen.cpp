/*
 * Both driving screens come from one stage: light, field, follow camera, HUD and touch pads are
 * built at once, while the level's own objects turn up later. RingSetup starts the level build,
 * then searches the scene's root objects every frame and hands checkpoints to the race and the car
 * to the camera and the HUD. RaceHud only reads that state and rewrites its texts each frame.
 * HoldAxis works the other way, writing finger presses into the controller axes. The parts are
 * linked by handles, which RaceHud and RingSetup test before each use.
 */
#include "content/screens/vehicle_screen.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "catalogue/components/grid_view_games.h"
#include "catalogue/screen_names.h"
#include "content/screens/level_view.h"
#include "content/screens/modes_screen.h"
#include "content/screens/screen_kit.h"
#include "level/data_folder.h"
#include "play/components/level_build_routine.h"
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

// Minutes, then seconds zero-padded to two digits with two decimals: 75.5 gives "1:15.50" and 5
// gives "0:05.00".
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
        // Only the race is required. Until RingSetup has found the car, the lap lines are already
        // filled in and the gear line stays as it was.
        if (!r) return;
        // A level without checkpoints has no lap to time: it is driven freely.
        const bool timed = !r->checkpoints.empty();
        // Shows the lap being driven, not the laps done: with none completed it reads "Lap 1".
        if (auto* t = laps.get()) t->text = timed ? "Lap " + std::to_string(r->lapsCompleted() + 1) : "Free drive";
        if (auto* t = lapTime.get())
            t->text = !timed ? "No checkpoints in this level"
                             : r->timing() ? "Time " + seconds(r->currentLapTime()) : "Cross the start line";
        if (auto* t = best.get()) {
            std::string text = r->lapTimes().empty() ? "Last -" : "Last " + seconds(r->lapTimes().back());
            text += r->bestLapTime() ? "   Best " + seconds(*r->bestLapTime()) : "   Best -";
            t->text = text;
        }
        if (auto* t = drive.get(); t && c) {
            // The gear is an index into gearRatios, where 0 is neutral and the last entry is
            // reverse. With six ratios, 1 to 4 show as numbers and 5 shows as "R".
            const int n = static_cast<int>(c->gearRatios.size());
            const std::string g = c->gear == 0 ? "N" : (c->gear == n - 1 ? "R" : std::to_string(c->gear));
            const auto* rb = c->gameObject().getComponent<engine::RigidBody>();
            // The vertical part of the velocity is zeroed first, so falling or bouncing does not
            // count as speed. The factor 3.6 turns metres per second into km/h: 10 becomes 36.
            const int kmh = rb ? static_cast<int>(std::lround(glm::length(rb->velocity() * Vec3(1, 0, 1)) * 3.6f)) : 0;
            t->text = "Gear " + g + "   " + std::to_string(kmh) + " km/h";
        }
    }
};

// An on-screen pedal or steering pad: held, it pushes a controller axis (the same axes a game
// controller feeds) to value; released, back to 0.
class HoldAxis : public engine::Component {
public:
    const char* typeName() const override { return "HoldAxis"; }
    engine::Input::PadAxis axis = engine::Input::PadAxis::RightTrigger;
    float value = 1;
    void onPointerDown(const engine::PointerEvent&) override { input().setPadAxis(axis, value); }
    void onPointerUp(const engine::PointerEvent&) override { input().setPadAxis(axis, 0); }
    // A pad that is switched off while held may never get its pointer-up, and the axis would stay
    // pushed without this.
    void onDisable() override { input().setPadAxis(axis, 0); }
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

// The field the ring's road lies on (the level brings the road, the gates, the car, rocks and trees).
void field(Scene& s) {
    // The cube is 1 high and centred at -0.5, so the field's top lies at y = 0.
    GameObject& ground = block(s, "Ground", {-20, -0.5f, 40}, {600, 1, 600}, {0.32f, 0.55f, 0.27f, 1});
    ground.addComponent<engine::BoxCollider>();
}

// Builds the level "ring" from "DownloadedLevels" (the app installs it there on its first run) and
// hands what it brings to the screen as it arrives: the checkpoints, in the level's order, to the
// race manager and the race manager to each checkpoint; the car to the camera rig and the HUD.
class RingSetup : public engine::Component {
public:
    const char* typeName() const override { return "RingSetup"; }
    platform::assets::AssetCatalogue* assets = nullptr;
    std::string levelName = kVehicleLevel;
    std::filesystem::path dataDir;
    Handle<platform::vehicle::RaceCheckpoints> race;
    Handle<platform::vcam::VirtualCamera> rig;
    Handle<RaceHud> hud;
    // The result is dropped on purpose: update() finds what the build creates by looking in the
    // scene.
    void start() override {
        (void)play::buildLevel(*this, assets, levelName, level::DataFolder(dataDir).downloadedLevel(levelName),
                               play::FoundLine::Silent, play::Where::Logged);
    }
    void update() override {
        auto* r = race.get();
        if (!r) return;
        std::vector<GameObject*> gates;
        for (GameObject* g : scene().rootObjects())
            if (g->name() == "Checkpoint" && g->activeInHierarchy()) gates.push_back(g);
        // A changed count is the sign that gates have arrived or gone. The list is then refilled
        // whole, in root order, because that order decides which gate is the start line. Inactive
        // checkpoints are left out above.
        if (gates.size() != r->checkpoints.size()) {
            r->checkpoints.clear();
            for (GameObject* g : gates) {
                r->checkpoints.emplace_back(*g);
                if (auto* e = g->getComponent<play::CheckPointEvent>()) e->checkpointManager = *r;
            }
        }
        // Runs until a car turns up; after that the camera and the HUD keep the handles given
        // here.
        if (!car_) {
            GameObject* car = scene().find("Car");
            if (!car) return;
            car_ = car;
            if (auto* v = rig.get()) {
                v->follow = *car;
                v->lookAt = *car;
                // Comes after the targets are set, so the camera starts at its place behind the
                // car instead of gliding there under the damping.
                v->snap();
            }
            if (auto* h = hud.get()) h->car = Handle<play::VehicleFree>(car->getComponent<play::VehicleFree>());
        }
    }

private:
    Handle<GameObject> car_;
};

}  // namespace

namespace {

// The vehicle mode on `levelName` (a built-in or downloaded level), its Back leading to
// `backScreen`; the level's name is the track's, for its best lap.
void buildVehicleStage(Scene& s, AppServices& services, const std::string& levelName, const std::string& title,
                       const std::string& backScreen) {
    level_view::light(s);
    field(s);

    GameObject& raceObject = s.createObject("RaceCheckpoints");
    auto& race = raceObject.addComponent<platform::vehicle::RaceCheckpoints>();
    race.trackName = levelName;

    GameObject& cam = level_view::cameraAt(s, {0, 6.3f, -12}, {20, 0, 0});
    auto& rig = cam.addComponent<platform::vcam::VirtualCamera>();
    // Measured in the car's heading, so the camera stays 12 behind and 5.5 above it through the
    // turns.
    rig.followOffset = {0, 5.5f, -12};
    rig.offsetSpace = platform::vcam::OffsetSpace::TargetHeading;
    rig.damping = {0.25f, 0.25f, 0.25f};

    GameObject& canvas = kit::canvas(s);
    GameObject& bar = kit::topBar(canvas, title, backScreen);
    bar.setName("TopBar");
    auto& hud = canvas.addComponent<RaceHud>();
    hud.race = race;
    // Makes one HUD row: a panel 20 taller than the font size, hung from the top edge at y, with
    // an empty centred text that RaceHud fills. The panel ignores the pointer, since it is only
    // for reading.
    auto line = [&](const std::string& name, float y, int size) -> engine::Text& {
        engine::UiImage& box = ui::panel(canvas, name + "Panel");
        box.raycastTarget = false;
        ui::rectOf(box).place({0.5f, 1}, {0.5f, 1}, {552, static_cast<float>(size) + 20}, {0, y});
        engine::Text& t = ui::label(box.gameObject(), name, "", size, engine::TextAnchor::MiddleCenter);
        t.color = ui::theme().text;
        ui::rectOf(t).stretch(8, 2, 8, 2);
        return t;
    };
    // Rows start 8 below the top bar, at -104. The first is 40 + 20 = 60 high and ends at -164, so
    // the next, at top - 68 = -172, again leaves 8.
    const float top = -kit::kBarHeight - 8;
    engine::Text& laps = line("LapCounter", top, 40);
    laps.fontStyle = engine::FontStyle::Bold;
    hud.laps = laps;
    hud.lapTime = line("LapTime", top - 68, ui::theme().bodySize);
    hud.best = line("LapTimes", top - 116, ui::theme().smallSize);
    hud.drive = line("Drive", top - 158, ui::theme().smallSize);
    // Pedals at the right, steering at the left, for a finger.
    struct Pad {
        const char* name;
        const char* caption;
        engine::Input::PadAxis axis;
        float value;
        float x;
    };
    // The offsets are pad centres. With pads 120 wide, each pair has a gap of 12 and the outer
    // edges reach 270 from the middle, inside the canvas's half width of 288. Both steering pads
    // drive the same axis, with opposite signs.
    const Pad pads[4] = {{"SteerLeft", "Left", engine::Input::PadAxis::LeftX, -1, -210},
                         {"SteerRight", "Right", engine::Input::PadAxis::LeftX, 1, -78},
                         {"BrakePedal", "Brake", engine::Input::PadAxis::LeftTrigger, 1, 78},
                         {"GasPedal", "Gas", engine::Input::PadAxis::RightTrigger, 1, 210}};
    for (const Pad& p : pads) {
        engine::UiImage& box = ui::panel(canvas, p.name, ui::theme().surface);
        ui::rectOf(box).place({0.5f, 0}, {0.5f, 0}, {120, 120}, {p.x, 24});
        engine::Text& t = ui::label(box.gameObject(), std::string(p.name) + "Label", p.caption, ui::theme().bodySize,
                                    engine::TextAnchor::MiddleCenter);
        t.color = ui::theme().text;
        // The label covers the whole pad, so it must let the press through to the box that carries
        // HoldAxis.
        t.raycastTarget = false;
        ui::rectOf(t).stretch();
        auto& hold = box.gameObject().addComponent<HoldAxis>();
        hold.axis = p.axis;
        hold.value = p.value;
    }
    engine::UiImage& hintBox = ui::panel(canvas, "HintPanel");
    hintBox.raycastTarget = false;
    // The pads end at 24 + 120 = 144, so the hint sits 12 above them.
    ui::rectOf(hintBox).place({0.5f, 0}, {0.5f, 0}, {552, 56}, {0, 156});
    engine::Text& hint = ui::label(hintBox.gameObject(), "Hint", "W gas, S brake, A D steer, Left Ctrl reverse",
                                   ui::theme().smallSize, engine::TextAnchor::MiddleCenter);
    hint.color = ui::theme().text;
    ui::rectOf(hint).stretch(8, 2, 8, 2);

    // start() reads assets, levelName and dataDir, so they must be filled in here, before the
    // component first runs.
    auto& setup = raceObject.addComponent<RingSetup>();
    setup.assets = services.assets;
    setup.levelName = levelName;
    setup.dataDir = services.dataFolder.root();
    setup.race = race;
    setup.rig = rig;
    setup.hud = hud;
}

}  // namespace

// The built-in level's name serves as both the level to load and the track name for the best lap.
void buildVehicleScreen(Scene& s, AppServices& services) {
    buildVehicleStage(s, services, kVehicleLevel, "Vehicle", kModesScreen);
}

// The chosen game is read once, while the screen is built, so it has to be set before the screen
// opens. The same name is the bar's title and the track's name, which keeps best laps separate for
// each game.
void buildDriveScreen(Scene& s, AppServices& services) {
    buildVehicleStage(s, services, GridViewGames::scenenamexs, GridViewGames::scenenamexs, catalogue::kGameViewScreen);
}

}  // namespace content
