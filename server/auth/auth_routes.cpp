/*
 * Answers sign-ins that carry an ID token and, when a dev issuer is given, runs a small OAuth
 * authorization-code issuer with PKCE for clients on the same machine. There a sign-in takes three
 * requests: authorizePage checks what is asked and shows a form with a page token, authorizeAnswer
 * trades that token for a one-time code sent by redirect, and token trades the code and its PKCE
 * verifier for an ID token. What must last between these requests waits in two in-memory maps
 * under one mutex, so a restart ends the sign-ins under way.
 */
#include "server/auth/auth_routes.h"

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/ascii.h"
#include "base/wall_clock.h"
#include "net/crypto.h"
#include "net/url_encoding.h"
#include "server/auth/dev_issuer.h"
#include "server/loopback_host.h"
#include "server/web/html.h"

namespace server::auth {
namespace {

constexpr std::size_t kFormLimit = 64 * 1024;
// An entry is gone once its expiry is reached, not a second later: a code made at 1000 expires at
// 1120 and can last be used at 1119.
constexpr std::int64_t kCodeLifetimeSeconds = 120;
constexpr std::int64_t kTokenLifetimeSeconds = 3600;
// Pending pages and codes, per client (the redirect URI's host and port: one app instance) and in
// all. A client over its share loses its oldest, so a flood of approvals only ever pushes out the
// flooder's own; expired ones leave before every count.
constexpr std::int64_t kPageLifetimeSeconds = 600;
// The share also sets how many clients it takes to fill a map: at least 1024 / 8 = 128 for pages
// and 256 / 8 = 32 for codes.
constexpr std::size_t kMaxPendingPerClient = 8;
constexpr std::size_t kMaxPendingPages = 1024;
constexpr std::size_t kMaxPendingCodes = 256;
constexpr std::size_t kMaxValueBytes = 512;  // state, nonce and the like; an URI may be longer
constexpr std::size_t kMaxRedirectBytes = 2048;

// Some strings come from the user or the client and may not be valid UTF-8. The replace handler
// puts U+FFFD in place of bad bytes, where the default would throw.
std::string dumpJson(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// The title is escaped here but the body goes in as markup, so a caller must escape whatever text
// it puts there. no-store matters because the sign-in form holds a live page token.
Response page(int status, const std::string& title, const std::string& body) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("X-Frame-Options", "DENY");  // no approving inside someone else's frame
    r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + web::escapeHtml(title) +
             "</title></head>\n<body>\n<h1>" + web::escapeHtml(title) + "</h1>\n" + body + "</body></html>\n";
    return r;
}

Response refusedPage(const std::string& reason) {
    return page(400, "Sign-in request refused", "<p>" + web::escapeHtml(reason) + "</p>\n");
}

Response oauthError(int status, const std::string& error, const std::string& description) {
    Response r = Response::json(status, dumpJson({{"error", error}, {"error_description", description}}));
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// The fields of a request: its query, then an url-encoded body. nullopt for a malformed form or a
// body of another type.
std::optional<net::Fields> fieldsOf(const Request& request) {
    // Query fields go in first and field() returns the first match, so a name given in both places
    // takes the query's value.
    net::Fields out = request.query;
    // A request without a body needs no content type, which is how the GET for the sign-in page
    // gets through.
    if (request.body.empty()) return out;
    // Comparing just the start lets parameters such as "; charset=utf-8" follow the type.
    if (!base::startsWithIgnoreCase(request.header("content-type"), "application/x-www-form-urlencoded")) return std::nullopt;
    auto body = net::formDecode(request.body.text());
    if (!body) return std::nullopt;
    out.insert(out.end(), body->begin(), body->end());
    return out;
}

// A missing field and an empty one look the same to the caller; both come back as an empty string.
std::string field(const net::Fields& fields, const char* name) {
    for (const auto& [k, v] : fields)
        if (k == name) return v;
    return {};
}

// The cast keeps UTF-8 bytes from 0x80 up from counting as negative and so as control characters.
// Values that end up in a Location header pass through here, where a line break would start a new
// header.
bool hasControl(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// RFC 8252 loopback redirect: plain http to the loopback interface on some port, no fragment, no
// user info. A code is only ever sent to the machine that asked for it.
bool isLoopbackRedirect(std::string_view uri) {
    if (uri.size() > kMaxRedirectBytes || hasControl(uri) || uri.find('#') != std::string_view::npos) return false;
    constexpr std::string_view kScheme = "http://";
    // The comparison is case-sensitive, so a scheme in capitals is refused.
    if (uri.substr(0, kScheme.size()) != kScheme) return false;
    std::string_view rest = uri.substr(kScheme.size());
    const std::size_t end = rest.find_first_of("/?");
    // Without a path or query, end is npos and the authority is all the rest. User info needs no
    // test of its own: in "me@localhost:80" the host is not one of the two names, and in
    // "localhost:80@me" the port is not all digits.
    const std::string_view authority = rest.substr(0, end);
    std::string_view host;
    std::string_view port;
    // The IPv6 literal has colons of its own, so searching for the first colon would cut it apart.
    // After its five characters there may be nothing or a colon and the port: "[::1]:8080" gives
    // 8080, "[::1]8080" is refused.
    if (authority.starts_with("[::1]")) {
        host = "[::1]";
        if (authority.size() > 5) {
            if (authority[5] != ':') return false;
            port = authority.substr(6);
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        if (host != "127.0.0.1" && host != "localhost") return false;
    }
    // The port is required, since an app listens on one of its own choosing. At most five digits
    // reach stoul, so it can neither throw nor overflow; 99999 gets that far and fails the range
    // test.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return std::stoul(std::string(port)) <= 65535;
}

// Accepts the unreserved characters PKCE allows, with both bounds inclusive. The 43 its callers
// pass is the length of 32 bytes, such as a SHA-256 hash, in unpadded base64url.
bool isPkceText(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || c == '~'))
            return false;
    return true;
}

// The client an authorization request belongs to: its redirect URI up to the path.
std::string clientOf(std::string_view redirectUri) {
    // The search starts behind the scheme, whose own slashes would otherwise end the client at
    // once. A redirect to localhost:4000/cb?x=1 belongs to the client at localhost:4000, so other
    // paths on that port share its quota. The URI must have passed isLoopbackRedirect.
    const std::size_t start = std::string_view("http://").size();
    return std::string(redirectUri.substr(0, redirectUri.find_first_of("/?", start)));
}

// An approval must come from the issuer's own page: a same-origin Origin, or, without one, a
// browser's Sec-Fetch-Site of same-origin. A form another site posts carries its own Origin.
bool isSameOrigin(const Request& request) {
    const std::string origin = request.header("origin");
    // When an Origin is present it decides alone, and the literal "null" fails. The comparison
    // leans on the Host header, which refuseForeign has checked before this is called. A request
    // with neither header is refused.
    if (!origin.empty()) return origin == "http://" + request.header("host");
    return request.header("sec-fetch-site") == "same-origin";
}

// Gives the reason for a refusal, or nullopt. It tests the shape alone: "a@b" passes. Since the
// first character can't be '@', the part before it is never empty, and authorizeAnswer uses that
// part as a fallback name.
std::optional<std::string> checkEmail(const std::string& email) {
    if (email.empty() || email.size() > 254 || email.find('@') == std::string::npos || email.front() == '@' ||
        email.back() == '@')
        return "the e-mail is not an e-mail address";
    // Unlike hasControl, this refuses the space as well.
    for (char c : email)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return "the e-mail is not an e-mail address";
    return std::nullopt;
}

// An empty name passes, because authorizeAnswer then derives one from the e-mail. The limit counts
// bytes, not characters.
std::optional<std::string> checkDisplayName(const std::string& name) {
    if (name.size() > 256) return "the display name is too long";
    if (hasControl(name)) return "the display name holds a control character";
    return std::nullopt;
}

// What an authorization request asks, checked before the page shows or a code is made.
struct AuthorizationRequest {
    std::string clientId;
    std::string redirectUri;
    std::string scope;
    std::string state;
    std::string nonce;
    std::string codeChallenge;

    // Fills out before it checks anything, so after a returned reason out holds unchecked values
    // and must not be used. Callers show the reason on a page and don't redirect, as the redirect
    // URI may be the very thing that failed.
    static std::optional<std::string> read(const net::Fields& f, const std::string& audience,
                                           AuthorizationRequest& out) {
        out.clientId = field(f, "client_id");
        out.redirectUri = field(f, "redirect_uri");
        out.scope = field(f, "scope");
        out.state = field(f, "state");
        out.nonce = field(f, "nonce");
        out.codeChallenge = field(f, "code_challenge");
        // The client ID has to equal the audience of the issuer's tokens, so one client ID is
        // served.
        if (out.clientId != audience) return "unknown client_id";
        if (!isLoopbackRedirect(out.redirectUri)) return "redirect_uri must be a loopback http address";
        if (field(f, "response_type") != "code") return "response_type must be code";
        if (field(f, "code_challenge_method") != "S256") return "code_challenge_method must be S256";
        if (!isPkceText(out.codeChallenge, 43, 128)) return "code_challenge is missing or malformed";
        // These three are handed back later: state in the redirect, scope in the token response,
        // nonce to the ID token. Scope and nonce may be empty; state may not.
        for (const std::string* v : {&out.scope, &out.state, &out.nonce})
            if (v->size() > kMaxValueBytes || hasControl(*v)) return "a parameter is too long or malformed";
        if (out.state.empty()) return "state is missing";
        return std::nullopt;
    }

    // A redirect URI may have a query already: "/cb" becomes "/cb?code=...", "/cb?x=1" becomes
    // "/cb?x=1&code=...". Appending at the end works because isLoopbackRedirect refuses fragments,
    // behind which the parameters would be lost.
    std::string redirectWith(const net::Fields& params) const {
        std::string uri = redirectUri;
        uri += redirectUri.find('?') == std::string::npos ? '?' : '&';
        return uri + net::formEncode(params);
    }
};

Response redirect(const std::string& location) {
    Response r;
    // After a 303 the browser follows with a GET, so the posted form, e-mail included, is not sent
    // on to the client.
    r.status = 303;
    r.headers.emplace_back("Location", location);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// A page shown and not yet answered: its request, kept here so that the answer is bound to it.
struct PendingPage {
    AuthorizationRequest request;
    std::string client;
    std::int64_t expiresAt = 0;
    // Ranks entries by age. The expiry can't do that, since it counts whole seconds and several
    // entries may share one.
    std::uint64_t order = 0;
};

// An approval not yet exchanged, stored under its code. It keeps the whole request because token()
// compares the client ID, redirect URI and code challenge with it and takes scope and nonce from
// it.
struct PendingCode {
    AuthorizationRequest request;
    std::string client;
    std::string email;
    std::string displayName;
    std::int64_t expiresAt = 0;
    std::uint64_t order = 0;
};

// Drops expired entries, then the oldest of client while it holds its share or more; false when
// the whole map is still full.
template <class Entry>
bool makeRoom(std::map<std::string, Entry>& entries, const std::string& client, std::int64_t now,
              std::size_t maxAll) {
    std::erase_if(entries, [now](const auto& e) { return e.second.expiresAt <= now; });
    // Each pass counts the client's entries and finds its oldest. A client with 8 loses one, the
    // next pass counts 7 and stops, and the caller's new entry brings it back to 8.
    while (true) {
        auto oldest = entries.end();
        std::size_t mine = 0;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.client != client) continue;
            ++mine;
            if (oldest == entries.end() || it->second.order < oldest->second.order) oldest = it;
        }
        if (mine < kMaxPendingPerClient) break;
        // oldest points at a real entry here, because reaching this line takes at least
        // kMaxPendingPerClient matches.
        entries.erase(oldest);
    }
    // Other clients' live entries are left alone, so a newcomer is turned away when they fill the
    // map, while a client at its full share has just freed a place for itself.
    return entries.size() < maxAll;
}

// One instance serves all the issuer's routes, perhaps on several threads at once. Its methods
// lock just around the maps and make random tokens and sign outside the lock, so slow work in one
// request doesn't hold up the others.
class DevOAuthIssuer {
public:
    explicit DevOAuthIssuer(AuthRouteDeps deps) : deps_(std::move(deps)) {}

