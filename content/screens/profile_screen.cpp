#include "content/screens/profile_screen.h"

#include "account/components/mads.h"
#include "account/components/profile.h"
#include "account/components/show_adsx.h"
#include "account/components/sign_in.h"
#include "content/screens/editor_screen.h"
#include "platform/engine/render_components.h"
#include "platform/engine/ui_kit.h"

namespace content {

namespace ui = engine::ui;
using engine::GameObject;
using engine::Handle;

void buildProfileScreen(engine::Scene& s, AppServices& services) {
    static_assert(std::string_view(kProfileScreen) == SignIn::kProfileScreen);
    GameObject& cameraObject = s.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.addComponent<engine::Camera>().clearFlags = engine::Camera::ClearFlags::Skybox;
    s.createObject("Directional Light").addComponent<engine::Light>();

    GameObject& canvas = ui::canvas(s);
    engine::Text& title = ui::label(canvas, "Title", "Your account", ui::theme().titleSize, engine::TextAnchor::MiddleCenter);
    ui::rectOf(title).place({0.5f, 1}, {0.5f, 1}, {520, 64}, {0, -48});
    engine::UiImage& card = ui::panel(canvas, "AccountCard");
    ui::rectOf(card).place({0.5f, 1}, {0.5f, 1}, {520, 160}, {0, -128});
    engine::Text& email = ui::label(card.gameObject(), "emailtxt", kProfileDefaultText, ui::theme().bodySize,
                                    engine::TextAnchor::MiddleCenter);
    ui::rectOf(email).stretch(16, 16, 16, 16);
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

    engine::Button& back = ui::button(canvas, "BackButton", "Back to the editor", ui::ButtonStyle::Accent);
    ui::rectOf(back).place({0.5f, 1}, {0.5f, 1}, {280, ui::theme().controlHeight}, {0, -312});
    back.onClick.addListener([h = Handle<MAds>(&mads), &s] {
        if (MAds* m = h.get()) m->OnClickShowGameSceneButton();
        s.engine().loadScreen(kEditorScreen);
    });
}

}  // namespace content
