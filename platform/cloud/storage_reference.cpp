/*
 * Builds storage requests for one object and turns their replies into transfer results. The four
 * operations hand run() a function that makes the request, a converter for the reply and the
 * caller's callbacks; run() checks the reference first, then makes, authorizes and launches the
 * request on the store's runner and queue. Uploads and metadata queries parse the reply body,
 * while downloads and removals look only at the status and the byte count. child() and
 * downloadUrl() start no request.
 */
#include <utility>

#include "platform/cloud.h"
#include "platform/cloud/cloud_operation.h"
#include "platform/cloud/cloud_replies.h"
#include "platform/cloud/cloud_urls.h"
#include "platform/engine/files.h"

namespace platform::cloud {
namespace {

OperationHooks<TransferResult> hooksOf(TransferCallbacks callbacks, TransferDirection direction) {
    OperationHooks<TransferResult> h;
    h.onProgress = std::move(callbacks.onProgress);
    h.direction = direction;
    h.onTransferEnd = std::move(callbacks.onTransferEnd);
    h.onMainThread = std::move(callbacks.onMainThread);
    return h;
}

const base::Error kInvalidReference{"invalid storage reference"};

// The common part of every reply: a success only for a reply below 400.
TransferResult fromResponse(const engine::HttpResponse& response) {
    if (!response.ok()) return replyFailure(response, "transfer failed");
    return Transfer{{}, response.downloadedBytes};
}

TransferResult withMetadata(const engine::HttpResponse& response) {
    if (!response.ok()) return replyFailure(response, "transfer failed");
    auto meta = parseMetadata(response.body);
    // An unreadable body fails the transfer even though the status was good; the error keeps that
    // status.
    if (!meta) return base::Error{meta.error().message, response.status};
    return Transfer{std::move(*meta), response.downloadedBytes};
}

}  // namespace

StorageReference StorageReference::child(std::string_view path) const {
    // Splitting both sides drops stray slashes: path "a//b/" with child "/c" yields the segments
    // a, b and c.
    std::vector<std::string> segments = splitPath(path_);
    for (auto& s : splitPath(path)) segments.push_back(std::move(s));
    return StorageReference(store_, bucket_, joinPath(segments));
}

std::string StorageReference::downloadUrl(const std::string& token) const {
    if (!store_) return {};
    return mediaUrl(store_->config_.baseUrl, bucket_, path_, token);
}

// makeRequest is called at most once, before this method returns and only after the reference has
// passed the checks. Callers rely on both: their lambdas dereference store_ without testing it and
// capture parameters by reference, which would dangle if the call were deferred.
engine::AsyncOperation<TransferResult> StorageReference::run(
    std::function<engine::HttpRequest()> makeRequest,
    std::function<TransferResult(const engine::HttpResponse&)> toResult, TransferCallbacks callbacks,
    TransferDirection direction) const {
    if (!store_) {
        // No store, so no thread to report on: the callbacks run here, now.
        const TransferResult r = kInvalidReference;
        if (callbacks.onTransferEnd) callbacks.onTransferEnd(r);
        if (callbacks.onMainThread) callbacks.onMainThread(r);
        return engine::completedOperation(r);
    }
    // A store exists here, so the refusal is handed to its runner and queue rather than calling
    // the callbacks directly.
    if (!valid() || path_.empty())
        return failAtOnce(*store_->runner_, store_->queue_, TransferResult(kInvalidReference),
                          hooksOf(std::move(callbacks), direction));
    engine::HttpRequest request = makeRequest();
    store_->authorize(request);
    return launch<TransferResult>(*store_->runner_, store_->queue_, std::move(request), std::move(toResult),
                                  hooksOf(std::move(callbacks), direction));
}

engine::AsyncOperation<TransferResult> StorageReference::downloadToFile(std::filesystem::path destination,
                                                                        TransferCallbacks callbacks) const {
    // These are the checks run() makes, repeated so that an invalid reference creates no
    // directories; it falls through and run() reports the error.
    if (store_ && valid() && !path_.empty()) {
        // The parent path has to be read before the lambda below moves destination into the
        // request.
        if (auto made = engine::files::createDirectories(destination.parent_path()); !made)
            return failAtOnce(*store_->runner_, store_->queue_, TransferResult(made.error()),
                              hooksOf(std::move(callbacks), TransferDirection::Download));
    }
    return run(
        [&] {
            engine::HttpRequest request =
                capped(engine::HttpRequest::get(mediaUrl(store_->config_.baseUrl, bucket_, path_)), kObjectReplyCap);
            request.downloadTo = std::move(destination);
            return request;
        },
        fromResponse, std::move(callbacks), TransferDirection::Download);
}

engine::AsyncOperation<TransferResult> StorageReference::uploadFile(std::filesystem::path source,
                                                                    std::string contentType,
                                                                    TransferCallbacks callbacks) const {
    return run(
        [&] {
            return capped(engine::HttpRequest::postFile(uploadUrl(store_->config_.baseUrl, bucket_, path_),
                                                        std::move(source), std::move(contentType)),
                          kMetadataReplyCap);
        },
        [](const engine::HttpResponse& r) {
            TransferResult result = withMetadata(r);
            // The stored object's size replaces downloadedBytes, which describes the reply and not
            // the upload: metadata with size 2048 makes bytes 2048.
            if (result) result->bytes = result->metadata.size;
            return result;
        },
        std::move(callbacks), TransferDirection::Upload);
}

engine::AsyncOperation<TransferResult> StorageReference::remove(TransferCallbacks callbacks) const {
    return run([&] { return capped(engine::HttpRequest::del(objectUrl(store_->config_.baseUrl, bucket_, path_)), kMetadataReplyCap); },
               fromResponse, std::move(callbacks), TransferDirection::Download);
}

engine::AsyncOperation<TransferResult> StorageReference::metadata(TransferCallbacks callbacks) const {
    // Uses objectUrl() rather than mediaUrl(): "alt=media" is what asks for the object's content,
    // and withMetadata() needs its description instead.
    return run([&] { return capped(engine::HttpRequest::get(objectUrl(store_->config_.baseUrl, bucket_, path_)), kMetadataReplyCap); },
               withMetadata, std::move(callbacks), TransferDirection::Download);
}

}  // namespace platform::cloud
