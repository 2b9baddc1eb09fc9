#pragma once
// Test helpers: a fresh temporary folder per test, and requests sent straight through a Router the
// way the server hands them over (path and query still encoded, query also decoded, headers in
// lower case, the route's body limit enforced first).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/url_encoding.h"
#include "tests/support/temp_dir.h"
#include "server/cloud/cloud_service.h"
#include "server/http_types.h"
#include "server/router.h"

namespace cloudtest {

// A fresh temporary folder, removed at the end of the test.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("cloud") {}
};

inline server::Response send(const server::Router& router, const std::string& method, const std::string& target,
                             std::string body = {}, std::map<std::string, std::string> headers = {}) {
    server::Request r;
    r.method = method;
    r.target = target;
    const size_t q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) {
        r.rawQuery = target.substr(q + 1);
        auto fields = net::formDecode(r.rawQuery);
        if (!fields) return server::Response::text(400, "bad query");
        r.query = *fields;
    }
    r.headers = std::move(headers);
    r.body = std::move(body);
    r.remoteAddress = "127.0.0.1";
    r.fromLoopback = true;
    const server::Route* route = router.find(method, r.path);
    if (!route) return server::Response::text(router.hasPath(r.path) ? 405 : 404, "no route");
    if (r.body.size() > route->maxBody) return server::Response::text(413, "too large");
    return route->handler(r);
}

// A cloud service opened on a data folder with its routes in a router, as plovik-server wires it.
// When the service does not open, `service` is null and `error` says why; callers assert on it.
struct RoutedService {
    std::unique_ptr<server::cloud::CloudService> service;
    server::Router router;
    std::string error;
};

inline std::unique_ptr<RoutedService> openRouted(const server::cloud::CloudOptions& options) {
    auto s = std::make_unique<RoutedService>();
    s->service = server::cloud::CloudService::open(options, s->error);
    if (s->service) s->service->registerRoutes(s->router);
    return s;
}

// Every regular file below dir, relative to it, sorted.
inline std::vector<std::string> filesBelow(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace cloudtest