    Response discovery() const {
        // The base URL is asked for on each request, as it stays empty until the server listens;
        // the endpoints can't be named before that.
        const std::string base = deps_.baseUrl ? deps_.baseUrl() : std::string();
        if (base.empty()) return Response::text(503, "the server is not listening yet\n");
        const nlohmann::json doc = {
            {"issuer", deps_.devIssuer->issuer()},
            {"authorization_endpoint", base + "/dev/oauth/authorize"},
            {"token_endpoint", base + "/dev/oauth/token"},
            {"jwks_uri", base + "/dev/oauth/jwks"},
            {"response_types_supported", {"code"}},
            {"subject_types_supported", {"public"}},
            {"id_token_signing_alg_values_supported", {"RS256"}},
            {"scopes_supported", {"openid", "email", "profile"}},
            {"grant_types_supported", {"authorization_code"}},
            {"code_challenge_methods_supported", {"S256"}},
            {"token_endpoint_auth_methods_supported", {"none", "client_secret_post"}},
            {"claims_supported", {"iss", "aud", "sub", "email", "email_verified", "name", "nonce", "iat", "exp"}},
        };
        return Response::json(200, dumpJson(doc));
    }

    Response jwks() const { return Response::json(200, deps_.devIssuer->publicJwks()); }

    Response authorizePage(const Request& request) {
        if (auto refused = refuseForeign(request)) return std::move(*refused);
        auto fields = fieldsOf(request);
        AuthorizationRequest ar;
        if (!fields) return refusedPage("malformed request");
        if (auto reason = AuthorizationRequest::read(*fields, deps_.devIssuer->audience(), ar)) return refusedPage(*reason);
        auto pageToken = net::secureRandomToken(32);
        if (!pageToken) return page(500, "Sign-in failed", "<p>" + web::escapeHtml(pageToken.error().message) + "</p>\n");
        {
            std::lock_guard lock(mutex_);
            // Safe to derive only now: read() has accepted the redirect URI that clientOf cuts up.
            const std::string client = clientOf(ar.redirectUri);
            if (!makeRoom(pages_, client, now(), kMaxPendingPages))
                return page(503, "Sign-in busy", "<p>Too many sign-ins at once.</p>\n");
            pages_.emplace(*pageToken, PendingPage{ar, client, now() + kPageLifetimeSeconds, nextOrder_++});
        }
        // The page's token is the only thing the answer needs: the request it stands for stays
        // here, and a form posted without this page's token is refused.
        std::string form = "<p>Plovik asks to sign you in. Who are you?</p>\n"
                           "<form method=\"post\" action=\"/dev/oauth/authorize\">\n"
                           "<input type=\"hidden\" name=\"page_token\" value=\"" + web::escapeHtml(*pageToken) + "\">\n";
        // formnovalidate lets Cancel go through with the required e-mail still empty. The length
        // limits merely guide the browser; checkEmail and checkDisplayName test the values again.
        form += "<p><label>Display name <input type=\"text\" name=\"name\" maxlength=\"256\" "
                "autocomplete=\"name\"></label></p>\n"
                "<p><label>E-mail <input type=\"email\" name=\"email\" maxlength=\"254\" autocomplete=\"email\" "
                "required></label></p>\n"
                "<p><button type=\"submit\" name=\"decision\" value=\"approve\">Approve</button>\n"
                "<button type=\"submit\" name=\"decision\" value=\"cancel\" formnovalidate>Cancel</button></p>\n"
                "</form>\n";
        return page(200, "Sign in to Plovik", form);
    }

