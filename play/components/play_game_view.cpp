#include "play/components/play_game_view.h"

#include "account/components/show_adsx.h"
#include "catalogue/components/grid_view_games.h"
#include "catalogue/my_games_file.h"
#include "catalogue/screen_names.h"
#include "cloud/backend_replies.h"
#include "level/data_folder.h"
#include "play/liked_games.h"

void PlayGameView::start() {
    const std::string game = GridViewGames::scenenamexs;
    if (engine::Text* name = textView.get()) name->text = game;
    if (!http_ || !images_) {
        log().error("PlayGameView: no HTTP client or image loader is wired in");
        return;
    }
    startTask(showThumbnail(game));
    if (engine::Text* plays = playtimes.get()) plays->text = GridViewGames::passednums;
    // The grid's count is as old as the grid; the backend's includes the plays since then, the
    // one just played among them.
    startTask(GetPlayCount(api_.checkScorePerGame(game).url));
    showLikeState(play::LikedGames(engine().dataDir()).contains(game) ? LikeState::Liked : LikeState::NotLiked);
    startTask(GetRequest(api_.checkLikesPerGame(game).url));
    initialiseAds();
    showAuthor(game);
}

engine::Task PlayGameView::showThumbnail(std::string game) {
    // The grid and the loader store the picture as "images/" + name + ".png"; the name is used
    // whole, dots and all, so "castle.v2" never shows the picture of "castle".
    const auto path = level::DataFolder(engine().dataDir()).thumbnail(game);
    if (!path) {
        log().info(path.error().message);
        co_return;
    }
    engine::Result<engine::Image> picture = co_await images_->loadPng(*path, engine::kThumbnailImageLimits);
    if (!picture) {
        log().info("no thumbnail for " + game + ": " + picture.error().message);
        // Not stored yet (a game opened from a link before the hub listed it): the backend's
        // picture is shown, not kept; the hub's loader stores pictures for the grid.
        auto request = api_.thumbnail(game);
        request.maxResponseBytes = cloud::kFileReplyCap;
        const engine::HttpResponse reply = co_await http_->start(std::move(request));
        if (!reply.ok() || reply.status != 200) co_return;
        picture = co_await images_->decodePng(reply.body, engine::kThumbnailImageLimits);
        if (!picture) {
            log().info("the backend's thumbnail for " + game + " does not decode: " + picture.error().message);
            co_return;
        }
    }
    if (engine::UiImage* image = imageView.get())
        image->sprite = std::make_shared<const engine::Sprite>(
            engine::Sprite{game, std::make_shared<const engine::Image>(std::move(picture).value())});
}

void PlayGameView::showAuthor(const std::string& game) {
    const auto lines = catalogue::readAllLines(level::DataFolder(engine().dataDir()).myGamesFile());
    if (!lines) return;  // the author keeps its authored text
    if (const auto author = catalogue::authorOf(*lines, game))
        if (engine::Text* label = usergm.get()) label->text = *author;
}

engine::Task PlayGameView::GetRequest(std::string uri) {
    auto request = engine::HttpRequest::get(uri);
    request.maxResponseBytes = cloud::kCountReplyCap;
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    const auto text = cloud::readLikeCount(uri, response, log());
    if (!text) co_return;  // the label and the advert stay as they were
    if (engine::GameObject* likes = scene().find(kLikesButtonName))
        if (auto* label = likes->getComponentInChildren<engine::Text>()) label->text = *text;
    showInterstitialIfLoaded();
}

engine::Task PlayGameView::GetPlayCount(std::string uri) {
    auto request = engine::HttpRequest::get(uri);
    request.maxResponseBytes = cloud::kCountReplyCap;
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    const auto text = cloud::readPlayCount(uri, response, log());
    if (!text) co_return;  // the grid's count stays
    if (engine::Text* plays = playtimes.get()) plays->text = *text;
}

void PlayGameView::addlikees() {
    if (!http_ || hasLiked()) return;
    showLikeState(LikeState::Sending);
    startTask(addlikes(GridViewGames::scenenamexs));
}

engine::Task PlayGameView::addlikes(std::string game) {
    auto request = api_.addLikes(game);
    request.maxResponseBytes = cloud::kPostReplyCap;
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    if (!cloud::readFormPost(response, log())) {
        showLikeState(LikeState::NotLiked);  // not counted: the player may try again
        co_return;
    }
    // Counted: remembered, so this device does not count it again. A list that cannot be written
    // still holds the like for this visit.
    if (auto remembered = play::LikedGames(engine().dataDir()).add(game); !remembered)
        log().warning("the like of " + game + " is not remembered: " + remembered.error().message);
    showLikeState(LikeState::Liked);
    startTask(GetRequest(api_.checkLikesPerGame(game).url));
}

void PlayGameView::showLikeState(LikeState state) {
    like_ = state;
    if (engine::Text* caption = likeCaption.get()) {
        if (!authoredCaptionColour_) authoredCaptionColour_ = caption->color;
        const bool liked = state != LikeState::NotLiked;
        caption->text = liked ? kLikedCaption : kLikeCaption;
        caption->fontStyle = liked ? engine::FontStyle::Bold : engine::FontStyle::Normal;
        caption->color = liked ? engine::ui::theme().accent : *authoredCaptionColour_;
    }
}

void PlayGameView::PlayGame() { PlayGameIn(catalogue::kPlayScreen); }

void PlayGameView::PlayGameIn(const std::string& screen) {
    if (http_) startTask(Upload(GridViewGames::scenenamexs));
    showInterstitialIfLoaded();
    engine().loadScreen(screen);
}

engine::Task PlayGameView::Upload(std::string game) {
    auto request = api_.addScore(game);
    request.maxResponseBytes = cloud::kPostReplyCap;
    // The request is on its way once started; this task may end with the screen before it answers.
    const engine::HttpResponse response = co_await http_->start(std::move(request));
    (void)cloud::readFormPost(response, log());
}

void PlayGameView::initialiseAds() {
    if (!ads) return;
    ads->initialize({});  // nothing is done when it completes
    interstitialAd = ads->placement(ShowAdsx::kInterstitialPlacement);
}

void PlayGameView::showInterstitialIfLoaded() {
    if (interstitialAd) interstitialAd->show();  // nothing when none is loaded
}
