#pragma once
// The editor's save on this device: the level document of every root object, written atomically
// as N + "_CustomLevel.json" at the top of the data folder, N being the save controller's
// scene-name field without its spaces, or the screen's name when that leaves nothing. When an
// account of this run is signed in, the level then goes to the cloud as well: the storage
// manager's document upload (which registers N in "SavedLevels") and its thumbnail upload of a
// capture of the level without the editor's panel (`hiddenForCapture`). During a test play the
// document is the level as it was at Play (TestPlayLevel), not the run.
//
// What became of the save is shown (a toast) and logged, in the product's words: saved on this
// device and in the cloud, saved on this device only (not signed in, or what failed in the cloud),
// or not saved because the data folder cannot take the file (read-only, full, missing); a failed
// save leaves the level in the editor as it was. Logs "level saved locally: " + file name; a name
// that cannot be a file name logs the warning "not a usable scene name: " + name.
//
// Frame-loop thread only. It reaches the save controller and the storage manager through their
// `_instance` fields; `toasts` is borrowed from main (without it the outcome is only logged).
#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/engine.h"
#include "platform/toast.h"

class LocalLevelSave : public engine::Component {
  public:
    const char* typeName() const override { return "LocalLevelSave"; }

    // The texts shown when a save has ended.
    static constexpr const char* kSavedEverywhere = "Saved on this device and in your cloud";
    static constexpr const char* kSavedOnDevice =
        "Saved on this device. Sign in to keep it in your cloud too";

    // Wiring (the screen builder sets these).
    platform::toast::Toasts* toasts = nullptr;
    engine::Handle<engine::GameObject> hiddenForCapture;  // the editor's panel

    // Bound to the editor's save-on-this-device button (and the test play's Save).
    void save();
    // The level name a save would use now.
    std::string levelName() const;
    // The text of the last save's outcome ("" before any save has ended).
    const std::string& lastOutcome() const { return outcome_; }

    // What a failed write of the data folder means to the player (by the error's system number).
    static std::string deviceFailureText(const base::Error& error);

  private:
    engine::Task cloudCopy(std::string name);
    void tell(const std::string& text, engine::LogLevel level);
    std::string outcome_;
};
