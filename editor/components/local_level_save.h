#pragma once
// Saves the level standing in the screen to the data folder only: the level document of every
// root object, written atomically as N + "_CustomLevel.json" at the top of the folder (the file a
// cloud upload of the level starts from), N being the save controller's scene-name field without
// its spaces, or the screen's name when that leaves nothing. Nothing is sent anywhere. During a
// test play the document is the level as it was at Play (TestPlayLevel), not the run.
//
// Logs "level saved locally: " + file name; a name that cannot be a file name logs the warning
// "not a usable scene name: " + name and writes nothing; a failed write logs its error.
// Frame-loop thread only.
#include <filesystem>
#include <string>

#include "platform/engine.h"

class LocalLevelSave : public engine::Component {
public:
    const char* typeName() const override { return "LocalLevelSave"; }
    // Bound to the editor's local Save button.
    void save();
    // The level name a save would use now.
    std::string levelName() const;
};
