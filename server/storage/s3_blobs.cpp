/*
 * Keeps blobs as objects of one S3 bucket, talking to the store through libcurl's multi interface.
 * Each request runs in a Transfer, on a connection borrowed from Impl's pool and given back by the
 * Transfer's destructor. Puts, removes and listings go through call(), which waits for the
 * complete reply. Opening a blob returns once the headers are in, and the body's reader then
 * drives the rest of the transfer. Threads share the pool and the key locks, while a Transfer has
 * one owner. A body still being read refers to Impl, so it must be gone before its S3Blobs is.
 */
#include "server/storage/s3_blobs.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "base/ascii.h"
#include "net/url_encoding.h"
#include "server/storage/file_blobs.h"
#include "server/storage/s3_listing.h"

namespace server::storage {
namespace {

// An open blob holds at most about this much of the object (plus one piece curl hands over).
constexpr std::size_t kStreamBufferBytes = 256 * 1024;
// The default limit of call(), 16,384 bytes. An error reply that passes it loses text but keeps
// its status; a successful reply that passes it fails the request.
constexpr std::size_t kErrorBodyBytes = 16 * 1024;
// 16 << 20 is 16,777,216 bytes. list() holds the text of a page in memory until it is parsed, and
// this bounds that text.
constexpr std::size_t kListBodyBytes = 16 << 20;
// The pieces of a blob streamed to the store may be hashed or not: the transfer is signed either way.
constexpr const char* kUnsignedPayload = "x-amz-content-sha256: UNSIGNED-PAYLOAD";

// Separates failures that may pass (no connection, a timeout, a reply cut short) from the rest.
// curlError gives the first kind kUnavailableStatus; a code not named here, such as a failed
// certificate check, gets 0.
bool isUnreachable(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_CONNECT_ERROR:
            return true;
        default:
            return false;
    }
}

base::Error curlError(std::string_view what, CURLcode code) {
    const bool down = isUnreachable(code);
    return base::Error{std::string("the object store ") + (down ? "cannot be reached" : "failed") + " (" +
                           std::string(what) + "): " + curl_easy_strerror(code),
                       down ? kUnavailableStatus : 0};
}

// A status of 500 or more counts as the store being unavailable: 503 gives kUnavailableStatus, 403
// gives 0. A HEAD reply has no body to take an S3 error code from.
base::Error statusError(std::string_view what, long status, std::string_view body) {
    const std::string code = s3ErrorCode(body);
    return base::Error{"the object store refused a " + std::string(what) + ": " + std::to_string(status) +
                           (code.empty() ? "" : " " + code),
                       status >= 500 ? kUnavailableStatus : 0};
}

// Percent-encodes all but S3's unreserved characters (and "/" when keepSlash), in upper-case hex,
// so that the path and query curl signs are already in canonical form.
std::string uriEncode(std::string_view text, bool keepSlash) {
    // S3's unreserved characters are percentEncode's; a path keeps its "/" between pieces.
    if (!keepSlash) return net::percentEncode(text);
    // Encodes the pieces between slashes one by one and puts the slashes back: "a b/c" becomes
    // "a%20b/c". Empty pieces are kept, so a double slash stays double. The piece with no slash
    // after it ends the loop.
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t slash = text.find('/', start);
        out += net::percentEncode(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return out;
        out.push_back('/');
        start = slash + 1;
    }
}

// The number must fill the text: "12" gives 12, while "", "12x", "-1" and a value beyond 64 bits
// give nullopt.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// The reply's status line and the headers the store's answers are read by.
struct Head {
    long status = 0;
    bool done = false;  // the blank line after a final (not 1xx) status
    std::optional<std::uint64_t> contentLength;
    std::string contentType;
    std::string contentRange;
    std::string etag;
};

// curl calls this once per header line, with the status line and the closing blank line included.
// Each path returns the full byte count, because a different number makes curl abort the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& head = *static_cast<Head*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A status line begins a new reply, for example 200 after 100 Continue, so what the
        // earlier one left is dropped. "HTTP/1.1 200 OK" yields 200 from the three characters
        // after the first space; an unreadable status yields 0, which counts neither as final nor
        // as success.
        head = Head{};
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            const std::string_view rest = line.substr(space + 1, 3);
            head.status = static_cast<long>(parseNumber(rest).value_or(0));
        }
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        if (head.status >= 200) head.done = true;
        return n;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = base::trimSpaces(line.substr(colon + 1));
    const std::string_view trimmed = value.substr(0, value.find_first_of("\r\n"));
    if (base::equalsIgnoreCase(name, "content-length")) head.contentLength = parseNumber(trimmed);
    else if (base::equalsIgnoreCase(name, "content-type")) head.contentType = std::string(trimmed);
    else if (base::equalsIgnoreCase(name, "content-range")) head.contentRange = std::string(trimmed);
    else if (base::equalsIgnoreCase(name, "etag")) head.etag = std::string(trimmed);
    return n;
}

