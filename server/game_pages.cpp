/*
 * Answers one page request by checking the query values first, then reading a page of games and
 * their counts and joining the two by position. Each failed check or read returns early with a
 * plain text reply. The cursor sent as "next" comes back as "after" and passes through
 * decodePageCursor before it reaches the records.
 */
#include "server/game_pages.h"

#include <charconv>
#include <vector>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "net/base64url.h"
#include "server/names.h"

namespace server {
namespace {

Response refuse(int status, const std::string& reason) { return Response::text(status, reason + "\n"); }

std::optional<std::size_t> parseLimit(const std::string& text) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops at the first character that is no digit, so "20x" parses as 20 with end at
    // the x and is refused here. Empty, negative and overflowing text sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || text.front() == '+') return {};
    if (n < 1 || n > storage::kMaxListPage) return {};
    return n;
}

}  // namespace

// Base64url over the records' own form, so clients do not build cursors of their own.
std::string encodePageCursor(const storage::ListCursor& cursor) { return net::base64UrlEncode(cursor.text()); }

std::optional<storage::ListCursor> decodePageCursor(std::string_view cursor) {
    // Bounds the decoding work on client text: base64 turns 4 characters into 3 bytes, so at most
    // 3 * kMaxNameBytes come out.
    if (cursor.empty() || cursor.size() > 4 * kMaxNameBytes) return {};
    auto text = net::base64UrlDecode(cursor);
    if (!text) return {};
    auto parsed = storage::ListCursor::parse(*text);
    if (!parsed || !checkName(parsed->name)) return {};
    return parsed;
}

Response gamesPage(const Request& request, storage::Records& records, const TokenVerifier* verifier) {
    std::size_t limit = kDefaultPageGames;
    if (auto text = request.queryValue("limit")) {
        auto n = parseLimit(*text);
        if (!n) return refuse(400, "limit must be a number from 1 to " + std::to_string(storage::kMaxListPage));
        limit = *n;
    }
    std::optional<storage::ListCursor> after;
    if (auto text = request.queryValue("after")) {
        after = decodePageCursor(*text);
        if (!after) return refuse(400, "after is not a cursor this server gave");
    }
    std::optional<std::string> owner;
    if (auto text = request.queryValue("owner")) {
        if (!verifier) return refuse(401, "this server verifies no ID tokens");
        // The token is verified before the e-mails are compared: a failed token gives 401, a valid
        // one for another account 403.
        auto who = verifier->verify(request);
        if (!who) return refuse(401, who.error().message);
        if (!base::equalsIgnoreCase(*text, who->email)) return refuse(403, "owner is not the signed-in account");
        owner = *text;
    }
    auto page = records.listPage(after, limit, owner);
    std::vector<std::string> names;
    if (page)
        for (const auto& g : page->games) names.push_back(g.gamename);
    // A failed page hands its error to counts, so the one check below covers both reads, and page
    // may be dereferenced after it.
    auto counts = page ? records.countsOf(names) : base::Result<std::vector<storage::Counts>>(page.error());
    if (!counts) {
        std::string line = counts.error().message;
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        // Only the unavailable code is answered as temporary, with a Retry-After; other storage
        // errors give 500.
        if (counts.error().code != storage::kUnavailableStatus) return refuse(500, "storage error: " + line);
        Response busy = refuse(503, "storage unavailable: " + line);
        busy.headers.emplace_back("Retry-After", "1");
        return busy;
    }
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < page->games.size(); ++i) {
        const auto& g = page->games[i];
        // Entry i of counts belongs to game i: names was filled in page order, and this relies on
        // countsOf keeping that order and length.
        nlohmann::json entry = {{"name", g.gamename}, {"plays", (*counts)[i].plays}, {"likes", (*counts)[i].likes}};
        if (owner) entry["owner"] = g.username;
        list.push_back(std::move(entry));
    }
    nlohmann::json reply = {{"games", std::move(list)}, {"next", nullptr}};
    if (page->next) reply["next"] = encodePageCursor(*page->next);
    Response r = Response::json(200, reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The page depends on the caller's token and carries an e-mail, so no cache may store it.
    if (owner) r.headers.emplace_back("Cache-Control", "private, no-store");
    return r;
}

}  // namespace server
