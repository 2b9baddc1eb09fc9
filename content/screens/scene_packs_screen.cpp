/*
 * Lays out a card with a progress bar, a percentage, a failure line and a Start button, then hands
 * these widgets and the pack's address to a remotesceneload component. After that the screen only
 * forwards the press; the component updates the widgets through its handles.
 */
#include "content/screens/scene_packs_screen.h"

#include "content/screens/modes_screen.h"
#include "content/screens/screen_kit.h"
#include "scenepacks/components/remotesceneload.h"

namespace content {

// The setting wins even when a cloud store exists. With neither, the result is an empty string,
// which the screen passes on to the loader unchanged.
std::string scenePackUrl(const engine::Settings& settings, platform::cloud::CloudStore* cloud) {
    if (!settings.scenePackAddress.empty()) return settings.scenePackAddress;
    if (!cloud) return {};
    return cloud->rootB().child("new2").downloadUrl({});
}

void buildScenePacksScreen(engine::Scene& s, AppServices& services) {
    using engine::GameObject;
    GameObject& canvas = kit::canvas(s);
    kit::background(canvas);
    kit::topBar(canvas, "Scene packs", kModesScreen);

    GameObject& card = kit::panel(canvas, "PackCard").gameObject();
    // The offset clears the top bar's height and leaves 24 units between bar and card.
    kit::place(card, {0.5f, 1}, {528, 460}, {0, -kit::kBarHeight - 24});
    auto& heading = kit::label(card, "Title", "Pack on the game server", kit::kTitleSize);
    heading.fontStyle = engine::FontStyle::Bold;
    kit::place(heading.gameObject(), {0.5f, 1}, {480, 56}, {0, -24});
    kit::place(kit::label(card, "Line", "Start downloads the pack, then its first scene opens and plays.",
                          kit::kSmallSize, kit::palette().mutedText)
                   .gameObject(),
               {0.5f, 1}, {480, 60}, {0, -84});
    // The range 0 to 1 starts the bar at 0, in line with the "0%" below it.
    auto& bar = kit::progressBar(card, "DownloadProgressSlider", 0, 1);
    kit::place(bar.gameObject(), {0.5f, 1}, {400, 44}, {0, -170});
    auto& percent = kit::label(card, "DownloadProgressTxt", "0%", kit::kBodySize);
    kit::place(percent.gameObject(), {0.5f, 1}, {200, 40}, {0, -224});
    auto& failure = kit::label(card, "ScenePackFailure", "", kit::kSmallSize, engine::ui::theme().danger);
    kit::place(failure.gameObject(), {0.5f, 1}, {480, 64}, {0, -268});
    auto& start = kit::button(card, "ScenePackStart", "Start", kit::ButtonStyle::Accent);
    kit::place(start.gameObject(), {0.5f, 0}, {240, kit::kControlHeight}, {0, 28});

    // WaitForPress leaves the start to the button's listener below. Downloads and data folder go
    // in through the constructor, while the address and widgets are plain fields set afterwards.
    auto& loader = s.createObject("ScenePackLoader")
                       .addComponent<remotesceneload>(services.downloads, services.dataFolder,
                                                      remotesceneload::StartAction::WaitForPress);
    loader.url = scenePackUrl(s.engine().settings(), services.cloud);
    loader.Canvasu = canvas;
    loader.downloadProgressSlider = bar;
    loader.downloadProgressTxt = percent;
    loader.failureTxt = failure;
    start.onClick.addListener([to = engine::Handle<remotesceneload>(&loader)] {
        if (remotesceneload* l = to.get()) l->startWithProgress();
    });
    // The empty name matches no tab, so none is highlighted: this screen is not one of the bar's
    // entries.
    kit::bottomBar(canvas, "");
}

}  // namespace content
