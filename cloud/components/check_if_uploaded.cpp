/*
 * Copies cloud levels to local files in one pass: the current StorageManager lists the names, then
 * one download per usable name is started from bucket B. The downloads do not wait for one
 * another, and a level's object path and local path are both built from its name.
 */
#include "cloud/components/check_if_uploaded.h"

#include "cloud/components/storage_manager.h"
#include "level/data_folder.h"

void CheckIfUploaded::callsec() { mirror(Mirrored::LevelDocuments); }
void CheckIfUploaded::callsec2() { mirror(Mirrored::Thumbnails); }

void CheckIfUploaded::mirror(Mirrored what) {
    const bool thumbnails = what == Mirrored::Thumbnails;
    StorageManager* storage = StorageManager::_instance.get();
    if (!storage || !cloud) {
        log().warning("CheckIfUploaded needs a storage manager and a cloud store");
        return;
    }
    // Held as a value and copied into the lambda, which may run after this function has returned.
    platform::cloud::StorageReference bucketB = cloud->rootB();
    storage->getListOfAllScenesNames(
        [self = engine::Handle<CheckIfUploaded>(this), bucketB, thumbnails](const std::vector<std::string>& names) {
            if (!self) return;
            // Holds the names of the last read that succeeded, as a failed one does not call back.
            self->ScenesList = names;
            const level::DataFolder folder(self->engine().dataDir());
            for (const auto& name : names) {
                const auto local = thumbnails ? folder.thumbnail(name) : folder.downloadedLevel(name);
                if (!local) continue;  // a name that cannot build a path is passed over
                // A failure here is only logged and the download is still started.
                if (auto r = engine::files::createDirectories(local->parent_path()); !r)
                    self->log().error(r.error().message);
                const std::string object =
                    thumbnails ? "images/" + name + ".png" : "LevelsData/" + name + "_CustomLevel.json";
                platform::cloud::TransferCallbacks cb;
                cb.onMainThread = [self, thumbnails](const platform::cloud::TransferResult& r) {
                    if (self && r)
                        self->log().info(thumbnails ? "image File downloaded." : "File downloaded.");
                };
                (void)bucketB.child(object).downloadToFile(*local, std::move(cb));
            }
        });
}
