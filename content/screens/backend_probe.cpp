/*
 * Runs two tasks that race to settle one result, the health request and a timer. Both test
 * finished after waking, so the first to wake sets reach and the other leaves without logging.
 */
#include "content/screens/backend_probe.h"

#include "cloud/backend_api.h"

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
    auto request = engine::HttpRequest::get(backendHost + "/healthz");
    request.maxResponseBytes = cloud::kHealthReplyCap;  // any server can answer: "ok" is all it takes
    engine::HttpResponse r = co_await http->start(std::move(request));
    if (finished) co_return;
    finished = true;
    // Reachability and the log line are separate tests: an HTTP error reply sets Reachable, yet is
    // logged as a failed check when r.ok() is false.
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