    Response authorizeAnswer(const Request& request) {
        if (auto refused = refuseForeign(request)) return std::move(*refused);
        if (!isSameOrigin(request)) return refusedPage("the answer must come from the sign-in page itself");
        auto fields = fieldsOf(request);
        if (!fields) return refusedPage("malformed form");
        std::optional<PendingPage> shown;
        {
            std::lock_guard lock(mutex_);
            // Pages past their time go first, so whatever find returns is still valid.
            std::erase_if(pages_, [t = now()](const auto& e) { return e.second.expiresAt <= t; });
            auto it = pages_.find(field(*fields, "page_token"));
            if (it != pages_.end()) {
                // Taking the page out and erasing it under one lock means that of two answers
                // posted at once, just one gets it.
                shown = std::move(it->second);
                pages_.erase(it);  // one answer per page
            }
        }
        if (!shown) return refusedPage("this sign-in page has expired or was answered; start the sign-in again");
        const AuthorizationRequest& ar = shown->request;
        // The page is spent by now, whatever the form holds. A mistyped e-mail or an unknown
        // decision therefore means starting the sign-in again.
        const std::string decision = field(*fields, "decision");
        if (decision == "cancel") return redirect(ar.redirectWith({{"error", "access_denied"}, {"state", ar.state}}));
        if (decision != "approve") return refusedPage("the form must be approved or cancelled");
        PendingCode pending;
        pending.email = field(*fields, "email");
        pending.displayName = field(*fields, "name");
        if (auto reason = checkEmail(pending.email)) return refusedPage(*reason);
        if (auto reason = checkDisplayName(pending.displayName)) return refusedPage(*reason);
        // An empty name becomes the part of the e-mail before the first '@': "dev@host" gives
        // "dev".
        if (pending.displayName.empty()) pending.displayName = pending.email.substr(0, pending.email.find('@'));
        auto code = net::secureRandomToken(32);
        if (!code) return page(500, "Sign-in failed", "<p>" + web::escapeHtml(code.error().message) + "</p>\n");
        // This copies the request, which still belongs to shown. ar can therefore be used for the
        // redirect below, after pending has been moved into the map.
        pending.request = ar;
        pending.client = shown->client;
        pending.expiresAt = now() + kCodeLifetimeSeconds;
        {
            std::lock_guard lock(mutex_);
            if (!makeRoom(codes_, pending.client, now(), kMaxPendingCodes))
                return page(503, "Sign-in busy", "<p>Too many sign-ins at once.</p>\n");
            pending.order = nextOrder_++;
            codes_.emplace(*code, std::move(pending));
        }
        return redirect(ar.redirectWith({{"code", *code}, {"state", ar.state}}));
    }

