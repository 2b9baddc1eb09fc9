/*
 * Turns untrusted JSON text into the few values the sign-in needs and decides which addresses it
 * may use. Each parser goes through object(), which yields a JSON object or nothing, and then
 * text(), which treats a missing member and one of the wrong type alike. Required values that come
 * out empty become errors with a message. No state is kept between calls, and malformed JSON is
 * reported through return values instead of exceptions.
 */
#include "platform/sign_in/oauth_messages.h"

#include <nlohmann/json.hpp>

#include "net/base64url.h"
#include "net/json_depth.h"

namespace platform::sign_in {
namespace {

std::optional<nlohmann::json> object(std::string_view text) {
    if (net::holdsNulByte(text)) return std::nullopt;
    // The false turns exceptions off: a syntax error gives a discarded value, which the next line
    // catches.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

std::string text(const nlohmann::json& o, const char* name) {
    auto it = o.find(name);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative and
// count as a control character.
bool oneLine(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

bool isAllowedEndpoint(std::string_view url) {
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    std::string_view rest;
    bool secure = false;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
        secure = true;
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Without the '@' test, an authority like "localhost:80@elsewhere" would be cut at the colon
    // and pass as loopback while really naming elsewhere.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    if (secure) return true;
    std::string_view host = authority;
    // The port is cut off: "[::1]:8080" has its bracket at index 4, so five characters remain.
    // With no closing bracket, npos + 1 wraps to 0 and the empty host is refused.
    if (host.starts_with("[")) host = host.substr(0, host.find(']') + 1);
    else host = host.substr(0, host.find(':'));
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

base::Result<IssuerEndpoints> parseDiscovery(std::string_view json) {
    auto doc = object(json);
    if (!doc) return base::Error{"the discovery document is not a JSON object"};
    IssuerEndpoints e;
    e.issuer = text(*doc, "issuer");
    e.authorizationEndpoint = text(*doc, "authorization_endpoint");
    e.tokenEndpoint = text(*doc, "token_endpoint");
    e.jwksUri = text(*doc, "jwks_uri");
    if (e.issuer.empty() || !oneLine(e.issuer)) return base::Error{"the discovery document names no issuer"};
    const struct {
        const std::string* value;
        const char* name;
    } endpoints[] = {{&e.authorizationEndpoint, "authorization_endpoint"},
                     {&e.tokenEndpoint, "token_endpoint"},
                     {&e.jwksUri, "jwks_uri"}};
    // The first endpoint at fault ends the parse, so a caller never receives a partly checked set.
    for (const auto& ep : endpoints) {
        if (ep.value->empty()) return base::Error{std::string("the discovery document has no ") + ep.name};
        if (!isAllowedEndpoint(*ep.value))
            return base::Error{std::string("the discovery document's ") + ep.name +
                               " is neither https nor a loopback address"};
    }
    return e;
}

base::Result<std::string> parseTokenReply(std::string_view json) {
    auto doc = object(json);
    if (!doc) return base::Error{"the token endpoint's reply is not a JSON object"};
    std::string token = text(*doc, "id_token");
    if (token.empty()) return base::Error{"the token endpoint's reply holds no id_token"};
    return token;
}

std::string oauthErrorText(std::string_view json) {
    auto doc = object(json);
    if (!doc) return {};
    std::string line = text(*doc, "error");
    const std::string description = text(*doc, "error_description");
    // Error "invalid_grant" with description "expired" gives "invalid_grant: expired"; either one
    // alone stands without the colon.
    if (!description.empty()) line += (line.empty() ? "" : ": ") + description;
    // Cut before the one-line test, so a control character beyond the first 200 bytes does not
    // cost the whole text.
    if (line.size() > 200) line.resize(200);
    return oneLine(line) ? line : std::string();
}

base::Result<std::string> parseDevTokenReply(std::string_view json) {
    auto doc = object(json);
    if (!doc) return base::Error{"the dev issuer's reply is not a JSON object"};
    std::string token = text(*doc, "idToken");
    if (token.empty()) return base::Error{"the dev issuer's reply holds no idToken"};
    return token;
}

base::Result<SignInReply> parseSignInReply(std::string_view json) {
    auto doc = object(json);
    if (!doc) return base::Error{"the sign-in reply is not a JSON object"};
    // Only the e-mail is required, and it may be an empty string; a missing display name comes
    // back as "".
    if (!doc->contains("email") || !(*doc)["email"].is_string())
        return base::Error{"the sign-in reply names no e-mail"};
    return SignInReply{text(*doc, "displayName"), text(*doc, "email")};
}

std::optional<std::int64_t> expiryOf(std::string_view token) {
    const std::size_t dot1 = token.find('.');
    // For "aa.bbb.cc" the dots are at 2 and 6, so the payload is the 3 characters from index 3.
    // With no first dot, npos is carried on to the test below.
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return std::nullopt;
    auto payload = net::base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    if (!payload) return std::nullopt;
    auto claims = object(*payload);
    if (!claims) return std::nullopt;
    auto it = claims->find("exp");
    // An "exp" written as a fraction or a string counts as unreadable.
    if (it == claims->end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

}  // namespace platform::sign_in
