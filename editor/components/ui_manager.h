#pragma once
// The editor's save controller: Save publishes the level that stands in the screen under the name
// typed into the scene-name field, Delete removes the cloud copies of the level named there.
//
// Save, as a chain of frame tasks, each starting the next:
//   saveCurrentScene   the account file's e-mail (field 2 of "signingsuccess.txt"); without one,
//                      OnSignIn instead. Else a 1 s pause, "trying to save scene", the field's
//                      spaces removed (and written back), the level name (the field, or the
//                      screen's name when empty), UI_to_Hide hidden, then
//   captureScreenshot  at the end of the frame that no longer shows UI_to_Hide: the screen read,
//                      resampled to 576 x 1024 (ScaleTexture), written as name + ".png" in the data
//                      folder, txtprogress "1 saved screenshot...uploading...", then
//   UpLoadImageData    "/uploadimage.php" with the thumbnail; unless the connection failed, the
//                      screen's level document is built now and handed to UploadFile, which starts
//   UpLoadUserData     "/upload.php" with name + "_CustomLevel" and the document; unless the
//                      connection failed,
//   AddGameData        "/api/addgame" with the user name and the level name; on success "Form
//                      upload complete!" and UI_to_Show shown.
//   OnSignIn           waits 4 s, signs in with the provider (web client ID, ID token and e-mail
//                      requested), then OnAuthenticationFinished: failed, nothing; cancelled,
//                      "Canceled"; succeeded, the account file written, "Welcome: NAME!", 10 s,
//                      and the save's first steps again (a failure then ends the save).
// Waits run on the engine's scaled clock. Failures are logged and end their chain; nothing is
// retried and nothing guards a second press (each press runs its own chain). UI_to_Hide is never
// shown again by the controller; the screen offers the way back.
//
// A press whose level name cannot name a file (level::gameNameProblem) starts nothing: no sign-in,
// nothing hidden, "not a usable scene name: " + name logged. A chain that ends on a failure the
// person can act on (sign-in failed, the thumbnail not stored, an upload without a connection, the
// registration refused) clears the progress line and tells onPublishFailed which step failed and
// why; the screen shows that and offers to run the chain again. A registered game clears the
// progress line before UI_to_Show shows, so the completion panel stands alone.
//
// The publishing requests carry the ID token of the account signed in during this run as
// "Authorization: Bearer" (the backend accepts a publisher only on that proof). A stored account
// file without such a token in memory (a new run) therefore counts as not signed in, and Save
// signs in first.
//
// Frame-loop thread only. `_instance` names the save controller of the screen created last.
// Borrowed services (http, signInProvider, session) are main's and outlive the screen.
#include <optional>
#include <string>

#include "cloud/components/storage_manager.h"
#include "platform/engine.h"
#include "platform/engine/http.h"
#include "platform/sign_in.h"

// The step of a publish that failed, as the person is told.
enum class PublishStep { SignIn, Thumbnail, ThumbnailUpload, LevelUpload, Registration };
struct PublishFailure {
    PublishStep step = PublishStep::SignIn;
    std::string why;  // one line in the product's words, never a token
};
// "Signing in", "Storing the level's picture", ... : the step as a card names it.
const char* publishStepTitle(PublishStep step);

class UIManager : public engine::Component {
public:
    const char* typeName() const override { return "UIManager"; }

    static inline engine::Handle<UIManager> _instance;

    // The thumbnail's size, and its PNG encoding as bench/thumbnail_bench.cpp picked it: without
    // row filters a rendered screen compresses smaller than with the adaptive ones, in a quarter
    // of the time; level 4 is the knee (each level above it costs more time for less size).
    static constexpr int kThumbnailWidth = 576;
    static constexpr int kThumbnailHeight = 1024;
    static constexpr int kThumbnailPngLevel = 4;
    static constexpr engine::PngFilter kThumbnailPngFilter = engine::PngFilter::None;
    // The waits of the chain, in seconds of the engine's scaled clock.
    static constexpr double kSavePauseSeconds = 1;
    static constexpr double kSignInDelaySeconds = 4;
    static constexpr double kAfterSignInSeconds = 10;

    // Authored (the screen builder sets these).
    engine::Handle<engine::InputField> SceneNameInputFiled;
    engine::Handle<engine::GameObject> UI_to_Hide;  // the editor panel
    engine::Handle<engine::GameObject> UI_to_Show;  // the completion panel
    engine::Handle<engine::Text> txtprogress;
    // Borrowed services.
    engine::HttpClient* http = nullptr;
    platform::sign_in::AccountProvider* signInProvider = nullptr;
    platform::sign_in::Session* session = nullptr;
    // Runs when a chain ends on a failure (see above), on the frame-loop thread.
    engine::Event<const PublishFailure&> onPublishFailed;

    // Taken when the controller starts.
    engine::Handle<StorageManager> storageManager;
    std::string webClientId;  // the OAuth web client ID setting
    platform::sign_in::SignInConfiguration configuration;

    void awake() override { _instance = engine::Handle<UIManager>(this); }
    void start() override;

    // The Save button.
    void saveCurrentScene();
    // The Delete button: the storage manager's DeleteCurrentScene (the field's text as typed).
    void deleteCurrentScene();

    engine::Task OnSignIn();
    engine::Task OnAuthenticationFinished(platform::sign_in::SignInResult result);
    engine::Task captureScreenshot(std::string sceneName, std::string username);
    // A new image of the target size resampled from source (editor/scale_texture.h).
    static engine::Image ScaleTexture(const engine::Image& source, int targetWidth, int targetHeight);
    engine::Task UpLoadImageData(std::string scenename, std::string username);
    // Starts UpLoadUserData with the same values.
    void UploadFile(std::string file, std::string scenename, std::string username);
    engine::Task UpLoadUserData(std::string scenedata, std::string scenename, std::string username);
    engine::Task AddGameData(std::string gamename, std::string username);

    // Whether an account of this run is signed in (the account file, backed by a token): what
    // Save needs to publish without asking, and what the cloud copy of a device save needs.
    bool signedIn() const { return publisherName().has_value(); }

    // Puts s into the scene-name field (nothing when the field is gone).
    void setLoadedSceneName(const std::string& s);
    // The scene-name field's current text ("" when the field is gone).
    std::string getloadedSceneName() const;
    // The level name a save of `typed` uses: the text without spaces, or the screen's name when
    // that is empty.
    std::string levelNameFor(std::string typed) const;

private:
    // What a failure of the save's first steps leads to: a sign-in (a press), or the end of the
    // save (the steps after a sign-in).
    enum class OnFailure { StartSignIn, EndSave };
    engine::Task saveSteps(OnFailure onFailure);
    // The user name of step 1: field 2 of the account file, when a token of this run backs it.
    std::optional<std::string> publisherName() const;
    std::string idToken() const;
    // Clears the progress line and tells the listeners.
    void publishFailed(PublishStep step, std::string why);
};
