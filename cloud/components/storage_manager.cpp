/*
 * Moves level documents and thumbnails between the local data folder and the object store, and
 * keeps the list of level names in the database. A typical operation makes sure the cloud
 * references are set, asks the data folder for a local path, which can refuse the name, and then
 * starts a transfer whose callbacks report the end. Those callbacks capture the log and copies of
 * what they need, not the component, because a transfer may end after its screen is gone.
 * Publishing runs in a chain: the scene is staged to a file, the file is uploaded, and the name is
 * registered once the upload has ended.
 */
#include "cloud/components/storage_manager.h"

#include "catalogue/components/demo.h"
#include "cloud/screen_capture.h"
#include "editor/components/ui_manager.h"
#include "level/serializer_manager.h"

namespace {

using platform::cloud::DatabaseCallbacks;
using platform::cloud::DatabaseRead;
using platform::cloud::TransferCallbacks;
using platform::cloud::TransferProgress;
using platform::cloud::TransferResult;

// Registers sceneName in "SavedLevels" without waiting for the database; `ended` (may be empty)
// hears the write's outcome later. Needs no component, so an upload that ends after its screen is
// gone still registers its level.
void registerLevelName(engine::Log& log, const platform::cloud::DatabaseReference& database,
                       const std::string& sceneName, StorageManager::Ended ended) {
    log.info("trying to save scene on db" + sceneName);
    // A key with "/" would write below another level's record, an empty one over the whole node.
    if (auto checked = level::checkGameName(sceneName); !checked) {
        log.warning(checked.error().message);
        if (ended) ended(checked.error());
        return;
    }
    // The key is the bare name and the value its document's file name: "cave" holds
    // "cave_CustomLevel.json".
    DatabaseCallbacks<platform::cloud::DatabaseWrite> cb;
    // The lambda calls ended unchecked, so it is installed only when there is something to call.
    if (ended) cb.onMainThread = [ended](const platform::cloud::DatabaseWrite& w) { ended(w); };
    (void)database.child("SavedLevels").child(sceneName).setString(sceneName + "_CustomLevel.json", std::move(cb));
    // Set as soon as the write has been started, whatever its outcome; a refused name returns
    // earlier and leaves the previous value.
    StorageManager::sceneNameToLoad = sceneName;
}

// Drops the transfer's metadata and keeps only success or the error, the form in which an Ended
// callback takes an outcome.
base::Result<void> withoutValue(const TransferResult& r) {
    if (!r) return r.error();
    return {};
}

// Progress lines run on the transfer thread; the log is thread-safe, nothing else is touched.
std::function<void(const TransferProgress&)> progressLine(engine::Log& log, std::string unit) {
    // The closure owns unit but only borrows the log, so the log must outlive the transfer.
    return [&log, unit = std::move(unit)](const TransferProgress& p) {
        log.info("Progress: " + std::to_string(p.bytesTransferred) + " of " + std::to_string(p.totalByteCount) +
                 " " + unit + " transferred.");
    };
}

}  // namespace

level::DataFolder StorageManager::folder() const { return level::DataFolder(engine().dataDir()); }

void StorageManager::awake() { _instance = engine::Handle<StorageManager>(this); }

void StorageManager::start() {
    SetStorageRefs();
    SetUpDataBase();
}

// Tests each reference on its own, so one that is already valid is not replaced.
void StorageManager::takeRefsIfUnset() {
    if (!storage_ref.valid()) SetStorageRefs();
    if (!databaseReference.valid()) SetUpDataBase();
}

// Overwrites both fields on every call; with no cloud wired the reference becomes a
// default-constructed one.
void StorageManager::SetStorageRefs() {
    storage = cloud;
    storage_ref = cloud ? cloud->rootA() : platform::cloud::StorageReference();
}

void StorageManager::SetUpDataBase() {
    databaseReference = cloud ? cloud->database() : platform::cloud::DatabaseReference();
}

