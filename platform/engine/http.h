#pragma once
// The app's HTTP client: GET, url-encoded and multipart form POST, raw-body POST (from memory or a
// file), empty-form POST, PUT and DELETE, with extra headers, per-request timeouts, a reply size cap,
// progress, and download straight to a file.
//
// Threads and ownership:
// - One HttpClient owns one libcurl multi handle and one worker thread that runs every transfer.
// - start() may be called from any thread. The reply is always handed to the frame-loop thread
//   through the MainThreadQueue given at construction: the AsyncOperation completes when the frame
//   loop drains that queue, never on the worker.
// - AsyncOperation::progress() may be read from any thread while the request is in flight;
//   HttpRequest::onProgress runs on the worker thread and must not touch app state.
// - The queue and the log must outlive the client.
//
// Destruction cancels every request still in flight and joins the worker. A cancelled request is
// still delivered, as a failure: outcome ConnectionFailure, error "Request aborted", status 0. The
// completion runs when the frame loop next drains the queue, so the queue's in-flight count always
// returns to zero.
//
// Only http and https are allowed, for the first request and for redirects. Redirects (up to 10)
// are followed only to the same scheme and host as the URL that answered with them (the port may
// differ): a redirect to another host, or from https to http (or back), stops the request with
// ConnectionFailure "Redirect refused" and the redirect's status, before anything is sent there.
// A request that downloads to a file (HttpRequest::downloadTo) follows no redirect at all: a 3xx
// reply with a Location fails the same way and the file is left as it was.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/url_encoding.h"
#include "platform/engine/async.h"
#include "platform/engine/log.h"

namespace engine {

// What a completed request reports.
enum class HttpOutcome {
    Success,                // a reply with status below 400 arrived whole
    ConnectionFailure,      // no usable reply: refused, unresolved, timed out, aborted, bad address
    HttpError,              // the server answered with status 400 or above; the reply body is kept
    DataProcessingFailure,  // a reply arrived but could not be taken: size cap, file write failed,
                            // local upload file unreadable
};

const char* httpOutcomeName(HttpOutcome outcome);

enum class HttpMethod { Get, Post, Put, Delete };

// One part of a multipart form, sent in order.
struct HttpFormPart {
    std::string name;
    std::string value;        // text field value, or the bytes of a file part
    std::string fileName;     // file parts only
    std::string contentType;  // file parts only
    bool isFile = false;
};

struct HttpProgress {
    std::uint64_t downloaded = 0;
    std::uint64_t downloadTotal = 0;  // 0 while unknown
    std::uint64_t uploaded = 0;
    std::uint64_t uploadTotal = 0;
};

struct HttpRequest {
    enum class BodyKind { None, Bytes, File, Multipart };

    HttpMethod method = HttpMethod::Get;
    std::string url;
    // Extra request headers ("Name", "value"), sent in order after the ones the client sets.
    std::vector<std::pair<std::string, std::string>> headers;

    BodyKind bodyKind = BodyKind::None;
    std::string body;                    // Bytes
    std::filesystem::path bodyFile;      // File: read by the worker while sending
    std::vector<HttpFormPart> parts;     // Multipart
    std::string contentType;             // Bytes and File; empty sends no Content-Type

    // When set, a successful reply body is written to this file atomically (temporary sibling,
    // renamed on success only); any failure leaves the old file as it was. HttpResponse::body then
    // stays empty, except for the body of an HTTP error reply, which is kept in memory.
    std::optional<std::filesystem::path> downloadTo;

