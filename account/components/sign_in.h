#pragma once
// The sign-in control: login signs the player in with the account provider, then signs in to the
// cloud authentication service with the account's ID token, records the outcome in the data folder
// and opens the screen "profile".
//
//   account file present        "profile" at once; the provider is not asked
//   provider cancelled          "signing.txt" = "cancelled"
//   provider failed             "signingu.txt" = the failure's message
//   cloud sign-in cancelled     "signing.txt" = "iscancelled2"
//   cloud sign-in failed        "signing.txt" = the failure's message
//   cloud sign-in succeeded     "signingsuccess.txt" = the user's display name ";" the e-mail of
//                               the service's current user
// and in every case then "profile". Only success writes the account file.
//
// Frame-loop thread only. The provider and the service are main's (borrowed, wired by the screen
// builder). SignIn does nothing when it starts.
#include <string>

#include "platform/engine.h"
#include "platform/sign_in.h"

class SignIn : public engine::Component {
public:
    const char* typeName() const override { return "SignIn"; }

    static constexpr const char* kProfileScreen = "profile";

    // Wiring.
    platform::sign_in::AccountProvider* provider = nullptr;
    platform::sign_in::CloudAuth* cloudAuth = nullptr;  // the service's default instance

    // The sign-in control's handler.
    void login();

private:
    engine::Task signInSteps();
    // Replaces a file of the data folder; a failure is logged.
    void record(std::string_view fileName, const std::string& text);
};
