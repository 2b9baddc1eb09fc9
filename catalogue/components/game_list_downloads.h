#pragma once
// The list handling that the two catalogue loaders and the my-games grid share: ask the backend for
// a game list, rewrite "mygames.txt" from it, and for each entry taken download the thumbnail into
// "images" and the level document into "DownloadedLevels". Each entry taken this visit (its
// thumbnail asked for) is settled once its thumbnail has been stored or has failed; after each
// settled thumbnail the mixer's leave rule decides whether to leave for the hub ("runner3").
// The default rule, the my-games grid's, leaves after a stored thumbnail when the file count of
// "images" equals the entry counter `countscenes`.
//
// Downloads wait in line: at most kDownloadsAtOnce run at once, thumbnails before level documents,
// and no new thumbnail starts while the downloaded ones not yet written hold kHeldThumbnailBytes
// or more, so a list of any length costs a bounded number of connections and bytes of memory. A
// downloaded thumbnail is written only when it decodes as a PNG within the thumbnail limits
// (engine::kThumbnailImageLimits); otherwise the file already there stays, and the failure is
// logged as a failed write is.
//
// Mixed into a component (LoadingScene, LoadingScene2, GridViewGames2), which owns the frame tasks:
// they end with its object, with the downloads' completions unseen. Frame-loop thread only. The
// image loader (may be null: decodes then run on the frame loop) is borrowed and outlives them.
// Failures are logged and end only their own request; nothing is retried.
#include <filesystem>
#include <string>
#include <string_view>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "cloud/backend_api.h"
#include "cloud/backend_records.h"
#include "platform/engine.h"
#include "platform/engine/image_loader.h"

namespace catalogue {

// The passes of the list loop of LoadingScene and the my-games grid.
inline constexpr int kListPasses = 20;
// How long a downloaded thumbnail waits before it is written, in game seconds.
inline constexpr double kSaveImageDelaySeconds = 6;
// Downloads in flight at once, thumbnails and level documents together.
inline constexpr int kDownloadsAtOnce = 4;
// Downloaded thumbnails held in memory (checked or waiting to be written) above which no new
// thumbnail download starts until some are written.
inline constexpr std::uint64_t kHeldThumbnailBytes = 64ull * 1024 * 1024;

class GameListDownloads {
public:
    int countscenes = 0;  // entry counter: raised once per pass of the list loop
    int allscences = 0;   // entries in the last list read; 0 until then

    virtual ~GameListDownloads() = default;

    // Writes every downloaded thumbnail that is still in its wait before being stored, now, so a
    // player who leaves the screen early finds them in "images" (leaving ends the waits with the
    // bytes). Logs as the delayed write does; starts no progress display and tests no leave
    // condition. A write that fails warns and is not retried.
    void storeWaitingThumbnails();

    // This visit's entries: how many had their thumbnail asked for, and how many of those are
    // settled (stored, or failed to download or to store).
    int takenThumbnails() const { return taken_; }
    int settledThumbnails() const { return settled_; }
    // True once a list has been read and its loop has run (also for an empty list).
    bool listHandled() const { return listHandled_; }
    // 0 to 1: the share of this visit's taken entries that are settled, where a downloaded
    // thumbnail in its store delay counts by how much of the delay has passed. 0 until a list has
    // been handled; 1 when it took nothing. now: the owner's game time.
    double thumbnailProgress(double now) const;

protected:
    enum class EntryLimit {
        FirstPasses,  // exactly kListPasses passes, whatever the list's length
        EveryEntry,   // one pass per entry, up to the settings' catalogueEntries() from the first
    };
    GameListDownloads(engine::HttpClient* http, cloud::BackendApi api, EntryLimit limit, std::string firstLogLine,
                      engine::ImageLoader* images = nullptr)
        : http_(http), api_(std::move(api)), images_(images), limit_(limit), firstLogLine_(std::move(firstLogLine)) {}
    GameListDownloads(const GameListDownloads&) = default;

    // The component that owns the tasks started here.
    virtual engine::Component& owner() = 0;
    // Called after a thumbnail has been stored, before the leave test (progress displays).
    virtual void thumbnailStored(int /*imgcnt*/, const std::string& /*name*/) {}
    // The leave rule, tested after each settled thumbnail (filesInImages: the file count of
    // "images" after it was stored, or nullopt when it was not) and once when the list loop has
    // run (nullopt). The default: leave when a stored thumbnail brings the count to countscenes.
    virtual void testLeave(std::optional<int> filesInImages);
    // Logs "totalimgs are" + countscenes and loads the hub.
    void leaveForHub();

    // Sends the list request to uri and handles the list (the loaders' GetRequest).
    engine::Task handleGameList(std::string uri);
    // Fetches one game's level document and stores it.
    engine::Task GetJson(std::string file_name);
    // Waits for a thumbnail download already running (www) and hands its bytes to saveImage.
    engine::Task _downloadImage(engine::AsyncOperation<engine::HttpResponse> www, std::filesystem::path savePath,
                                std::string fname, int totalimgs, int imgcnt, std::string hcontexts);
    // After kSaveImageDelaySeconds writes one thumbnail, then tests the leave condition.
    engine::Task saveImage(std::filesystem::path path, std::string imageBytes, std::string fname, int totalimgs,
                           int imgcnt, std::string contentx);

    engine::HttpClient* http_;  // null: nothing is asked (a screen built without services)
    cloud::BackendApi api_;
    engine::ImageLoader* images_;

private:
    // A download in line: the thumbnail of a taken entry (with the values its tasks get), or its
    // level document.
    struct Download {
        std::string name;
        std::filesystem::path savePath;  // thumbnails only
        int total = 0;
        int imgcnt = 0;
    };
    // Starts downloads from the lines while slots are free.
    void startDownloads();
    // The thumbnail's bytes decode within the thumbnail limits; the reason when they do not.
    engine::AsyncOperation<base::Result<engine::Image>> decodeThumbnail(const std::string& bytes);

    // One pass of the list loop for entry; a failure ends only this pass (logged).
    void takeEntry(const cloud::GameList& entry, int total);
    // One taken entry is settled; runs the leave rule.
    void settle(std::optional<int> filesInImages);

    // Writes one thumbnail and counts the files of "images"; the count, or the failure's message.
    base::Result<int> storeThumbnail(const std::filesystem::path& path, const std::string& imageBytes);

    // Thumbnails downloaded and waiting to be written, by ticket: a saveImage whose ticket is gone
    // finds its thumbnail stored already.
    struct WaitingThumbnail {
        std::uint64_t ticket;
        std::filesystem::path path;
        std::string bytes;
        double arrivedAt;  // game time at which the delay began
    };
    std::vector<WaitingThumbnail> waiting_;
    std::uint64_t nextTicket_ = 0;
    std::deque<Download> thumbnailLine_;
    std::deque<Download> levelLine_;
    int running_ = 0;               // downloads in flight
    std::uint64_t heldBytes_ = 0;   // downloaded thumbnail bytes not yet written or dropped
    EntryLimit limit_;
    std::string firstLogLine_;
    int taken_ = 0;
    int settled_ = 0;
    bool listHandled_ = false;
};

}  // namespace catalogue