    // Called by the client app, not by the sign-in form, so there is no same-origin test.
    // Possession of the code and its verifier is what counts.
    Response token(const Request& request) {
        if (!request.fromLoopback) return oauthError(403, "access_denied", "this issuer serves loopback clients only");
        if (!isLoopbackHostFor(request.header("host"), ownPort()))
            return oauthError(421, "invalid_request", "this issuer answers to its loopback names only");
        auto fields = fieldsOf(request);
        if (!fields) return oauthError(400, "invalid_request", "the body must be an url-encoded form");
        if (field(*fields, "grant_type") != "authorization_code")
            return oauthError(400, "unsupported_grant_type", "only authorization_code is supported");
        const std::string code = field(*fields, "code");
        std::optional<PendingCode> pending;
        {
            std::lock_guard lock(mutex_);
            purgeExpired();
            auto it = codes_.find(code);
            if (it != codes_.end()) {
                pending = std::move(it->second);
                // The code is erased before client, redirect URI and verifier are compared, so a
                // failed attempt uses it up and a verifier can't be guessed in several tries.
                codes_.erase(it);  // once, whatever follows
            }
        }
        if (!pending) return oauthError(400, "invalid_grant", "the code is unknown, used or expired");
        if (field(*fields, "client_id") != pending->request.clientId)
            return oauthError(400, "invalid_grant", "the code was given to another client");
        if (field(*fields, "redirect_uri") != pending->request.redirectUri)
            return oauthError(400, "invalid_grant", "the redirect_uri differs from the authorization request's");
        const std::string verifier = field(*fields, "code_verifier");
        // The challenge came with the first request and the verifier comes only now, so whoever
        // picked up the code from the redirect alone can't exchange it.
        if (!isPkceText(verifier, 43, 128) || net::pkceChallenge(verifier) != pending->request.codeChallenge)
            return oauthError(400, "invalid_grant", "the code_verifier does not match the code challenge");
        const std::string idToken = deps_.devIssuer->mint(pending->email, pending->displayName, now(),
                                                          kTokenLifetimeSeconds, pending->request.nonce);
        auto accessToken = net::secureRandomToken(32);
        // mint reports failure by an empty string, secureRandomToken by an error; either one ends
        // the exchange, and the code is already spent.
        if (idToken.empty() || !accessToken) return oauthError(500, "server_error", "cannot sign a token");
        Response r = Response::json(200, dumpJson({{"access_token", *accessToken},
                                                   {"token_type", "Bearer"},
                                                   {"expires_in", kTokenLifetimeSeconds},
                                                   {"scope", pending->request.scope},
                                                   {"id_token", idToken}}));
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    }

private:
    // deps may supply the clock, which lets expiry be driven without waiting; otherwise it is the
    // system's time in seconds since 1970.
    std::int64_t now() const { return deps_.nowSeconds ? deps_.nowSeconds() : base::unixSeconds(); }
    // The caller holds the mutex. This covers codes alone; pages are purged in authorizeAnswer and
    // makeRoom.
    void purgeExpired() {
        const std::int64_t t = now();
        std::erase_if(codes_, [t](const auto& entry) { return entry.second.expiresAt <= t; });
    }
    // Read anew for each request, because the port isn't known before the server listens.
    std::uint16_t ownPort() const { return portOfBaseUrl(deps_.baseUrl ? deps_.baseUrl() : std::string()); }
    // The page and its answer serve this machine's own browser under the issuer's loopback names.
    std::optional<Response> refuseForeign(const Request& request) const {
        if (!request.fromLoopback) return refusedPage("this issuer signs in loopback clients only");
        if (!isLoopbackHostFor(request.header("host"), ownPort())) {
            Response r = refusedPage("this issuer answers to its loopback names only");
            // 421 replaces the page's usual 400: the request reached a server that doesn't answer
            // for the host it names.
            r.status = 421;
            return r;
        }
        return std::nullopt;
    }

