/*
 * Turns reads and writes on a database path into HTTP requests, and their replies into typed
 * results. The operations build a request from keys_, cap its reply and pass it to run(), which
 * authorizes it and launches it on the store's runner and queue. The reply converter travels with
 * the request, so a write yields only success or failure while a read yields a parsed snapshot.
 * The methods leave the reference itself unchanged; child() returns a new one with the same store.
 */
#include <utility>

#include "platform/cloud.h"
#include "platform/cloud/cloud_operation.h"
#include "platform/cloud/cloud_replies.h"
#include "platform/cloud/cloud_urls.h"

namespace platform::cloud {
namespace {

template <class R>
OperationHooks<R> hooksOf(DatabaseCallbacks<R> callbacks) {
    OperationHooks<R> h;
    h.onTransferEnd = std::move(callbacks.onTransferEnd);
    h.onMainThread = std::move(callbacks.onMainThread);
    return h;
}

DatabaseWrite fromResponse(const engine::HttpResponse& response) {
    if (response.ok()) return {};
    return replyFailure(response, "request failed");
}

}  // namespace

template <class R>
engine::AsyncOperation<R> DatabaseReference::run(engine::HttpRequest request,
                                                 std::function<R(const engine::HttpResponse&)> toResult,
                                                 DatabaseCallbacks<R> callbacks) const {
    if (!store_) {
        // No store, so no thread to report on: the callbacks run here, now.
        const R r(base::Error{"invalid database reference"});
        if (callbacks.onTransferEnd) callbacks.onTransferEnd(r);
        if (callbacks.onMainThread) callbacks.onMainThread(r);
        return engine::completedOperation(r);
    }
    // Must come before launch(), which takes the request by move.
    store_->authorize(request);
    return launch<R>(*store_->runner_, store_->queue_, std::move(request), std::move(toResult),
                     hooksOf(std::move(callbacks)));
}

DatabaseReference DatabaseReference::child(std::string_view path) const {
    // Extends a copy, so this reference keeps its own path. Empty segments vanish: keys {users}
    // with path "/a//b/" give {users, a, b}.
    std::vector<std::string> keys = keys_;
    for (auto& k : splitPath(path)) keys.push_back(std::move(k));
    return DatabaseReference(store_, std::move(keys));
}

engine::AsyncOperation<DatabaseWrite> DatabaseReference::setValueJson(
    std::string json, DatabaseCallbacks<DatabaseWrite> callbacks) const {
    // Without a store the base is empty and the address is unusable, but run() returns its error
    // before the request is launched.
    const std::string base = store_ ? store_->config_.baseUrl : std::string();
    return run<DatabaseWrite>(
        capped(engine::HttpRequest::put(databaseUrl(base, keys_), std::move(json), "application/json"),
               kDatabaseReplyCap),
        fromResponse,
        std::move(callbacks));
}

engine::AsyncOperation<DatabaseWrite> DatabaseReference::setString(
    const std::string& value, DatabaseCallbacks<DatabaseWrite> callbacks) const {
    return setValueJson(jsonString(value), std::move(callbacks));
}

engine::AsyncOperation<DatabaseWrite> DatabaseReference::removeValue(
    DatabaseCallbacks<DatabaseWrite> callbacks) const {
    const std::string base = store_ ? store_->config_.baseUrl : std::string();
    return run<DatabaseWrite>(capped(engine::HttpRequest::del(databaseUrl(base, keys_)), kDatabaseReplyCap), fromResponse,
                              std::move(callbacks));
}

engine::AsyncOperation<DatabaseRead> DatabaseReference::getValueOnce(
    DatabaseCallbacks<DatabaseRead> callbacks) const {
    const std::string base = store_ ? store_->config_.baseUrl : std::string();
    // The key is captured by value because the converter can run after this reference is gone.
    auto toSnapshot = [key = key()](const engine::HttpResponse& response) -> DatabaseRead {
        if (!response.ok()) return replyFailure(response, "request failed");
        auto snapshot = parseSnapshot(key, response.body);
        // A reply can succeed over HTTP and still hold an unreadable body; the error then pairs
        // the parser's message with that HTTP status.
        if (!snapshot) return base::Error{snapshot.error().message, response.status};
        return snapshot;
    };
    return run<DatabaseRead>(capped(engine::HttpRequest::get(databaseUrl(base, keys_)), kDatabaseReplyCap), toSnapshot,
                             std::move(callbacks));
}

}  // namespace platform::cloud
