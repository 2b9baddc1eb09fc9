// The HTTP client's worker: one libcurl multi handle driven by one thread. Transfers are created
// by start() on the caller's thread, handed to the worker under a mutex, and handed back to the
// frame loop through MainThreadQueue::complete. Everything curl touches is worker-only.
#include <curl/curl.h>

#include <cassert>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/ascii.h"
#include "platform/engine/files.h"
#include "platform/engine/http.h"

namespace engine {
namespace {

// libcurl's global set-up has to precede its other calls; call_once lets clients built on
// different threads share one initialisation.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Drops the result of fclose, so finish() closes a download by hand, where a late write error
// still matters.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct EasyCleanup {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct SlistCleanup {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
struct MimeCleanup {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct UrlCleanup {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
    void operator()(char* p) const { curl_free(p); }
};

// A line break inside a header would end it early and start another: "a\r\nX: b" would go out as
// two lines.
bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Also strips the CRLF at the end of the header lines libcurl passes in: " text/html\r\n" becomes
// "text/html". The casts matter because std::isspace is undefined for negative char values.
std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

enum class RedirectVerdict {
    Follow,      // same scheme and host
    Refuse,      // http(s) on another scheme or host
    LeaveToCurl, // not http(s), or not a URL: libcurl refuses it by protocol or as malformed
};

// Judges a redirect from the URL being fetched to location (absolute or relative to it), with
// libcurl's own URL parser so that the target judged is the one libcurl would fetch.
RedirectVerdict judgeRedirect(const char* from, const std::string& location) {
    // One handle serves both addresses: it first holds from, then location is set on top of it,
    // which resolves a relative location such as "/b" against from.
    std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    // With no usable starting address there is nothing to compare the target with, so the redirect
    // is refused.
    if (!url || !from || curl_url_set(url.get(), CURLUPART_URL, from, 0) != CURLUE_OK)
        return RedirectVerdict::Refuse;
    // A component that is absent leaves raw null and yields an empty string. libcurl allocates the
    // text, so it goes back through curl_free.
    auto part = [&](CURLUPart which) {
        char* raw = nullptr;
        curl_url_get(url.get(), which, &raw, 0);
        std::unique_ptr<char, CurlFree> owned(raw);
        return std::string(raw ? raw : "");
    };
    // Both values are copied out now because setting location below overwrites the handle.
    const std::string scheme = part(CURLUPART_SCHEME);
    const std::string host = part(CURLUPART_HOST);
    // The flag lets an address with a scheme libcurl lacks still parse, so that the scheme test
    // below gets to judge it.
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return RedirectVerdict::LeaveToCurl;
    const std::string toScheme = part(CURLUPART_SCHEME);
    if (!base::equalsIgnoreCase(toScheme, "http") && !base::equalsIgnoreCase(toScheme, "https"))
        return RedirectVerdict::LeaveToCurl;
    if (!base::equalsIgnoreCase(toScheme, scheme) || !base::equalsIgnoreCase(part(CURLUPART_HOST), host))
        return RedirectVerdict::Refuse;
    return RedirectVerdict::Follow;
}

// The status code of a status line ("HTTP/1.1 302 Found", "HTTP/2 302"), or 0.
long statusOfLine(std::string_view line) {
    // For "HTTP/2 302" the space is at index 6 and parsing starts at "302". from_chars stops at
    // the first non-digit, so a reason phrase does no harm, and without digits code stays 0.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    long code = 0;
    const char* begin = line.data() + space + 1;
    std::from_chars(begin, line.data() + line.size(), code);
    return code;
}

// One request from start() to delivery. Owned by the pending list, then by the worker's table.
struct Transfer {
    // libcurl reads a Bytes body in place from here, so the request must stay unchanged until the
    // transfer is over.
    HttpRequest request;
    AsyncPromise<HttpResponse> promise;
    HttpResponse response;

