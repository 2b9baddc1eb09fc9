/*
 * Opens a level chosen on another screen, whose name is handed over in a static string. start
 * takes the name and launches the open task, which makes sure a local copy exists, downloading it
 * if needed, and then has the spawner build it.
 */
#include "editor/components/saved_level_opener.h"

#include <filesystem>
#include <system_error>

#include "cloud/components/storage_manager.h"
#include "level/components/spawn_manager.h"
#include "level/data_folder.h"

void SavedLevelOpener::start() {
    if (levelToOpen.empty()) return;
    std::string name = std::move(levelToOpen);
    // A moved-from string has no guaranteed content, so the explicit clear is what stops the next
    // screen from reopening this level.
    levelToOpen.clear();
    opening_ = true;
    startTask(open(std::move(name)));
}

engine::Task SavedLevelOpener::open(std::string name) {
    co_await engine::NextFrame{};  // the spawner has started (and emptied its list) by then
    const auto local = level::DataFolder(engine().dataDir()).downloadedLevel(name);
    const auto present = [&local] {
        // With the error code, a file system error counts as not present instead of throwing.
        std::error_code ec;
        return local && std::filesystem::is_regular_file(*local, ec);
    };
    if (local && !present()) {
        if (StorageManager* storage = StorageManager::_instance.get())
            (void)storage->GetJsonFromStorage(name);
        // A wait begun at 40 s gives up at 55 s.
        const double until = engine().time().unscaledTime() + kWaitSeconds;
        co_await engine::WaitUntil{[&present, &until, this] {
            return present() || engine().time().unscaledTime() >= until;
        }};
    }
    SpawnManager* spawner = SpawnManager::_instance.get();
    // Tested again because the wait also ends on timeout; an unusable name skips the wait and ends
    // here too.
    if (!present() || !spawner) {
        const std::string text = "\"" + name + "\" can't be opened: its level did not arrive from the cloud";
        log().warning(text);
        if (toasts) toasts->show(text, platform::toast::Length::Long);
        opening_ = false;
        co_return;
    }
    log().info("opening saved level " + name);
    if (auto opened = spawner->spawnLevel(name); !opened) {
        const std::string text = "\"" + name + "\" can't be opened: " + opened.error().message;
        log().warning(text);
        if (toasts) toasts->show(text, platform::toast::Length::Long);
    }
    opening_ = false;
}
