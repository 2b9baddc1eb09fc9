#include "content/screens/editor_runner_play.h"

#include "content/screens/runner_stage.h"
#include "editor/components/action_show_ui.h"
#include "editor/components/hide_all_items.h"
#include "editor/components/hide_many_items.h"
#include "editor/components/hide_objects.h"
#include "editor/components/local_level_save.h"
#include "editor/components/read_write_enable.h"
#include "editor/components/switch_cam.h"
#include "editor/components/template_spawn_point.h"
#include "editor/components/test_play_level.h"
#include "platform/character.h"
#include "platform/virtual_camera.h"
#include "play/components/hide_objects_runner.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
namespace ui = engine::ui;

// Keeps objects switched off while the play camera is on, and on otherwise.
class RestWhilePlaying : public engine::Component {
public:
    const char* typeName() const override { return "RestWhilePlaying"; }
    Handle<GameObject> playCamera;
    std::vector<Handle<GameObject>> objects;
    void update() override {
        const GameObject* cam = playCamera.get();
        const bool playing = cam && cam->activeSelf();
        for (const auto& h : objects)
            if (GameObject* g = h.get(); g && g->activeSelf() == playing) g->setActive(!playing);
    }
};

// Keeps the camera controller's target on what the rig follows (the runner of the run, or nothing).
class CameraTargetFollowsRig : public engine::Component {
public:
    const char* typeName() const override { return "CameraTargetFollowsRig"; }
    Handle<platform::vcam::VirtualCamera> rig;
    Handle<platform::character::CameraController> controller;
    void update() override {
        const auto* r = rig.get();
        auto* c = controller.get();
        if (r && c && c->target.get() != r->follow.get()) c->target = r->follow;
    }
};

// The HUD's second row, under Stop and Save (12 .. 76 from the top): the view drop-down at the
// left, Clear view at the right; the tip under the drop-down.
constexpr float kHudMargin = 12;
constexpr float kSecondRowTop = 84;
constexpr float kRowHeight = 56;
constexpr float kViewListWidth = 216;
constexpr float kClearViewWidth = 140;

}  // namespace

