/*
 * Builds the account page: a card with the account's text, the ad components, and a column of
 * buttons. Whether an account file exists is checked once, during building, and decides if a
 * sign-in button heads the column and which button is accented. The components are created before
 * the buttons and the banner listener that call them, and those calls go through handles.
 */
#include "content/screens/profile_screen.h"

#include "account/components/mads.h"
#include "account/components/profile.h"
#include "account/components/show_adsx.h"
#include "account/components/sign_in.h"
#include "catalogue/screen_names.h"
#include "content/screens/editor_screen.h"
#include "editor/components/go_back.h"
#include "level/data_folder.h"
#include "platform/engine/render_components.h"
#include "platform/engine/ui_kit.h"

namespace content {

namespace ui = engine::ui;
using engine::GameObject;
using engine::Handle;

void buildProfileScreen(engine::Scene& s, AppServices& services) {
    // The sign-in component keeps its own copy of this screen's name; the build stops here if the
    // two come to differ.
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
    // Both the ad service and the banner placement may be missing; the screen is then built
    // without the failure listener.
    if (services.ads)
        if (platform::ads::Placement* banner = services.ads->placement(ShowAdsx::kBannerPlacement))
            banner->onFailedToLoad.addListener(Handle<engine::Component>(&mads),
                                               [h = Handle<MAds>(&mads)](const std::string& reason) {
                                                   if (MAds* m = h.get()) m->OnBannerAdFailedToLoad(reason);
                                               });

    // Not signed in yet: the screen offers the sign-in control itself (the bottom bar's Profile tab
    // and My games lead here), over the way back. The control counts any account file as signed
    // in and would only come back here, so the file's presence decides.
    const bool signedIn = engine::files::exists(level::DataFolder(s.engine().dataDir()).accountFile());
    // The card ends at -128 - 160 = -288, and the first button starts 24 below it.
    float top = -312;
    const float step = ui::theme().controlHeight + 12;
    if (!signedIn) {
        engine::Button& button = ui::button(canvas, "SignInButton", "Sign in", ui::ButtonStyle::Accent);
        ui::rectOf(button).place({0.5f, 1}, {0.5f, 1}, {280, ui::theme().controlHeight}, {0, top});
        auto& signIn = button.gameObject().addComponent<SignIn>();
        signIn.provider = services.signInProvider;
        signIn.cloudAuth = services.cloudAuth;
        button.onClick.addListener([h = Handle<SignIn>(&signIn)] {
            if (SignIn* c = h.get()) c->login();
        });
        // Moves the remaining buttons down one place. With a control height of 56 the step is 68:
        // Sign in stands at -312, Back at -380 and Browse games at -448. When signed in, Back
        // takes -312 and Browse games -380.
        top -= step;
    }
    // The accent marks the main action: Back once signed in, otherwise the sign-in button above
    // it.
    engine::Button& back = ui::button(canvas, "BackButton", "Back to the editor",
                                      signedIn ? ui::ButtonStyle::Accent : ui::ButtonStyle::Plain);
    ui::rectOf(back).place({0.5f, 1}, {0.5f, 1}, {280, ui::theme().controlHeight}, {0, top});
    // Back by build order: the profile comes right after the editor.
    auto& previous = back.gameObject().addComponent<goBack>();
    // The ad component is called before the screen change is asked for, while this screen's
    // objects are still in place. Each handle is checked separately, so a missing ad component
    // does not block the way back.
    back.onClick.addListener([h = Handle<MAds>(&mads), g = Handle<goBack>(&previous)] {
        if (MAds* m = h.get()) m->OnClickShowGameSceneButton();
        if (goBack* b = g.get()) b->gobackscene();
    });
    engine::Button& games = ui::button(canvas, "GamesButton", "Browse games");
    ui::rectOf(games).place({0.5f, 1}, {0.5f, 1}, {280, ui::theme().controlHeight}, {0, top - step});
    games.onClick.addListener([&s] { s.engine().loadScreen(catalogue::kHubScreen); });
}

}  // namespace content
