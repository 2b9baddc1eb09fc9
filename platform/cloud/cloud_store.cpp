/*
 * Sets up the cloud client from the settings, hands out bucket references and keeps the ID token
 * that requests carry. The transfer runner is created with the store and torn down first in its
 * destructor, while the queue and log references are still usable.
 */
#include "platform/cloud.h"

#include "platform/cloud/cloud_urls.h"
#include "platform/cloud/transfer_runner.h"
#include "platform/engine/http.h"

namespace platform::cloud {

CloudConfig CloudConfig::fromSettings(const engine::Settings& settings) {
    CloudConfig c;
    // Trailing slashes are cut off because the address builders append paths that begin with "/".
    c.baseUrl = settings.effectiveCloudHost();
    while (!c.baseUrl.empty() && c.baseUrl.back() == '/') c.baseUrl.pop_back();
    c.bucketA = settings.bucketA;
    c.bucketB = settings.bucketB;
    c.bucketC = settings.bucketC;
    return c;
}

CloudStore::CloudStore(CloudConfig config, engine::MainThreadQueue& queue, engine::Log& log)
    : config_(std::move(config)), queue_(queue), log_(log), runner_(std::make_unique<TransferRunner>(log)) {}

CloudStore::~CloudStore() {
    // Cancels what is in flight; every owed completion is handed to the queue before this returns.
    runner_.reset();
}

StorageReference CloudStore::rootOf(const std::string& bucketAddress) {
    auto bucket = bucketFromAddress(bucketAddress);
    if (!bucket) {
        log_.warning("cloud: a bucket address is not of the form gs://name");
        // The empty bucket makes valid() false, yet the reference still knows its store, unlike a
        // default-constructed one.
        return StorageReference(this, std::string(), std::string());
    }
    return StorageReference(this, std::move(*bucket), std::string());
}

void CloudStore::setIdToken(std::string token) {
    std::lock_guard lock(tokenMutex_);
    idToken_ = std::move(token);
}

void CloudStore::authorize(engine::HttpRequest& request) const {
    // Takes the same lock as setIdToken(), so a token being replaced is never read half-written;
    // requests already authorized keep the old one.
    std::lock_guard lock(tokenMutex_);
    if (!idToken_.empty()) request.header("Authorization", "Bearer " + idToken_);
}

}  // namespace platform::cloud
