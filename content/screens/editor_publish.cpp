#include "content/screens/editor_publish.h"

#include "account/components/sign_in.h"
#include "content/screen_list.h"
#include "content/screens/confirm_card.h"
#include "content/screens/editor_icons.h"
#include "content/screens/publish_failed_card.h"
#include "content/screens/scene_name_check.h"
#include "content/screens/screen_kit.h"
#include "level/data_folder.h"
#include "platform/engine/ui_kit.h"

namespace content {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Scene;
using engine::Vec4;
namespace ui = engine::ui;

constexpr float kGap = 8;
constexpr float kMargin = 12;
constexpr float kRow = 56;

// Shows the editor panel again and puts the publishing canvas back as it was before the save.
void backToEditing(const Handle<GameObject>& panel, const Handle<GameObject>& completion,
                   const Handle<engine::Text>& progress) {
    // Only changes what is shown; it does not stop a save that is still running. The "Edit again"
    // button is not touched here, because EditAgainPrompt hides it at its next update once the
    // panel is active.
    if (GameObject* p = panel.get()) p->setActive(true);
    if (GameObject* c = completion.get()) c->setActive(false);
    if (engine::Text* t = progress.get()) t->text.clear();
}

}  // namespace

void PublishedNotice::onEnable() {
    engine::Text* text = message.get();
    // Without a message label there is nothing to fill, as when the component is enabled before
    // its fields are set.
    if (!text) return;
    // Name and account are read anew at each showing, since either may have changed since the last
    // save.
    std::string game = saveController ? saveController->getloadedSceneName() : std::string();
    if (game.empty()) game = scene().name();
    const auto account = level::DataFolder(engine().dataDir()).readAccount();
    // The account part is added only when an email is stored. Without one, a level named Cave
    // reads: "Cave" is published, find it in the game list, and a full stop.
    text->text = "\"" + game + "\" is published.\nFind it in the game list" +
                 (account && !account->email.empty() ? ",\nand under the games of\n" + account->email : std::string()) +
                 ".";
}

void EditAgainPrompt::update() {
    GameObject* panel = editorPanel.get();
    GameObject* prompt = button.get();
    if (!panel || !prompt) return;
    const GameObject* done = completion.get();
    const GameObject* stopped = failed.get();
    if (panel->activeSelf() || (done && done->activeSelf()) || (stopped && stopped->activeSelf())) {
        hiddenSince_ = -1;
        if (prompt->activeSelf()) prompt->setActive(false);
        return;
    }
    if (hiddenSince_ < 0) hiddenSince_ = time().time();
    if (!prompt->activeSelf() && time().time() - hiddenSince_ >= kEditAgainAfterSeconds) prompt->setActive(true);
}

