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
    const int passes = limit_ == EntryLimit::FirstPasses ? kListPasses : n;
    for (int i = 0; i < passes; ++i) {
        ++countscenes;  // in every pass, also past the end of the list
        if (i >= n) continue;
        const cloud::GameList& entry = (*list)[static_cast<size_t>(i)];
        if (holdsPathSeparator(entry.gamename)) continue;
        takeEntry(entry, n);
    }
    listHandled_ = true;
    testLeave(std::nullopt);  // a list that took nothing has nothing to wait for
}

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
    auto request = api_.thumbnail(entry.gamename);
    request.maxResponseBytes = cloud::kFileReplyCap;
    auto www = http_->start(std::move(request));
    ++taken_;
    self.startTask(_downloadImage(std::move(www), *savePath, entry.gamename, total, countscenes, entry.gamename));
    self.startTask(GetJson(entry.gamename));
}

engine::Task GameListDownloads::GetJson(std::string file_name) {
    engine::Component& self = owner();
    auto request = api_.levelDocument(file_name);
    request.maxResponseBytes = cloud::kFileReplyCap;
    self.log().info(request.url);
    const engine::HttpResponse response = co_await http_->start(std::move(request));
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
    self.log().info("downloading img" + savePath.string());
    auto bytes = cloud::readThumbnail(response, self.log());
    if (!bytes) {
        settle(std::nullopt);  // no thumbnail and no progress display for this game
        co_return;
    }
    self.log().info("Success");
    self.startTask(saveImage(std::move(savePath), std::move(*bytes), std::move(fname), totalimgs, imgcnt,
                             std::move(hcontexts)));
}

engine::Task GameListDownloads::saveImage(std::filesystem::path path, std::string imageBytes, std::string /*fname*/,
                                          int /*totalimgs*/, int imgcnt, std::string contentx) {
    engine::Component& self = owner();
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back({ticket, path, std::move(imageBytes), self.time().time()});
    co_await engine::WaitForSeconds{kSaveImageDelaySeconds};
    const auto mine = std::find_if(waiting_.begin(), waiting_.end(),
                                   [ticket](const WaitingThumbnail& w) { return w.ticket == ticket; });
    if (mine == waiting_.end()) co_return;  // stored early by storeWaitingThumbnails
    const std::string bytes = std::move(mine->bytes);
    waiting_.erase(mine);
    const auto count = storeThumbnail(path, bytes);
    if (!count) {
        settle(std::nullopt);
        co_return;
    }
    thumbnailStored(imgcnt, contentx);
    settle(*count);
}

void GameListDownloads::settle(std::optional<int> filesInImages) {
    ++settled_;
    testLeave(filesInImages);
}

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
    double done = settled_;
    for (const WaitingThumbnail& w : waiting_)
        done += std::clamp((now - w.arrivedAt) / kSaveImageDelaySeconds, 0.0, 1.0);
    return std::min(done / taken_, 1.0);
}

void GameListDownloads::storeWaitingThumbnails() {
    std::vector<WaitingThumbnail> now = std::move(waiting_);
    waiting_.clear();
    for (const WaitingThumbnail& w : now) (void)storeThumbnail(w.path, w.bytes);
}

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
