#pragma once
// The share control of a game: share() builds the message for the game chosen in a grid
// (GridViewGames::scenenamexs) and, at the end of the frame, hands a send intent with it to the
// system's chooser; openPlaystore() opens the app's store listing.
//
// Frame-loop thread only. The share sheet is borrowed (main owns it) and must outlive the component;
// without one a press only logs so.
#include <string>

#include "platform/engine.h"
#include "platform/share.h"

class ShareButton : public engine::Component {
public:
    static constexpr const char* kSubject = "Download Plovik,do give it try and enjoy \n";
    static constexpr const char* kChooserTitle = "Share Via";

    // storeLink: the app's store listing (the PLOVIK_STORE_LINK setting). catalogue: the address
    // of the backend's web catalogue; when there is no store listing, the message links to the
    // game's page there ("/games/" + name), which a friend without the app can open.
    ShareButton(platform::share::ShareSheet* sheet, std::string storeLink, std::string catalogue = {})
        : subject(kSubject), sheet_(sheet), storeLink_(std::move(storeLink)), catalogue_(std::move(catalogue)) {}
    const char* typeName() const override { return "ShareButton"; }

    std::string subject;
    std::string body;  // built on each press

    void share();
    void openPlaystore();

private:
    engine::Task sendAtEndOfFrame();
    platform::share::ShareSheet* sheet_;
    std::string storeLink_;
    std::string catalogue_;
};
