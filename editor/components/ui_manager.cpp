/*
 * Publishing runs here as a relay of coroutine tasks: each step checks its own outcome, then
 * either starts the next step or ends the chain. The name and the user name travel as by-value
 * parameters, while the picture travels through a file in the data folder that one step writes and
 * the next reads back. Handles to scene objects are resolved at the point of use, because any wait
 * may outlast the object. Failures meant for the person go through publishFailed, and wiring
 * faults are only logged.
 */
#include "editor/components/ui_manager.h"

#include <algorithm>

#include "cloud/backend_api.h"
#include "cloud/backend_replies.h"
#include "editor/components/editor_draft.h"
#include "editor/components/test_play_level.h"
#include "editor/scale_texture.h"
#include "level/data_folder.h"

namespace {

using platform::sign_in::SignInResult;
using platform::sign_in::SignInStatus;

// Why a request failed, in a line a person can read: the backend's own short text when it
// answered, the connection's when it did not.
std::string requestFailure(const engine::HttpResponse& reply) {
    if (reply.outcome == engine::HttpOutcome::ConnectionFailure)
        return "Can't reach the game server (" + reply.error + ")";
    // The outcome is tested before the status, since a status and a body mean something only once
    // the server has answered. Any outcome other than these two falls through to the last return.
    if (reply.outcome == engine::HttpOutcome::HttpError) {
        // Without a line break, find gives npos and substr keeps the whole text.
        std::string said = reply.text().substr(0, reply.text().find('\n'));
        if (said.size() > 120) said = said.substr(0, 120) + "...";
        // An empty first line drops the colon too: status 503 with no body gives "The game server
        // said no (503)", while a body of "busy" gives "(503: busy)".
        return "The game server said no (" + std::to_string(reply.status) + (said.empty() ? "" : ": " + said) + ")";
    }
    return "The game server's answer could not be read (" + reply.error + ")";
}

}  // namespace

