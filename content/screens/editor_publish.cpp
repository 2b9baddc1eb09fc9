#include "content/screens/editor_publish.h"

#include "account/components/sign_in.h"
#include "level/data_folder.h"

namespace content {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Scene;

GameObject& widget(Scene& s, const std::string& name, GameObject& parent, engine::Vec2 size, engine::Vec2 at) {
    GameObject& g = s.createObject(name, &parent);
    auto& r = g.addComponent<engine::RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = at;
    return g;
}

engine::Text& label(Scene& s, const std::string& name, GameObject& parent, engine::Vec2 size, engine::Vec2 at,
                    const std::string& text, int fontSize = 14) {
    auto& t = widget(s, name, parent, size, at).addComponent<engine::Text>();
    t.text = text;
    t.fontSize = fontSize;
    return t;
}

engine::Button& button(Scene& s, const std::string& name, GameObject& parent, engine::Vec2 size, engine::Vec2 at,
                       const std::string& text) {
    GameObject& g = widget(s, name, parent, size, at);
    g.addComponent<engine::UiImage>();
    auto& b = g.addComponent<engine::Button>();
    label(s, "Text", g, size, {0, 0}, text, 16);
    return b;
}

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

void addPublishControls(Scene& s, AppServices& services, GameObject& editorPanel, UIManager& ui) {
    // On the editor panel, in a column at the right of the scene-name field (top centre).
    // "Publish" tells it from the toolbar's local "Save".
    auto& save = button(s, "SaveButton", editorPanel, {96, 48}, {216, 460}, "Publish");
    save.onClick.addListener([h = Handle<UIManager>(&ui)] {
        if (UIManager* m = h.get()) m->saveCurrentScene();
    });
    auto& del = button(s, "DeleteButton", editorPanel, {96, 40}, {216, 406}, "Delete");
    del.onClick.addListener([h = Handle<UIManager>(&ui)] {
        if (UIManager* m = h.get()) m->deleteCurrentScene();
    });
    auto& account = button(s, "AccountButton", editorPanel, {96, 40}, {216, 358}, "Account");
    auto& signIn = account.gameObject().addComponent<SignIn>();
    signIn.provider = services.signInProvider;
    signIn.cloudAuth = services.cloudAuth;
    account.onClick.addListener([h = Handle<SignIn>(&signIn)] {
        if (SignIn* c = h.get()) c->login();
    });

    // The publishing canvas: above the editor's, and not hidden with its panel.
    GameObject& canvas = s.createObject("PublishCanvas");
    canvas.addComponent<engine::Canvas>().sortingOrder = 10;
    canvas.addComponent<engine::RectTransform>().sizeDelta = {576, 1024};
    auto& progress = label(s, "ProgressText", canvas, {560, 40}, {0, -488}, "", 18);
    progress.color = {0.95f, 0.96f, 0.98f, 1};

    GameObject& completion = widget(s, "CompletionPanel", canvas, {480, 300}, {0, 300});
    completion.addComponent<engine::UiImage>().color = {0.95f, 0.97f, 0.95f, 1};
    label(s, "CompletionTitle", completion, {440, 50}, {0, 100}, "Published!", 28);
    auto& notice = completion.addComponent<PublishedNotice>();
    notice.message = Handle<engine::Text>(&label(s, "CompletionMessage", completion, {440, 120}, {0, 10}, "", 17));
    notice.saveController = Handle<UIManager>(&ui);
    auto& back = button(s, "BackToEditingButton", completion, {200, 52}, {0, -100}, "Back to editing");

    auto& again = button(s, "EditAgainButton", canvas, {160, 44}, {0, -430}, "Edit again");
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

    ui.UI_to_Hide = panelHandle;
    ui.UI_to_Show = completionHandle;
    ui.txtprogress = progressHandle;
    ui.http = services.http;
    ui.signInProvider = services.signInProvider;
    ui.session = services.session;
}

}  // namespace content
