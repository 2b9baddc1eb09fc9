/*
 * Builds the objects a lane run needs in one pass, wires them to each other with handles and
 * returns plain pointers to them in a RunnerStage. The order of building follows the wiring:
 * lanes, HUD texts and restart panel come first, because the score keeper and the mover setup take
 * handles to them, and the spawner comes before the two components that refer to it. The camera,
 * restart panel, spawner, controls and player scripts are left switched off, so building the stage
 * does not start a run. RunnerStage::rig later wraps the switchable pieces in handles for the
 * component that starts one.
 */
#include "content/screens/runner_stage.h"

#include "content/templates/asset_templates.h"
#include "play/components/game_controller.h"
#include "play/components/obstacle_spawner.h"
#include "play/components/runner_controls.h"
#include "play/components/runner_mover_setup.h"
#include "play/components/runner_player_movement.h"
#include "platform/character.h"
#include "platform/engine/render_components.h"
#include "platform/virtual_camera.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
namespace ui = engine::ui;

constexpr float kMargin = 12;
constexpr float kGap = 8;
constexpr float kHudRow = 64;
constexpr float kScoreWidth = 170;
constexpr float kCoinsWidth = 140;
constexpr float kPadHeight = 96;  // the bottom buttons: big enough for a thumb
const Vec4 kHudFace{1, 1, 1, 0.86f};
const Vec4 kDim{0.05f, 0.07f, 0.12f, 0.55f};
// The HUD's top left corner is given this value plus one, so the two layers must be raised
// together.
constexpr int kRestartLayer = 10;  // the restart panel's sorting order over the HUD

// Where the runner's segments start to be spawned and removed: enough track ahead to fill the
// view, and the segment behind the player kept until it is out of sight.
constexpr float kSpawnAhead = 60;
constexpr float kDeleteBehind = 30;

// A caption over a big number, on a panel: what the HUD and the restart panel show.
engine::Text& counter(GameObject& parent, const std::string& name, const std::string& caption, Vec4 face) {
    // The result is the number's text, not the box around it, so callers place the box through the
    // text's parent.
    const ui::Theme& th = ui::theme();
    engine::UiImage& box = ui::panel(parent, name + "Panel", face);
    box.raycastTarget = false;  // the view behind it takes swipes
    engine::Text& title = ui::label(box.gameObject(), name + "Caption", caption, th.smallSize,
                                    engine::TextAnchor::UpperCenter);
    title.color = th.mutedText;
    // The two texts share the box by alignment, not by separate areas. In a box 64 high the
    // caption's area runs from 30 to 60 and the number's from 2 to 42; they overlap by 12, but one
    // text hangs from the top and the other stands on the bottom.
    ui::rectOf(title).stretch(4, 30, 4, 4);
    engine::Text& value = ui::label(box.gameObject(), name, "0", th.titleSize, engine::TextAnchor::LowerCenter);
    value.fontStyle = engine::FontStyle::Bold;
    value.color = th.text;
    ui::rectOf(value).stretch(4, 2, 4, 22);
    return value;
}

// One of the buttons along the bottom edge, `x` units from the middle. At 160 wide, the centres
// -196, 0 and 196 leave gaps of 36 between neighbours. The caption is enlarged through the
// button's Text child, which ui::button has to supply.
engine::Button& padButton(GameObject& parent, const std::string& name, const std::string& caption, float x,
                          ui::ButtonStyle style = ui::ButtonStyle::Plain) {
    engine::Button& b = ui::button(parent, name, caption, style);
    ui::rectOf(b).place({0.5f, 0}, {0.5f, 0}, {160, kPadHeight}, {x, 24});
    b.gameObject().getComponentInChildren<engine::Text>()->fontSize = ui::theme().titleSize;
    return b;
}

}  // namespace

void addPlayGround(engine::Scene& s) {
    // The grid just under y = 0, so a level's own ground plane lies over it instead of flickering
    // with it; the collider's top at 0 all the same.
    GameObject& ground = s.createObject("Ground");
    ground.transform().setPosition({0, -0.02f, 0});
    auto& c = ground.addComponent<engine::BoxCollider>();
    // The object stands at -0.02 and the centre 0.48 below it, at -0.5; half of the height of 1
    // brings the top back to exactly 0.
    c.center = {0, -0.48f, 0};
    c.size = {400, 1, 400};
    ground.addComponent<engine::GroundGrid>().extent = 200;
}

