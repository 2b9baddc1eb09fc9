#include "content/screens/editor_runner_play.h"

#include "content/screens/runner_stage.h"
#include "editor/components/local_level_save.h"
#include "editor/components/template_spawn_point.h"
#include "editor/components/test_play_level.h"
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
    auto& runner = gameStart.addComponent<HideObjects_Runner>();
    runner.pnlTop = Handle<GameObject>(&editor.pnlTop);
    runner.pnlBottom = Handle<GameObject>(&editor.pnlBottom);
    runner.MainCamera = Handle<GameObject>(&editor.mainCamera);
    runner.GameCamera = Handle<GameObject>(stage.gameCamera);
    runner.btnStop = Handle<GameObject>(&stop.gameObject());
    runner.btnJump = Handle<GameObject>(stage.jumpButton);
    runner.btnSave = Handle<GameObject>(&save.gameObject());
    runner.ObstacleSpawner = Handle<GameObject>(stage.spawnerObject);
    runner.GameContoler = Handle<GameObject>(stage.controls);
    runner.playerScrp = Handle<GameObject>(stage.playerScripts);
    runner.virtualCam = Handle<GameObject>(stage.virtualCam);
    runner.ui_to_hide = Handle<GameObject>(stage.restartPanel);
    runner.level = Handle<TestPlayLevel>(&gameStart.addComponent<TestPlayLevel>());
    const Handle<HideObjects_Runner> h(&runner);
    // A run needs the runner a player dragged in; without one the score would tick over a level
    // where nothing moves, so Play says what is missing instead.
    play.onClick.addListener([h, toasts = services.toasts] {
        if (!TemplateSpawnPoint::theplayerpassed.get()) {
            if (toasts) toasts->show(kNoRunnerToast);
            return;
        }
        if (auto* r = h.get()) r->startGame();
    });
    stop.onClick.addListener([h] { if (auto* r = h.get()) r->stopGame(); });

    auto& rest = gameStart.addComponent<RestWhilePlaying>();
    rest.playCamera = Handle<GameObject>(stage.gameCamera);
    for (GameObject* g : editor.restWhilePlaying) rest.objects.emplace_back(g);
}

}  // namespace content
