#include "content/screens/profile_screen.h"

#include "account/components/mads.h"
#include "account/components/profile.h"
#include "account/components/show_adsx.h"
#include "account/components/sign_in.h"
#include "content/screens/editor_screen.h"
#include "platform/engine/render_components.h"

namespace content {
namespace {

using engine::GameObject;
using engine::Handle;

GameObject& widget(engine::Scene& s, const std::string& name, GameObject& parent, engine::Vec2 size, engine::Vec2 at) {
    GameObject& g = s.createObject(name, &parent);
    auto& r = g.addComponent<engine::RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = at;
    return g;
}

}  // namespace

void buildProfileScreen(engine::Scene& s, AppServices& services) {
    static_assert(std::string_view(kProfileScreen) == SignIn::kProfileScreen);
    GameObject& cameraObject = s.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.addComponent<engine::Camera>();
    s.createObject("Directional Light").addComponent<engine::Light>();

    GameObject& canvas = s.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    canvas.addComponent<engine::RectTransform>().sizeDelta = {576, 1024};
    widget(s, "Background", canvas, {576, 1024}, {0, 0}).addComponent<engine::UiImage>().color = {0.93f, 0.94f, 0.96f, 1};
    auto& title = widget(s, "Title", canvas, {500, 60}, {0, 400}).addComponent<engine::Text>();
    title.text = "Your account";
    title.fontSize = 30;
    GameObject& card = widget(s, "AccountCard", canvas, {500, 160}, {0, 220});
    card.addComponent<engine::UiImage>().color = {1, 1, 1, 1};
    auto& email = widget(s, "emailtxt", card, {460, 120}, {0, 0}).addComponent<engine::Text>();
    email.text = kProfileDefaultText;
    email.fontSize = 20;
    s.createObject("Profile").addComponent<Profile>().emailtxt = Handle<engine::Text>(&email);

    auto& mads = s.createObject("MAds").addComponent<MAds>();
    mads.ads = services.ads;
    s.createObject("ShowAdsx").addComponent<ShowAdsx>().ads = services.ads;
    if (services.ads)
        if (platform::ads::Placement* banner = services.ads->placement(ShowAdsx::kBannerPlacement))
            banner->onFailedToLoad.addListener(Handle<engine::Component>(&mads),
                                               [h = Handle<MAds>(&mads)](const std::string& reason) {
                                                   if (MAds* m = h.get()) m->OnBannerAdFailedToLoad(reason);
                                               });

    GameObject& back = widget(s, "BackButton", canvas, {200, 52}, {0, 40});
    back.addComponent<engine::UiImage>().color = {0.85f, 0.87f, 0.9f, 1};
    back.addComponent<engine::Button>().onClick.addListener([h = Handle<MAds>(&mads), &s] {
        if (MAds* m = h.get()) m->OnClickShowGameSceneButton();
        s.engine().loadScreen(kEditorScreen);
    });
    auto& backLabel = widget(s, "Text", back, {200, 52}, {0, 0}).addComponent<engine::Text>();
    backLabel.text = "Back to the editor";
    backLabel.fontSize = 16;
}

}  // namespace content