    // Reply bodies above this size stop the transfer with a DataProcessingFailure.
    std::uint64_t maxResponseBytes = 64ull * 1024 * 1024;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{60'000};

    // Worker thread; called as bytes move. Must be cheap and must not touch app state.
    std::function<void(const HttpProgress&)> onProgress;

    // Builders. Url-encoded forms and query values use net::formEncode / net::percentEncode.
    static HttpRequest get(std::string url);
    // application/x-www-form-urlencoded, fields in the given order. No fields: as postEmpty.
    static HttpRequest postForm(std::string url, const net::Fields& fields);
    // multipart/form-data, parts in the given order, sent with a Content-Length (never chunked).
    // No parts: as postEmpty.
    static HttpRequest postMultipart(std::string url, std::vector<HttpFormPart> parts);
    // A form with no fields: POST with no body (Content-Length: 0) and no Content-Type.
    static HttpRequest postEmpty(std::string url);
    // A raw body; an empty contentType sends no Content-Type.
    static HttpRequest postBytes(std::string url, std::string bytes, std::string contentType);
    // A raw body read from file by the worker. A file that cannot be opened completes the request
    // with DataProcessingFailure "Cannot read upload file" before anything is sent.
    static HttpRequest postFile(std::string url, std::filesystem::path file, std::string contentType);
    static HttpRequest put(std::string url, std::string bytes, std::string contentType);
    static HttpRequest del(std::string url);

    static HttpFormPart textPart(std::string name, std::string value);
    static HttpFormPart filePart(std::string name, std::string bytes, std::string fileName, std::string contentType);

    HttpRequest& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::ConnectionFailure;
    long status = 0;      // 0 when no reply arrived
    std::string error;    // empty on success; short and stable, fit for the log
    // The reply body on Success and HttpError; empty after any other failure, so a truncated
    // reply is never mistaken for a whole one.
    std::string body;
    // Reply headers of the last response, names in lower case, in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t downloadedBytes = 0;
    float progress = 0.0f;  // download progress at completion; 1 on success

    bool ok() const { return outcome == HttpOutcome::Success; }
    const std::string& text() const { return body; }
    std::span<const std::uint8_t> bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
    }
    // First reply header with that name (case-insensitive), or nullopt.
    std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
public:
    HttpClient(MainThreadQueue& queue, Log& log);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Any thread. Queues the request for the worker and counts it in with queue.beginOperation().
    // The operation completes on the frame-loop thread when the queue is drained.
    AsyncOperation<HttpResponse> start(HttpRequest request);

    // Any thread. Requests started and not yet handed to the queue.
    int activeRequests() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Error texts the client reports (stable; the app logs them).
namespace http_errors {
inline constexpr std::string_view kCannotConnect = "Cannot connect to destination host";
inline constexpr std::string_view kCannotResolve = "Cannot resolve destination host";
inline constexpr std::string_view kTimeout = "Request timeout";
inline constexpr std::string_view kAborted = "Request aborted";
inline constexpr std::string_view kUnsupportedProtocol = "Unsupported protocol";
inline constexpr std::string_view kMalformedUrl = "Malformed URL";
inline constexpr std::string_view kSsl = "Unable to complete SSL connection";
inline constexpr std::string_view kSendFailed = "Failed to send data";
inline constexpr std::string_view kReceiveFailed = "Failed to receive data";
inline constexpr std::string_view kEmptyReply = "No response from server";
inline constexpr std::string_view kTooLarge = "Response exceeds the size limit";
inline constexpr std::string_view kCannotWriteFile = "Cannot write downloaded file";
inline constexpr std::string_view kCannotReadFile = "Cannot read upload file";
inline constexpr std::string_view kRedirectLimit = "Redirect limit exceeded";
inline constexpr std::string_view kRedirectRefused = "Redirect refused";  // see the redirect rule above
inline constexpr std::string_view kInvalidHeader = "Invalid request header";  // CR/LF or ':' in a name
inline constexpr std::string_view kCannotStart = "Cannot start request";      // libcurl refused the setup

// "HTTP/1.1 404 Not Found": the protocol version is always written as HTTP/1.1 and the reason
// phrase is the standard one for the code (none for unknown codes), whatever the server sent.
std::string statusText(long status);
}  // namespace http_errors

}  // namespace engine
