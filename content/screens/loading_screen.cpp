#include "content/screens/loading_screen.h"

#include "catalogue/components/loading_scene.h"
#include "catalogue/components/progress_widgets.h"
#include "catalogue/screen_names.h"
#include "content/screens/backend_probe.h"
#include "content/screens/screen_kit.h"
#include "content/screens/unreachable_notice.h"

namespace content {

namespace {

using engine::GameObject;

template <class Loader>
void build(engine::Scene& s, AppServices& services, const char* subtitle) {
    GameObject& canvas = kit::canvas(s);
    kit::background(canvas);

    auto& title = kit::label(canvas, "Title", "Plovik", 64, kit::palette().accent);
    kit::place(title.gameObject(), {0.5f, 0.5f}, {480, 96}, {0, 240});
    auto& line = kit::label(canvas, "Subtitle", subtitle, kit::kBodySize, kit::palette().mutedText);
    kit::place(line.gameObject(), {0.5f, 0.5f}, {480, 40}, {0, 170});

    auto& ring = kit::progressRing(canvas, "Spinner");
    kit::place(ring.gameObject(), {0.5f, 0.5f}, {120, 120}, {0, 0});
    ring.gameObject().addComponent<CircleSlider>().speed = 0.8f;

    // The loader fills the bar across its range as the thumbnails it asked for come in.
    auto& bar = kit::progressBar(canvas, "DownloadProgress", 0, 1);
    kit::place(bar.gameObject(), {0.5f, 0.5f}, {360, 44}, {0, -130});
    auto& text = kit::label(canvas, "DownloadProgressText", "Fetching the games", kit::kSmallSize,
                            kit::palette().mutedText);
    kit::place(text.gameObject(), {0.5f, 0.5f}, {480, 40}, {0, -176});

    auto& probe = s.createObject("BackendProbe").addComponent<BackendProbe>();
    probe.http = services.http;
    probe.backendHost = s.engine().settings().backendHost;

    auto& loader = s.createObject("CatalogueLoader")
                       .addComponent<Loader>(services.http, cloud::BackendApi(s.engine().settings().backendHost),
                                             services.images);
    loader.downloadProgressSlider = bar;
    loader.downloadProgressTxt = text;

    // The loader leaves on its own once the folder count matches, or at its 90-second fallback; a
    // player who does not want to wait for the rest of the thumbnails goes on to the hub here.
    auto& skip = kit::button(canvas, "SkipButton", "Skip");
    kit::place(skip.gameObject(), {0.5f, 0}, {200, kit::kControlHeight}, {0, 80});
    skip.onClick.addListener([to = engine::Handle<Loader>(&loader)] {
        if (Loader* l = to.get()) l->skip();
    });

    // Without a server the wait can only end in an empty hub: the card says why and offers to try
    // again (a new visit of this screen) or to go on with what this device holds.
    auto& notice = unreachableCard(
        canvas, probe, "Check the connection and try again, or go on with what is on this device.", s.name(),
        [to = engine::Handle<Loader>(&loader)](UnreachableNotice&) {
            if (Loader* l = to.get()) l->skip();
        });
    notice.hideWhileShown = {ring.gameObject(), bar.gameObject(), text.gameObject(), skip.gameObject()};
}

}  // namespace

void buildLoadingScreen(engine::Scene& scene, AppServices& services) {
    build<LoadingScene>(scene, services, "Make and share small 3D games");
}

void buildLoadingAllScreen(engine::Scene& scene, AppServices& services) {
    build<LoadingScene2>(scene, services, "Fetching every published game");
}

}  // namespace content
