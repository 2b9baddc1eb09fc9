#pragma once
// "Drive" on a game's page: a level that holds the car template plays in the vehicle mode too.
// When the page starts, the game's downloaded document is read once; when it names a "Car", Play
// takes the left half of its row and Drive, shown, the right; otherwise Drive stays hidden and
// Play keeps the whole row. A copy that is missing or does not read offers nothing more than Play.
//
// Frame-loop thread only; the buttons are weak handles set by the screen.
#include <filesystem>

#include "base/result.h"
#include "platform/engine.h"

namespace content {

class DriveOffer : public engine::Component {
public:
    const char* typeName() const override { return "DriveOffer"; }
    engine::Handle<engine::GameObject> play, drive;
    base::Result<std::filesystem::path> levelFile = base::Error{"no level"};

    void start() override;
};

}  // namespace content
