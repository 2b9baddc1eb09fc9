#include "catalogue/components/grid_view_games.h"

#include <algorithm>
#include <deque>
#include <fstream>

#include "account/components/show_adsx.h"
#include "catalogue/image_folder.h"
#include "catalogue/my_games_file.h"
#include "catalogue/screen_names.h"
#include "cloud/backend_replies.h"
#include "level/data_folder.h"

namespace {

using engine::GameObject;

// The Text of a tile's part, or nullptr when the tile lacks that part.
engine::Text* nameLabel(GameObject& tile) {
    return tile.childCount() > 0 ? tile.child(0).getComponent<engine::Text>() : nullptr;
}
engine::UiImage* thumbnailImage(GameObject& tile) {
    return tile.childCount() > 1 ? tile.child(1).getComponent<engine::UiImage>() : nullptr;
}
engine::Text* countLabel(GameObject& tile) {
    // Both levels are checked because the count sits two levels down, as child 1 of the tile's
    // child 2.
    if (tile.childCount() < 3 || tile.child(2).childCount() < 2) return nullptr;
    return tile.child(2).child(1).getComponent<engine::Text>();
}

// The file's first bytes and size, for the header check of a file decoded later.
engine::Result<engine::ImageSize> checkThumbnailFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return engine::Error{"cannot read " + file.string()};
    const auto size = static_cast<std::uint64_t>(in.tellg());
    std::string head(64, '\0');
    in.seekg(0);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return engine::checkPngHeader(head, size, engine::kThumbnailImageLimits);
}

// The scrolled view the grid lies in: its viewport (the grid itself when there is none) and its
// scroll rect (none when the grid does not scroll).
struct ScrolledView {
    GameObject* viewport = nullptr;
    const engine::ScrollRect* scroll = nullptr;
};
ScrolledView viewOf(GameObject& grid) {
    for (GameObject* o = grid.parent(); o; o = o->parent())
        if (auto* scroll = o->getComponent<engine::ScrollRect>())
            return {scroll->viewport.get() ? scroll->viewport.get() : o, scroll};
    return {&grid, nullptr};
}

// How far up (screen pixels) the scrolled content lies now from where the last layout pass put it:
// the pass placed it for the position the view had then, and scrolling moves all that it holds
// together, so the tiles' rectangles of that pass, moved by this, are where they are now. Mirrors
// the layout pass's vertical scroll placement (the distance test looks at heights alone).
float scrolledSinceLayout(const ScrolledView& view, const engine::RectTransform& viewRect) {
    const engine::ScrollRect* scroll = view.scroll;
    if (!scroll || !scroll->vertical) return 0;
    const GameObject* content = scroll->content.get();
    const auto* contentRect = content ? content->getComponent<engine::RectTransform>() : nullptr;
    if (!contentRect || contentRect->canvasScale() <= 0) return 0;
    const float scale = contentRect->canvasScale();
    const float position = std::clamp(scroll->normalizedPosition.y, 0.0f, 1.0f);
    const float above = (1 - position) * scroll->scrollRange().y * scale;  // content top over view top
    return above - (contentRect->screenRect().max.y - viewRect.screenRect().max.y);
}

}  // namespace

size_t GridViewGames::picturesHeld() const {
    return static_cast<size_t>(
        std::count_if(pictures_.begin(), pictures_.end(), [](const Picture& p) { return p.sprite != nullptr; }));
}

void GridViewGames::show(Picture& picture, std::shared_ptr<const engine::Sprite> sprite) {
    picture.sprite = std::move(sprite);
    for (const auto& tile : picture.tiles)
        if (engine::UiImage* image = tile.image.get()) image->sprite = picture.sprite;
}