// "bytes FIRST-LAST/TOTAL" of a 206 reply.
struct ContentRange {
    std::uint64_t first = 0, last = 0, total = 0;
};
std::optional<ContentRange> parseContentRange(std::string_view text) {
    if (!text.starts_with("bytes ")) return std::nullopt;
    text.remove_prefix(6);
    const std::size_t dash = text.find('-'), slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto first = parseNumber(text.substr(0, dash));
    auto last = parseNumber(text.substr(dash + 1, slash - dash - 1));
    auto total = parseNumber(text.substr(slash + 1));
    if (!first || !last || !total || *last < *first || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        // A failed append returns null and leaves the old list as it was, so list is replaced
        // after the check and the destructor can still free it.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) return false;
        list = grown;
        return true;
    }
};

// One pooled pair: the multi handle keeps the connection between the requests its easy handle makes.
struct Connection {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
};

}  // namespace

// What the requests of one S3Blobs share. options and signature are set before the first request
// and read without a lock afterwards; poolMutex guards idle.
struct S3Blobs::Impl {
    S3Options options;
    std::string signature;  // "aws:amz:REGION:s3"
    std::mutex poolMutex;
    std::vector<Connection> idle;
    // Puts and removes of one key take turns (a few keys share a lock).
    std::array<std::mutex, 64> keyLocks;

    // Frees the pooled connections. One that a Transfer still holds is not in idle and would come
    // back to a destroyed pool, so transfers must end first.
    ~Impl() {
        for (Connection& c : idle) {
            curl_easy_cleanup(c.easy);
            curl_multi_cleanup(c.multi);
        }
    }

    // Two different keys may map to the same mutex, which is not recursive, so a thread holding
    // one of these locks must not ask for a second. They order work within this process, not among
    // servers that share the bucket.
    std::mutex& keyLock(std::string_view key) { return keyLocks[std::hash<std::string_view>{}(key) % keyLocks.size()]; }

    std::string bucketUrl() const { return options.address.endpoint + "/" + options.address.bucket; }
    std::string objectUrl(std::string_view key) const { return bucketUrl() + "/" + uriEncode(key, true); }

    // Hands out the connection returned last, or makes a new pair when none is idle. There is no
    // upper limit: the pool grows to the largest number of connections in use at once. The caller
    // passes the result to a Transfer, which gives it back.
    base::Result<Connection> take() {
        {
            std::lock_guard lock(poolMutex);
            if (!idle.empty()) {
                Connection c = idle.back();
                idle.pop_back();
                return c;
            }
        }
        Connection c{curl_multi_init(), curl_easy_init()};
        if (!c.multi || !c.easy) {
            if (c.easy) curl_easy_cleanup(c.easy);
            if (c.multi) curl_multi_cleanup(c.multi);
            return base::Error{"cannot make a connection to the object store"};
        }
        return c;
    }
    void give(Connection c) {
        // The reset clears the finished request's credentials and its pointers into a Transfer
        // that is about to disappear, yet leaves live connections open. It must come before the
        // push, after which another thread may take the handle.
        curl_easy_reset(c.easy);
        std::lock_guard lock(poolMutex);
        idle.push_back(c);
    }
};

