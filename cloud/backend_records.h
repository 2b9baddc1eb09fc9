#pragma once
// The backend's reply records and the JSON wrapper that reads and writes them.
//
// Every member is text. Reading a record: members it does not name are ignored, a missing member or
// a null reads as empty, a number or a boolean reads as its JSON text; an object or an array where
// text is expected makes the read fail. Pure functions; any thread. Failures are results, never
// exceptions.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cloud {

// One member of a record: its JSON key and where it lives.
template <class Record>
struct JsonMember {
    const char* key;
    std::string Record::*field;
};

// A published game, as listed by "/api/checkgames" and "/api/checkgames2".
struct GameList {
    std::string gamename;
    std::string username;
    static constexpr std::array<JsonMember<GameList>, 2> members() {
        return {{{"gamename", &GameList::gamename}, {"username", &GameList::username}}};
    }
};

// The play count of one game for the game grids ("/api/checkscorepergame").
struct GamePlays {
    std::string played;
    std::string gamename;
    static constexpr std::array<JsonMember<GamePlays>, 2> members() {
        return {{{"played", &GamePlays::played}, {"gamename", &GamePlays::gamename}}};
    }
};

// The like count of one game for the detail view ("/api/checklikespergame").
struct GameLikes {
    std::string played;
    std::string gamename;
    static constexpr std::array<JsonMember<GameLikes>, 2> members() {
        return {{{"played", &GameLikes::played}, {"gamename", &GameLikes::gamename}}};
    }
};

namespace likelabel {
// The like count as the like label `GetDataURL` reads it ("/api/checklikespergame", member likes).
struct GamePlays {
    std::string likes;
    std::string gamename;
    static constexpr std::array<JsonMember<GamePlays>, 2> members() {
        return {{{"likes", &GamePlays::likes}, {"gamename", &GamePlays::gamename}}};
    }
};
}  // namespace likelabel

// How ToJson lays out its text: on one line, or indented by four spaces per level.
enum class JsonLayout { Compact, Indented };

// "{\"Items\":" + json + "}": turns a bare JSON array into a Wrapper that FromJson reads.
std::string fixJson(std::string_view json);

namespace detail {
// Untyped halves of JsonHelper, so the JSON library stays out of this header. Each entry holds the
// values of keys, in the order of keys.
base::Result<std::vector<std::vector<std::string>>> readItems(std::string_view json,
                                                              const std::vector<std::string_view>& keys);
base::Result<std::vector<std::string>> readObject(std::string_view json,
                                                  const std::vector<std::string_view>& keys);
std::string writeItems(const std::vector<std::vector<std::string>>& items, const std::vector<std::string_view>& keys,
                       JsonLayout layout);

template <class Record>
std::vector<std::string_view> keysOf() {
    std::vector<std::string_view> keys;
    for (const auto& m : Record::members()) keys.emplace_back(m.key);
    return keys;
}

template <class Record>
Record recordFrom(std::vector<std::string>& values) {
    Record r;
    size_t i = 0;
    for (const auto& m : Record::members()) r.*(m.field) = std::move(values[i++]);
    return r;
}
}  // namespace detail

// The Wrapper { Items: [...] } reader and writer of the list replies.
struct JsonHelper {
    // Reads json as an object whose member "Items" is an array of Record. A missing "Items" gives
    // an empty array; text that is not such an object fails.
    template <class Record>
    static base::Result<std::vector<Record>> FromJson(std::string_view json) {
        auto items = detail::readItems(json, detail::keysOf<Record>());
        if (!items) return items.error();
        std::vector<Record> out;
        out.reserve(items->size());
        for (auto& values : *items) out.push_back(detail::recordFrom<Record>(values));
        return out;
    }

    // {"Items":[...]} with each record's members in declaration order, laid out as layout says.
    template <class Record>
    static std::string ToJson(const std::vector<Record>& array, JsonLayout layout = JsonLayout::Compact) {
        std::vector<std::vector<std::string>> items;
        items.reserve(array.size());
        for (const auto& r : array) {
            std::vector<std::string> values;
            for (const auto& m : Record::members()) values.push_back(r.*(m.field));
            items.push_back(std::move(values));
        }
        return detail::writeItems(items, detail::keysOf<Record>(), layout);
    }
};

// Reads json as one Record (the count replies). Text that is not a JSON object fails.
template <class Record>
base::Result<Record> readRecord(std::string_view json) {
    auto values = detail::readObject(json, detail::keysOf<Record>());
    if (!values) return values.error();
    return detail::recordFrom<Record>(*values);
}

}  // namespace cloud