void GridViewGames::update() {
    if (pictures_.empty()) return;
    const ScrolledView scrolled = viewOf(gameObject());
    const auto* viewRect = scrolled.viewport->getComponent<engine::RectTransform>();
    if (!viewRect) return;
    // Where tiles are comes from the last layout pass, moved by the scrolling since. A renderer
    // that draws on demand (headless) may not have run one since tiles came, so one runs here
    // then, before anything is drawn that needs the pictures, and again the next frame, as new
    // tiles get their cells only after this (in the grid layout's lateUpdate); scrolling alone
    // needs none.
    const size_t children = gameObject().childCount();
    const bool tilesCame = children != laidOutChildren_;
    if (viewRect->canvasScale() <= 0 || tilesCame || passAgain_) {
        auto& r = engine().renderer();
        (void)engine::UiLayout::compute(scene(), engine::Vec2(static_cast<float>(r.width()), static_cast<float>(r.height())));
        laidOutChildren_ = children;
        passAgain_ = tilesCame;
    }
    if (viewRect->canvasScale() <= 0) return;  // not on a shown canvas
    const engine::UiRect* view = &viewRect->screenRect();
    const float up = scrolledSinceLayout(scrolled, *viewRect);
    const float screen = std::max(view->size().y, 1.0f);
    size_t loading = 0;
    for (const Picture& p : pictures_)
        if (p.loading.valid()) ++loading;
    for (Picture& p : pictures_) {
        if (p.loading.valid() && p.loading.isDone()) {
            // The operation is this picture's alone and complete: its pixels move out rather
            // than being copied.
            auto& picture = *p.loading.state()->value;
            if (picture) {
                show(p, std::make_shared<const engine::Sprite>(engine::Sprite{
                            p.file.stem().string(), std::make_shared<const engine::Image>(std::move(picture).value())}));
            } else {
                p.failed = true;
                log().info("courtunine " + picture.error().message);
            }
            p.loading = {};
            --loading;
        }
        // How far the nearest of its tiles lies from the view, in screens (0: on it).
        float distance = 1e9f;
        for (const auto& tile : p.tiles) {
            const auto* rect = tile.rect.get();
            if (!rect || rect->canvasScale() <= 0) continue;
            const engine::UiRect& r = rect->screenRect();
            const float gap = std::max({view->min.y - (r.max.y + up), (r.min.y + up) - view->max.y, 0.0f});
            distance = std::min(distance, gap / screen);
        }
        if (distance <= 1 && !p.sprite && !p.loading.valid() && !p.failed && loading < kDecodeAhead) {
            p.loading = images_->loadPng(p.file, engine::kThumbnailImageLimits, pictureSize);
            ++loading;
        } else if (distance > 3 && p.sprite) {
            show(p, nullptr);
        }
    }
}

void GridViewGames::start() {
    initialiseAds();
    loadstartnew();
}

void GridViewGames::initialiseAds() {
    if (!ads) return;
    ads->initialize({});  // nothing is done when it completes
    // Stays null when no adverts are wired in, and showInterstitialIfLoaded relies on that to do
    // nothing.
    interstitialAd = ads->placement(ShowAdsx::kInterstitialPlacement);
}

void GridViewGames::showInterstitialIfLoaded() {
    if (interstitialAd) interstitialAd->show();  // nothing when none is loaded
}

void GridViewGames::loadstartnew() {
    if (!http_ || !images_) {
        log().error(std::string(typeName()) + ": no HTTP client or image loader is wired in");
        return;
    }
    startTask(buildTiles());
}

base::Result<int> GridViewGames::tilesFor(const std::filesystem::path&) { return 1; }

engine::Task GridViewGames::buildTiles() {
    // Cleared however the building ends, also when the task stops with the screen.
    building_ = true;
    struct Building {
        bool& flag;
        ~Building() { flag = false; }
    } building{building_};
    const level::DataFolder folder(engine().dataDir());
    listoffiles = catalogue::listPngFiles(folder.imagesFolder());
    pictures_.clear();
    const engine::Handle<GameObject> tileTemplate =
        gameObject().childCount() > 0 ? engine::Handle<GameObject>(&gameObject().child(0)) : nullptr;
    if (listoffiles.empty()) co_return;  // no tile; the loading indicator stays
    const auto fail = [this](const std::string& message) { log().info("courtunine " + message); };
    if (!tileTemplate) {
        fail("the grid has no tile template");
        co_return;
    }

    // Files in listing order, a few read and decoded ahead of the tile being made.
    struct Ahead {
        size_t file;
        base::Result<int> tiles;
        engine::AsyncOperation<engine::Result<engine::Image>> picture;
    };
    std::deque<Ahead> ahead;
    size_t planned = 0;
    bool planFailed = false;
    const auto planAhead = [&] {
        while (!planFailed && planned < listoffiles.size() && ahead.size() < kDecodeAhead) {
            Ahead a{planned, tilesFor(listoffiles[planned]), {}};
            if (!a.tiles) planFailed = true;
            else if (*a.tiles > 0 && planned < kEagerPictures)
                a.picture = images_->loadPng(listoffiles[planned], engine::kThumbnailImageLimits, pictureSize);
            ahead.push_back(std::move(a));
            ++planned;
        }
    };

    const int fileCount = static_cast<int>(listoffiles.size());
    int c = 0;
    int madeThisFrame = 0;
    planAhead();
    while (!ahead.empty()) {
        Ahead item = std::move(ahead.front());
        ahead.pop_front();
        planAhead();
        if (!item.tiles) {
            fail(item.tiles.error().message);
            co_return;
        }
        const std::string name = listoffiles[item.file].stem().string();
        if (*item.tiles > 0) pictures_.push_back(Picture{listoffiles[item.file], {}, nullptr, {}, false});
        std::shared_ptr<const engine::Sprite> sprite;
        for (int t = 0; t < *item.tiles; ++t) {
            if (++madeThisFrame > kTilesPerFrame) {
                co_await engine::NextFrame{};
                madeThisFrame = 1;
            }
            ++c;
            GameObject* tpl = tileTemplate.get();
            if (!tpl) {
                fail("the tile template is gone");
                co_return;
            }
            const engine::Handle<GameObject> tile(&scene().instantiate(*tpl, &gameObject()));
            tile->setName(name);  // a tile answers to its game's name (automation taps it by name)
            engine::Text* label = nameLabel(*tile);
            if (!label) {
                fail("the tile has no name label");
                co_return;
            }
            label->text = name;
            if (!thumbnailImage(*tile)) {
                fail("the tile has no thumbnail image");
                co_return;
            }
            pictures_.back().tiles.push_back(
                {engine::Handle<engine::RectTransform>(tile->getComponent<engine::RectTransform>()),
                 engine::Handle<engine::UiImage>(thumbnailImage(*tile))});
            if (t == 0 && item.picture.valid()) {
                engine::Result<engine::Image> picture = co_await item.picture;
                if (!picture) {
                    fail(picture.error().message);
                    co_return;
                }
                sprite = std::make_shared<const engine::Sprite>(
                    engine::Sprite{name, std::make_shared<const engine::Image>(std::move(picture).value())});
            } else if (t == 0) {
                if (auto header = checkThumbnailFile(listoffiles[item.file]); !header) {
                    fail(header.error().message);
                    co_return;
                }
            }
            if (!tile) co_return;  // the grid went with its screen meanwhile
            if (sprite) show(pictures_.back(), sprite);
            if (c == fileCount)
                if (GameObject* indicator = loading.get()) indicator->setActive(false);
            pendingCounts_.push_back({api_.checkScorePerGame(name).url, tile, name});
            startCounts();
        }
    }
}