namespace {

// What the body's bytes are collected for.
enum class Collect { whole, stream };

// One request on a pooled connection, driven step by step through the multi interface so that a
// reply can be read in pieces as its reader asks for them. Not thread-safe; one owner.
class Transfer {
public:
    Transfer(S3Blobs::Impl& store, Connection connection, Collect collect, std::size_t limit)
        : store_(store), c_(connection), collect_(collect), limit_(limit) {}
    // curl holds pointers to this object and to head_, so a Transfer must stay where it was built.
    // open() can pass one on because moving a unique_ptr leaves the object in place.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        // The easy handle must leave the multi handle before it is reset and pooled. In the middle
        // of a reply this cancels the transfer, which is what happens when a reader stops early.
        // added_ is still false when start() failed.
        if (added_) curl_multi_remove_handle(c_.multi, c_.easy);
        store_.give(c_);
    }

    CURL* easy() { return c_.easy; }
    const Head& head() const { return head_; }

    // Sets what every request needs, then url, method and headers; upload (when given) is sent as
    // the body, read in pieces.
    base::Result<void> start(const char* method, const std::string& url, const std::vector<std::string>& extra,
                             FileBody* upload) {
        CURL* e = c_.easy;
        const S3Options& o = store_.options;
        if (!headers_.add(kUnsignedPayload)) return base::Error{"out of memory for a request header"};
        for (const std::string& line : extra)
            if (!headers_.add(line)) return base::Error{"out of memory for a request header"};
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        // Keeps curl from using signals for timeouts, which do not work well among several
        // threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_AWS_SIGV4, store_.signature.c_str());
        // Separately, not as "user:password": tempauth's access keys hold a colon.
        curl_easy_setopt(e, CURLOPT_USERNAME, o.credentials.accessKey.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, o.credentials.secretKey.c_str());
        // curl copies the strings set above but not this list, so headers_ has to live as long as
        // the request.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.list);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
        // Together with the next option this ends a transfer that moves less than 1 byte a second
        // for the stall time. That time is in whole seconds: 2500 ms becomes 2, while 500 ms would
        // become 0, which turns the check off, hence the minimum of 1.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(o.stallTimeout.count() / 1000)));
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &head_);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        const std::string_view m = method;
        if (m == "HEAD") {
            // Without this curl would wait for the body that a HEAD reply's Content-Length
            // announces but does not carry.
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (m == "PUT") {
            upload_ = upload;
            curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
            // The size is announced before the body is read, so the body must supply that many
            // bytes; onSend catches an early end. A PUT without a body, as for creating the
            // bucket, announces 0.
            curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload ? upload->size() : 0));
            curl_easy_setopt(e, CURLOPT_READFUNCTION, onSend);
            curl_easy_setopt(e, CURLOPT_READDATA, this);
        } else if (m != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method);
        }
        if (curl_multi_add_handle(c_.multi, e) != CURLM_OK) return base::Error{"cannot start a request to the object store"};
        added_ = true;
        return {};
    }

    // Runs the transfer until its reply's headers are in (or it ended).
    void runUntilHead() {
        while (!done_ && !head_.done) step();
    }
    // For replies collected whole and for a stream's error replies. A successful stream larger
    // than its buffer would pause again and again here, since nothing takes its bytes out.
    void runUntilDone() {
        while (!done_) {
            if (paused_) resume();
            step();
        }
    }
    // An error when the transfer failed (the store unreachable: kUnavailableStatus).
    base::Result<void> outcome(std::string_view what) const {
        // The errors noted by the callbacks come first, because curl reports their aborts with a
        // general code that hides the cause. An HTTP error status is no failure here; callers look
        // at head().status.
        if (sendError_) return *sendError_;
        if (overflow_) return base::Error{"the object store sent a reply too large for a " + std::string(what)};
        if (result_ != CURLE_OK) return curlError(what, result_);
        return {};
    }
    const std::string& body() const { return data_; }

    // Streamed bytes: gives up to out.size() of what has come, waiting for more when none has; 0 at
    // the end.
    base::Result<std::size_t> read(std::span<char> out, std::string_view what) {
        // Buffered bytes go out before the outcome is checked, so a transfer that broke off still
        // delivers what had arrived and then reports the failure. out must not be empty, as 0
        // means the end.
        while (true) {
            if (pos_ < data_.size()) {
                const std::size_t n = std::min(out.size(), data_.size() - pos_);
                std::memcpy(out.data(), data_.data() + pos_, n);
                pos_ += n;
                // An emptied buffer is simply cleared. Otherwise the part already read is cut off
                // once it passes 131,072 bytes, so that small reads do not move the remaining
                // bytes each time.
                if (pos_ == data_.size()) {
                    data_.clear();
                    pos_ = 0;
                } else if (pos_ > kStreamBufferBytes / 2) {
                    data_.erase(0, pos_);
                    pos_ = 0;
                }
                return n;
            }
            if (paused_) {
                resume();
                continue;
            }
            if (done_) {
                if (auto ok = outcome(what); !ok) return ok.error();
                return std::size_t{0};
            }
            step();
        }
    }

