#pragma once
// The game grids. GridViewGames makes one tile per thumbnail stored in "images" and asks the backend
// for each game's play count (kCountsAtOnce at a time, in the tiles' order); a tile becomes tappable once its count is shown, and a tap records the
// game (and the grid's screen) in the static fields below and opens "GameView" a second later. GridViewGames2 is the
// my-games grid: it shows only the signed-in user's games (per "mygames.txt" and the account file),
// opens "GameView" at once, and refreshes the user's list from the backend for the next visit
// (GameListDownloads).
//
// A tile is a clone of the tile template, the first child of the grid's own object, appended as
// its last child and named after its game. Its parts by child position: 0 the name (Text), 1 the thumbnail (UiImage), 2 a
// badge whose child 1 is the play count (Text); the tile itself carries the Button.
//
// Tiles are made one after another in the folder's order, a batch a frame, and the first file that
// cannot be read or is no thumbnail ends the building: the tiles made before it stay and
// "courtunine " + the reason is logged. Only pictures near the view are held: the first files'
// (kEagerPictures) are read and decoded off the frame loop (engine::ImageLoader), a few ahead of
// the tile being made, within the thumbnail limits, before their tiles are made; any later file's
// header is checked when its tile is made, and its picture is decoded once a tile of it comes
// within a screen of the scrolled view, and let go again when all its tiles are more than three
// screens away, so that a grid of a thousand games costs the memory of a few screens. A later
// file that proves corrupt when decoded logs "courtunine " + the reason and its tile stays
// without a picture.
//
// Frame-loop thread only. The HTTP client and the image loader are borrowed (main owns them) and
// must outlive the component's tasks; without them the grid logs so and builds nothing. `loading`
// is a weak handle set by the screen layout. The adverts (`ads`, main's) are initialised when the
// grid starts, and a tap shows the interstitial first if one is loaded; without them a tap goes
// straight on.
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/components/game_list_downloads.h"
#include "cloud/backend_api.h"
#include "platform/ads.h"
#include "platform/engine.h"

class GridViewGames : public engine::Component {
public:
    // The delay between a tap on a tile and the opening of "GameView", in game seconds.
    static constexpr double kOpenDelaySeconds = 1;

    GridViewGames(engine::HttpClient* http, cloud::BackendApi api, engine::ImageLoader* images)
        : http_(http), api_(std::move(api)), images_(images) {}
    const char* typeName() const override { return "GridViewGames"; }

    // The chosen game's name and the play-count text its tile showed. Written only by a tap on a
    // tile of either grid; kept across screens, never cleared.
    static inline std::string scenenamexs;
    static inline std::string passednums;
    // The screen of the grid where the chosen game was tapped, which the detail view's Back leads
    // to (empty before any tap). Written with the two above.
    static inline std::string gridscreen;

    std::vector<std::filesystem::path> listoffiles;  // the thumbnails found when the tiles were built
    engine::Handle<engine::GameObject> loading;      // hidden once every tile is built
    platform::ads::Ads* ads = nullptr;               // wiring: main's adverts; none, no advert
    platform::ads::Placement* interstitialAd = nullptr;  // "Interstitial Ad", taken when it starts

    void start() override;
    // Loads the pictures of the tiles near the view and lets go of those far from it.
    void update() override;
    // Builds the tiles from the stored thumbnails (a frame task of this component).
    void loadstartnew();
    // One tile's play count: shows it and arms the tile's click.
    engine::Task GetRequest(std::string uri, engine::Handle<engine::GameObject> numofplays, std::string scenename);
    // Records the choice and opens "GameView".
    virtual void ItemClicked(const std::string& s, const std::string& numoftimes);
    // True while tiles are being made (from start until the last tile or a failure).
    bool buildingTiles() const { return building_; }

    // Play-count requests in flight at most, started in the tiles' order: a grid of a thousand
    // games must not open a thousand connections at once (servers cap them per client and refuse
    // the rest, which would leave those tiles without a count and unopenable).
    static constexpr size_t kCountsAtOnce = 8;
    // How many thumbnails are read and decoded at once, ahead of the tile being made or near the view.
    static constexpr size_t kDecodeAhead = 8;
    // How many of the first files are decoded before their tiles are made (about two screens).
    static constexpr size_t kEagerPictures = 12;
    // Tiles made in one frame at most, so that a long list does not stall the frame loop.
    static constexpr int kTilesPerFrame = 48;
    // How many pictures are held now (for tests and benchmarks of the memory a grid keeps).
    size_t picturesHeld() const;
    // The size at which a tile shows its picture; a larger thumbnail is kept at half size (or less)
    // as long as it stays this large, so a folder of hundreds costs a quarter of the memory. Set by
    // the layout; 0 keeps the thumbnails whole.
    engine::Vec2 pictureSize{0, 0};

protected:
    GridViewGames(const GridViewGames&) = default;
    // The number of tiles a listed thumbnail gets (the all-games grid: one each), or why the
    // building must end.
    virtual base::Result<int> tilesFor(const std::filesystem::path& file);
    void initialiseAds();
    void showInterstitialIfLoaded();

    engine::HttpClient* http_;
    cloud::BackendApi api_;
    engine::ImageLoader* images_;

private:
    // A listed file and the tiles that show it.
    // A tile's parts the picture keeping looks at each frame, found once when the tile is made.
    struct TileParts {
        engine::Handle<engine::RectTransform> rect;
        engine::Handle<engine::UiImage> image;
    };
    struct Picture {
        std::filesystem::path file;
        std::vector<TileParts> tiles;
        std::shared_ptr<const engine::Sprite> sprite;
        engine::AsyncOperation<engine::Result<engine::Image>> loading;
        bool failed = false;  // decoded once and refused: never tried again
    };
    engine::Task buildTiles();
    void show(Picture& picture, std::shared_ptr<const engine::Sprite> sprite);
    struct PendingCount {
        std::string uri;
        engine::Handle<engine::GameObject> tile;
        std::string name;
    };
    // Starts queued count requests while fewer than kCountsAtOnce are in flight.
    void startCounts();
    engine::Task countInTurn(PendingCount count);
    std::deque<PendingCount> pendingCounts_;
    size_t countsInFlight_ = 0;
    bool building_ = false;
    std::vector<Picture> pictures_;
    // How many children the grid had when it last ran a layout pass of its own, and whether the
    // next frame runs one too (tiles came, and get their cells after the pass).
    size_t laidOutChildren_ = 0;
    bool passAgain_ = false;
    engine::Task openGameViewLater();
};

class GridViewGames2 : public GridViewGames, public catalogue::GameListDownloads {
public:
    GridViewGames2(engine::HttpClient* http, cloud::BackendApi api, engine::ImageLoader* images)
        : GridViewGames(http, api, images),
          GameListDownloads(http, api, EntryLimit::FirstPasses, "trying to get debgames", images) {}
    const char* typeName() const override { return "GridViewGames2"; }

    void start() override;
    // The user's list request to uri and its handling; what it downloads shows on the next visit.
    engine::Task GetRequest2(std::string uri) { return handleGameList(std::move(uri)); }
    void ItemClicked(const std::string& s, const std::string& numoftimes) override;
    static std::string fixJson(std::string_view json) { return cloud::fixJson(json); }

protected:
    // One tile per line of "mygames.txt" that contains the account e-mail and names the file's
    // game before its first ";"; a missing "mygames.txt" or account file ends the building.
    base::Result<int> tilesFor(const std::filesystem::path& file) override;
    engine::Component& owner() override { return *this; }
};