void GridViewGames::startCounts() {
    while (countsInFlight_ < kCountsAtOnce && !pendingCounts_.empty()) {
        PendingCount next = std::move(pendingCounts_.front());
        pendingCounts_.pop_front();
        ++countsInFlight_;
        startTask(countInTurn(std::move(next)));
    }
}

engine::Task GridViewGames::countInTurn(PendingCount count) {
    co_await GetRequest(std::move(count.uri), count.tile, std::move(count.name));
    --countsInFlight_;
    startCounts();
}

engine::Task GridViewGames::GetRequest(std::string uri, engine::Handle<GameObject> numofplays,
                                       std::string scenename) {
    auto request = engine::HttpRequest::get(uri);
    request.maxResponseBytes = cloud::kCountReplyCap;
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    const auto text = cloud::readPlayCount(uri, response, log());
    if (!text) co_return;  // the tile keeps the template's count and gets no click action
    // The tile may have been destroyed while the request ran, so the handle is resolved only now.
    GameObject* tile = numofplays.get();
    if (!tile) co_return;
    if (engine::Text* count = countLabel(*tile)) count->text = *text;
    // The listener holds copies of the name and the count text, and a handle to the grid, so a
    // click after the grid is gone does nothing. The call is virtual, so a my-games tile runs that
    // grid's own ItemClicked.
    if (auto* button = tile->getComponent<engine::Button>())
        button->onClick.addListener([self = engine::Handle<GridViewGames>(this), scenename, shown = *text] {
            if (GridViewGames* grid = self.get()) grid->ItemClicked(scenename, shown);
        });
}

void GridViewGames::ItemClicked(const std::string& s, const std::string& numoftimes) {
    passednums = numoftimes;
    scenenamexs = s;
    gridscreen = scene().name();
    showInterstitialIfLoaded();
    startTask(openGameViewLater());
}

engine::Task GridViewGames::openGameViewLater() {
    co_await engine::WaitForSeconds{kOpenDelaySeconds};
    engine().loadScreen(catalogue::kGameViewScreen);
}

void GridViewGames2::start() {
    initialiseAds();
    const auto account = level::DataFolder(engine().dataDir()).readAccount();
    if (!account) return;  // not signed in: no request, no tile
    log().info("kauser");
    // The base is named because both base classes have an api_ member, and the plain name would be
    // ambiguous. The list request and the tile building then run as separate tasks.
    startTask(GetRequest2(GameListDownloads::api_.checkGames2(account->email).url));
    loadstartnew();
}

void GridViewGames2::ItemClicked(const std::string& s, const std::string& numoftimes) {
    passednums = numoftimes;
    scenenamexs = s;
    gridscreen = scene().name();
    showInterstitialIfLoaded();
    engine().loadScreen(catalogue::kGameViewScreen);
}

// Counts the lines that contain the account e-mail and whose text before the first ";" equals the
// file's stem. For "maze.png" a line starting "maze;" can count, while "maze2;" cannot; a line
// without ";" is compared whole. Two matching lines give two tiles, and none gives 0, which skips
// the file without ending the building. Both files are read again for each thumbnail.
base::Result<int> GridViewGames2::tilesFor(const std::filesystem::path& file) {
    const level::DataFolder folder(engine().dataDir());
    auto lines = catalogue::readAllLines(folder.myGamesFile());
    if (!lines) return lines.error();
    const auto account = folder.readAccount();
    if (!account) return base::Error{"no account e-mail in " + folder.accountFile().string()};
    const std::string game = file.stem().string();
    int tiles = 0;
    for (const auto& line : *lines) {
        if (line.find(account->email) == std::string::npos) continue;
        if (line.substr(0, line.find(';')) == game) ++tiles;
    }
    return tiles;
}
