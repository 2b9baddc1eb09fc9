/*
 * Runs the sign-in as one task with two waits: the provider's answer yields an ID token, which the
 * cloud service then takes as a credential. login() skips the task when the account file exists.
 * Whichever way the answers go, the outcome is written out before the profile screen is requested.
 */
#include "account/components/sign_in.h"

#include "level/data_folder.h"

using platform::sign_in::AuthStatus;
using platform::sign_in::SignInStatus;

void SignIn::login() {
    const level::DataFolder folder(engine().dataDir());
    if (engine::files::exists(folder.accountFile())) {
        engine().loadScreen(kProfileScreen);
        return;
    }
    startTask(signInSteps());
}

void SignIn::record(std::string_view fileName, const std::string& text) {
    if (auto written = engine::files::writeFileAtomic(engine().dataDir() / fileName, text); !written)
        log().info(written.error().message);
}

engine::Task SignIn::signInSteps() {
    // Ends without opening the profile screen, unlike the outcomes below.
    if (!provider || !cloudAuth) {
        log().error("no sign-in provider or cloud authentication is wired into the sign-in control");
        co_return;
    }
    platform::sign_in::CloudAuth& auth = *cloudAuth;
    platform::sign_in::SignInConfiguration configuration;
    configuration.webClientId = engine().settings().oauthWebClientId;
    configuration.requestIdToken = true;
    // Must precede signIn(): the ID token requested here is the credential for the cloud sign-in.
    provider->configure(configuration);
    const platform::sign_in::SignInResult account = co_await provider->signIn();
    if (account.status == SignInStatus::Cancelled) {
        record(level::kSignInOutcomeFile, "cancelled");
        engine().loadScreen(kProfileScreen);
        co_return;
    }
    if (account.status == SignInStatus::Failed) {
        record(level::kProviderSignInOutcomeFile, account.message);
        engine().loadScreen(kProfileScreen);
        co_return;
    }
    const platform::sign_in::AuthResult user =
        co_await auth.signInWithCredential(platform::sign_in::googleCredential(account.account.idToken));
    if (user.status == AuthStatus::Cancelled) {
        record(level::kSignInOutcomeFile, "iscancelled2");
    } else if (user.status == AuthStatus::Failed) {
        record(level::kSignInOutcomeFile, user.message);
    } else {
        // The e-mail comes from the service's current user, not from the sign-in result; with no
        // current user it is passed on empty.
        const auto current = auth.currentUser();
        const std::string email = current ? current->email : std::string();
        if (auto written = level::DataFolder(engine().dataDir()).writeAccount({user.user.displayName, email}); !written)
            log().info(written.error().message);
    }
    engine().loadScreen(kProfileScreen);
}
