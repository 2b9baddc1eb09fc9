/*
 * Turns a position in the listing into text and back, so that a client can hand it over with its
 * next request.
 */
#include "server/storage/records.h"

#include <charconv>

namespace server::storage {

std::string ListCursor::text() const { return std::to_string(seq) + "." + name; }

std::optional<ListCursor> ListCursor::parse(std::string_view text) {
    // The first dot separates, so names may hold dots: "12.a.b" gives 12 and "a.b".
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    ListCursor cursor;
    const char* end = text.data() + dot;
    auto [p, ec] = std::from_chars(text.data(), end, cursor.seq);
    if (ec != std::errc{} || p != end || cursor.seq < 0) return std::nullopt;
    cursor.name = std::string(text.substr(dot + 1));
    return cursor;
}

}  // namespace server::storage
