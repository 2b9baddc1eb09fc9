#pragma once
// When the screen starts: logs "Nameu: " + the name of every root object of the active screen, in
// root order, and on the root named "GameStart" puts the runner's test-play switch into its
// stopped layout (HideObjects_Runner::stopGame), so the screen always opens in the building
// layout.
//
// Frame-loop thread only.
#include "platform/engine.h"

class ReadWriteEnable : public engine::Component {
public:
    const char* typeName() const override { return "ReadWriteEnable"; }
    static constexpr const char* kRunnerSwitchObject = "GameStart";
    void start() override;
};
