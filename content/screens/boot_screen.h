#pragma once
// The start screen: checks that the backend answers, then hands over (for now it only reports).
#include "content/app_services.h"

namespace content {

void buildBootScreen(engine::Scene& scene, AppServices& services);

// Asks the backend's health address once. Logs "backend reachable at URL" on an answer, or the
// error; gives up after 90 seconds of game time at the latest, logging "backend check timed out".
class BackendProbe : public engine::Component {
public:
    const char* typeName() const override { return "BackendProbe"; }
    engine::HttpClient* http = nullptr;
    std::string backendHost;
    bool finished = false;
    void start() override;

private:
    engine::Task probe();
    engine::Task timeout();
};

}  // namespace content
