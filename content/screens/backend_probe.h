#pragma once
// Asks the backend's health address once when it starts: logs "backend reachable at URL" on an
// answer, or the error; gives up after 90 seconds of game time at the latest, logging "backend
// check timed out". The loading screen and the hub carry it, so the log says at once whether the
// catalogue can be fetched and the screen can say so (UnreachableNotice). Any answer, an HTTP
// error included, counts as reachable: only a connection that fails, or none in time, does not.
#include "platform/engine.h"
#include "platform/engine/http.h"

namespace content {

class BackendProbe : public engine::Component {
public:
    const char* typeName() const override { return "BackendProbe"; }
    engine::HttpClient* http = nullptr;
    std::string backendHost;
    bool finished = false;
    enum class Reach { Asking, Reachable, Unreachable };
    Reach reach = Reach::Asking;  // set once, when finished
    void start() override;

private:
    engine::Task probe();
    engine::Task timeout();
};

}  // namespace content
