/*
 * Builds four play screens, each from a camera, a light and a ground, then the components that
 * load and run the level, then the widgets. Button clicks reach those components through handles
 * that are resolved at the click. The three runner screens share a runner stage, which has to
 * exist before the wiring or loader that takes its rig and cameras. The fighter screen has no
 * stage; its FightHud polls the two fighters and updates the bars and the outcome.
 */
#include "content/screens/play_screens.h"

#include <functional>
#include <string>

#include "catalogue/components/grid_view_games.h"
#include "catalogue/components/list_view_games.h"
#include "cloud/components/storage_manager.h"
#include "content/screen_list.h"
#include "content/screens/level_unopenable_card.h"
#include "content/screens/level_view.h"
#include "content/screens/modes_screen.h"
#include "content/screens/runner_stage.h"
#include "content/screens/screen_kit.h"
#include "level/components/spawn_manager.h"
#include "play/components/enable_fight.h"
#include "play/components/game_play_new.h"
#include "play/components/load_sc_new.h"
#include "play/components/play_game.h"
#include "play/components/run_scene2.h"
#include "play/components/runner_player_wiring.h"
#include "play/components/show_attack_btn.h"
#include "platform/character.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
using engine::Scene;
using engine::Vec3;
using engine::Vec4;
namespace ui = engine::ui;

constexpr float kMargin = 12;
constexpr float kWidth = 576;

using level_view::camera;
using level_view::light;

// The idle layout's top bar, as the catalogue's screens have it: the title, Back at the left.
GameObject& topBar(GameObject& parent, const std::string& name, const std::string& title, const std::string& back) {
    GameObject& bar = kit::topBar(parent, title, back);
    bar.setName(name);
    return bar;
}

// A line of help above the bottom controls.
engine::Text& hint(GameObject& parent, const std::string& text, float y) {
    // The panel ignores taps so that a swipe or tap over the help still reaches what lies under
    // it. The returned text is a child of this panel, and buildPlayerWorkingScreen relies on that
    // to hide both through the text's parent.
    engine::UiImage& box = ui::panel(parent, "HintPanel");
    box.raycastTarget = false;
    ui::rectOf(box).place({0.5f, 0}, {0.5f, 0}, {kWidth - 2 * kMargin, 64}, {0, y});
    engine::Text& t = ui::label(box.gameObject(), "Hint", text, ui::theme().smallSize, engine::TextAnchor::MiddleCenter);
    t.color = ui::theme().text;
    ui::rectOf(t).stretch(12, 4, 12, 4);
    return t;
}

constexpr const char* kRunnerHelp = "A / D or the arrows change lanes, Space or Up jumps; swipe on a touch screen";

engine::Button& wideButton(GameObject& parent, const std::string& name, const std::string& caption) {
    engine::Button& b = ui::button(parent, name, caption, ui::ButtonStyle::Accent);
    // The button takes up 40 to 112 above the bottom edge. The runner screens place their help at
    // 40 + 72 + 12 = 124, so a new height or offset here has to be carried over to them.
    ui::rectOf(b).place({0.5f, 0}, {0.5f, 0}, {320, 72}, {0, 40});
    // Relies on ui::button putting the caption's Text under the button; the result is used without
    // a null check.
    b.gameObject().getComponentInChildren<engine::Text>()->fontSize = ui::theme().titleSize;
    return b;
}

// Ties a run to the stage: the rig combines the stage's parts with the screen's main camera.
// Without a template store the runner template stays empty.
RunnerPlayerWiring& wiring(Scene& s, AppServices& services, const RunnerStage& stage, GameObject& mainCamera) {
    auto& w = s.createObject("RunnerWiring").addComponent<RunnerPlayerWiring>();
    // A level without a runner gets this one when its run starts.
    if (services.templates) w.runnerTemplate = Handle<GameObject>(services.templates->prototype("RunnerPlayer"));
    w.rig = stage.rig(&mainCamera);
    return w;
}

// The view of a level as the editor shows it.
const Vec3 kLevelView{30, 30, 0};
constexpr float kLevelViewDistance = 20;

