#pragma once
// The web catalogue of plovik-server: "/" (the newest games, 24 a page, "Older"/"Newer" by a
// keyset cursor, ?q= searches names), "/games/NAME" (one game, with its Like button),
// "/get", the one stylesheet and script, and a 404 page for an unknown game.
//
// Pages are read through the records' pages and counts only (one listing read and one counts
// read per page) and kept rendered per listing version for a second, so that busy pages cost a
// lookup; every reply carries an ETag (304 on If-None-Match), Cache-Control, a
// Content-Security-Policy without inline script and nosniff.
//
// Threads: registerWebCatalogue is called once before the server starts; the handlers run on any
// worker thread. The records are borrowed and must outlive the router's use of the handlers.
#include <functional>
#include <string>

#include "server/router.h"

namespace server {
namespace storage {
class Records;
}

struct WebCatalogueDeps {
    storage::Records* records = nullptr;
    // The server's public address (for preview cards' absolute links), asked per page.
    std::function<std::string()> publicUrl;
    std::string getAppUrl;  // where "Get Plovik" leads; empty: "/get"
    // Seconds on a monotonic clock, for how long a rendered page is kept; empty: steady_clock.
    std::function<double()> nowSeconds;
};

inline constexpr int kWebPageSize = 24;

void registerWebCatalogue(Router& router, WebCatalogueDeps deps);

}  // namespace server