const char* publishStepTitle(PublishStep step) {
    switch (step) {
        case PublishStep::SignIn: return "Signing in";
        case PublishStep::Thumbnail: return "Storing the level's picture";
        case PublishStep::ThumbnailUpload: return "Sending the level's picture";
        case PublishStep::LevelUpload: return "Sending the level";
        case PublishStep::Registration: return "Listing the game";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new step lacks a title.
    return "Publishing";
}

// The progress line is emptied before the listeners run, so whatever they show does not stand
// beside a stale "uploading" text.
void UIManager::publishFailed(PublishStep step, std::string why) {
    if (auto* progress = txtprogress.get()) progress->text.clear();
    onPublishFailed.invoke(PublishFailure{step, std::move(why)});
}

// Works on its own copy, so the caller's text is untouched: "My Level" gives "MyLevel", and three
// spaces give the screen's name. That fallback name is returned as it is, with any spaces it has.
std::string UIManager::levelNameFor(std::string typed) const {
    std::erase(typed, ' ');  // only spaces: a tab or other white space stays in the name
    return typed.empty() ? scene().name() : typed;
}

void UIManager::start() {
    webClientId = engine().settings().oauthWebClientId;
    configuration = platform::sign_in::SignInConfiguration{};
    configuration.webClientId = webClientId;
    configuration.requestIdToken = true;
    configuration.requestEmail = true;
    configuration.useGameSignIn = false;
    // Copied once: a storage manager that takes over _instance later is not picked up here.
    storageManager = StorageManager::_instance;
}

std::string UIManager::idToken() const { return session ? session->idToken() : std::string(); }

// No account and no token give the same empty result, so callers need a single test before asking
// for a sign-in.
std::optional<std::string> UIManager::publisherName() const {
    auto account = level::DataFolder(engine().dataDir()).readAccount();
    if (!account) return std::nullopt;
    if (idToken().empty()) return std::nullopt;
    return account->email;
}

void UIManager::saveCurrentScene() {
    const std::string name = levelNameFor(getloadedSceneName());
    if (auto checked = level::checkGameName(name); !checked) {
        log().info(checked.error().message);
        return;
    }
    startTask(saveSteps(OnFailure::StartSignIn));
}

// The mode keeps the chain from looping: a button press may lead to a sign-in, but the pass that
// follows a sign-in uses EndSave and so cannot start another one.
engine::Task UIManager::saveSteps(OnFailure onFailure) {
    const auto failed = [this, onFailure] {
        if (onFailure == OnFailure::StartSignIn) startTask(OnSignIn());
    };
    const std::optional<std::string> username = publisherName();
    if (!username) {
        failed();
        co_return;
    }
    co_await engine::WaitForSeconds{kSavePauseSeconds};
    log().info("trying to save scene");
    // Looked up after the pause, because the screen may have lost either object meanwhile.
    engine::InputField* field = SceneNameInputFiled.get();
    engine::GameObject* panel = UI_to_Hide.get();
    if (!field || !panel) {
        log().info("the save controller's scene-name field or editor panel is gone");
        failed();
        co_return;
    }
    std::string typed = field->text();
    std::erase(typed, ' ');
    field->setText(typed);
    std::string name = levelNameFor(typed);
    // Typed into during the pause: the check of the press again, before anything is hidden.
    if (auto checked = level::checkGameName(name); !checked) {
        // Ends without calling failed(), as signing in would not cure a bad name.
        log().info(checked.error().message);
        co_return;
    }
    // Must come before the capture task starts, or the panel would be in the picture.
    panel->setActive(false);
    startTask(captureScreenshot(name, *username));
}

engine::Task UIManager::OnSignIn() {
    co_await engine::WaitForSeconds{kSignInDelaySeconds};
    if (!signInProvider) {
        log().error("no sign-in provider is wired into the save controller");
        co_return;
    }
    // The provider needs the client ID and the token request before signIn runs.
    signInProvider->configure(configuration);
    SignInResult result = co_await signInProvider->signIn();
    co_await OnAuthenticationFinished(std::move(result));
}

engine::Task UIManager::OnAuthenticationFinished(SignInResult result) {
    if (result.status == SignInStatus::Failed) {
        publishFailed(PublishStep::SignIn,
                      result.message.empty() ? "Sign-in did not succeed" : "Sign-in did not succeed: " + result.message);
        co_return;
    }
    // Backing out is the person's own choice, so the listeners hear of no failure.
    if (result.status == SignInStatus::Cancelled) {
        log().info("Canceled");
        co_return;
    }
    const level::DataFolder folder(engine().dataDir());
    // saveSteps takes the user name from this file, not from result, so the write has to precede
    // it.
    if (auto written = folder.writeAccount({result.account.displayName, result.account.email}); !written)
        log().info(written.error().message);
    log().info("Welcome: " + result.account.displayName + "!");
    co_await engine::WaitForSeconds{kAfterSignInSeconds};
    co_await saveSteps(OnFailure::EndSave);
}

engine::Image UIManager::ScaleTexture(const engine::Image& source, int targetWidth, int targetHeight) {
    return editor::scaleTexture(source, targetWidth, targetHeight);
}

engine::Task UIManager::captureScreenshot(std::string sceneName, std::string username) {
    // Reading the screen any earlier could catch a frame drawn before the panel was hidden.
    co_await engine::EndOfFrame{};
    const engine::Image screen = engine().readScreen();
    const engine::Image thumbnail = ScaleTexture(screen, kThumbnailWidth, kThumbnailHeight);
    auto png = engine::encodePng(thumbnail, kThumbnailPngLevel, kThumbnailPngFilter);
    if (!png) {
        log().info(png.error().message);
        publishFailed(PublishStep::Thumbnail, png.error().message);
        co_return;
    }
    auto path = level::DataFolder(engine().dataDir()).stagedScreenshot(sceneName);
    if (!path) {
        log().info(path.error().message);
        publishFailed(PublishStep::Thumbnail, path.error().message);
        co_return;
    }
    if (auto written = engine::files::writeFileAtomic(*path, *png); !written) {
        log().info(written.error().message);
        publishFailed(PublishStep::Thumbnail, "The data folder took no file: " + written.error().message);
        co_return;
    }
    if (auto* progress = txtprogress.get()) progress->text = "1 saved screenshot...uploading...";
    // The moves are safe only as the last use of both strings.
    startTask(UpLoadImageData(std::move(sceneName), std::move(username)));
}

engine::Task UIManager::UpLoadImageData(std::string scenename, std::string username) {
    if (!http) {
        log().error("no HTTP client is wired into the save controller");
        co_return;
    }
    auto path = level::DataFolder(engine().dataDir()).stagedScreenshot(scenename);
    // A failed path is turned into a failed read, so one check below covers both.
    auto bytes = path ? engine::files::readFile(*path) : base::Result<std::string>(path.error());
    if (!bytes) {
        log().info(bytes.error().message);
        publishFailed(PublishStep::Thumbnail, bytes.error().message);
        co_return;
    }
    const cloud::BackendApi api(engine().settings().backendHost);
    const auto frames = static_cast<std::int64_t>(time().frameCount());
    // The token is asked for at each request instead of being carried along the chain, so a later
    // step sends whatever the session holds by then.
    const engine::HttpResponse reply =
        co_await http->start(api.uploadImage(scenename, frames, std::move(*bytes), idToken()));
    // Logs "Uploaded" (or the connection error) and then the reply text, as the chain asks; the
    // document is built at this moment, after the upload.
    if (cloud::readUploadPost(reply, log()))
        UploadFile(TestPlayLevel::documentOf(scene()), std::move(scenename), std::move(username));
    else publishFailed(PublishStep::ThumbnailUpload, requestFailure(reply));
}

void UIManager::UploadFile(std::string file, std::string scenename, std::string username) {
    startTask(UpLoadUserData(std::move(file), std::move(scenename), std::move(username)));
}

engine::Task UIManager::UpLoadUserData(std::string scenedata, std::string scenename, std::string username) {
    if (!http) {
        log().error("no HTTP client is wired into the save controller");
        co_return;
    }
    const cloud::BackendApi api(engine().settings().backendHost);
    // scenedata was built before this task began, so edits made during the request are not in the
    // upload.
    const engine::HttpResponse reply = co_await http->start(api.uploadLevel(scenename, scenedata, idToken()));
    if (cloud::readUploadPost(reply, log())) startTask(AddGameData(std::move(scenename), std::move(username)));
    else publishFailed(PublishStep::LevelUpload, requestFailure(reply));
}

// Runs last so that a game is listed only after its picture and its level have both gone through.
engine::Task UIManager::AddGameData(std::string gamename, std::string username) {
    if (!http) {
        log().error("no HTTP client is wired into the save controller");
        co_return;
    }
    const cloud::BackendApi api(engine().settings().backendHost);
    const engine::HttpResponse reply = co_await http->start(api.addGame(username, gamename, idToken()));
    if (!cloud::readFormPost(reply, log())) {
        publishFailed(PublishStep::Registration, requestFailure(reply));
        co_return;
    }
    if (auto* progress = txtprogress.get()) progress->text.clear();
    if (engine::GameObject* panel = UI_to_Show.get()) panel->setActive(true);
    // The draft component is optional and sits on this same object. It hears of the save only
    // here, so a chain that fails earlier leaves it untold.
    if (EditorDraft* draft = gameObject().getComponent<EditorDraft>()) draft->levelSaved();
}

void UIManager::deleteCurrentScene() {
    if (StorageManager* storage = storageManager.get()) storage->DeleteCurrentScene();
    else log().error("no storage manager for the Delete button");
}

void UIManager::setLoadedSceneName(const std::string& s) {
    if (auto* field = SceneNameInputFiled.get()) field->setText(s);
}

// A missing field and an empty one look alike to callers, and levelNameFor turns both into the
// screen's name.
std::string UIManager::getloadedSceneName() const {
    auto* field = SceneNameInputFiled.get();
    return field ? field->text() : std::string();
}
