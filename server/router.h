#pragma once
// Maps method and path to a handler and its body limit. Routes are added before the server starts
// and only read afterwards, so lookups need no lock. Exact routes win over prefix routes; among
// prefix routes the longest prefix wins.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/http_types.h"

namespace server {

using Handler = std::function<Response(const Request&)>;

struct Route {
    std::string method;
    std::string path;  // exact path, or prefix when isPrefix
    bool isPrefix = false;
    std::size_t maxBody = 1 << 20;  // the body limit checked before the body is read (413 beyond)
    Handler handler;
};

class Router {
public:
    void add(std::string method, std::string path, std::size_t maxBody, Handler handler);
    void addPrefix(std::string method, std::string prefix, std::size_t maxBody, Handler handler);

    // The route for method and (still percent-encoded) path, or nullptr.
    const Route* find(const std::string& method, const std::string& path) const;
    // True when some route has this path but not this method (405 rather than 404).
    bool hasPath(const std::string& path) const;
    // Puts guard in front of every route added so far: a request it answers (a refusal) never
    // reaches the route's handler. Before the server listens, like add().
    void guardAll(const std::function<std::optional<Response>(const Request&)>& guard);

private:
    std::vector<Route> routes_;
};

}  // namespace server
