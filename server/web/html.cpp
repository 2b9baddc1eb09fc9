/*
 * Escapes text for HTML character by character and leaves URL parts to the percent-encoder.
 */
#include "server/web/html.h"

#include "net/url_encoding.h"

namespace server::web {

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    // One pass over the input, so the ampersand that starts a replacement is not itself escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string urlPart(std::string_view text) { return net::percentEncode(text); }

}  // namespace server::web