// The fighters' health and the outcome, over the arena (the melee mode's interactions).
class FightHud : public engine::Component {
public:
    const char* typeName() const override { return "FightHud"; }
    Handle<engine::UiImage> playerBar, opponentBar;
    Handle<engine::Text> message;
    Handle<GameObject> again;  // shown once the fight is decided
    // Everything shown is worked out afresh on each update and nothing is latched, so a fighter
    // that disappears also takes its outcome off the screen.
    void update() override {
        using platform::character::Character;
        // Looked for again only when the one found is gone or switched off.
        auto of = [&](Handle<GameObject>& found, const char* tag) -> const Character* {
            const GameObject* g = found.get();
            // An inactive fighter counts as gone, so one that is replaced under the same tag is
            // picked up. If the search finds nothing, the handle becomes empty and the next update
            // searches again.
            if (!g || !g->activeInHierarchy()) {
                g = scene().findWithTag(tag);
                found = Handle<GameObject>(g);
            }
            // Null both when there is no such fighter and when the object found has no Character;
            // the code below accepts either.
            return g ? g->getComponent<Character>() : nullptr;
        };
        const Character* you = of(you_, "Player");
        const Character* them = of(them_, "Enemy");
        auto fill = [](const Handle<engine::UiImage>& bar, const Character* c) {
            // A missing fighter or a maximum of zero empties the bar and avoids the division;
            // health equal to maxHealth gives 1, a full bar.
            if (engine::UiImage* b = bar.get()) b->setFillAmount(c && c->maxHealth > 0 ? c->health / c->maxHealth : 0);
        };
        fill(playerBar, you);
        fill(opponentBar, them);
        const bool lost = you && you->isKnockedOut();
        const bool won = them && them->isKnockedOut();
        // A loss is tested first, so if both fighters are down at once the message is "Knocked
        // out".
        if (engine::Text* t = message.get()) t->text = lost ? "Knocked out" : (won ? "You win!" : "");
        // Switches the button only when its state has to change, not on every update.
        if (GameObject* a = again.get(); a && a->activeSelf() != (lost || won)) a->setActive(lost || won);
    }

private:
    // The fighters found last, kept between updates to spare a search by tag each time.
    Handle<GameObject> you_, them_;
};

// Builds a captioned bar and returns its innermost image, whose fill amount FightHud sets. The
// boxes are 270 wide and centred on x, so at -137 and 137 they span -272 to -2 and 2 to 272, with
// a gap of 4 between them.
engine::UiImage& healthBar(GameObject& parent, const std::string& name, const std::string& caption, float x, Vec4 color) {
    const ui::Theme& th = ui::theme();
    engine::UiImage& box = ui::panel(parent, name + "Panel");
    box.raycastTarget = false;
    ui::rectOf(box).place({0.5f, 1}, {0.5f, 1}, {270, 76}, {x, -(kit::kBarHeight + 8)});
    engine::Text& t = ui::label(box.gameObject(), name + "Caption", caption, th.smallSize);
    t.color = th.text;
    ui::rectOf(t).stretch(12, 36, 12, 4);
    engine::UiImage& track = ui::panel(box.gameObject(), name + "Track", th.track);
    track.raycastTarget = false;
    // The vertical insets split the 76-high box into two rows: the caption gets 76 - 36 - 4 = 36
    // and the track 76 - 10 - 44 = 22, without overlap.
    ui::rectOf(track).stretch(12, 10, 12, 44);
    // The fill is a child of the track and stretched over it, so the uncovered part of the track
    // shows the health lost.
    engine::UiImage& fill = ui::panel(track.gameObject(), name, color);
    fill.raycastTarget = false;
    fill.fillMethod = engine::UiImage::FillMethod::Horizontal;
    fill.cornerRadius = 6;
    ui::rectOf(fill).stretch();
    return fill;
}

// The layout over a runner before its run: the title bar, the help and the button that starts the
// run (onStart) and takes the layout away.
void idleLayout(Scene& s, const std::string& title, const std::string& back, const char* button, const char* caption,
                std::function<void()> onStart) {
    GameObject& canvas = ui::canvas(s);
    GameObject& idle = ui::object(canvas, "Idle");
    // One stretched parent holds the bar, the help and the button, so that switching it off clears
    // them together.
    ui::rectOf(idle).stretch();
    topBar(idle, "TopBar", title, back);
    hint(idle, kRunnerHelp, 40 + 72 + 12);
    engine::Button& start = wideButton(idle, button, caption);
    const Handle<GameObject> layout(&idle);
    // The start action runs first, then the layout goes. The handle makes the second step harmless
    // if the action has already destroyed the layout.
    start.onClick.addListener([onStart = std::move(onStart), layout] {
        onStart();
        if (GameObject* g = layout.get()) g->setActive(false);
    });
}

}  // namespace