    AuthRouteDeps deps_;
    // Guards pages_, codes_ and nextOrder_. deps_ is not changed after construction and is read
    // without it.
    std::mutex mutex_;
    std::map<std::string, PendingPage> pages_;
    std::map<std::string, PendingCode> codes_;
    // Both maps draw from this counter. Gaps within a map do no harm, as makeRoom just compares
    // two values.
    std::uint64_t nextOrder_ = 0;
};

// A null verifier means the server was started without a way to check ID tokens, so each attempt
// gets a 401 that says so. Otherwise the name and e-mail come from the verified identity, not from
// the request's form.
Response signIn(const TokenVerifier* verifier, const Request& request) {
    if (!verifier) return Response::text(401, "this server verifies no ID tokens (start it with --jwks or --dev-issuer)\n");
    const base::Result<Identity> who = verifier->verify(request);
    if (!who) return Response::text(401, who.error().message + "\n");
    Response r = Response::json(200, dumpJson({{"displayName", who->name}, {"email", who->email}}));
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

}  // namespace

void registerAuthRoutes(Router& router, const AuthRouteDeps& deps) {
    router.add("POST", "/auth/signin", kFormLimit,
               [verifier = deps.verifier](const Request& r) { return signIn(verifier, r); });
    if (!deps.devIssuer) return;
    // The routes share this one issuer through the shared_ptr in each lambda. With an instance per
    // route, a page shown by the GET would be unknown to the POST that answers it, and its code
    // unknown to the token route.
    auto issuer = std::make_shared<DevOAuthIssuer>(deps);
    router.add("GET", "/.well-known/openid-configuration", 0, [issuer](const Request&) { return issuer->discovery(); });
    router.add("GET", "/dev/oauth/jwks", 0, [issuer](const Request&) { return issuer->jwks(); });
    router.add("GET", "/dev/oauth/authorize", 0, [issuer](const Request& r) { return issuer->authorizePage(r); });
    router.add("POST", "/dev/oauth/authorize", kFormLimit,
               [issuer](const Request& r) { return issuer->authorizeAnswer(r); });
    router.add("POST", "/dev/oauth/token", kFormLimit, [issuer](const Request& r) { return issuer->token(r); });
}

}  // namespace server::auth
