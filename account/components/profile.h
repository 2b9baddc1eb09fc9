#pragma once
// The account screen's label: when it starts, `emailtxt` shows the stored account as
// "Names:" + display name + a line feed + "Email:" + e-mail (fields 1 and 2 of
// "signingsuccess.txt"). Without the file, or with a text holding no ';', the label keeps the text
// the screen gave it. Nothing per frame. Frame-loop thread only.
#include "platform/engine.h"

class Profile : public engine::Component {
public:
    const char* typeName() const override { return "Profile"; }

    engine::Handle<engine::Text> emailtxt;

    void start() override;
};