void addPublishControls(Scene& s, AppServices& services, GameObject& editorPanel, GameObject& topBar,
                        const PublishSlots& slots, UIManager& controller) {
    auto place = [](engine::Button& b, const PublishSlot& slot) {
        ui::rectOf(b).place({1, 0.5f}, {1, 0.5f}, {slot.width, kRow}, {-slot.fromRight, 0});
    };
    engine::Button& save = ui::button(topBar, "SaveButton", "Save", ui::ButtonStyle::Accent);
    place(save, slots.save);
    save.onClick.addListener([h = Handle<UIManager>(&controller)] {
        if (UIManager* m = h.get()) m->saveCurrentScene();
    });
    engine::Button& del = ui::button(topBar, "DeleteButton", "Delete");
    place(del, slots.remove);
    del.gameObject().getComponentInChildren<engine::Text>()->color = ui::theme().danger;
    // The account: a head and shoulders, as apps show it.
    engine::Button& account = iconButton(topBar, "AccountButton", EditorIcon::Account);
    place(account, slots.account);
    auto& signIn = account.gameObject().addComponent<SignIn>();
    signIn.provider = services.signInProvider;
    signIn.cloudAuth = services.cloudAuth;
    account.onClick.addListener([h = Handle<SignIn>(&signIn)] {
        if (SignIn* c = h.get()) c->login();
    });

    // The publishing canvas: above the editor's, and not hidden with its panel.
    GameObject& canvas = ui::canvas(s, "PublishCanvas", 10);
    engine::Text& progress = ui::label(canvas, "ProgressText", "", ui::theme().bodySize,
                                               engine::TextAnchor::MiddleCenter);
    ui::rectOf(progress).place({0.5f, 0}, {0.5f, 0}, {552, 40}, {0, kMargin});

    engine::UiImage& card = ui::panel(canvas, "CompletionPanel");
    GameObject& completion = card.gameObject();
    ui::rectOf(card).place({0.5f, 1}, {0.5f, 1}, {480, 300}, {0, -kMargin});
    engine::Text& title = ui::label(completion, "CompletionTitle", "Published!", ui::theme().titleSize,
                                            engine::TextAnchor::MiddleCenter);
    ui::rectOf(title).place({0.5f, 1}, {0.5f, 1}, {440, 56}, {0, -16});
    engine::Text& message = ui::label(completion, "CompletionMessage", "", ui::theme().smallSize,
                                              engine::TextAnchor::MiddleCenter);
    ui::rectOf(message).place({0.5f, 0.5f}, {440, 120}, {0, 6});
    auto& notice = completion.addComponent<PublishedNotice>();
    notice.message = Handle<engine::Text>(&message);
    notice.saveController = Handle<UIManager>(&controller);
    engine::Button& back = ui::button(completion, "BackToEditingButton", "Back to editing", ui::ButtonStyle::Accent);
    ui::rectOf(back).place({0.5f, 0}, {0.5f, 0}, {212, kRow}, {-110, 16});
    // The games as the backend lists them now, the new one among them: the all-games loader
    // fetches the list and its thumbnails, then opens the hub.
    engine::Button& games = kit::screenButton(completion, "SeeInGamesButton", "To the games", kLoadingAllScreen);
    ui::rectOf(games).place({0.5f, 0}, {0.5f, 0}, {212, kRow}, {110, 16});

    // Delete removes the level's cloud copy (the document, its picture, its name under Saved) for
    // good, so it asks first, naming the level; only the confirmation goes on to the storage
    // manager. The backend's published game is not the cloud's and stays.
    const ConfirmCard confirmDelete = confirmCard(
        canvas,
        {"DeleteCard", "Its copy in your cloud and the picture there go for good. A published game stays in Games.",
         "Cancel", "Delete"},
        slots.cardTop, [h = Handle<UIManager>(&controller)] {
            if (UIManager* m = h.get()) m->deleteCurrentScene();
        });
    del.onClick.addListener([confirmDelete, h = Handle<UIManager>(&controller)] {
        const UIManager* m = h.get();
        const std::string name = m ? m->getloadedSceneName() : std::string();
        confirmDelete.ask(name.empty() ? "Delete this level from the cloud?" : "Delete \"" + name + "\" from the cloud?");
    });

    engine::Button& again = ui::button(canvas, "EditAgainButton", "Edit again");
    ui::rectOf(again).place({0.5f, 0}, {0.5f, 0}, {200, kRow}, {0, kMargin + 40 + kGap});
    GameObject& againObject = again.gameObject();

    const Handle<GameObject> panelHandle(&editorPanel);
    const Handle<GameObject> completionHandle(&completion);
    const Handle<engine::Text> progressHandle(&progress);
    back.onClick.addListener([=] { backToEditing(panelHandle, completionHandle, progressHandle); });
    again.onClick.addListener([=] { backToEditing(panelHandle, completionHandle, progressHandle); });
    // A publish that stops on a failure says so at once, over the editor.
    GameObject& failed = addPublishFailedCard(canvas, slots.cardTop, controller, editorPanel);
    // A name that cannot be used says why under the top bar while it is typed; the save buttons
    // stay off meanwhile.
    std::vector<Handle<engine::Button>> saveButtons{Handle<engine::Button>(&save)};
    if (GameObject* local = topBar.findChild("SaveLocalButton"))
        saveButtons.emplace_back(local->getComponent<engine::Button>());
    addSceneNameCheck(canvas, slots.cardTop, controller, std::move(saveButtons));

    auto& prompt = canvas.addComponent<EditAgainPrompt>();
    prompt.editorPanel = panelHandle;
    prompt.completion = completionHandle;
    prompt.failed = Handle<GameObject>(&failed);
    prompt.button = Handle<GameObject>(&againObject);
    completion.setActive(false);
    againObject.setActive(false);

    controller.UI_to_Hide = panelHandle;
    controller.UI_to_Show = completionHandle;
    controller.txtprogress = progressHandle;
    controller.http = services.http;
    controller.signInProvider = services.signInProvider;
    controller.session = services.session;
}

}  // namespace content