void buildTestPlayerScreen(Scene& s, AppServices& services) {
    GameObject& cam = camera(s, kLevelView, {0, 0, 0}, kLevelViewDistance);
    light(s);
    addPlayGround(s);
    auto& bootstrap = s.createObject("RunScene2").addComponent<RunScene2>();
    bootstrap.assets = services.assets;
    bootstrap.http = services.http;
    // Back on the card leads to the same screen as the top bar's Back and the run's Exit, so there
    // is one way out whether or not the level opens.
    const UnopenableCard unopenable = addUnopenableCard(s, kGameViewScreen);
    bootstrap.unopenableCard = unopenable.card;
    bootstrap.unopenableReason = unopenable.reason;

    RunnerStageOptions options;
    options.exitScreen = kGameViewScreen;
    options.restartThen = RestartThen::ReloadScreen;
    const RunnerStage stage = addRunnerStage(s, services, options);
    RunnerPlayerWiring& w = wiring(s, services, stage, cam);
    // The idle layout takes its Back button away when the run starts, so the stage's own controls
    // need this Exit.
    ui::rectOf(kit::screenButton(*stage.hudTopLeft, "btnLeave", "Exit", kGameViewScreen)).sizeDelta = {kHudButtonWidth, 64};

    // The title is a shared static read once, while the screen is built; the game has to be chosen
    // before this screen is loaded.
    idleLayout(s, GridViewGames::scenenamexs, kGameViewScreen, "btnPlay", "Play", [h = Handle<RunnerPlayerWiring>(&w)] {
        if (auto* x = h.get()) x->runGame();
    });
}

void buildPlayerWorkingScreen(Scene& s, AppServices& services) {
    GameObject& cam = camera(s, kLevelView, {0, 0, 0}, kLevelViewDistance);
    light(s);
    addPlayGround(s);
    s.createObject("StorageManager").addComponent<StorageManager>().cloud = services.cloud;
    auto& spawner = s.createObject("SpawnManager").addComponent<SpawnManager>();
    spawner.assets = services.assets;

    const RunnerStage stage = addRunnerStage(s, services, RunnerStageOptions{StartGroundPlace::Shown, kSavedScenesScreen, RestartThen::ReloadScreen});
    RunnerPlayerWiring& w = wiring(s, services, stage, cam);
    engine::Button& stop = hudButton(*stage.hudTopLeft, "btnStop", "Stop");

    // The widgets go straight on the canvas and not through idleLayout, because GamePlayNew is
    // given the top bar, the help and the Play button as separate handles.
    GameObject& canvas = ui::canvas(s);
    GameObject& top = topBar(canvas, "pnlTop", ListViewGames::scenenamexs, kSavedScenesScreen);
    engine::Text& help = hint(canvas, kRunnerHelp, 40 + 72 + 12);
    engine::Button& play = wideButton(canvas, "btnBottom", "Play");

    auto& game = s.createObject("GamePlayNew").addComponent<GamePlayNew>();
    const UnopenableCard unopenable = addUnopenableCard(s, kSavedScenesScreen);
    game.unopenableCard = unopenable.card;
    game.unopenableReason = unopenable.reason;
    game.pnlTop = Handle<GameObject>(&top);
    // The help's parent is the panel hint() made; handing over the text alone would leave the
    // empty box out of GamePlayNew's reach.
    game.pnlBottom = Handle<GameObject>(help.gameObject().parent());
    game.btnBottom = Handle<GameObject>(&play.gameObject());
    game.MainCamera = Handle<GameObject>(&cam);
    game.GameCamera = Handle<GameObject>(stage.gameCamera);
    game.btnStop = Handle<GameObject>(&stop.gameObject());
    game.btnJump = Handle<GameObject>(stage.jumpButton);
    const Handle<GamePlayNew> g(&game);
    const Handle<RunnerPlayerWiring> h(&w);
    // Play drives two components in a fixed order: GamePlayNew starts the game, then the wiring
    // starts the run. Stop calls GamePlayNew alone.
    play.onClick.addListener([g, h] {
        if (auto* x = g.get()) x->startGame();
        if (auto* x = h.get()) x->runGame();
    });
    stop.onClick.addListener([g] { if (auto* x = g.get()) x->stopGame(); });
}

