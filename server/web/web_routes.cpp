/*
 * Serves the catalogue to browsers: the listing with search and paging, one page per game, the
 * page about getting the app, and the two static assets. A page request goes through cached(),
 * which asks the records for the listing version, reuses a stored page if it is fresh, and
 * otherwise calls the handler's render function to read the records and build the HTML. Render
 * functions report failures as errors, which cached() turns into error pages without storing them.
 * The mutex guards only the page map.
 */
#include "server/web/web_routes.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "net/url_encoding.h"
#include "server/game_list_cache.h"
#include "server/names.h"
#include "server/storage/records.h"
#include "server/web/pages.h"

namespace server {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
// Nothing is allowed but what is listed, so inline scripts and styles are blocked and must go into
// the served assets. connect-src lets the script post likes, and form-action lets the search form
// submit.
constexpr const char* kPolicy =
    "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
// A rendered page is served this long (plays and likes move without a listing change).
constexpr double kPageSeconds = 1.0;
constexpr std::size_t kCachedPages = 512;
// Counted in bytes, not characters: text in two-byte UTF-8 letters reaches the bound after 64 of
// them.
constexpr std::size_t kMaxQueryBytes = 128;

// The body is shared, so the cache and the responses being sent hold one string, and dropping a
// page from the cache does not disturb a response in progress.
struct Rendered {
    int status = 200;
    std::shared_ptr<const std::string> body;
    std::string etag{};
    std::int64_t version = 0;
    double madeAt = 0;
};

// Leaves etag, version and madeAt at their defaults; cached() fills them in before it stores the
// page.
Rendered rendered(int status, std::string html) {
    Rendered r;
    r.status = status;
    r.body = std::make_shared<const std::string>(std::move(html));
    return r;
}

void secure(Response& r) {
    r.headers.emplace_back("Content-Security-Policy", kPolicy);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Referrer-Policy", "same-origin");
}

// body is sent as HTML without escaping. no-store keeps a passing failure from being shown again
// out of a browser's cache.
Response errorPage(int status, const std::string& body) {
    Response r = Response::text(status, body);
    r.contentType = kHtml;
    r.headers.emplace_back("Cache-Control", "no-store");
    secure(r);
    return r;
}

class WebCatalogue {
public:
    explicit WebCatalogue(WebCatalogueDeps deps) : deps_(std::move(deps)) {
        // The default clock is steady, so a change of the system time cannot make a page look
        // fresh for too long. A supplied clock must count seconds too.
        if (!deps_.nowSeconds)
            deps_.nowSeconds = [] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            };
    }

    Response front(const Request& request) {
        const auto after = request.queryValue("after");
        const auto before = request.queryValue("before");
        auto query = request.queryValue("q");
        // Submitting the empty search form sends "q=", which then shows the ordinary listing.
        if (query && query->empty()) query.reset();
        if (query && query->size() > kMaxQueryBytes) return errorPage(400, "search text too long");
        std::string key = "/";
        if (query) key += "?q=" + net::percentEncode(*query);
        else if (after) key += "?after=" + net::percentEncode(*after);
        else if (before) key += "?before=" + net::percentEncode(*before);
        return cached(request, key, [&]() -> base::Result<Rendered> {
            web::ListView view;
            std::vector<storage::GameEntry> games;
            if (query) {
                auto found = deps_.records->searchGames(*query, kWebPageSize);
                if (!found) return found.error();
                games = std::move(found).value();
                view.query = *query;
            } else if (before) {
                const auto cursor = storage::ListCursor::parse(*before);
                if (!cursor) return base::Error{"bad cursor", 400};
                auto page = deps_.records->listNewer(*cursor, kWebPageSize);
                if (!page) return page.error();
                games = std::move(page->games);
                // Going towards newer games, the records supply the next newer cursor, if any, and
                // the older link starts from the last game shown. This counts on the games being
                // ordered newest first.
                if (page->next) view.newer = page->next->text();
                if (!games.empty()) view.older = storage::ListCursor{games.back().seq, games.back().gamename}.text();
            } else {
                std::optional<storage::ListCursor> cursor;
                if (after) {
                    cursor = storage::ListCursor::parse(*after);
                    if (!cursor) return base::Error{"bad cursor", 400};
                }
                auto page = deps_.records->listPage(cursor, kWebPageSize, std::nullopt);
                if (!page) return page.error();
                games = std::move(page->games);
                if (page->next) view.older = page->next->text();
                // Without a cursor this is the newest page, so it gets no newer link. With one,
                // the first game shown becomes the point from which newer games are listed.
                if (cursor && !games.empty())
                    view.newer = storage::ListCursor{games.front().seq, games.front().gamename}.text();
            }
            std::vector<std::string> names;
            for (const auto& g : games) names.push_back(g.gamename);
            // One call fetches the counts for the whole page. They are matched to the games by
            // index below, so countsOf must answer in the order of names, with one entry for each.
            auto counts = deps_.records->countsOf(names);
            if (!counts) return counts.error();
            for (std::size_t i = 0; i < games.size(); ++i)
                view.tiles.push_back({games[i].gamename, (*counts)[i].plays, (*counts)[i].likes});
            return rendered(200, web::frontPage(site(), view));
        });
    }

