#include "content/screens/backend_probe.h"

namespace content {

void BackendProbe::start() {
    startTask(timeout());
    if (!http || backendHost.empty()) {
        log().warning("no backend configured");
        finished = true;
        reach = Reach::Unreachable;
        return;
    }
    startTask(probe());
}

engine::Task BackendProbe::probe() {
    engine::HttpResponse r = co_await http->start(engine::HttpRequest::get(backendHost + "/healthz"));
    if (finished) co_return;
    finished = true;
    const bool answered = r.outcome != engine::HttpOutcome::ConnectionFailure;
    reach = answered ? Reach::Reachable : Reach::Unreachable;
    if (r.ok()) log().info("backend reachable at " + backendHost);
    else log().error("backend check failed: " + r.error);
}

engine::Task BackendProbe::timeout() {
    co_await engine::WaitForSeconds{90};
    if (finished) co_return;
    finished = true;
    reach = Reach::Unreachable;
    log().error("backend check timed out");
}

}  // namespace content
