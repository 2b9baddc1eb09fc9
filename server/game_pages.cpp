#include "server/game_pages.h"

#include <charconv>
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
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || text.front() == '+') return {};
    if (n < 1 || n > kMaxPageGames) return {};
    return n;
}

}  // namespace

std::string encodePageCursor(const storage::ListPosition& position) {
    return net::base64UrlEncode(std::to_string(position.order) + "." + position.name);
}

std::optional<storage::ListPosition> decodePageCursor(std::string_view cursor) {
    if (cursor.empty() || cursor.size() > 4 * kMaxNameBytes) return {};
    auto text = net::base64UrlDecode(cursor);
    if (!text) return {};
    const std::size_t dot = text->find('.');
    if (dot == std::string::npos || dot == 0 || dot > 18) return {};
    storage::ListPosition position;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + dot, position.order);
    if (ec != std::errc() || end != text->data() + dot || position.order < 0) return {};
    position.name = text->substr(dot + 1);
    if (!checkName(position.name)) return {};
    return position;
}

Response gamesPage(const Request& request, storage::Records& records, const TokenVerifier* verifier) {
    storage::PageQuery query;
    query.limit = kDefaultPageGames;
    if (auto limit = request.queryValue("limit")) {
        auto n = parseLimit(*limit);
        if (!n) return refuse(400, "limit must be a number from 1 to " + std::to_string(kMaxPageGames));
        query.limit = *n;
    }
    if (auto after = request.queryValue("after")) {
        query.after = decodePageCursor(*after);
        if (!query.after) return refuse(400, "after is not a cursor this server gave");
    }
    if (auto owner = request.queryValue("owner")) {
        if (!verifier) return refuse(401, "this server verifies no ID tokens");
        auto who = verifier->verify(request);
        if (!who) return refuse(401, who.error().message);
        if (!base::equalsIgnoreCase(*owner, who->email)) return refuse(403, "owner is not the signed-in account");
        query.owner = *owner;
    }
    // One more than asked tells whether a next page exists.
    ++query.limit;
    auto games = records.listPage(query);
    if (!games) {
        std::string line = games.error().message;
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        return refuse(500, "storage error: " + line);
    }
    const bool more = games->size() == query.limit;
    if (more) games->pop_back();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& g : *games) {
        nlohmann::json entry = {{"name", g.gamename}, {"plays", g.counts.plays}, {"likes", g.counts.likes}};
        if (query.owner) entry["owner"] = g.username;
        list.push_back(std::move(entry));
    }
    nlohmann::json reply = {{"games", std::move(list)}, {"next", nullptr}};
    if (more && !games->empty()) reply["next"] = encodePageCursor(games->back().position);
    Response r = Response::json(200, reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (query.owner) r.headers.emplace_back("Cache-Control", "private, no-store");
    return r;
}

}  // namespace server