    std::unique_ptr<CURL, EasyCleanup> easy;
    // libcurl keeps a pointer to this list instead of copying it, so it has to outlive the easy
    // handle's use of it.
    std::unique_ptr<curl_slist, SlistCleanup> headerList;
    std::unique_ptr<curl_mime, MimeCleanup> mime;
    FilePtr uploadFile;
    // Non-null while the temporary file is open. deliver() takes a file still open here as a
    // download that did not succeed.
    FilePtr downloadFile;
    std::filesystem::path downloadTemp;

    // Body bytes accepted by onWrite, whether they went to memory or to the file.
    std::uint64_t received = 0;
    long headerStatus = 0;  // of the response whose headers are arriving
    // The callbacks set these four flags just before they stop a transfer. libcurl then reports no
    // more than a general write or abort error, and classify() reads the real cause from here.
    bool redirectRefused = false;
    bool tooLarge = false;
    bool writeFailed = false;
    bool readFailed = false;

    // Status of the last response received, 0 before there is one. Needs a live easy handle, so it
    // must be called before deliver() releases it.
    long currentStatus() const {
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
};

// Takes the reply body piece by piece. Any return value other than n makes libcurl stop the
// transfer.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before the piece is stored: with a cap of 100 and 90 received, a piece of 10 passes
    // and one of 20 is refused whole.
    if (t->received + n > t->request.maxResponseBytes) {
        t->tooLarge = true;
        return 0;  // stops the transfer with CURLE_WRITE_ERROR
    }
    t->received += n;
    // The body of an error reply goes to memory even for a download, so the caller can read it and
    // the file gets none of it.
    if (t->downloadFile && t->currentStatus() < 400) {
        if (std::fwrite(data, 1, n, t->downloadFile.get()) != n) {
            t->writeFailed = true;
            return 0;
        }
    } else {
        t->response.body.append(data, n);
    }
    return n;
}

// libcurl calls this once per complete header line, status lines included, so a line needs no
// reassembly here.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t->response.headers.clear();  // a new response (after a redirect or a 100 Continue)
        t->headerStatus = statusOfLine(line);
        return n;
    }
    const size_t colon = line.find(':');
    // The blank line that ends the headers has no colon and is passed over here.
    if (colon == std::string_view::npos) return n;
    std::string name = base::asciiLowered(trim(line.substr(0, colon)));
    std::string value = trim(line.substr(colon + 1));
    // A redirect is vetted before libcurl follows it: a download follows none, anything else only
    // to its own scheme and host. Returning short of n stops the transfer.
    if (name == "location" && t->headerStatus >= 300 && t->headerStatus < 400 && t->headerStatus != 304) {
        // The address of the most recent request, which is the one that sent this Location. The
        // string belongs to the easy handle and must not be freed.
        char* from = nullptr;
        curl_easy_getinfo(t->easy.get(), CURLINFO_EFFECTIVE_URL, &from);
        // A LeaveToCurl verdict passes on purpose: libcurl then fails the redirect itself, and
        // classify() reports that code's own error text.
        if (t->request.downloadTo || judgeRedirect(from, value) == RedirectVerdict::Refuse) {
            t->redirectRefused = true;
            return 0;
        }
    }
    t->response.headers.emplace_back(std::move(name), std::move(value));
    return n;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t got = std::fread(buffer, 1, size * count, t->uploadFile.get());
    // fread returns 0 both at the end of the file and on an error. Without the ferror test a read
    // error would look like the end of the body.
    if (got == 0 && std::ferror(t->uploadFile.get())) {
        t->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return got;
}

// Runs on the worker as bytes move and feeds both the operation's progress and the request's own
// callback.
int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    // dltotal is 0 until the reply's length is known, so the test also prevents a division by
    // zero. With 512 of 2048 bytes the progress is 0.25.
    if (dltotal > 0) t->promise.setProgress(static_cast<float>(dlnow) / static_cast<float>(dltotal));
    if (t->request.onProgress) {
        HttpProgress p;
        p.downloaded = static_cast<std::uint64_t>(dlnow);
        p.downloadTotal = static_cast<std::uint64_t>(dltotal);
        p.uploaded = static_cast<std::uint64_t>(ulnow);
        p.uploadTotal = static_cast<std::uint64_t>(ultotal);
        t->request.onProgress(p);
    }
    // Any other value here could make libcurl abort the transfer.
    return 0;
}

// error is a view of a constant or of libcurl's static message text; fail() copies it into the
// response.
struct Failure {
    HttpOutcome outcome;
    std::string_view error;
};

// Turns a failed transfer into an outcome and a stable text. The flags come before the code
// because a stop by a callback reaches this point as a general code: an oversized reply stopped in
// onWrite arrives as CURLE_WRITE_ERROR, just like a failed file write.
Failure classify(CURLcode code, const Transfer& t) {
    using namespace http_errors;
    // The second condition covers a stop by libcurl's own size limit, where onWrite may not have
    // seen a single byte.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return {HttpOutcome::DataProcessingFailure, kTooLarge};
    if (t.writeFailed) return {HttpOutcome::DataProcessingFailure, kCannotWriteFile};
    if (t.readFailed) return {HttpOutcome::DataProcessingFailure, kCannotReadFile};
    if (t.redirectRefused) return {HttpOutcome::ConnectionFailure, kRedirectRefused};
    switch (code) {
        case CURLE_COULDNT_CONNECT: return {HttpOutcome::ConnectionFailure, kCannotConnect};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return {HttpOutcome::ConnectionFailure, kCannotResolve};
        case CURLE_OPERATION_TIMEDOUT: return {HttpOutcome::ConnectionFailure, kTimeout};
        case CURLE_UNSUPPORTED_PROTOCOL: return {HttpOutcome::ConnectionFailure, kUnsupportedProtocol};
        case CURLE_URL_MALFORMAT: return {HttpOutcome::ConnectionFailure, kMalformedUrl};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED: return {HttpOutcome::ConnectionFailure, kSsl};
        case CURLE_SEND_ERROR: return {HttpOutcome::ConnectionFailure, kSendFailed};
        case CURLE_RECV_ERROR:
        // The connection closed before the announced length had arrived, so the reply is
        // incomplete.
        case CURLE_PARTIAL_FILE: return {HttpOutcome::ConnectionFailure, kReceiveFailed};
        case CURLE_GOT_NOTHING: return {HttpOutcome::ConnectionFailure, kEmptyReply};
        case CURLE_TOO_MANY_REDIRECTS: return {HttpOutcome::ConnectionFailure, kRedirectLimit};
        default: return {HttpOutcome::ConnectionFailure, curl_easy_strerror(code)};
    }
}

}  // namespace

