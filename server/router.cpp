/*
 * Keeps the routes in one list and answers lookups by scanning it. guardAll replaces the handlers
 * in place, so routes added after it run without the guard.
 */
#include "server/router.h"

namespace server {

void Router::add(std::string method, std::string path, std::size_t maxBody, Handler handler) {
    routes_.push_back({std::move(method), std::move(path), false, maxBody, std::move(handler)});
}

void Router::addPrefix(std::string method, std::string prefix, std::size_t maxBody, Handler handler) {
    routes_.push_back({std::move(method), std::move(prefix), true, maxBody, std::move(handler)});
}

const Route* Router::find(const std::string& method, const std::string& path) const {
    const Route* best = nullptr;
    for (const auto& r : routes_) {
        if (r.method != method) continue;
        if (!r.isPrefix) {
            // Returns at once, so an exact route wins even after a prefix has matched.
            if (r.path == path) return &r;
        } else if (path.compare(0, r.path.size(), r.path) == 0) {
            // Strictly longer, so of two equal prefixes the one added first stays.
            if (!best || r.path.size() > best->path.size()) best = &r;
        }
    }
    return best;
}

bool Router::hasPath(const std::string& path) const {
    for (const auto& r : routes_)
        if (r.isPrefix ? path.compare(0, r.path.size(), r.path) == 0 : r.path == path) return true;
    return false;
}

// Called twice, the later guard runs first, as it wraps the earlier one.
void Router::guardAll(const std::function<std::optional<Response>(const Request&)>& guard) {
    for (auto& r : routes_)
        r.handler = [guard, inner = std::move(r.handler)](const Request& request) {
            if (auto refused = guard(request)) return std::move(*refused);
            return inner(request);
        };
}

}  // namespace server