void buildRunnerScreen(Scene& s, AppServices& services) {
    // Looks at a point 6 ahead of the origin from 16 away, tilted down by 22 degrees: the camera
    // stands about 6 up and at z of about -8.8, behind the start.
    GameObject& cam = camera(s, {22, 0, 0}, {0, 0, 6}, 16);
    light(s);
    addPlayGround(s);
    // Marks the start until the level's runner player is there (LoadScNew switches it off then).
    GameObject& pad = s.createObject("PlaneRunner");
    pad.addComponent<engine::MeshFilter>().sharedMesh = engine::primitiveMesh(engine::PrimitiveType::Plane);
    pad.addComponent<engine::MeshRenderer>().setColor({0.95f, 0.8f, 0.2f, 1});
    // Raised slightly above y = 0 so that it does not flicker against a ground lying at that
    // height.
    pad.transform().setPosition({0, 0.03f, 0});
    pad.transform().setLocalScale({0.12f, 1, 0.12f});

    const RunnerStage stage =
        addRunnerStage(s, services, RunnerStageOptions{StartGroundPlace::Hidden, kModesScreen, RestartThen::ReloadScreen});
    ui::rectOf(kit::screenButton(*stage.hudTopLeft, "btnLeave", "Exit", kModesScreen)).sizeDelta = {kHudButtonWidth, 64};

    auto& loader = s.createObject("LoadScNew").addComponent<LoadScNew>();
    loader.assets = services.assets;
    loader.rig = stage.rig(&cam);
    loader.PlaneRunnerActivate = Handle<GameObject>(stage.startGround);

    idleLayout(s, "Lane runner", kModesScreen, "btnRun", "Run", [h = Handle<LoadScNew>(&loader)] {
        if (auto* x = h.get()) x->runGame();
    });
}

void buildFighterScreen(Scene& s, AppServices& services) {
    camera(s, {40, 45, 0}, {0, 0, 0}, 19);
    light(s);
    addPlayGround(s);
    s.createObject("StorageManager").addComponent<StorageManager>().cloud = services.cloud;
    s.createObject("SpawnManager").addComponent<SpawnManager>().assets = services.assets;
    s.createObject("PlayGame").addComponent<PlayGame>().assets = services.assets;

    GameObject& canvas = ui::canvas(s);
    topBar(canvas, "TopBar", "Fighter", kModesScreen);
    GameObject& interactions = ui::object(canvas, "Interactions");
    ui::rectOf(interactions).stretch();
    // The HUD component sits on the same object that holds its bars, message and button, and
    // EnableFight gets the handle to that object.
    auto& hud = interactions.addComponent<FightHud>();
    hud.playerBar = Handle<engine::UiImage>(&healthBar(interactions, "PlayerHealth", "You", -137, {0.2f, 0.45f, 0.95f, 1}));
    hud.opponentBar =
        Handle<engine::UiImage>(&healthBar(interactions, "OpponentHealth", "Opponent", 137, {0.9f, 0.2f, 0.15f, 1}));
    engine::Text& outcome = ui::label(interactions, "Outcome", "", 44, engine::TextAnchor::MiddleCenter);
    outcome.fontStyle = engine::FontStyle::Bold;
    outcome.color = {1, 1, 1, 1};
    ui::rectOf(outcome).place({0.5f, 0.5f}, {kWidth, 80}, {0, 120});
    hud.message = Handle<engine::Text>(&outcome);
    // A decided fight starts afresh: the screen is built again.
    engine::Button& again = ui::button(interactions, "btnFightAgain", "Fight again", ui::ButtonStyle::Accent);
    ui::rectOf(again).place({0.5f, 0.5f}, {240, 64}, {0, 40});
    // Capturing the scene by reference works because the button belongs to that scene. Loading the
    // screen under its own name discards the fighters and the HUD together, so nothing has to be
    // reset by hand.
    again.onClick.addListener([&s] { s.engine().loadScreen(s.name()); });
    again.gameObject().setActive(false);
    hud.again = Handle<GameObject>(&again.gameObject());
    // Hidden only after the HUD's handles are filled in, so whatever switches it on finds it
    // complete.
    interactions.setActive(false);

    // The attack button is 96 high instead of 72, so the help starts at 40 + 96 + 12 = 148.
    hint(canvas, "J or Attack strikes; the arrows or W A S D walk", 40 + 96 + 12);
    engine::Button& attack = ui::button(canvas, "btnAttack", "Attack", ui::ButtonStyle::Accent);
    ui::rectOf(attack).place({0.5f, 0}, {0.5f, 0}, {240, 96}, {0, 40});
    attack.gameObject().getComponentInChildren<engine::Text>()->fontSize = ui::theme().titleSize;

    GameObject& fight = s.createObject("FightSetup");
    fight.addComponent<EnableFight>().interactions = Handle<GameObject>(&interactions);
    fight.addComponent<ShowAttackBtn>();
}

}  // namespace content
