/*
 * Races a health request against a timer: whichever coroutine resumes first sets finished, and the
 * other then ends without logging.
 */
#include "content/screens/backend_probe.h"

namespace content {

void BackendProbe::start() {
    startTask(timeout());
    if (!http || backendHost.empty()) {
        log().warning("no backend configured");
        // The timer is already running; setting the flag keeps it from reporting a timeout 90
        // seconds later.
        finished = true;
        return;
    }
    startTask(probe());
}

engine::Task BackendProbe::probe() {
    engine::HttpResponse r = co_await http->start(engine::HttpRequest::get(backendHost + "/healthz"));
    if (finished) co_return;
    finished = true;
    if (r.ok()) log().info("backend reachable at " + backendHost);
    else log().error("backend check failed: " + r.error);
}

engine::Task BackendProbe::timeout() {
    co_await engine::WaitForSeconds{90};
    if (finished) co_return;
    finished = true;
    log().error("backend check timed out");
}

}  // namespace content
