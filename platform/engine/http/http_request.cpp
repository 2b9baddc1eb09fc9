// Request builders, reply helpers and the stable error texts of the HTTP client.
#include "base/ascii.h"
#include "platform/engine/http.h"

namespace engine {
namespace {

// Null for a status not listed here is the signal to statusText to leave the phrase out, so
// supporting another status takes just one more case.
const char* reasonPhrase(long status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return nullptr;
    }
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out an enumerator
// without a name. A value outside the cases falls through to "?", so the result is never null.
const char* httpOutcomeName(HttpOutcome outcome) {
    switch (outcome) {
        case HttpOutcome::Success: return "Success";
        case HttpOutcome::ConnectionFailure: return "ConnectionFailure";
        case HttpOutcome::HttpError: return "HttpError";
        case HttpOutcome::DataProcessingFailure: return "DataProcessingFailure";
    }
    return "?";
}

// A listed status gets its phrase: 404 gives "HTTP/1.1 404 Not Found". An unlisted one such as 299
// gives "HTTP/1.1 299", without a trailing space. The protocol version is fixed text and says
// nothing about the version a server spoke.
std::string http_errors::statusText(long status) {
    std::string text = "HTTP/1.1 " + std::to_string(status);
    if (const char* reason = reasonPhrase(status)) {
        text += ' ';
        text += reason;
    }
    return text;
}

// Names match without regard to case, and the first match wins, so of a header that occurs several
// times just the first value is returned. The value is a copy. A header that is present but empty
// gives an empty string, which differs from nullopt.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (base::equalsIgnoreCase(n, name)) return v;
    }
    return std::nullopt;
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.method = HttpMethod::Get;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::postForm(std::string url, const net::Fields& fields) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    // Without fields the body kind, body and content type keep their defaults, which makes the
    // request the same as one from postEmpty.
    if (fields.empty()) return r;
    r.bodyKind = BodyKind::Bytes;
    r.body = net::formEncode(fields);
    r.contentType = "application/x-www-form-urlencoded";
    return r;
}

// The content type is left unset even when there are parts: a multipart type has to name the
// boundary between the parts, and no boundary is chosen here. An empty list gives the same request
// as postEmpty.
HttpRequest HttpRequest::postMultipart(std::string url, std::vector<HttpFormPart> parts) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    if (parts.empty()) return r;
    r.bodyKind = BodyKind::Multipart;
    r.parts = std::move(parts);
    return r;
}

HttpRequest HttpRequest::postEmpty(std::string url) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    return r;
}

// Unlike postForm, empty input is not a special case: the request still has BodyKind::Bytes and
// the given content type.
HttpRequest HttpRequest::postBytes(std::string url, std::string bytes, std::string contentType) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    r.bodyKind = BodyKind::Bytes;
    r.body = std::move(bytes);
    r.contentType = std::move(contentType);
    return r;
}

// Just the path is stored. The file is neither opened nor checked here, so a missing file goes
// unnoticed at this point.
HttpRequest HttpRequest::postFile(std::string url, std::filesystem::path file, std::string contentType) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    r.bodyKind = BodyKind::File;
    r.bodyFile = std::move(file);
    r.contentType = std::move(contentType);
    return r;
}

HttpRequest HttpRequest::put(std::string url, std::string bytes, std::string contentType) {
    HttpRequest r = postBytes(std::move(url), std::move(bytes), std::move(contentType));
    // This has to follow postBytes, which sets Post. Any change to how postBytes fills in the body
    // applies to PUT as well.
    r.method = HttpMethod::Put;
    return r;
}

HttpRequest HttpRequest::del(std::string url) {
    HttpRequest r;
    r.method = HttpMethod::Delete;
    r.url = std::move(url);
    return r;
}

// Leaves isFile, fileName and contentType at their defaults, in contrast to filePart.
HttpFormPart HttpRequest::textPart(std::string name, std::string value) {
    HttpFormPart p;
    p.name = std::move(name);
    p.value = std::move(value);
    return p;
}

// The file's bytes travel in value, the same field that textPart uses for text, so isFile is what
// marks the part as a file, even when fileName is empty.
HttpFormPart HttpRequest::filePart(std::string name, std::string bytes, std::string fileName, std::string contentType) {
    HttpFormPart p;
    p.name = std::move(name);
    p.value = std::move(bytes);
    p.fileName = std::move(fileName);
    p.contentType = std::move(contentType);
    p.isFile = true;
    return p;
}

}  // namespace engine