private:
    void step() {
        int running = 0;
        // The callbacks run inside this call, so head_, data_ and the flags may change here. Its
        // return value covers the multi handle alone; the transfer's own result arrives as a
        // message below.
        if (curl_multi_perform(c_.multi, &running) != CURLM_OK) {
            result_ = CURLE_FAILED_INIT;
            done_ = true;
            return;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(c_.multi, &queued))
            if (msg->msg == CURLMSG_DONE) {
                result_ = msg->data.result;
                done_ = true;
            }
        // Waits for the socket (or curl's next timer) once this step has taken all there was.
        const bool haveBytes = collect_ == Collect::stream && pos_ < data_.size();
        // Waits 200 ms at most. It does not wait when the reader has bytes to take, nor while
        // paused, when the transfer needs resume() and not the socket.
        if (!done_ && running && !paused_ && !haveBytes) curl_multi_poll(c_.multi, nullptr, 0, 200, nullptr);
    }

    void resume() {
        // Cleared before the call, since onBody may run within it and pause again. Clearing it
        // afterwards would lose that second pause, and the transfer would not be resumed.
        paused_ = false;
        curl_easy_pause(c_.easy, CURLPAUSE_CONT);  // may hand over the held piece at once
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        const bool success = t.head_.status >= 200 && t.head_.status < 300;
        if (t.collect_ == Collect::stream && success) {
            // Checked before the piece is added: at 262,143 unread bytes a piece of 16,384 is
            // still taken, making 278,527, and the next one pauses. curl keeps the refused piece
            // and delivers it again later, so it must not be appended here.
            if (t.data_.size() - t.pos_ >= kStreamBufferBytes) {
                t.paused_ = true;
                return CURL_WRITEFUNC_PAUSE;
            }
        } else if (t.data_.size() + n > t.limit_) {
            // A shortened success would look like a complete reply, so it has to fail. A shortened
            // error text still serves, and reading on to its end leaves the connection usable.
            if (success) {
                t.overflow_ = true;
                return 0;  // aborts the transfer
            }
            return n;  // the rest of an error's text is dropped
        }
        t.data_.append(data, n);
        return n;
    }

    static std::size_t onSend(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        if (!t.upload_) return 0;
        auto got = t.upload_->readAt(t.sent_, std::span<char>(buffer, size * count));
        if (!got) {
            t.sendError_ = got.error();
            return CURL_READFUNC_ABORT;
        }
        // With size 10 and sent_ at 10, a 0 is the normal end. With sent_ at 6 the body is too
        // short, so the upload is aborted and the reason kept for outcome().
        if (*got == 0 && t.sent_ < t.upload_->size()) {
            t.sendError_ = base::Error{"the body ended before its size"};
            return CURL_READFUNC_ABORT;
        }
        t.sent_ += *got;
        return *got;
    }

    S3Blobs::Impl& store_;
    Connection c_;
    Collect collect_;
    std::size_t limit_;
    HeaderList headers_;
    Head head_;
    bool added_ = false;
    bool done_ = false;
    bool paused_ = false;
    bool overflow_ = false;
    CURLcode result_ = CURLE_OK;
    std::string data_;
    std::size_t pos_ = 0;
    // Not owned: the caller's body must last until the transfer has ended.
    FileBody* upload_ = nullptr;
    std::uint64_t sent_ = 0;
    std::optional<base::Error> sendError_;
};

