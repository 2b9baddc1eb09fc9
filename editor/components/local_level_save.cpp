/*
 * Saves the edited level to the data folder first and only then, for a signed-in player, to the
 * cloud. save does the local write and reports its failures at once; cloudCopy runs as a task that
 * uploads the document and a thumbnail and waits for both answers. The two uploads report into one
 * shared CloudSteps, and tell gives the final outcome. A cloud failure therefore never undoes the
 * local file.
 */
#include "editor/components/local_level_save.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "cloud/components/storage_manager.h"
#include "cloud/screen_capture.h"
#include "editor/components/editor_draft.h"
#include "editor/components/test_play_level.h"
#include "editor/components/ui_manager.h"
#include "level/data_folder.h"

namespace {

// The one-line reason of a failure, without the machine path that files errors lead with.
std::string reasonOf(const base::Error& e) {
    // Keeps what follows the last colon and space: "/data/a.json: disk error" gives "disk error",
    // the 2 skipping the separator itself.
    const auto colon = e.message.rfind(": ");
    return colon == std::string::npos ? e.message : e.message.substr(colon + 2);
}

// Where the two cloud steps of one save stand; shared by their callbacks and the task that waits.
struct CloudSteps {
    // An empty optional means the step is still running; a held Result, success or failure, means
    // it has ended, so done() does not mean that either upload worked.
    std::optional<base::Result<void>> level, thumbnail;
    bool done() const { return level && thumbnail; }
};

}  // namespace

std::string LocalLevelSave::deviceFailureText(const base::Error& error) {
    std::string why;
    switch (error.code) {
        case ENOSPC:
        case EDQUOT:
            why = "the data folder is full";
            break;
        case EROFS:
        case EACCES:
        case EPERM:
            why = "the data folder is read-only";
            break;
        default:
            why = "the data folder can't be written (" + reasonOf(error) + ")";
            break;
    }
    return "Not saved: " + why + ". Your level is still here in the editor";
}

std::string LocalLevelSave::levelName() const {
    UIManager* ui = UIManager::_instance.get();
    std::string name = ui ? ui->getloadedSceneName() : std::string();
    std::erase(name, ' ');
    // "My Level" becomes "MyLevel", and a field of spaces alone falls back to the screen's name,
    // which is used as it stands, spaces included.
    return name.empty() ? scene().name() : name;
}

void LocalLevelSave::tell(const std::string& text, engine::LogLevel level) {
    outcome_ = text;
    log().write(level, text);
    if (toasts) toasts->show(text, platform::toast::Length::Long);
}

void LocalLevelSave::save() {
    const std::string name = levelName();
    const auto path = level::DataFolder(engine().dataDir()).stagedLevel(name);
    if (!path) {
        log().warning("not a usable scene name: " + name);
        tell("Not saved: \"" + name + "\" can't be a level name", engine::LogLevel::Warning);
        return;
    }
    if (auto written = engine::files::writeFileAtomic(*path, TestPlayLevel::documentOf(scene())); !written) {
        log().error(written.error().message);
        tell(deviceFailureText(written.error()), engine::LogLevel::Error);
        return;
    }
    log().info("level saved locally: " + path->filename().string());
    // Reached only after a successful write, so the draft is not told of a save that failed.
    if (EditorDraft* draft = gameObject().getComponent<EditorDraft>()) draft->levelSaved();
    const UIManager* ui = UIManager::_instance.get();
    // Without the storage manager the player gets the same text as when not signed in.
    if (!ui || !ui->signedIn() || !StorageManager::_instance.get()) {
        tell(kSavedOnDevice, engine::LogLevel::Info);
        return;
    }
    startTask(cloudCopy(name));
}

engine::Task LocalLevelSave::cloudCopy(std::string name) {
    // The callbacks share ownership of the steps, so an answer that arrives after this task has
    // gone still has somewhere to be written.
    auto steps = std::make_shared<CloudSteps>();
    // Takes a pointer to one CloudSteps member and returns a callback that stores the result
    // there, so both uploads use the same code.
    const auto heard = [steps](std::optional<base::Result<void>> CloudSteps::*step) {
        return [steps, step](const base::Result<void>& r) { (*steps).*step = r; };
    };
    if (StorageManager* storage = StorageManager::_instance.get())
        storage->UploadJsonToStorage(name, heard(&CloudSteps::level));
    else
        steps->level = base::Error{"the cloud is not reachable from this screen"};

    // The thumbnail shows the level alone: the panel goes for the frame that is captured (unless
    // it is away already, as during a test play, where it stays away).
    engine::GameObject* panel = hiddenForCapture.get();
    const bool hide = panel && panel->activeSelf();
    if (hide) panel->setActive(false);
    // The panel was switched off just above; the capture has to wait until a frame has been drawn
    // without it.
    co_await engine::EndOfFrame{};
    const auto staged = level::DataFolder(engine().dataDir()).stagedScreenshot(name);
    const bool captured = staged && ::cloud::captureScreenTo(engine(), *staged);
    // Fetched again because the panel may have been destroyed during the wait; testing hide keeps
    // a panel that was already off from being switched on.
    if (engine::GameObject* p = hiddenForCapture.get(); hide && p) p->setActive(true);
    StorageManager* storage = StorageManager::_instance.get();
    // Both branches must lead to a filled thumbnail step, as the document branch above does for
    // its own; a step left empty would keep the wait below from ending.
    if (captured && storage)
        storage->upload(name, heard(&CloudSteps::thumbnail));
    else
        steps->thumbnail = base::Error{captured ? "the cloud is not reachable from this screen"
                                                : "the screen could not be captured"};
    if (toasts) toasts->show("Saved on this device. Saving in your cloud...", platform::toast::Length::Long);

    co_await engine::WaitUntil{[&steps] { return steps->done(); }};
    // The star opens the optional, which the wait has filled, and the ! tests the Result inside.
    // The level is checked first because a lost document matters more than a lost picture.
    if (!*steps->level) {
        tell("Saved on this device, but not in your cloud: " + reasonOf(steps->level->error()),
             engine::LogLevel::Warning);
    } else if (!*steps->thumbnail) {
        tell(std::string(kSavedEverywhere) + ", without its picture: " + reasonOf(steps->thumbnail->error()),
             engine::LogLevel::Warning);
    } else {
        tell(kSavedEverywhere, engine::LogLevel::Info);
    }
}
