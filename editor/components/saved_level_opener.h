#pragma once
// Opens a level saved in the cloud in the editor: a saved-scene list records the name in
// `levelToOpen` and loads the editor screen; when the editor starts, this component takes the
// name (clearing it, so the next visit starts empty) and, a frame later (once the spawner has
// started), rebuilds the level through the spawner, which also puts the name into the scene-name
// field, so Save, the save on this device and Delete act on that level.
//
// The spawner reads the local copy in "DownloadedLevels" (the list started its download when it
// showed the name). When there is none yet, this waits for the download it starts, at most
// kWaitSeconds of unscaled time, and then says on screen that the level could not be opened.
//
// Frame-loop thread only. The spawner and the storage manager are reached through their
// `_instance` fields; `toasts` is borrowed from main (without it the outcome is only logged).
#include <string>

#include "platform/engine.h"
#include "platform/toast.h"

class SavedLevelOpener : public engine::Component {
  public:
    const char* typeName() const override { return "SavedLevelOpener"; }

    // The saved level the next editor screen opens ("" for none). Kept across screens until taken.
    static inline std::string levelToOpen;
    static constexpr double kWaitSeconds = 15;

    platform::toast::Toasts* toasts = nullptr;

    void start() override;
    // From the start of a screen that opens a saved level until that level is built or refused.
    bool opening() const { return opening_; }

  private:
    engine::Task open(std::string name);
    bool opening_ = false;
};