// A reply body read as its reader asks; skip bytes are dropped first (a store that ignored the
// range sent the whole object).
class ObjectStream final : public ByteStream {
public:
    ObjectStream(std::unique_ptr<Transfer> transfer, std::uint64_t skip)
        : transfer_(std::move(transfer)), skip_(skip) {}
    base::Result<std::size_t> read(std::span<char> out) override {
        std::array<char, 16 * 1024> scratch;
        // A skip of 40,000 is dropped in reads of at most 16,384, 16,384 and 7,232 bytes. An
        // object that ends within the skipped part reads as empty.
        while (skip_ > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, scratch.size()));
            auto got = transfer_->read(std::span<char>(scratch.data(), want), "GET");
            if (!got) return got.error();
            if (*got == 0) return std::size_t{0};
            skip_ -= *got;
        }
        return transfer_->read(out, "GET");
    }

private:
    std::unique_ptr<Transfer> transfer_;
    std::uint64_t skip_;
};

struct Reply {
    long status = 0;
    Head head;
    std::string body;
};

// Runs one request to its end and returns the reply whatever its status, which the caller must
// check; an error means that no usable reply came. Head and body are copied out because the
// Transfer ends with this function.
base::Result<Reply> call(S3Blobs::Impl& store, const char* method, const std::string& url,
                         const std::vector<std::string>& headers = {}, FileBody* upload = nullptr,
                         std::size_t limit = kErrorBodyBytes) {
    auto connection = store.take();
    if (!connection) return connection.error();
    Transfer t(store, *connection, Collect::whole, limit);
    if (auto started = t.start(method, url, headers, upload); !started) return started.error();
    t.runUntilDone();
    if (auto ok = t.outcome(method); !ok) return ok.error();
    return Reply{t.head().status, t.head(), t.body()};
}

// The size of the object at key; nullopt when there is none.
base::Result<std::optional<std::uint64_t>> headObject(S3Blobs::Impl& store, std::string_view key) {
    auto reply = call(store, "HEAD", store.objectUrl(key));
    if (!reply) return reply.error();
    if (reply->status == 404) return std::optional<std::uint64_t>();
    if (reply->status != 200) return statusError("HEAD", reply->status, reply->body);
    return std::optional<std::uint64_t>(reply->head.contentLength.value_or(0));
}

base::Error badKey() { return base::Error{"not a valid blob key"}; }

}  // namespace

S3Blobs::S3Blobs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined where Impl is complete, which the unique_ptr needs in order to delete it.
S3Blobs::~S3Blobs() = default;