// The path is returned before the transfer has ended, so it may name no file yet, or the copy from
// an earlier download.
std::string StorageManager::GetJsonFromStorage(const std::string& sceneName) {
    takeRefsIfUnset();
    const auto local = folder().downloadedLevel(sceneName);
    if (!local) {
        log().warning(local.error().message);
        return std::string();
    }
    if (auto r = engine::files::createDirectories(folder().downloadedLevelsFolder()); !r) log().error(r.error().message);
    engine::Log& lg = log();
    TransferCallbacks cb;
    cb.onProgress = progressLine(lg, "bytes");
    // sceneName is captured by copy because the caller's string may be gone when the transfer
    // ends.
    cb.onTransferEnd = [&lg, sceneName](const TransferResult&) { lg.info(sceneName + "_CustomLevel.jsonIS DOWNLOADED"); };
    (void)storage_ref.child("LevelsData/" + sceneName + "_CustomLevel.json").downloadToFile(*local, std::move(cb));
    return local->string();
}

// Unlike GetJsonFromStorage this returns no path, so a caller cannot tell a refused name from a
// started download.
void StorageManager::GetScreenShotFromStorage(const std::string& sceneName) {
    takeRefsIfUnset();
    const auto local = folder().thumbnail(sceneName);
    if (!local) {
        log().warning(local.error().message);
        return;
    }
    if (auto r = engine::files::createDirectories(folder().imagesFolder()); !r) log().error(r.error().message);
    engine::Log& lg = log();
    TransferCallbacks cb;
    cb.onProgress = progressLine(lg, "image bytes");
    cb.onTransferEnd = [&lg, sceneName](const TransferResult&) { lg.info(sceneName + ".pngIS DOWNLOADED"); };
    (void)storage_ref.child("images/" + sceneName + ".png").downloadToFile(*local, std::move(cb));
}

void StorageManager::UploadJsonToStorage(const std::string& sceneName, Ended ended) {
    takeRefsIfUnset();
    log().info("trying to upload scene");
    const auto staged = folder().stagedLevel(sceneName);
    if (!staged) {
        log().warning(staged.error().message);
        if (ended) ended(staged.error());
        return;
    }
    // The scene is serialized here, during the call, so edits made while the upload runs do not
    // reach the staged file.
    if (auto r = engine::files::writeFileAtomic(*staged, SerializerManager::SerializeScene(scene())); !r)
        log().error(r.error().message);
    engine::Log& lg = log();
    TransferCallbacks cb;
    // The database reference is captured by value so that the name can still be registered after
    // this component is destroyed.
    cb.onProgress = progressLine(lg, "bytes");
    // Registered even when the upload failed: the database only names the level.
    cb.onMainThread = [&lg, database = databaseReference, sceneName, ended](const TransferResult& uploaded) {
        lg.info("Json upload completed to storage..." + sceneName);
        StorageManager::Ended registered;
        // Wrapped only when somebody listens; otherwise registered stays empty and
        // registerLevelName installs no callback.
        if (ended)
            registered = [ended, upload = withoutValue(uploaded)](const base::Result<void>& written) {
                // The upload's failure wins: if the upload failed and the write succeeded, ended
                // hears the upload's error; if the upload succeeded, it hears the write's result,
                // good or bad.
                ended(upload ? written : upload);
            };
        registerLevelName(lg, database, sceneName, std::move(registered));
    };
    (void)storage_ref.child("LevelsData/" + sceneName + "_CustomLevel.json")
        .uploadFile(*staged, "Data/json", std::move(cb));
}

// Registers the name alone, with no upload; the write's outcome is not reported to anyone.
void StorageManager::AddCustomLevelNametoDatabase(const std::string& sceneName) {
    takeRefsIfUnset();
    registerLevelName(log(), databaseReference, sceneName, nullptr);
}

// A coroutine that outlives the call that starts it, so sceneName is taken by value; a reference
// could dangle after the first co_await.
engine::Task StorageManager::captureAndUpload(std::string sceneName, CaptureUpload destination,
                                              double waitSeconds) {
    takeRefsIfUnset();
    const auto staged = folder().stagedScreenshot(sceneName);
    if (!staged) {
        log().warning(staged.error().message);
        co_return;
    }
    co_await engine::EndOfFrame{};  // the frame is drawn: the screen can be read
    if (!::cloud::captureScreenTo(engine(), *staged)) co_return;
    if (destination == CaptureUpload::ToThumbnails) {
        if (waitSeconds > 0) co_await engine::WaitForSeconds{waitSeconds};
        // upload() derives the staged path from the same name, so it sends the file captured
        // above.
        upload(sceneName);
        co_return;
    }
    engine::Log& lg = log();
    TransferCallbacks cb;
    cb.onProgress = progressLine(lg, "bytes");
    cb.onTransferEnd = [&lg](const TransferResult&) { lg.info("image upload completed to storage..."); };
    (void)storage_ref.child("LevelsData/" + sceneName + ".png").uploadFile(*staged, "image/png", std::move(cb));
}

