#include <utility>

#include "platform/cloud.h"
#include "platform/cloud/cloud_operation.h"
#include "platform/cloud/cloud_replies.h"
#include "platform/cloud/cloud_urls.h"

namespace platform::cloud {
namespace {

OperationHooks<DatabaseResult> hooksOf(DatabaseCallbacks callbacks) {
    OperationHooks<DatabaseResult> h;
    h.onTransferEnd = std::move(callbacks.onTransferEnd);
    h.onMainThread = std::move(callbacks.onMainThread);
    return h;
}

DatabaseResult fromResponse(const engine::HttpResponse& response) {
    DatabaseResult r;
    r.status = response.status;
    r.ok = response.ok();
    if (!r.ok) r.error = response.error.empty() ? std::string("request failed") : response.error;
    return r;
}

}  // namespace

engine::AsyncOperation<DatabaseResult> DatabaseReference::run(
    engine::HttpRequest request, std::function<DatabaseResult(const engine::HttpResponse&)> toResult,
    DatabaseCallbacks callbacks) const {
    if (!store_) {
        // No store, so no thread to report on: the callbacks run here, now.
        DatabaseResult r;
        r.error = "invalid database reference";
        if (callbacks.onTransferEnd) callbacks.onTransferEnd(r);
        if (callbacks.onMainThread) callbacks.onMainThread(r);
        return engine::completedOperation(r);
    }
    store_->authorize(request);
    return launch<DatabaseResult>(*store_->runner_, store_->queue_, std::move(request), std::move(toResult),
                                  hooksOf(std::move(callbacks)));
}

DatabaseReference DatabaseReference::child(std::string_view path) const {
    std::vector<std::string> keys = keys_;
    for (auto& k : splitPath(path)) keys.push_back(std::move(k));
    return DatabaseReference(store_, std::move(keys));
}

engine::AsyncOperation<DatabaseResult> DatabaseReference::setValueJson(std::string json,
                                                                       DatabaseCallbacks callbacks) const {
    const std::string base = store_ ? store_->config_.baseUrl : std::string();
    return run(engine::HttpRequest::put(databaseUrl(base, keys_), std::move(json), "application/json"), fromResponse,
               std::move(callbacks));
}

engine::AsyncOperation<DatabaseResult> DatabaseReference::setString(const std::string& value,
                                                                    DatabaseCallbacks callbacks) const {
    return setValueJson(jsonString(value), std::move(callbacks));
}

engine::AsyncOperation<DatabaseResult> DatabaseReference::removeValue(DatabaseCallbacks callbacks) const {
    const std::string base = store_ ? store_->config_.baseUrl : std::string();
    return run(engine::HttpRequest::del(databaseUrl(base, keys_)), fromResponse, std::move(callbacks));
}

engine::AsyncOperation<DatabaseResult> DatabaseReference::getValueOnce(DatabaseCallbacks callbacks) const {
    const std::string base = store_ ? store_->config_.baseUrl : std::string();
    auto toSnapshot = [key = key()](const engine::HttpResponse& response) {
        DatabaseResult r = fromResponse(response);
        if (!r.ok) return r;
        auto snapshot = parseSnapshot(key, response.body);
        if (!snapshot) {
            r.ok = false;
            r.error = "Malformed database reply";
            return r;
        }
        r.snapshot = std::move(*snapshot);
        return r;
    };
    return run(engine::HttpRequest::get(databaseUrl(base, keys_)), toSnapshot, std::move(callbacks));
}

}  // namespace platform::cloud