base::Result<std::unique_ptr<S3Blobs>> S3Blobs::open(S3Options options) {
    static std::once_flag curlReady;
    static CURLcode initialised = CURLE_OK;
    // curl's global setup has to precede the first handle, and call_once covers threads that open
    // stores together. The result is kept, so after a failure later calls fail too, without a new
    // try.
    std::call_once(curlReady, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initialised != CURLE_OK) return base::Error{"cannot start libcurl"};
    if (!isS3BucketName(options.address.bucket)) return base::Error{"the bucket name is not one S3 accepts"};
    if (options.credentials.accessKey.empty() || options.credentials.secretKey.empty())
        return base::Error{"no credentials for the object store (AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY)"};
    if (options.credentials.region.empty()) options.credentials.region = "us-east-1";
    // max-keys=0 would ask for pages without entries.
    if (options.listPageKeys == 0) options.listPageKeys = 1;
    auto impl = std::make_unique<Impl>();
    // The region is read here, before the next line moves options away. call() needs both members
    // in place.
    impl->signature = "aws:amz:" + options.credentials.region + ":s3";
    impl->options = std::move(options);
    // This first request also shows whether the store answers and accepts the credentials, so a
    // wrong setup fails here and not at the first blob.
    auto created = call(*impl, "PUT", impl->bucketUrl());
    if (!created) return created.error();
    if (created->status != 200) {
        // Already there (S3 says 409 to a second create, even by its owner).
        auto head = call(*impl, "HEAD", impl->bucketUrl());
        if (!head) return head.error();
        // The error carries the PUT's status and body, as the HEAD reply has no text to explain
        // itself.
        if (head->status != 200) return statusError("bucket creation", created->status, created->body);
    }
    return std::make_unique<S3Blobs>(std::move(impl));
}

// Returns the size of the object it replaced, or 0 for a new key; replacing an empty object gives
// 0 too. The access argument has no effect here.
base::Result<std::uint64_t> S3Blobs::putBody(std::string_view key, FileBody& body, std::string_view contentType,
                                             BlobAccess) {
    if (!isBlobKey(key)) return badKey();
    const std::string type = contentType.empty() ? contentTypeOfName(key) : std::string(contentType);
    // The type becomes part of a header line, which a CR or LF would end early. Bytes from 0x80 up
    // pass, because the cast keeps them from comparing as negative.
    for (char c : type)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return base::Error{"the content type holds a control character"};
    // The old size must be read before the PUT overwrites the object. The lock keeps another put
    // or remove of this key in the process from coming between the two.
    std::lock_guard lock(impl_->keyLock(key));
    auto old = headObject(*impl_, key);
    if (!old) return old.error();
    auto reply = call(*impl_, "PUT", impl_->objectUrl(key), {"Content-Type: " + type}, &body);
    if (!reply) return reply.error();
    if (reply->status != 200) return statusError("PUT", reply->status, reply->body);
    return old->value_or(0);
}

base::Result<std::optional<OpenedBlob>> S3Blobs::open(std::string_view key, std::optional<ByteRange> range) {
    if (!isBlobKey(key)) return badKey();
    std::vector<std::string> headers;
    if (range) {
        // A range of no bytes still asks for one, so that the store says whether it starts in the blob.
        const std::uint64_t want = std::max<std::uint64_t>(range->length, 1);
        // The last byte is included: offset 10 and length 5 give "bytes=10-14". When offset plus
        // length would pass 64 bits the end is left out, which asks for the rest of the object.
        headers.push_back("Range: bytes=" + std::to_string(range->offset) + "-" +
                          (want > UINT64_MAX - range->offset ? std::string()
                                                              : std::to_string(range->offset + want - 1)));
    }
    auto connection = impl_->take();
    if (!connection) return connection.error();
    auto t = std::make_unique<Transfer>(*impl_, *connection, Collect::stream, kErrorBodyBytes);
    if (auto started = t->start("GET", impl_->objectUrl(key), headers, nullptr); !started) return started.error();
    t->runUntilHead();
    const long status = t->head().status;
    if (!t->head().done) {
        if (auto ok = t->outcome("GET"); !ok) return ok.error();
        return base::Error{"the object store ended a GET without a reply", kUnavailableStatus};
    }
    if (status == 404 || status == 416 || (status != 200 && status != 206)) {
        t->runUntilDone();  // a short error text: read, so that the connection can be used again
        if (status == 404) return std::optional<OpenedBlob>();
        if (status == 416) return base::Error{"the range starts past the end of the blob", kRangeNotSatisfiable};
        return statusError("GET", status, t->body());
    }
    std::string type = t->head().contentType.empty() ? contentTypeOfName(key) : t->head().contentType;
    std::uint64_t size = 0, skip = 0;
    ByteRange held;
    if (status == 206) {
        auto parsed = parseContentRange(t->head().contentRange);
        if (!parsed || !range || parsed->first != range->offset)
            return base::Error{"the object store answered a range with other bytes"};
        size = parsed->total;
        // The object may end before the range does: offset 90 and length 50 of 100 bytes come back
        // as "bytes 90-99/100", and held is {90, 10}. A length of 0 stays 0, although one byte was
        // asked for.
        held = {parsed->first, std::min(range->length, parsed->last - parsed->first + 1)};
    } else {
        if (!t->head().contentLength) return base::Error{"the object store sent an object without its size"};
        size = *t->head().contentLength;
        held = {0, size};
        if (range) {
            if (range->offset >= size) return base::Error{"the range starts past the end of the blob", kRangeNotSatisfiable};
            // A 200 means that the whole object is on its way. For the range 90, 50 of 100 bytes
            // the stream drops the first 90, and held is {90, 10} as with a 206.
            skip = range->offset;
            held = {range->offset, std::min(range->length, size - range->offset)};
        }
    }
    std::string version = t->head().etag;  // before the transfer moves into the body's stream
    // An empty result needs no stream: t stays here, and its destructor cancels what is left.
    // Otherwise the stream takes over the transfer together with its connection.
    FileBody body = held.length == 0
                        ? FileBody::ofBytes({})
                        : FileBody::fromStream(std::make_unique<ObjectStream>(std::move(t), skip), held.length);
    OpenedBlob opened{size, std::move(type), held, std::move(body), std::move(version)};
    return std::optional<OpenedBlob>(std::move(opened));
}