void StorageManager::uploadscreen(const std::string& sceneName) {
    // The wait of 0 is a filler: waitSeconds is read only on the way to the thumbnails.
    startTask(captureAndUpload(sceneName, CaptureUpload::ToLevelsData, 0));
}

void StorageManager::AutoCapture(const std::string& sceneName) {
    startTask(captureAndUpload(sceneName, CaptureUpload::ToThumbnails, kAutoCaptureWaitSeconds));
}

// Takes no picture itself: the staged screenshot must already be in the data folder. The storage
// reference is taken afresh on each call, not only when unset.
void StorageManager::upload(const std::string& scenename, Ended ended) {
    SetStorageRefs();
    const auto staged = folder().stagedScreenshot(scenename);
    if (!staged) {
        log().warning(staged.error().message);
        if (ended) ended(staged.error());
        return;
    }
    engine::Log& lg = log();
    TransferCallbacks cb;
    cb.onMainThread = [&lg, ended](const TransferResult& r) {
        // The metadata exists only in a successful result, so the hash is read in the other branch
        // alone.
        if (!r) {
            lg.info(r.error().message);
        } else {
            lg.info("Finished uploading...");
            lg.info("md5 hash = " + r->metadata.md5Hash);
        }
        // Placed after both branches so that ended hears a failure as well as a success.
        if (ended) ended(withoutValue(r));
    };
    (void)storage_ref.child("images/" + scenename + ".png").uploadFile(*staged, "image/png", std::move(cb));
}

void StorageManager::getListOfAllScenesNames(std::function<void(const std::vector<std::string>&)> success) {
    takeRefsIfUnset();
    engine::Log& lg = log();
    DatabaseCallbacks<DatabaseRead> cb;
    // The caller's callback guards its own lifetime (it usually holds a handle of its component).
    cb.onMainThread = [&lg, success = std::move(success)](const DatabaseRead& r) {
        if (!r) return;  // a failed read calls nobody
        std::vector<std::string> names;
        for (const auto& child : r->children) {
            lg.info(child.key);
            names.push_back(child.key);
        }
        // names lives only for this call, so a callback that keeps the list must copy it. A
        // successful read without children passes an empty list, whereas a failed read makes no
        // call.
        if (success) success(names);
    };
    (void)databaseReference.child("SavedLevels").getValueOnce(std::move(cb));
}

void StorageManager::DeleteCurrentScene() {
    takeRefsIfUnset();
    UIManager* ui = UIManager::_instance.get();
    // With no UIManager alive the name is empty, and the check below then stops the deletion.
    const std::string name = ui ? ui->getloadedSceneName() : std::string();
    // An empty name would address the whole "SavedLevels" node, one with "/" another record.
    if (auto checked = level::checkGameName(name); !checked) {
        log().warning(checked.error().message);
        return;
    }
    // Three removals follow, the database record, the thumbnail and the document; each is started
    // without waiting for the one before, so they may end in any order.
    engine::Log& lg = log();
    (void)databaseReference.child("SavedLevels").child(name).removeValue();
    auto deleted = [&lg](const TransferResult&) { lg.info("File deleted successfully."); };
    TransferCallbacks thumb;
    thumb.onTransferEnd = deleted;
    (void)storage_ref.child("images/" + name + ".png").remove(std::move(thumb));
    TransferCallbacks doc;
    doc.onTransferEnd = deleted;
    (void)storage_ref.child("LevelsData/" + name + "_CustomLevel.json").remove(std::move(doc));
    // The handle reads as empty when no Demo is alive, and then there is no list to refresh.
    if (Demo* demo = Demo::_instance.get()) demo->updateScenesList();
}