    Response game(const Request& request) {
        // The prefix can be cut without a check because the route is registered for paths starting
        // with it. A name that does not decode or fails checkName gets the 404 page without a
        // lookup.
        const auto name = net::percentDecode(std::string_view(request.path).substr(std::string_view("/games/").size()));
        if (!name || !checkName(*name)) return notFound(request);
        return cached(request, request.path, [&]() -> base::Result<Rendered> {
            auto entry = deps_.records->findGame(*name);
            if (!entry) return entry.error();
            // An unknown game is a rendered page, not an error, so its 404 is cached under its
            // path like a found one.
            if (!*entry) return rendered(404, web::notFoundPage(site()));
            auto counts = deps_.records->counts(*name);
            if (!counts) return counts.error();
            web::GameView view{(*entry)->gamename, (*entry)->author, counts->plays, counts->likes};
            return rendered(200, web::gamePage(site(), view));
        });
    }

    Response getApp(const Request& request) {
        return cached(request, "/get", [&]() -> base::Result<Rendered> {
            return rendered(200, web::getAppPage(site()));
        });
    }

    Response notFound(const Request& request) {
        return cached(request, "/404", [&]() -> base::Result<Rendered> {
            return rendered(404, web::notFoundPage(site()));
        });
    }

    static Response asset(const Request& request, const std::string& type, const std::string& body,
                          const std::string& etag) {
        // The caller passes a tag computed beforehand, so nothing is hashed per request. A
        // matching tag gets an empty 304.
        Response r = etagMatches(request.header("if-none-match"), etag)
                         ? Response::text(304, "")
                         : Response::text(200, body);
        r.contentType = type;
        r.headers.emplace_back("ETag", etag);
        r.headers.emplace_back("Cache-Control", "public, max-age=3600");
        secure(r);
        return r;
    }

private:
    web::Site site() const { return {deps_.publicUrl ? deps_.publicUrl() : std::string(), deps_.getAppUrl}; }

    // The page under key, rendered again when the listing changed or it is older than a second.
    template <class Render>
    Response cached(const Request& request, const std::string& key, Render&& render) {
        // Read before rendering on purpose: if the listing changes meanwhile, the page is stored
        // with the older version and the next request renders it again. Read afterwards, a stale
        // page could pass as current.
        auto version = deps_.records->listVersion();
        if (!version) return storageError(version.error());
        const double now = deps_.nowSeconds();
        std::shared_ptr<const Rendered> page;
        {
            std::lock_guard lock(mutex_);
            // Both conditions must hold. A page made at 10.0 is still served at 10.9 but rendered
            // again at 11.0, or sooner if the version differs.
            if (auto it = pages_.find(key); it != pages_.end() && it->second->version == *version &&
                                            now - it->second->madeAt < kPageSeconds)
                page = it->second;
        }
        if (!page) {
            // Runs without the lock, so a slow read does not hold up other pages. Two requests may
            // render the same key at once; the later store wins.
            auto made = render();
            if (!made) {
                if (made.error().code == 400) return errorPage(400, made.error().message);
                return storageError(made.error());
            }
            made->version = *version;
            made->madeAt = now;
            // Taken from the body alone, so a page rendered again with the same content can still
            // be answered with 304.
            made->etag = strongEtag(*made->body);
            page = std::make_shared<const Rendered>(std::move(made).value());
            std::lock_guard lock(mutex_);
            if (pages_.size() >= kCachedPages) pages_.clear();  // a crawl of old pages: start over
            pages_[key] = page;
        }
        // Only a 200 page can turn into a 304; a missing game is sent in full with its 404 each
        // time.
        Response r = page->status == 200 && etagMatches(request.header("if-none-match"), page->etag)
                         ? Response::text(304, "")
                         : Response::shared(page->status, kHtml, page->body);
        if (r.status == 304) r.contentType = kHtml;
        r.headers.emplace_back("ETag", page->etag);
        r.headers.emplace_back("Cache-Control", "public, max-age=0, must-revalidate");
        secure(r);
        return r;
    }

    static Response storageError(const base::Error& error) {
        Response r = errorPage(error.code == storage::kUnavailableStatus ? 503 : 500,
                               "The games cannot be read just now. Try again in a moment.");
        if (r.status == 503) r.headers.emplace_back("Retry-After", "1");
        return r;
    }

    WebCatalogueDeps deps_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Rendered>> pages_;
};

}  // namespace

void registerWebCatalogue(Router& router, WebCatalogueDeps deps) {
    // The page handlers share ownership of the catalogue, which lives as long as a route still
    // holds it. The asset handlers need only their tags.
    auto web = std::make_shared<WebCatalogue>(std::move(deps));
    router.add("GET", "/", 0, [web](const Request& r) { return web->front(r); });
    router.addPrefix("GET", "/games/", 0, [web](const Request& r) { return web->game(r); });
    router.add("GET", "/get", 0, [web](const Request& r) { return web->getApp(r); });
    const std::string cssTag = strongEtag(web::stylesheet());
    const std::string jsTag = strongEtag(web::script());
    router.add("GET", web::kStylesheetPath, 0, [cssTag](const Request& r) {
        return WebCatalogue::asset(r, "text/css; charset=utf-8", web::stylesheet(), cssTag);
    });
    router.add("GET", web::kScriptPath, 0, [jsTag](const Request& r) {
        return WebCatalogue::asset(r, "text/javascript; charset=utf-8", web::script(), jsTag);
    });
}

}  // namespace server
