#pragma once
// The detail view of the published game chosen in a grid (GridViewGames::scenenamexs and
// passednums), on the screen "GameView". When it starts it shows the game's name, its stored
// thumbnail, the play count the grid showed, the author "mygames.txt" names for it, and asks the
// backend for the play count and the like count, which goes into the label under the object
// "btnLikes". addlikees (the like button) sends this device's one like and refreshes the count;
// PlayGame (the Play button) counts one play and opens "testplayer" without waiting for the answer.
//
// Frame-loop thread only. The HTTP client and the image loader are borrowed (main owns them) and
// must outlive the component's tasks; without them the view logs so and shows only the name. The labels and the image are weak handles set by the layout;
// a missing one is passed over. Backend failures are only logged; the labels keep what they showed.
// A thumbnail or "mygames.txt" that is missing or unreadable leaves the authored picture or author.
// The interstitial, when one is loaded, shows after each like count read and before Play opens the
// play screen.
//
// The play count shown first is the grid's, then the backend's own (read when the view opens), so
// a return from the play screen shows the play just counted. A like is taken once per device: the
// games liked here are kept in "likedgames.txt" (play/liked_games.h); a liked game's caption reads
// "Liked" and a further press sends nothing. A like whose request fails can be sent again.
#include <optional>
#include <string>

#include "cloud/backend_api.h"
#include "platform/ads.h"
#include "platform/engine.h"

class PlayGameView : public engine::Component {
public:
    // The object whose first label, on it or below it, shows the like count.
    static constexpr const char* kLikesButtonName = "btnLikes";
    // The caption under the like count: before and after this device's like.
    static constexpr const char* kLikeCaption = "likes";
    static constexpr const char* kLikedCaption = "Liked";

    PlayGameView(engine::HttpClient* http, cloud::BackendApi api, engine::ImageLoader* images)
        : http_(http), api_(std::move(api)), images_(images) {}
    const char* typeName() const override { return "PlayGameView"; }

    engine::Handle<engine::Text> textView;   // the game's name
    engine::Handle<engine::Text> usergm;     // the author
    engine::Handle<engine::UiImage> imageView;  // the thumbnail
    engine::Handle<engine::Text> playtimes;  // the play count
    engine::Handle<engine::Text> likeCaption;  // "likes" or "Liked"; optional
    platform::ads::Ads* ads = nullptr;       // wiring: main's adverts; none, no advert
    platform::ads::Placement* interstitialAd = nullptr;  // "Interstitial Ad", taken when it starts

    void start() override;
    // The like button: one like for the chosen game.
    void addlikees();
    // The Play button: one play, then "testplayer".
    void PlayGame();
    // The same in another play screen (the vehicle mode's "Drive"): one play, the interstitial,
    // then `screen`.
    void PlayGameIn(const std::string& screen);
    // Whether this device has liked the chosen game (or its like is on its way): a press sends
    // nothing more.
    bool hasLiked() const { return like_ != LikeState::NotLiked; }

    // Reads the like count from uri and shows it.
    engine::Task GetRequest(std::string uri);
    // Sends one like for game, then refreshes the count.
    engine::Task addlikes(std::string game);
    // Sends one play for game.
    engine::Task Upload(std::string game);
    // Reads the play count from uri and shows it in playtimes.
    engine::Task GetPlayCount(std::string uri);

private:
    enum class LikeState { NotLiked, Sending, Liked };
    void showLikeState(LikeState state);

    engine::Task showThumbnail(std::string game);
    void showAuthor(const std::string& game);
    void initialiseAds();
    void showInterstitialIfLoaded();

    engine::HttpClient* http_;
    cloud::BackendApi api_;
    engine::ImageLoader* images_;
    LikeState like_ = LikeState::NotLiked;
    std::optional<engine::Vec4> authoredCaptionColour_;  // the caption's colour before a like
};