// State shared by the callers and the worker. Callers put transfers into pending under the mutex;
// the worker moves them to running, drives them and passes each to deliver(). The multi handle is
// the worker's while the thread runs, except for curl_multi_wakeup, which libcurl allows from
// other threads.
struct HttpClient::Impl {
    MainThreadQueue& queue;
    Log& log;
    CURLM* multi = nullptr;

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> pending;  // guarded by mutex
    bool stopping = false;                           // guarded by mutex
    // Raised in start() and lowered in deliver(), so it also counts transfers still waiting in
    // pending.
    std::atomic<int> active{0};

    // Worker thread only.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
    std::thread worker;

    Impl(MainThreadQueue& q, Log& l) : queue(q), log(l) {
        initCurlOnce();
        multi = curl_multi_init();
        assert(multi && "curl_multi_init failed");
        // Started last, because run() uses the multi handle and the lists at once.
        worker = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // Ends a poll in progress, which could otherwise hold up the join for as much as a second.
        curl_multi_wakeup(multi);
        // The worker still detaches and delivers the running transfers before it ends, so the
        // multi handle may be cleaned up only after the join.
        worker.join();
        curl_multi_cleanup(multi);
    }

    // The one way out for a transfer, successful or not. Each must pass here exactly once, since
    // queue.complete balances the beginOperation made in start().
    void deliver(std::unique_ptr<Transfer> t) {
        // Release curl resources on the worker before the transfer leaves it.
        t->easy.reset();
        t->mime.reset();
        t->headerList.reset();
        t->uploadFile.reset();
        // Still open means the download failed or got an error reply, so the temporary file goes.
        // finish() releases the file before it commits, so a finished download does not enter this
        // branch.
        if (t->downloadFile) {
            t->downloadFile.reset();
            (void)files::removeFile(t->downloadTemp);
        }
        auto response = std::move(t->response);
        response.downloadedBytes = t->received;
        if (response.outcome == HttpOutcome::Success) response.progress = 1.0f;
        else response.progress = t->promise.operation().progress();
        active.fetch_sub(1);
        // The promise is completed when the frame loop drains the queue. The lambda is mutable so
        // that the response, body included, can be moved out of it.
        queue.complete([promise = t->promise, response = std::move(response)]() mutable {
            promise.complete(std::move(response));
        });
    }

