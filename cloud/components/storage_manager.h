#pragma once
// The storage manager: level documents and thumbnails to and from the cloud object store
// (bucket A), saved level names in the cloud database node "SavedLevels".
//
// Threads: every operation is started on the frame-loop thread. Progress lines and the plain
// completion lines of downloads and of uploadscreen run on the transfer thread and only write the
// log; every completion that touches app state (UploadJsonToStorage, upload, the list read,
// DeleteCurrentScene) runs on the frame-loop thread.
// Ownership: the component borrows the CloudStore (owned by main) through `cloud`, wired by the
// screen builder. `_instance` is a weak handle: it names the storage manager of the screen created
// last and reads as empty once that screen is gone.
// Failures are logged, never retried; see each operation.
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "level/data_folder.h"
#include "platform/cloud.h"
#include "platform/engine.h"

class StorageManager : public engine::Component {
public:
    const char* typeName() const override { return "StorageManager"; }

    static inline engine::Handle<StorageManager> _instance;
    // The scene name last registered in the database; kept across screens.
    static inline std::string sceneNameToLoad;

    // AutoCapture's wait between the capture and the thumbnail upload, in game seconds.
    static constexpr double kAutoCaptureWaitSeconds = 3;

    // Wiring (the screen builder sets these).
    platform::cloud::CloudStore* cloud = nullptr;

    platform::cloud::CloudStore* storage = nullptr;       // the default store, once started
    platform::cloud::StorageReference storage_ref;         // root of bucket A
    platform::cloud::DatabaseReference databaseReference;  // root of the database

    void awake() override;
    void start() override;

    void SetStorageRefs();
    void SetUpDataBase();
    // Starts the download of "LevelsData/" + name + "_CustomLevel.json" into the data folder's
    // "DownloadedLevels/" + name + "_CustomLevel.json" and returns that local path at once. The
    // file is replaced only when the download is complete. A name that cannot build a path
    // gives an empty string and starts nothing.
    std::string GetJsonFromStorage(const std::string& sceneName);
    void GetScreenShotFromStorage(const std::string& sceneName);
    // What a caller hears when an operation has ended: nothing, or the first failure. Runs on the
    // frame-loop thread, once; it guards its own lifetime (it usually holds a handle).
    using Ended = std::function<void(const base::Result<void>&)>;

    void UploadJsonToStorage(const std::string& sceneName) { UploadJsonToStorage(sceneName, nullptr); }
    // As above; `ended` hears once the upload and the name's registration have both ended (the
    // upload's failure first, else the database write's).
    void UploadJsonToStorage(const std::string& sceneName, Ended ended);
    void uploadscreen(const std::string& sceneName);
    void AutoCapture(const std::string& sceneName);
    void upload(const std::string& scenename) { upload(scenename, nullptr); }
    // As above; `ended` hears the thumbnail upload's outcome.
    void upload(const std::string& scenename, Ended ended);
    void AddCustomLevelNametoDatabase(const std::string& sceneName);
    void getListOfAllScenesNames(std::function<void(const std::vector<std::string>&)> success);
    void DeleteCurrentScene();

private:
    // A component that starts before this one may already call it (`_instance` is set at wake):
    // the references are then taken on first use instead of at start.
    void takeRefsIfUnset();
    level::DataFolder folder() const;
    // Where a captured screenshot goes: "LevelsData/" + name + ".png" at once, or, after a wait,
    // "images/" + name + ".png" through upload().
    enum class CaptureUpload { ToLevelsData, ToThumbnails };
    engine::Task captureAndUpload(std::string sceneName, CaptureUpload destination, double waitSeconds);
};