base::Result<Removal> S3Blobs::remove(std::string_view key) {
    if (!isBlobKey(key)) return badKey();
    std::lock_guard lock(impl_->keyLock(key));
    // S3 answers a DELETE with 204 even for a missing key, so this HEAD tells absent from removed.
    // The test below asks whether there is a size, not whether it is 0, so an empty object is
    // still removed.
    auto old = headObject(*impl_, key);
    if (!old) return old.error();
    if (!*old) return Removal::absent;
    auto reply = call(*impl_, "DELETE", impl_->objectUrl(key));
    if (!reply) return reply.error();
    if (reply->status == 404) return Removal::absent;
    if (reply->status != 204 && reply->status != 200) return statusError("DELETE", reply->status, reply->body);
    return Removal::removed;
}

base::Result<std::vector<BlobEntry>> S3Blobs::list(std::string_view prefix) {
    std::vector<BlobEntry> out;
    std::string token;
    while (true) {
        // The parameters in the order and form the signature's canonical query wants.
        std::string query;
        if (!token.empty()) query += "continuation-token=" + uriEncode(token, false) + "&";
        query += "list-type=2&max-keys=" + std::to_string(impl_->options.listPageKeys) +
                 "&prefix=" + uriEncode(prefix, false);
        auto reply = call(*impl_, "GET", impl_->bucketUrl() + "?" + query, {}, nullptr, kListBodyBytes);
        if (!reply) return reply.error();
        if (reply->status != 200) return statusError("list", reply->status, reply->body);
        auto page = parseS3ListPage(reply->body);
        if (!page) return page.error();
        for (BlobEntry& entry : page->entries)
            if (std::string_view(entry.key).starts_with(prefix)) out.push_back(std::move(entry));
        if (!page->truncated) break;
        // token is empty on the first page, so a truncated page that brings no next token is
        // caught here too. Without this check the same page would be fetched over and over.
        if (page->nextToken == token) return base::Error{"the object store repeated a listing page"};
        token = std::move(page->nextToken);
    }
    // Orders the entries by the byte values of their keys across the pages, whatever order the
    // store used.
    std::sort(out.begin(), out.end(), [](const BlobEntry& a, const BlobEntry& b) { return a.key < b.key; });
    return out;
}

base::Result<std::size_t> S3Blobs::sweepUnfinished(std::string_view, std::chrono::system_clock::time_point) {
    return std::size_t{0};  // a PUT that did not finish left nothing
}

}  // namespace server::storage
