/*
 * Sends staged screenshots to "images/" under the store's root C and fetches them back into the
 * data folder. AutoCapture runs a coroutine that captures the screen at the end of a frame and
 * then calls upload(). The transfers report only through the log, and the calls return without
 * waiting for them. GetScreenShotFromStorage uses the storage reference as it stands, so start(),
 * upload() or download() must have run before it.
 */
#include "cloud/components/upload_download.h"

#include "cloud/screen_capture.h"
#include "level/data_folder.h"

void UploadDownload::takeRefs() {
    storage = cloud;
    storage_ref = cloud ? cloud->rootC() : platform::cloud::StorageReference();
}

void UploadDownload::start() { takeRefs(); }

void UploadDownload::upload(const std::string& sceneName) {
    takeRefs();
    const auto staged = level::DataFolder(engine().dataDir()).stagedScreenshot(sceneName);
    if (!staged) {
        log().warning(staged.error().message);
        return;
    }
    engine::Log& lg = log();
    platform::cloud::TransferCallbacks cb;
    cb.onTransferEnd = [&lg](const platform::cloud::TransferResult& r) {
        if (!r) {
            lg.info(r.error().message);
            return;
        }
        lg.info("Finished uploading...");
        lg.info("md5 hash = " + r->metadata.md5Hash);
    };
    (void)storage_ref.child("images/" + sceneName + ".png").uploadFile(*staged, "image/png", std::move(cb));
}

// Takes the name by value since it is used after the suspension. The staged path is built before
// the wait, so a name that gives no path ends the task without a capture; upload() builds the same
// path again to find the image.
engine::Task UploadDownload::captureThenUpload(std::string sceneName) {
    const auto staged = level::DataFolder(engine().dataDir()).stagedScreenshot(sceneName);
    if (!staged) {
        log().warning(staged.error().message);
        co_return;
    }
    co_await engine::EndOfFrame{};
    if (!::cloud::captureScreenTo(engine(), *staged)) co_return;
    upload(sceneName);
}

void UploadDownload::AutoCapture(const std::string& sceneName) { startTask(captureThenUpload(sceneName)); }

void UploadDownload::download(const std::string& scenemame) {
    log().info("File downloaded st");
    takeRefs();
    const level::DataFolder folder(engine().dataDir());
    const auto local = folder.thumbnail(scenemame);
    if (!local) {
        log().warning(local.error().message);
        return;
    }
    if (auto r = engine::files::createDirectories(folder.imagesFolder()); !r) log().error(r.error().message);
    platform::cloud::TransferCallbacks cb;
    // Reaches the log through the component, hence the handle: it is tested first because the
    // screen can be gone when the download ends.
    cb.onMainThread = [self =
                           engine::Handle<UploadDownload>(this)](const platform::cloud::TransferResult& r) {
        if (self && r) self->log().info("File downloaded.");
    };
    (void)storage_ref.child("images/" + scenemame + ".png").downloadToFile(*local, std::move(cb));
}

std::string UploadDownload::GetScreenShotFromStorage(const std::string& sceneName) {
    const level::DataFolder folder(engine().dataDir());
    const auto local = folder.thumbnail(sceneName);
    if (!local) {
        log().warning(local.error().message);
        return std::string();
    }
    if (auto r = engine::files::createDirectories(folder.imagesFolder()); !r) log().error(r.error().message);
    engine::Log& lg = log();
    platform::cloud::TransferCallbacks cb;
    cb.onProgress = [&lg](const platform::cloud::TransferProgress& p) {
        lg.info("Progress: " + std::to_string(p.bytesTransferred) + " of " + std::to_string(p.totalByteCount) +
                " image bytes transferred.");
    };
    cb.onTransferEnd = [&lg, sceneName](const platform::cloud::TransferResult&) {
        lg.info(sceneName + ".pngIS DOWNLOADED");
    };
    (void)storage_ref.child("images/" + sceneName + ".png").downloadToFile(*local, std::move(cb));
    // The path is returned without waiting for the download, so the file may not be there yet or
    // may be an older copy.
    return local->string();
}
