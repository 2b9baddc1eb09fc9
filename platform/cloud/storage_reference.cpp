#include <utility>

#include "platform/cloud.h"
#include "platform/cloud/cloud_operation.h"
#include "platform/cloud/cloud_replies.h"
#include "platform/cloud/cloud_urls.h"
#include "platform/engine/files.h"

namespace platform::cloud {
namespace {

OperationHooks<TransferResult> hooksOf(TransferCallbacks callbacks, bool upload) {
    OperationHooks<TransferResult> h;
    h.onProgress = std::move(callbacks.onProgress);
    h.progressCountsUpload = upload;
    h.onTransferEnd = std::move(callbacks.onTransferEnd);
    h.onMainThread = std::move(callbacks.onMainThread);
    return h;
}

TransferResult failure(std::string error) {
    TransferResult r;
    r.error = std::move(error);
    return r;
}

// The common part of every reply: status and error; ok only for a reply below 400.
TransferResult fromResponse(const engine::HttpResponse& response) {
    TransferResult r;
    r.status = response.status;
    r.bytes = response.downloadedBytes;
    r.ok = response.ok();
    if (!r.ok) r.error = response.error.empty() ? std::string("transfer failed") : response.error;
    return r;
}

TransferResult withMetadata(const engine::HttpResponse& response) {
    TransferResult r = fromResponse(response);
    if (!r.ok) return r;
    auto meta = parseMetadata(response.body);
    if (!meta) {
        r.ok = false;
        r.error = "Malformed metadata reply";
        return r;
    }
    r.metadata = std::move(*meta);
    return r;
}

}  // namespace

StorageReference StorageReference::child(std::string_view path) const {
    std::vector<std::string> segments = splitPath(path_);
    for (auto& s : splitPath(path)) segments.push_back(std::move(s));
    return StorageReference(store_, bucket_, joinPath(segments));
}

std::string StorageReference::downloadUrl(const std::string& token) const {
    if (!store_) return {};
    return mediaUrl(store_->config_.baseUrl, bucket_, path_, token);
}

engine::AsyncOperation<TransferResult> StorageReference::run(
    std::function<engine::HttpRequest()> makeRequest, std::function<TransferResult(const engine::HttpResponse&)> toResult,
    TransferCallbacks callbacks, bool upload) const {
    if (!store_) {
        // No store, so no thread to report on: the callbacks run here, now.
        const TransferResult r = failure("invalid storage reference");
        if (callbacks.onTransferEnd) callbacks.onTransferEnd(r);
        if (callbacks.onMainThread) callbacks.onMainThread(r);
        return engine::completedOperation(r);
    }
    if (!valid() || path_.empty())
        return failAtOnce(*store_->runner_, store_->queue_, failure("invalid storage reference"),
                          hooksOf(std::move(callbacks), upload));
    engine::HttpRequest request = makeRequest();
    store_->authorize(request);
    return launch<TransferResult>(*store_->runner_, store_->queue_, std::move(request), std::move(toResult),
                                  hooksOf(std::move(callbacks), upload));
}

engine::AsyncOperation<TransferResult> StorageReference::downloadToFile(std::filesystem::path destination,
                                                                        TransferCallbacks callbacks) const {
    if (store_ && valid() && !path_.empty()) {
        if (auto made = engine::files::createDirectories(destination.parent_path()); !made)
            return failAtOnce(*store_->runner_, store_->queue_, failure(made.error().message),
                              hooksOf(std::move(callbacks), false));
    }
    return run(
        [&] {
            engine::HttpRequest request = engine::HttpRequest::get(mediaUrl(store_->config_.baseUrl, bucket_, path_));
            request.downloadTo = std::move(destination);
            return request;
        },
        fromResponse, std::move(callbacks), false);
}

engine::AsyncOperation<TransferResult> StorageReference::uploadFile(std::filesystem::path source,
                                                                    std::string contentType,
                                                                    TransferCallbacks callbacks) const {
    return run(
        [&] {
            return engine::HttpRequest::postFile(uploadUrl(store_->config_.baseUrl, bucket_, path_), std::move(source),
                                                 std::move(contentType));
        },
        [](const engine::HttpResponse& r) {
            TransferResult result = withMetadata(r);
            if (result.ok) result.bytes = result.metadata.size;
            return result;
        },
        std::move(callbacks), true);
}

engine::AsyncOperation<TransferResult> StorageReference::remove(TransferCallbacks callbacks) const {
    return run([&] { return engine::HttpRequest::del(objectUrl(store_->config_.baseUrl, bucket_, path_)); },
               fromResponse, std::move(callbacks), false);
}

engine::AsyncOperation<TransferResult> StorageReference::metadata(TransferCallbacks callbacks) const {
    return run([&] { return engine::HttpRequest::get(objectUrl(store_->config_.baseUrl, bucket_, path_)); },
               withMetadata, std::move(callbacks), false);
}

}  // namespace platform::cloud