// The scene owns what is created here; the pointers in the result are borrowed and hold only while
// its objects live. `options` is read during the call alone, so what a listener needs from it
// later is copied into the listener.
RunnerStage addRunnerStage(engine::Scene& s, AppServices& services, const RunnerStageOptions& options) {
    RunnerStage st;
    const ui::Theme& th = ui::theme();

    auto& globals = s.createObject("GlobalVariables").addComponent<platform::character::GlobalVariables>();
    // The types are spelled out on purpose: the coin count is defined as text and HitObstacl as a
    // 64-bit integer. Code that reads these globals has to expect the same types.
    globals.define("CoinCount", std::string("0"));
    globals.define("HitObstacl", int64_t{0});

    GameObject& lanes = s.createObject("Lanes");
    GameObject* lane[3];
    const char* laneNames[3] = {"LaneL", "LaneM", "LaneR"};
    for (int i = 0; i < 3; ++i) {
        lane[i] = &s.createObject(laneNames[i], &lanes);
        lane[i]->transform().setPosition({static_cast<float>(i - 1), 0, 0});
    }

    // The play camera, with the HUD on it.
    GameObject& gameCamera = s.createObject("GameCamera");
    auto& cam = gameCamera.addComponent<engine::Camera>();
    cam.clearFlags = engine::Camera::ClearFlags::Skybox;
    st.gameCamera = &gameCamera;
    GameObject& hud = ui::canvas(s, "RunnerHud", 1);
    hud.setParent(&gameCamera, false);
    st.hud = &hud;

    GameObject& topLeft = ui::object(hud, "HudTopLeft");
    // Two buttons of 104 and one gap of 8 make 216, the width of this row.
    ui::rectOf(topLeft).place({0, 1}, {0, 1}, {2 * kHudButtonWidth + kGap, kHudRow}, {kMargin, -kMargin});
    auto& row = topLeft.addComponent<engine::HorizontalLayoutGroup>();
    row.spacing = kGap;
    // Buttons keep the width hudButton gives them, so a lone button is not stretched over the
    // whole row.
    row.childForceExpandWidth = false;
    st.hudTopLeft = &topLeft;
    // A layer above the restart panel's: what the screen puts here (the editor's Stop and Save)
    // stays bright and pressable while the game-over card dims the rest.
    ui::rectOf(topLeft).overlay = true;
    auto& topLayer = topLeft.addComponent<engine::Canvas>();
    topLayer.overrideSorting = true;
    topLayer.sortingOrder = kRestartLayer + 1;
    engine::Text& score = counter(hud, "Score", "Score", kHudFace);
    // Both boxes hang from the right edge. Coins covers 12 to 152 units from it, and Score starts
    // at 12 + 140 + 8 = 160, so a change to the coins' width moves the score along.
    ui::rectOf(*score.gameObject().parent()).place({1, 1}, {1, 1}, {kScoreWidth, kHudRow}, {-(kMargin + kCoinsWidth + kGap), -kMargin});
    engine::Text& coins = counter(hud, "Coins", "Coins", kHudFace);
    ui::rectOf(*coins.gameObject().parent()).place({1, 1}, {1, 1}, {kCoinsWidth, kHudRow}, {-kMargin, -kMargin});

    engine::Button& left = padButton(hud, "btnLeft", "Left", -196);
    engine::Button& jump = padButton(hud, "btnJump", "Jump", 0, ui::ButtonStyle::Accent);
    engine::Button& right = padButton(hud, "btnRight", "Right", 196);
    st.jumpButton = &jump.gameObject();

    // The restart panel: a layer of its own over the HUD, dimming the frozen game behind it.
    GameObject& panel = ui::object(hud, "RestartPanel");
    ui::rectOf(panel).stretch();
    ui::rectOf(panel).overlay = true;
    auto& layer = panel.addComponent<engine::Canvas>();
    layer.overrideSorting = true;
    layer.sortingOrder = kRestartLayer;
    ui::rectOf(ui::panel(panel, "Dim", kDim)).stretch();
    engine::UiImage& card = ui::panel(panel, "Card", th.surface);
    ui::rectOf(card).place({0.5f, 0.5f}, {440, 300}, {0, 40});
    engine::Text& title = ui::label(card.gameObject(), "GameOverTitle", "Game over", 34, engine::TextAnchor::MiddleCenter);
    title.fontStyle = engine::FontStyle::Bold;
    title.color = th.text;
    ui::rectOf(title).place({0.5f, 1}, {0.5f, 1}, {400, 60}, {0, -20});
    engine::Text& score1 = counter(card.gameObject(), "Score1", "Score", th.face);
    // Boxes of 180 centred on -98 and 98 span -188 to -8 and 8 to 188, which leaves 16 between
    // them inside the card's 440.
    ui::rectOf(*score1.gameObject().parent()).place({0.5f, 1}, {0.5f, 1}, {180, 84}, {-98, -100});
    engine::Text& coins1 = counter(card.gameObject(), "Coins1", "Coins", th.face);
    ui::rectOf(*coins1.gameObject().parent()).place({0.5f, 1}, {0.5f, 1}, {180, 84}, {98, -100});
    engine::Button& restart = ui::button(card.gameObject(), "btnRestart", "Restart", ui::ButtonStyle::Accent);
    panel.setActive(false);
    st.restartPanel = &panel;

    GameObject& controller = s.createObject("GameController");
    st.controller = &controller.addComponent<GameController>();
    st.controller->CanvastoHide = Handle<GameObject>(&panel);
    const Handle<GameController> restartHandler(st.controller);
    // Reduced to a bool that the listener can copy, since `options` belongs to the caller and may
    // be gone when the button is pressed.
    const bool reload = options.restartThen == RestartThen::ReloadScreen;
    const Handle<engine::Button> restartButton(&restart);
    // GameController's Restart comes first so that the time scale is back before the screen loads
    // again. The screen to load is the one the button itself stands in, found through its scene's
    // name, so the stage needs no screen name for this.
    restart.onClick.addListener([restartHandler, reload, restartButton] {
        if (auto* c = restartHandler.get()) c->Restart();
        if (engine::Button* b = restartButton.get(); b && reload) b->engine().loadScreen(b->scene().name());
    });
    const bool exit = !options.exitScreen.empty();
    // Restart makes room for Exit when there is one. With Exit, the two buttons of 190 at -103 and
    // 103 span -198 to -8 and 8 to 198; alone, Restart is 396 wide and centred, which gives the
    // same outer edges.
    ui::rectOf(restart).place({0.5f, 0}, {0.5f, 0}, {exit ? 190.0f : 396.0f, 64}, {exit ? -103.0f : 0.0f, 24});
    if (exit) {
        // Leaving the frozen game restarts it first: the time scale outlives the screen, and the
        // next screen's timed steps would stand still at 0.
        engine::Button& leave = ui::button(card.gameObject(), "btnExit", "Exit");
        ui::rectOf(leave).place({0.5f, 0}, {0.5f, 0}, {190, 64}, {103, 24});
        const std::string screen = options.exitScreen;
        // The engine is captured as a plain pointer, unlike the restart handler, so this listener
        // relies on the engine outliving the screen.
        engine::Engine* e = &s.engine();
        leave.onClick.addListener([restartHandler, e, screen] {
            if (auto* c = restartHandler.get()) c->Restart();
            e->loadScreen(screen);
        });
    }
    gameCamera.setActive(false);

    // The rig: behind and above the runner, looking a little down the track; quick to keep up
    // along the track, softer across it.
    GameObject& rig = s.createObject("virtualCam");
    auto& vcam = rig.addComponent<platform::vcam::VirtualCamera>();
    vcam.output = Handle<GameObject>(&gameCamera);
    vcam.followOffset = {0, 4.2f, -8};
    vcam.damping = {0.25f, 0.3f, 0.02f};
    // Rig and camera get the same starting pose, the follow offset seen from a runner at the
    // origin. If one of them is changed alone, the camera has to travel to the rig when the run
    // begins.
    rig.transform().setPosition(vcam.followOffset);
    rig.transform().setEulerAngles({18, 0, 0});
    gameCamera.transform().setPosition(vcam.followOffset);
    gameCamera.transform().setEulerAngles({18, 0, 0});
    st.virtualCam = &rig;

    // The track.
    GameObject& spawnerObject = s.createObject("ObstacleSpawner");
    st.spawnerObject = &spawnerObject;
    // Under the spawner, the ground is hidden and shown by the spawner object's own switch, which
    // is turned off further down. As a root it has no such parent, so the Hidden case needs a
    // switch of its own.
    GameObject& startGround = options.startGround == StartGroundPlace::WithTheSpawner
                                  ? s.adopt(trackGround("StartGround"), &spawnerObject)
                                  : s.adopt(trackGround("StartGround"));
    if (options.startGround == StartGroundPlace::Hidden) startGround.setActive(false);
    st.startGround = &startGround;
    auto& spawner = spawnerObject.addComponent<ObstacleSpawner>();
    // Without a template service the list stays empty and the start ground is the only segment
    // wired in. Otherwise the prototypes are added in the order of trackSegmentKeys.
    if (services.templates)
        for (const std::string& key : trackSegmentKeys())
            spawner.templates.emplace_back(services.templates->prototype(key));
    spawner.templates_on_start = 3;
    spawner.StartGround = Handle<GameObject>(&startGround);
    spawner.min_distance_to_spawn_new_one = kSpawnAhead;
    spawner.min_distance_to_delete_first = kDeleteBehind;
    st.spawner = &spawner;

    // Fills the fields that RunnerPlayerMovement and RunnerMoverSetup have under the same names.
    // The parameter is generic because the two are different types, and both must keep every
    // member named here or the call no longer compiles. A new value for times_in_1_second or
    // speedLerp reaches both.
    auto wireLabels = [&](auto& c) {
        c.l = Handle<GameObject>(lane[0]);
        c.m = Handle<GameObject>(lane[1]);
        c.r = Handle<GameObject>(lane[2]);
        c.Score = Handle<engine::Text>(&score);
        c.Coins = Handle<engine::Text>(&coins);
        c.Score1 = Handle<engine::Text>(&score1);
        c.Coins1 = Handle<engine::Text>(&coins1);
        c.RestartPanel = Handle<GameObject>(&panel);
        c.times_in_1_second = 10;
        c.speedLerp = 1.5f;
    };
    // The score keeper shares the spawner's object, so the single switch below turns both on and
    // off.
    auto& keeper = spawnerObject.addComponent<RunnerPlayerMovement>();
    wireLabels(keeper);
    st.scoreKeeper = &keeper;
    spawnerObject.setActive(false);

    GameObject& controls = s.createObject("GameContoler");
    auto& setup = controls.addComponent<RunnerMoverSetup>();
    setup.spawner = Handle<ObstacleSpawner>(&spawner);
    // Speed and jump force are set on the setup alone; the score keeper gets just the shared
    // fields from wireLabels.
    setup.speed = 8;
    setup.jumpForce = 7;
    wireLabels(setup);
    controls.setActive(false);
    st.controls = &controls;

    GameObject& scripts = s.createObject("playerScrp");
    auto& input = scripts.addComponent<RunnerControls>();
    input.spawner = Handle<ObstacleSpawner>(&spawner);
    scripts.setActive(false);
    st.playerScripts = &scripts;
    st.input = &input;
    // The three HUD buttons act on the same RunnerControls component through this handle, and a
    // press does nothing once that component is gone.
    const Handle<RunnerControls> in(&input);
    left.onClick.addListener([in] { if (auto* c = in.get()) c->left(); });
    jump.onClick.addListener([in] { if (auto* c = in.get()) c->jump(); });
    right.onClick.addListener([in] { if (auto* c = in.get()) c->right(); });
    return st;
}

// Only the size is set, since the row's layout group decides the position. The height of 64
// matches the HUD row.
engine::Button& hudButton(engine::GameObject& row, const std::string& name, const std::string& caption) {
    engine::Button& b = engine::ui::button(row, name, caption);
    engine::ui::rectOf(b).sizeDelta = {kHudButtonWidth, 64};
    return b;
}

}  // namespace content

namespace content {

// The stage has no edit camera, so the caller passes it in. Handles are made anew from the stored
// pointers on each call, which means the stage's objects must still be alive then. HUD and restart
// panel are left out: they hang under the game camera and follow its switch.
play::RunnerRig RunnerStage::rig(engine::GameObject* mainCamera) const {
    play::RunnerRig r;
    r.MainCamera = engine::Handle<engine::GameObject>(mainCamera);
    r.GameCamera = engine::Handle<engine::GameObject>(gameCamera);
    r.ObstacleSpawner = engine::Handle<engine::GameObject>(spawnerObject);
    r.GameContoler = engine::Handle<engine::GameObject>(controls);
    r.playerScrp = engine::Handle<engine::GameObject>(playerScripts);
    r.virtualCam = engine::Handle<engine::GameObject>(virtualCam);
    return r;
}

}  // namespace content
