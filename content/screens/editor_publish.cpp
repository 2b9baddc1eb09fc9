#include "content/screens/editor_publish.h"

#include "account/components/sign_in.h"
#include "level/data_folder.h"
#include "platform/engine/ui_kit.h"

namespace content {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Scene;
using engine::Vec2;
namespace ui = engine::ui;

// The editor screen's grid: rows 56 tall, 8 apart, 12 from the edges; the publishing row is the
// third under the top (beside the inventory's header, which is 184 wide at the left).
constexpr float kGap = 8;
constexpr float kMargin = 12;
constexpr float kRow = 56;
constexpr float kPublishRowTop = -(kMargin + 2 * (kRow + kGap));
constexpr float kPublishButtonWidth = 112;

// Shows the editor panel again and puts the publishing canvas back as it was before the save.
void backToEditing(const Handle<GameObject>& panel, const Handle<GameObject>& completion,
                   const Handle<engine::Text>& progress) {
    if (GameObject* p = panel.get()) p->setActive(true);
    if (GameObject* c = completion.get()) c->setActive(false);
    if (engine::Text* t = progress.get()) t->text.clear();
}

}  // namespace

void PublishedNotice::onEnable() {
    engine::Text* text = message.get();
    if (!text) return;
    std::string game = saveController ? saveController->getloadedSceneName() : std::string();
    if (game.empty()) game = scene().name();
    const auto account = level::DataFolder(engine().dataDir()).readAccount();
    text->text = "\"" + game + "\" is published.\nFind it in the game list" +
                 (account && !account->email.empty() ? ",\nand under the games of\n" + account->email : std::string()) +
                 ".";
}

void OverlayFollowsPanel::lateUpdate() {
    const GameObject* panel = editorPanel.get();
    if (panel && !panel->activeSelf()) engine().overlay().clear();
}

void EditAgainPrompt::update() {
    GameObject* panel = editorPanel.get();
    GameObject* prompt = button.get();
    if (!panel || !prompt) return;
    const GameObject* done = completion.get();
    if (panel->activeSelf() || (done && done->activeSelf())) {
        hiddenSince_ = -1;
        if (prompt->activeSelf()) prompt->setActive(false);
        return;
    }
    if (hiddenSince_ < 0) hiddenSince_ = time().time();
    if (!prompt->activeSelf() && time().time() - hiddenSince_ >= kEditAgainAfterSeconds) prompt->setActive(true);
}

void addPublishControls(Scene& s, AppServices& services, GameObject& editorPanel, UIManager& controller) {
    // On the editor panel, a row at the right under the toolbar: Publish, Delete, Account.
    auto publishRow = [&](const char* name, const char* caption, int fromRight, ui::ButtonStyle style) -> engine::Button& {
        engine::Button& b = ui::button(editorPanel, name, caption, style);
        const float x = -kMargin - static_cast<float>(fromRight) * (kPublishButtonWidth + kGap);
        ui::rectOf(b).place({1, 1}, {1, 1}, {kPublishButtonWidth, kRow}, {x, kPublishRowTop});
        return b;
    };
    // "Publish" tells it from the top bar's local "Save".
    auto& save = publishRow("SaveButton", "Publish", 2, ui::ButtonStyle::Accent);
    save.onClick.addListener([h = Handle<UIManager>(&controller)] {
        if (UIManager* m = h.get()) m->saveCurrentScene();
    });
    auto& del = publishRow("DeleteButton", "Delete", 1, ui::ButtonStyle::Plain);
    del.onClick.addListener([h = Handle<UIManager>(&controller)] {
        if (UIManager* m = h.get()) m->deleteCurrentScene();
    });
    auto& account = publishRow("AccountButton", "Account", 0, ui::ButtonStyle::Plain);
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
    ui::rectOf(back).place({0.5f, 0}, {0.5f, 0}, {240, kRow}, {0, 16});

    engine::Button& again = ui::button(canvas, "EditAgainButton", "Edit again");
    ui::rectOf(again).place({0.5f, 0}, {0.5f, 0}, {200, kRow}, {0, kMargin + 40 + kGap});
    GameObject& againObject = again.gameObject();

    const Handle<GameObject> panelHandle(&editorPanel);
    const Handle<GameObject> completionHandle(&completion);
    const Handle<engine::Text> progressHandle(&progress);
    back.onClick.addListener([=] { backToEditing(panelHandle, completionHandle, progressHandle); });
    again.onClick.addListener([=] { backToEditing(panelHandle, completionHandle, progressHandle); });
    // Created after the editor kit, so its lateUpdate comes after the handles have drawn.
    canvas.addComponent<OverlayFollowsPanel>().editorPanel = panelHandle;
    auto& prompt = canvas.addComponent<EditAgainPrompt>();
    prompt.editorPanel = panelHandle;
    prompt.completion = completionHandle;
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
