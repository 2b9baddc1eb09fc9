/*
 * Turns the stored game listing into one shared, immutable JSON reply and compares entity tags for
 * conditional requests. current() checks the held reply's version against the records and, when
 * they differ, runs build() and swaps the pointer. A caller keeps the reply it was handed through
 * its shared_ptr, so a later swap never changes bytes still being sent.
 */
#include "server/game_list_cache.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/storage/records.h"

namespace server {
namespace {

// FNV-1a, 64 bits: the tag only has to change with the bytes, and be the same on every instance.
std::string strongTag(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (int shift = 60; shift >= 0; shift -= 4) tag.push_back(kHex[(h >> shift) & 15]);
    // The length follows the 16 hex digits, so two inputs of different size get different tags
    // even if their hashes collide: 300 bytes end in -300 before the closing quote.
    tag += '-';
    tag += std::to_string(bytes.size());
    tag += '"';
    return tag;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

GameListCache::GameListCache(storage::Records& records, std::optional<std::size_t> limit)
    : records_(records), limit_(limit) {}

base::Result<std::shared_ptr<const CachedList>> GameListCache::current() {
    // The version is read before the list: a publish between the two leaves a reply newer than
    // its version, which the next request rebuilds; never an old reply under a new version.
    auto version = records_.listVersion();
    if (!version) return version.error();
    {
        std::lock_guard lock(mutex_);
        if (list_ && list_->version == *version) return list_;
    }
    // Lock order is rebuildMutex_, then mutex_. The latter stays free during the build, so callers
    // whose version matches the held list still return above.
    std::lock_guard rebuilding(rebuildMutex_);
    {
        std::lock_guard lock(mutex_);
        if (list_ && list_->version == *version) return list_;  // rebuilt while this one waited
    }
    auto built = build(*version);
    // A failed build leaves list_ as it was, and the next call that finds a mismatch tries again.
    if (!built) return built;
    std::lock_guard lock(mutex_);
    list_ = *built;
    return built;
}

base::Result<std::shared_ptr<const CachedList>> GameListCache::build(std::int64_t version) {
    nlohmann::json list = nlohmann::json::array();
    if (limit_) {
        // The newest limit_ games, a page at a time.
        std::optional<storage::ListCursor> after;
        // If kMaxListPage were 100, a limit of 250 would ask for 100, 100 and 50. A limit of 0
        // asks for nothing and gives an empty array.
        for (std::size_t left = *limit_; left > 0;) {
            auto page = records_.listPage(after, std::min(left, storage::kMaxListPage), std::nullopt);
            if (!page) return page.error();
            for (const auto& g : page->games) list.push_back({{"gamename", g.gamename}, {"username", g.username}});
            left -= std::min(left, page->games.size());
            // An empty page ends the loop even if it names a next one, since left would not
            // shrink.
            if (!page->next || page->games.empty()) break;
            after = page->next;
        }
    } else {
        auto games = records_.listGames(std::nullopt);
        if (!games) return games.error();
        for (const auto& g : *games) list.push_back({{"gamename", g.gamename}, {"username", g.username}});
    }
    // With the replace handler, invalid UTF-8 in a name becomes a replacement character; the
    // default handler would throw.
    auto body = std::make_shared<std::string>(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    auto cached = std::make_shared<CachedList>();
    cached->version = version;
    // Must come before the move below, which leaves body null.
    cached->etag = strongTag(*body);
    cached->body = std::move(body);
    return std::shared_ptr<const CachedList>(std::move(cached));
}

std::string strongEtag(std::string_view bytes) { return strongTag(bytes); }

bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
    const std::string_view opaque = etag.starts_with("W/") ? etag.substr(2) : etag;
    while (!ifNoneMatch.empty()) {
        const std::size_t comma = ifNoneMatch.find(',');
        // Tags made by strongTag hold no comma, so splitting at each one cannot cut them.
        std::string_view one = trimmed(ifNoneMatch.substr(0, comma));
        ifNoneMatch = comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
        if (one == "*") return true;
        if (one.starts_with("W/")) one.remove_prefix(2);
        if (one == opaque) return true;
    }
    return false;
}

}  // namespace server