    // Drops any partial body but leaves the status and headers as they are, so a refused redirect
    // still reports its 3xx status.
    void fail(std::unique_ptr<Transfer> t, HttpOutcome outcome, std::string_view error) {
        t->response.outcome = outcome;
        t->response.error = std::string(error);
        t->response.body.clear();
        deliver(std::move(t));
    }

    // Worker. Sets up the easy handle; on a failure before any I/O delivers the transfer at once.
    void begin(std::unique_ptr<Transfer> t) {
        // rq points into the transfer, and fail() takes the transfer away. Each failing branch
        // below must therefore return at once and touch neither rq nor t.
        HttpRequest& rq = t->request;
        assert((rq.method != HttpMethod::Get || rq.bodyKind == HttpRequest::BodyKind::None) && "GET with a body");
        // All extra headers are checked before a handle exists, so one bad header fails the
        // request with nothing sent. An empty name is refused too.
        for (const auto& [name, value] : rq.headers) {
            if (hasLineBreak(name) || hasLineBreak(value) || name.empty() || name.find(':') != std::string::npos) {
                fail(std::move(t), HttpOutcome::ConnectionFailure, http_errors::kInvalidHeader);
                return;
            }
        }
        t->easy.reset(curl_easy_init());
        if (!t->easy) {
            fail(std::move(t), HttpOutcome::ConnectionFailure, http_errors::kCannotStart);
            return;
        }
        CURL* e = t->easy.get();
        // Moving the unique_ptr into running leaves the Transfer at the same address, so the
        // callbacks can keep this pointer.
        Transfer* raw = t.get();
        curl_easy_setopt(e, CURLOPT_PRIVATE, raw);
        curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, rq.downloadTo ? 0L : 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, "plovik/0.1");
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rq.connectTimeout.count()));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(rq.totalTimeout.count()));
        // Can stop a reply as soon as its announced length is over the cap; onWrite counts the
        // actual bytes for replies that announce none.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(rq.maxResponseBytes));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, raw);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, raw);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, raw);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

        // "Expect:" keeps curl from waiting for a 100 Continue before sending larger bodies.
        std::vector<std::string> lines = {"Expect:"};
        bool hasBody = rq.bodyKind != HttpRequest::BodyKind::None;
        switch (rq.bodyKind) {
            case HttpRequest::BodyKind::None:
                // Sends an explicit empty body. The bare "Content-Type:" line removes the form
                // type libcurl would add to a POST by itself.
                if (rq.method == HttpMethod::Post || rq.method == HttpMethod::Put) {
                    curl_easy_setopt(e, CURLOPT_POST, 1L);
                    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
                    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
                    lines.emplace_back("Content-Type:");
                }
                break;
            case HttpRequest::BodyKind::Bytes:
                curl_easy_setopt(e, CURLOPT_POST, 1L);
                // The explicit size lets the body contain zero bytes; otherwise libcurl would
                // measure it as a C string.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.body.size()));
                // libcurl does not copy this buffer; it stays valid because the request lives in
                // the Transfer.
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, rq.body.data());
                lines.push_back(rq.contentType.empty() ? "Content-Type:" : "Content-Type: " + rq.contentType);
                break;
            case HttpRequest::BodyKind::File: {
                t->uploadFile.reset(std::fopen(rq.bodyFile.c_str(), "rb"));
                std::error_code ec;
                const auto size = std::filesystem::file_size(rq.bodyFile, ec);
                // Both checks are needed: the open file supplies the bytes, and its size is what
                // the request announces as the length.
                if (!t->uploadFile || ec) {
                    fail(std::move(t), HttpOutcome::DataProcessingFailure, http_errors::kCannotReadFile);
                    return;
                }
                curl_easy_setopt(e, CURLOPT_POST, 1L);
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
                curl_easy_setopt(e, CURLOPT_READFUNCTION, onRead);
                curl_easy_setopt(e, CURLOPT_READDATA, raw);
                lines.push_back(rq.contentType.empty() ? "Content-Type:" : "Content-Type: " + rq.contentType);
                break;
            }
            case HttpRequest::BodyKind::Multipart: {
                t->mime.reset(curl_mime_init(e));
                for (const auto& part : rq.parts) {
                    curl_mimepart* p = curl_mime_addpart(t->mime.get());
                    curl_mime_name(p, part.name.c_str());
                    // libcurl copies the part's bytes here, and the explicit size keeps zero bytes
                    // in a file part intact.
                    curl_mime_data(p, part.value.data(), part.value.size());
                    if (part.isFile) {
                        curl_mime_filename(p, part.fileName.c_str());
                        if (!part.contentType.empty()) curl_mime_type(p, part.contentType.c_str());
                    }
                }
                curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime.get());
                break;
            }
        }
        if (rq.method == HttpMethod::Put) {
            // The body was set up as a POST above; this changes just the method name that is sent.
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
        } else if (rq.method == HttpMethod::Delete) {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
            // Makes the request one without a body, while the custom name set above still goes out
            // as DELETE.
            if (!hasBody) curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        for (const auto& [name, value] : rq.headers) lines.push_back(name + ": " + value);
        for (const auto& line : lines) {
            curl_slist* next = curl_slist_append(t->headerList.get(), line.c_str());
            // On failure the old list is untouched and still owned by headerList, so it is freed
            // with the transfer.
            if (!next) {
                fail(std::move(t), HttpOutcome::ConnectionFailure, http_errors::kCannotStart);
                return;
            }
            (void)t->headerList.release();
            // Appending to a non-empty list returns the same head. Resetting without the release
            // above would free the list that is being kept.
            t->headerList.reset(next);
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList.get());

        // Comes after the other options so that a set-up failure above leaves no temporary file
        // behind.
        if (rq.downloadTo) {
            if (!files::createDirectories(rq.downloadTo->parent_path())) {
                fail(std::move(t), HttpOutcome::DataProcessingFailure, http_errors::kCannotWriteFile);
                return;
            }
            t->downloadTemp = files::temporarySibling(*rq.downloadTo);
            t->downloadFile.reset(std::fopen(t->downloadTemp.c_str(), "wb"));
            if (!t->downloadFile) {
                fail(std::move(t), HttpOutcome::DataProcessingFailure, http_errors::kCannotWriteFile);
                return;
            }
        }

        // The transfer is still owned here, so a refusal goes through deliver(), which also
        // removes an opened temporary file.
        if (curl_multi_add_handle(multi, e) != CURLM_OK) {
            fail(std::move(t), HttpOutcome::ConnectionFailure, http_errors::kCannotStart);
            return;
        }
        running.emplace(e, std::move(t));
    }

    // Worker. The transfer has left the multi handle with code.
    void finish(std::unique_ptr<Transfer> t, CURLcode code) {
        HttpResponse& r = t->response;
        // Read before any branch, because deliver() releases the handle that holds it.
        r.status = t->currentStatus();
        if (code != CURLE_OK) {
            const Failure f = classify(code, *t);
            fail(std::move(t), f.outcome, f.error);
            return;
        }
        // For a download the error body is already in memory, and deliver() discards the temporary
        // file, so the old target stays.
        if (r.status >= 400) {
            r.outcome = HttpOutcome::HttpError;
            r.error = http_errors::statusText(r.status);
            deliver(std::move(t));
            return;
        }
        if (t->downloadFile) {
            bool flushed = std::fflush(t->downloadFile.get()) == 0;
            // The data must be completely written before the temporary file replaces the target,
            // and fclose can still report a write error. release() keeps the FilePtr from closing
            // the file a second time.
            if (std::fclose(t->downloadFile.release()) != 0) flushed = false;
            if (!flushed || !files::commitTemporary(t->downloadTemp, *t->request.downloadTo)) {
                (void)files::removeFile(t->downloadTemp);
                // downloadFile is already empty at this point, so deliver() would not remove the
                // temporary file; that is why it is removed just above.
                fail(std::move(t), HttpOutcome::DataProcessingFailure, http_errors::kCannotWriteFile);
                return;
            }
        }
        r.outcome = HttpOutcome::Success;
        r.error.clear();
        deliver(std::move(t));
    }

    // Each round takes over new transfers, starts them, lets libcurl move data without blocking,
    // finishes what is done and then sleeps until there is more to do.
    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> fresh;
            bool stop;
            {
                std::lock_guard lock(mutex);
                // Swapping keeps the lock short: start() does not wait while transfers are set up
                // or data moves.
                fresh.swap(pending);
                stop = stopping;
            }
            if (stop) {
                // These were not begun yet, so they have no handle to detach; the running ones are
                // aborted after the loop.
                for (auto& t : fresh) fail(std::move(t), HttpOutcome::ConnectionFailure, http_errors::kAborted);
                break;
            }
            for (auto& t : fresh) begin(std::move(t));

            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // Handle and result are copied out first, since msg is no longer valid once the
                // handle is removed.
                CURL* e = msg->easy_handle;
                const CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi, e);
                auto it = running.find(e);
                assert(it != running.end());
                auto t = std::move(it->second);
                running.erase(it);
                finish(std::move(t), code);
            }
            // Returns on socket activity, on a wakeup or after at most 1000 ms. libcurl remembers
            // a wakeup sent before the poll begins, so a request queued after the swap above does
            // not wait out the second.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        const size_t aborted = running.size();
        for (auto& [e, t] : running) {
            // A handle must leave the multi handle before deliver() cleans it up.
            curl_multi_remove_handle(multi, e);
            fail(std::move(t), HttpOutcome::ConnectionFailure, http_errors::kAborted);
        }
        running.clear();
        // Counts transfers that were running: with 2 running and 3 still pending, the line says 2,
        // though all 5 are delivered as aborted.
        if (aborted > 0) log.info("HTTP client stopped: " + std::to_string(aborted) + " requests aborted");
    }
};

HttpClient::HttpClient(MainThreadQueue& queue, Log& log) : impl_(std::make_unique<Impl>(queue, log)) {}

// Defined here because unique_ptr can delete Impl only where the type is complete.
HttpClient::~HttpClient() = default;

AsyncOperation<HttpResponse> HttpClient::start(HttpRequest request) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    // Taken before the transfer moves to the worker, after which t is empty.
    auto op = t->promise.operation();
    // Both counts rise before the transfer becomes visible to the worker. Otherwise a quick
    // failure could be delivered before it had been counted in.
    impl_->queue.beginOperation();
    impl_->active.fetch_add(1);
    {
        std::lock_guard lock(impl_->mutex);
        assert(!impl_->stopping && "HttpClient::start during destruction");
        impl_->pending.push_back(std::move(t));
    }
    // The worker may be asleep in its poll; without this the request could wait up to a second to
    // start.
    curl_multi_wakeup(impl_->multi);
    return op;
}

int HttpClient::activeRequests() const { return impl_->active.load(); }

}  // namespace engine
