/*
 * Fetches the game list, rewrites the "mygames.txt" file from it, and queues a thumbnail and a
 * level document for each entry it takes. startDownloads feeds both queues into a limited number
 * of slots, and finished tasks call it again to keep the queues moving. A thumbnail is checked by
 * decoding, held in memory for a delay, then written, and the resulting file count decides whether
 * the hub screen is loaded. The tasks share running_, heldBytes_, settled_ and countscenes, so
 * each path that ends must give back what it took.
 */
#include "catalogue/components/game_list_downloads.h"

#include <algorithm>

#include "catalogue/image_folder.h"
#include "catalogue/my_games_file.h"
#include "catalogue/screen_names.h"
#include "cloud/backend_replies.h"
#include "level/data_folder.h"

namespace catalogue {

namespace files = engine::files;

engine::Task GameListDownloads::handleGameList(std::string uri) {
    engine::Component& self = owner();
    self.log().info(firstLogLine_);
    if (!http_) {
        self.log().error(std::string(self.typeName()) + ": no HTTP client is wired in");
        co_return;
    }
    auto request = engine::HttpRequest::get(uri);
    request.maxResponseBytes = cloud::kListReplyCap;
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    const auto list = cloud::readGameList(uri, response, self.log());
    if (!list) co_return;  // not read: "mygames.txt" keeps the previous list, nothing is fetched

    const level::DataFolder folder(self.engine().dataDir());
    if (auto removed = files::removeFile(folder.myGamesFile()); !removed) {
        // Appending to the old list would mix two lists; nothing is taken instead.
        self.log().error(removed.error().message);
        co_return;
    }
    const int n = static_cast<int>(list->size());
    allscences = n;
    int passes = kListPasses;
    // With EveryEntry the setting caps the passes: 7 entries and a bound of 5 give 5 passes, 3
    // entries give 3. Otherwise the pass count stays at kListPasses whatever the list's length.
    if (limit_ == EntryLimit::EveryEntry) {
        const int bound = self.engine().settings().catalogueEntries();
        passes = std::min(n, bound);
        if (n > bound)
            self.log().info("the game list holds " + std::to_string(n) + " entries; the first " + std::to_string(bound) +
                            " are taken");
    }
    for (int i = 0; i < passes; ++i) {
        ++countscenes;  // in every pass, also past the end of the list
        if (i >= n) continue;
        const cloud::GameList& entry = (*list)[static_cast<size_t>(i)];
        // The name becomes part of file paths, so one with a separator is passed over. It has
        // still raised countscenes, but not taken_.
        if (holdsPathSeparator(entry.gamename)) continue;
        takeEntry(entry, n);
    }
    // From here thumbnailProgress can tell a list with nothing taken (1) from one not yet handled
    // (0).
    listHandled_ = true;
    startDownloads();
    testLeave(std::nullopt);  // a list that took nothing has nothing to wait for
}

// Fills the free slots, thumbnails first. Call it after lowering running_ or heldBytes_: nothing
// polls the queues, so a missed call can leave entries waiting.
void GameListDownloads::startDownloads() {
    engine::Component& self = owner();
    while (running_ < kDownloadsAtOnce) {
        // heldBytes_ counts pictures already received, not those still on their way. Once it
        // reaches the limit, level documents use the slots instead.
        if (!thumbnailLine_.empty() && heldBytes_ < kHeldThumbnailBytes) {
            Download d = std::move(thumbnailLine_.front());
            thumbnailLine_.pop_front();
            ++running_;
            auto www = http_->start(api_.thumbnail(d.name));
            self.startTask(_downloadImage(std::move(www), std::move(d.savePath), d.name, d.total, d.imgcnt, d.name));
        } else if (!levelLine_.empty()) {
            Download d = std::move(levelLine_.front());
            levelLine_.pop_front();
            ++running_;
            self.startTask(GetJson(std::move(d.name)));
        } else {
            return;  // nothing in line, or thumbnails waiting for memory to be given back
        }
    }
}

// Both branches give the caller something to await; without images_ the picture is decoded on the
// spot and the operation is already complete. The caller keeps the bytes in its coroutine frame
// across the await, so the reference stays valid.
engine::AsyncOperation<base::Result<engine::Image>> GameListDownloads::decodeThumbnail(const std::string& bytes) {
    if (images_) return images_->decodePng(bytes, engine::kThumbnailImageLimits);
    return engine::completedOperation(engine::decodePng(bytes, engine::kThumbnailImageLimits));
}

// Queues an entry only after its line is in the file and its thumbnail path is accepted, so a
// refused entry never counts in taken_.
void GameListDownloads::takeEntry(const cloud::GameList& entry, int total) {
    engine::Component& self = owner();
    const level::DataFolder folder(self.engine().dataDir());
    if (!fitsOnOneLine(entry)) {
        self.log().error("a game list entry holding a line break is not taken");
        return;
    }
    if (auto appended = files::appendFile(folder.myGamesFile(), myGamesLine(entry)); !appended) {
        self.log().error(appended.error().message);
        return;
    }
    auto savePath = folder.thumbnail(entry.gamename);
    if (!savePath) {
        self.log().error(savePath.error().message);
        return;
    }
    ++taken_;
    thumbnailLine_.push_back({entry.gamename, *savePath, total, countscenes});
    // The save path stays empty because GetJson works out its own from the name.
    levelLine_.push_back({entry.gamename, {}, total, countscenes});
}

// Takes the name by value, since the coroutine outlives the queue entry it came from. Level
// documents do not count towards settled_ or the progress.
engine::Task GameListDownloads::GetJson(std::string file_name) {
    engine::Component& self = owner();
    auto request = api_.levelDocument(file_name);
    self.log().info(request.url);
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    // The slot is given back before the reply is judged, so a failed download frees it as well.
    --running_;
    startDownloads();
    const auto text = cloud::readLevelDocument(response, self.log());
    if (!text) co_return;
    const auto path = level::DataFolder(self.engine().dataDir()).downloadedLevel(file_name);
    if (!path) {
        self.log().error(path.error().message);
        co_return;
    }
    // Replaced in one piece: a spawner reading the document meanwhile sees the old copy or this one.
    if (auto written = files::writeFileAtomic(*path, *text); !written) self.log().error(written.error().message);
}

engine::Task GameListDownloads::_downloadImage(engine::AsyncOperation<engine::HttpResponse> www,
                                               std::filesystem::path savePath, std::string fname, int totalimgs,
                                               int imgcnt, std::string hcontexts) {
    engine::Component& self = owner();
    const engine::HttpResponse response = co_await www;
    --running_;
    self.log().info("downloading img" + savePath.string());
    auto bytes = cloud::readThumbnail(response, self.log());
    if (!bytes) {
        startDownloads();
        settle(std::nullopt);  // no thumbnail and no progress display for this game
        co_return;
    }
    // Any server can answer 200 with anything: only a picture within the limits replaces the file.
    heldBytes_ += bytes->size();
    // Called after the bytes are added, so the next choice between a thumbnail and a level
    // document sees them.
    startDownloads();
    const auto decoded = co_await decodeThumbnail(*bytes);
    if (!decoded) {
        // Given back before startDownloads below; in the other order, thumbnails held up by the
        // memory limit could stay in line.
        heldBytes_ -= bytes->size();
        self.log().warning("Failed To Save Data to: " + backslashed(savePath));
        self.log().warning("Error: the thumbnail is not a usable picture: " + decoded.error().message);
        startDownloads();
        settle(std::nullopt);
        co_return;
    }
    self.log().info("Success");
    // The decoded picture served only as a check; the bytes as received are what gets saved. They
    // stay counted in heldBytes_ until saveImage or storeWaitingThumbnails takes them out.
    self.startTask(saveImage(std::move(savePath), std::move(*bytes), std::move(fname), totalimgs, imgcnt,
                             std::move(hcontexts)));
}

engine::Task GameListDownloads::saveImage(std::filesystem::path path, std::string imageBytes, std::string /*fname*/,
                                          int /*totalimgs*/, int imgcnt, std::string contentx) {
    engine::Component& self = owner();
    // Other tasks add to and erase from waiting_ during the delay, so an index or iterator would
    // not survive it. The ticket finds the entry again.
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back({ticket, path, std::move(imageBytes), self.time().time()});
    co_await engine::WaitForSeconds{kSaveImageDelaySeconds};
    const auto mine = std::find_if(waiting_.begin(), waiting_.end(),
                                   [ticket](const WaitingThumbnail& w) { return w.ticket == ticket; });
    if (mine == waiting_.end()) co_return;  // stored early by storeWaitingThumbnails
    // Moved out before the erase, which destroys the entry.
    const std::string bytes = std::move(mine->bytes);
    waiting_.erase(mine);
    heldBytes_ -= bytes.size();
    startDownloads();
    const auto count = storeThumbnail(path, bytes);
    if (!count) {
        settle(std::nullopt);
        co_return;
    }
    // Comes before settle, which may ask for the hub screen.
    thumbnailStored(imgcnt, contentx);
    settle(*count);
}

// Counts a thumbnail as finished, whether it was stored, unreadable, undecodable or failed to
// save. Without the failures the progress would stop short of 1.
void GameListDownloads::settle(std::optional<int> filesInImages) {
    ++settled_;
    testLeave(filesInImages);
}

// Leaves only when given a file count equal to countscenes: with countscenes at 5, a count of 5
// leaves and 4 stays. An empty value never leaves.
void GameListDownloads::testLeave(std::optional<int> filesInImages) {
    if (filesInImages && countscenes == *filesInImages) leaveForHub();
}

void GameListDownloads::leaveForHub() {
    engine::Component& self = owner();
    self.log().info("totalimgs are" + std::to_string(countscenes));
    self.engine().loadScreen(kHubScreen);
}

double GameListDownloads::thumbnailProgress(double now) const {
    if (!listHandled_) return 0;
    if (taken_ == 0) return 1;
    // Settled thumbnails count 1 and waiting ones the elapsed share of their delay. With 4 taken,
    // 1 settled and 1 halfway through its delay, the result is 1.5 / 4 = 0.375.
    double done = settled_;
    for (const WaitingThumbnail& w : waiting_)
        done += std::clamp((now - w.arrivedAt) / kSaveImageDelaySeconds, 0.0, 1.0);
    return std::min(done / taken_, 1.0);
}

// Writes the held thumbnails without waiting out their delay. Emptying waiting_ first makes each
// sleeping saveImage find no ticket and end, so no picture is written twice. These thumbnails do
// not go through settle.
void GameListDownloads::storeWaitingThumbnails() {
    std::vector<WaitingThumbnail> now = std::move(waiting_);
    waiting_.clear();
    for (const WaitingThumbnail& w : now) {
        heldBytes_ -= w.bytes.size();
        (void)storeThumbnail(w.path, w.bytes);
    }
}

// Returns the number of files in the images folder after the write, not a tally of this run. A
// failure in any step, the count included, is logged here and returned as an error, so callers
// need not log it.
base::Result<int> GameListDownloads::storeThumbnail(const std::filesystem::path& path, const std::string& imageBytes) {
    engine::Component& self = owner();
    const std::string shown = backslashed(path);
    const auto failed = [&self, &shown](const std::string& message) -> base::Result<int> {
        self.log().warning("Failed To Save Data to: " + shown);
        self.log().warning("Error: " + message);
        return base::Error{message};
    };
    if (auto made = files::createDirectories(path.parent_path()); !made) return failed(made.error().message);
    if (auto written = files::writeFileAtomic(path, imageBytes); !written) return failed(written.error().message);
    const auto count = countFiles(level::DataFolder(self.engine().dataDir()).imagesFolder());
    if (!count) return failed(count.error().message);
    self.log().info("Saved Data to: " + shown);
    return *count;
}

}  // namespace catalogue
