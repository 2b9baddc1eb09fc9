#pragma once
// The loopback end of a native app's OAuth redirect: a listener on 127.0.0.1 at a port the system
// picks, waiting on its own thread for the browser to bring back the authorization response.
//
// Only a GET of the callback path whose "state" equals the expected one ends the wait; anything
// else (another path, a stray request, a wrong state) is answered 404 or 400 and the wait goes on,
// so no other program on the machine can end or steer the sign-in. Each connection gets two
// seconds and 8 KiB to send its request. The browser gets a short page saying what happened.
//
// Threads: open(), start() and cancel() from one owner thread; done runs once, on the listener's
// thread. The destructor cancels and joins.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/result.h"

namespace platform::sign_in {

struct RedirectOutcome {
    enum class Kind {
        Code,       // code holds the authorization code
        Denied,     // the player cancelled at the issuer ("error=access_denied")
        Error,      // the issuer answered another error; error holds it (one line)
        TimedOut,   // the time limit passed
        Cancelled,  // cancel() was called
        Failed,     // the listener broke; error says why
    };
    Kind kind = Kind::Failed;
    std::string code;
    std::string error;
};

class LoopbackRedirect {
public:
    inline static constexpr const char* kCallbackPath = "/callback";

    // Binds 127.0.0.1 on a free port.
    static base::Result<std::unique_ptr<LoopbackRedirect>> open();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/callback"
    std::string redirectUri() const;

    // Starts waiting, once. done runs on the listener's thread with the outcome.
    void start(std::string expectedState, std::chrono::milliseconds timeLimit,
               std::function<void(RedirectOutcome)> done);
    // Any thread. Ends the wait with Cancelled (if it has not ended otherwise).
    void cancel();

    // Only open() makes one.
    class Key {
        friend class LoopbackRedirect;
        Key() = default;
    };
    LoopbackRedirect(Key, int listenFd, int wakeFd, std::uint16_t port);

private:
    void run(std::string expectedState, std::chrono::milliseconds timeLimit, std::function<void(RedirectOutcome)> done);

    int listenFd_ = -1;
    int wakeFd_ = -1;  // an eventfd; cancel() writes to it
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace platform::sign_in