void addRunnerTestPlay(engine::Scene& s, AppServices& services, const EditorRunnerWiring& editor) {
    RunnerStageOptions options;
    options.startGround = StartGroundPlace::WithTheSpawner;
    const RunnerStage stage = addRunnerStage(s, services, options);

    engine::Button& stop = hudButton(*stage.hudTopLeft, "btnStop", "Stop");
    engine::Button& save = hudButton(*stage.hudTopLeft, "btnSave", "Save");
    if (editor.localSave) {
        const Handle<LocalLevelSave> local(editor.localSave);
        save.onClick.addListener([local] { if (auto* l = local.get()) l->save(); });
    }

    // Play takes the free right end of the editing toolbar (the row under the top bar: 88 to 144 at
    // the reference size, its tools ending at 464).
    engine::Button& play = ui::button(editor.pnlTop, "btnPlay", "Play", ui::ButtonStyle::Accent);
    ui::rectOf(play).place({1, 1}, {1, 1}, {92, 56}, {-12, -88});

    GameObject& gameStart = s.createObject("GameStart");
    // The layouts: building (as authored) and test play, the advert and the fog.
    auto& layout = gameStart.addComponent<HideObjects>();
    layout.pnlTop = Handle<GameObject>(&editor.pnlTop);
    layout.pnlBottom = Handle<GameObject>(&editor.pnlBottom);
    layout.btnBottom = Handle<GameObject>(editor.btnBottom);
    layout.MainCamera = Handle<GameObject>(&editor.mainCamera);
    layout.GameCamera = Handle<GameObject>(stage.gameCamera);
    layout.btnStop = Handle<GameObject>(&stop.gameObject());
    layout.btnJump = Handle<GameObject>(stage.jumpButton);
    layout.btnSave = Handle<GameObject>(&save.gameObject());
    layout.ObstacleSpawn = Handle<GameObject>(stage.spawnerObject);
    layout.ui_to_hide = Handle<GameObject>(stage.restartPanel);
    layout.ads = services.ads;
    // The run; its layout is the one above.
    auto& runner = gameStart.addComponent<HideObjects_Runner>();
    runner.layout = Handle<HideObjects>(&layout);
    runner.rig = stage.rig(&editor.mainCamera);
    runner.level = Handle<TestPlayLevel>(&gameStart.addComponent<TestPlayLevel>());
    // The screen opens in the building layout, whatever a run left.
    s.createObject("ReadWriteEnable").addComponent<ReadWriteEnable>();

    // The camera views: the play camera's controller and its three motors, about the runner.
    auto* rig = stage.virtualCam->getComponent<platform::vcam::VirtualCamera>();
    rig->output = {};  // the controller places the play camera
    auto& controller = stage.gameCamera->addComponent<platform::character::CameraController>();
    GameObject& views = s.createObject("CameraViews", &gameStart);
    auto& firstPerson = s.createObject("FirstPersonView", &views).addComponent<platform::character::FirstPersonMotor>();
    auto& follow = s.createObject("FollowView", &views).addComponent<platform::character::FollowMotor>();
    follow.offset = rig->followOffset;
    follow.damping = rig->damping;
    follow.pitch = 18;
    auto& inSight = s.createObject("InSightView", &views).addComponent<platform::character::TargetMotor>();
    // Ahead and to the right of the runner, looking back at it as it comes.
    inSight.stand = platform::character::TargetMotorStand::BesideTarget;
    inSight.standOffset = {3, 4, 10};
    inSight.aimOffset = {0, 0.6f, 0};
    auto& glue = gameStart.addComponent<CameraTargetFollowsRig>();
    glue.rig = Handle<platform::vcam::VirtualCamera>(rig);
    glue.controller = Handle<platform::character::CameraController>(&controller);

    engine::Dropdown& viewList = ui::dropdown(*stage.hud, "CameraView", {"First person", "Follow", "Keep in sight"});
    ui::rectOf(viewList).place({0, 1}, {0, 1}, {kViewListWidth, kRowHeight}, {kHudMargin, -kSecondRowTop});
    viewList.setValue(1);
    auto& switchCam = gameStart.addComponent<SwitchCam>();
    switchCam.firstperson = Handle<platform::character::CameraMotor>(&firstPerson);
    switchCam.FollowCam = Handle<platform::character::CameraMotor>(&follow);
    switchCam.Target = Handle<platform::character::CameraMotor>(&inSight);
    switchCam.maincamera = Handle<GameObject>(stage.gameCamera);
    switchCam.dd = Handle<engine::Dropdown>(&viewList);

    engine::Text& tip = ui::label(*stage.hud, "ViewTip", "Choose a camera view above",
                                  ui::theme().smallSize, engine::TextAnchor::MiddleLeft);
    tip.raycastTarget = false;
    ui::rectOf(tip).place({0, 1}, {0, 1}, {360, 32}, {kHudMargin + 4, -(kSecondRowTop + kRowHeight + 6)});
    const Handle<GameObject> tipObject(&tip.gameObject());
    gameStart.addComponent<HideAllItems>().gameObjects = {tipObject};
    auto& onRun = gameStart.addComponent<platform::character::Actions>();
    auto& showTip = onRun.add<ActionShowUI>();
    showTip.example = 1;
    showTip.ui_to_show = tipObject;
    viewList.onValueChanged.addListener([cam = Handle<SwitchCam>(&switchCam), tipObject](int) {
        if (auto* c = cam.get()) c->switchcamera();
        if (GameObject* t = tipObject.get()) t->setActive(false);
    });

    // Clear view: the pad and the tip away for a clear look at the level, back five seconds later.
    engine::Button& clearView = ui::button(*stage.hud, "btnClearView", "Clear view");
    ui::rectOf(clearView).place({1, 1}, {1, 1}, {kClearViewWidth, kRowHeight}, {-kHudMargin, -kSecondRowTop});
    std::vector<Handle<GameObject>> pad;
    for (const char* name : {"btnLeft", "btnJump", "btnRight"})
        if (GameObject* b = stage.hud->findChild(name)) pad.emplace_back(b);
    auto& clear = clearView.gameObject().addComponent<HideManyItems>();
    clear.gameObjects = pad;
    clear.gameObjects.push_back(tipObject);
    clear.bindTo(clearView);
    clearView.onClick.addListener([pad] {
        for (const auto& h : pad)
            if (GameObject* g = h.get()) g->setActive(true);
    });

    const Handle<HideObjects_Runner> h(&runner);
    const Handle<platform::character::Actions> tipActions(&onRun);
    // A run needs the runner a player dragged in; without one the score would tick over a level
    // where nothing moves, so Play says what is missing instead.
    play.onClick.addListener([h, tipActions, toasts = services.toasts] {
        if (!TemplateSpawnPoint::theplayerpassed.get()) {
            if (toasts) toasts->show(kNoRunnerToast);
            return;
        }
        if (auto* r = h.get()) r->startGame();
        if (auto* a = tipActions.get()) a->execute(nullptr);
    });
    stop.onClick.addListener([h] { if (auto* r = h.get()) r->stopGame(); });

    auto& rest = gameStart.addComponent<RestWhilePlaying>();
    rest.playCamera = Handle<GameObject>(stage.gameCamera);
    for (GameObject* g : editor.restWhilePlaying) rest.objects.emplace_back(g);
}

}  // namespace content
