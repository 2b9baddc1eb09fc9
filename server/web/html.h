#pragma once
// Text made safe for the catalogue's HTML: every name on a page comes from players.
// Pure functions; any thread.
#include <string>
#include <string_view>

namespace server::web {

// For element text and for attribute values in double or single quotes: & < > " ' become
// character references, so nothing in text can open a tag, an entity or leave an attribute.
std::string escapeHtml(std::string_view text);

// For one path segment or query value of a URL inside the page: every byte but letters, digits
// and "-._~" percent-encoded (then still escaped for HTML where it is written).
std::string urlPart(std::string_view text);

}  // namespace server::web
