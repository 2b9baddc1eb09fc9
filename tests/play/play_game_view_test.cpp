// The detail view of a chosen game against a real plovik-server (and a recording server for the
// replies the real one never gives): what it shows, likes and plays.
#include <gtest/gtest.h>

#include <set>

#include "catalogue/components/grid_view_games.h"
#include "play/components/play_game_view.h"
#include "server/testing/http_client.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/platform_http/loopback_server.h"

namespace {

using cattest::CatalogueFixture;
using engine::GameObject;
using test_http::LoopbackServer;
using test_http::RecordedRequest;
using test_http::ServerAction;

// Each run of the builder makes the objects anew and wires them into a new PlayGameView. Tests
// that load kStartScreen again count on this to get a second visit with a view that has no state
// of its own from the first.
void openView(CatalogueFixture& fx) {
    fx.open([&fx](engine::Scene& s) {
        // The return type is spelled out because plain deduction would drop the reference and hand
        // back a copy of the Text, so later wiring would not reach the one in the scene.
        auto text = [&s](const char* name, const char* authored) -> engine::Text& {
            auto& t = s.createObject(name).addComponent<engine::Text>();
            t.text = authored;
            return t;
        };
        auto& name = text("Name", "");
        // The authored words mark a label nobody has written to: "a player" still showing means no
        // author was found, just as "?" on the count below means no likes were read.
        auto& author = text("Author", "a player");
        auto& plays = text("Plays", "");
        auto& image = s.createObject("Picture").addComponent<engine::UiImage>();
        GameObject& likes = s.createObject(PlayGameView::kLikesButtonName);
        likes.addComponent<engine::Button>();
        s.createObject("Icon", &likes);
        // Count is made before LikeCaption because both are Texts under the likes button and
        // likesShown takes the first one found there. Swapped, it would read the caption instead
        // of the number.
        s.createObject("Count", &likes).addComponent<engine::Text>().text = "?";
        auto& caption = s.createObject("LikeCaption", &likes).addComponent<engine::Text>();
        caption.text = "authored";
        auto& view = s.createObject("View").addComponent<PlayGameView>(fx.http.get(), fx.api(), fx.images.get());
        view.textView = name;
        view.usergm = author;
        view.playtimes = plays;
        view.imageView = image;
        view.likeCaption = caption;
    });
}

// Searches the children too, so it serves plain labels, which hold their own Text, as well as the
// likes button, whose number sits on a child. The named object must exist, since nothing here
// checks for null.
std::string textOf(CatalogueFixture& fx, const char* name) {
    return fx.scene().find(name)->getComponentInChildren<engine::Text>()->text;
}
std::string likesShown(CatalogueFixture& fx) { return textOf(fx, PlayGameView::kLikesButtonName); }
// Looked up afresh on each call, because loading the screen again replaces the view. Do not keep
// the reference across a load.
PlayGameView& viewOf(CatalogueFixture& fx) { return *fx.scene().find("View")->getComponent<PlayGameView>(); }
// Null means the image has no sprite, which is how the builder leaves it. The pointer does not own
// the texture, so use it before the sprite can change.
const engine::Image* picture(CatalogueFixture& fx) {
    const auto& sprite = fx.scene().find("Picture")->getComponent<engine::UiImage>()->sprite;
    return sprite ? sprite->texture.get() : nullptr;
}

// The server's counts of game, asked directly.
std::string countOf(CatalogueFixture& fx, const std::string& query) {
    // The port is what follows the last colon, since the scheme has a colon of its own: an address
    // ending in ":8123" gives 8123. The request goes through a separate client, so the answer does
    // not depend on what the view has read or shown.
    const std::string url = fx.backend;
    const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    server::testing::HttpClient client("127.0.0.1", port);
    return client.request("GET", query).body;
}

// These are static fields that outlive a fixture, so each test sets them before it opens the view;
// otherwise the choice of an earlier test would still stand.
void choose(const std::string& game, const std::string& shown) {
    GridViewGames::scenenamexs = game;
    GridViewGames::passednums = shown;
}

TEST(PlayGameView, ShowsTheChosenGameItsPictureAuthorAndLikes) {
    CatalogueFixture fx;
    // A seed is the name, the plays and then the likes. Counts are shown shortened, so 1500 likes
    // read "1.5k".
    fx.useSeededServer({{"castle", 1500, 1500}});
    cattest::storeThumbnails(fx.dataDir, {"castle"});
    // One "game;author" pair a line. The tower line between the two castle lines shows that the
    // match goes by game and not by position in the file.
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "mygames.txt",
                                               "castle;first@x.com\ntower;t@x.com\ncastle;second@x.com\n"));
    choose("castle", "1.5k");
    openView(fx);
    fx.frames(3);
    EXPECT_EQ(textOf(fx, "Name"), "castle");
    EXPECT_EQ(textOf(fx, "Plays"), "1.5k");
    EXPECT_EQ(textOf(fx, "Author"), "second@x.com");  // the later line wins
    EXPECT_EQ(likesShown(fx), "1.5k");
    ASSERT_NE(picture(fx), nullptr);
    EXPECT_EQ(picture(fx)->width, 576);
    EXPECT_EQ(picture(fx)->height, 1024);
}

TEST(PlayGameView, APictureNotStoredYetComesFromTheBackendAndIsNotKept) {
    CatalogueFixture fx;
    // No thumbnails are put into the data folder here, so a picture that shows can only have come
    // from the server.
    fx.useSeededServer({{"castle", 3, 1}});
    choose("castle", "3");  // opened from a link: the hub never stored its picture
    openView(fx);
    fx.frames(4);
    ASSERT_NE(picture(fx), nullptr);
    EXPECT_EQ(picture(fx)->width, 576);
    EXPECT_FALSE(fx.dataExists("images/castle.png"));
}

TEST(PlayGameView, ALikeCountsOnceFromThisDeviceAndTheLabelFollowsAndPlayCountsOnePlay) {
    CatalogueFixture fx;
    fx.useSeededServer({{"castle", 5, 41}});
    choose("castle", "5");
    openView(fx);
    fx.frames(3);
    EXPECT_EQ(likesShown(fx), "41");
    EXPECT_EQ(textOf(fx, "LikeCaption"), PlayGameView::kLikeCaption);
    EXPECT_FALSE(viewOf(fx).hasLiked());
    // The first call marks the like as under way, and that alone has to stop the second, because
    // no frame runs between them and no reply can have arrived.
    viewOf(fx).addlikees();
    viewOf(fx).addlikees();  // the second press, while the first is on its way, sends nothing
    fx.frames(4);
    EXPECT_EQ(fx.capture.count("Form upload complete!"), 1u);
    // The seeded 41 plus one like is 42. Two likes sent would have made it 43, here and on the
    // server.
    EXPECT_EQ(likesShown(fx), "42");
    EXPECT_NE(countOf(fx, "/api/checklikespergame?gamename=castle").find("\"likes\":\"42\""), std::string::npos);
    EXPECT_EQ(textOf(fx, "LikeCaption"), PlayGameView::kLikedCaption);
    EXPECT_EQ(fx.readData("likedgames.txt"), "castle\n");
    viewOf(fx).addlikees();  // and once it is counted, neither
    fx.frames(4);
    EXPECT_EQ(fx.capture.count("Form upload complete!"), 1u);

    viewOf(fx).PlayGame();
    // PlayGame asks for the screen and the change comes with the next frame, hence exactly one
    // frame and not zero.
    EXPECT_EQ(fx.framesUntilScreen(catalogue::kPlayScreen, 1), 1);
    // The play was sent before the screen changed; the server counts it whatever the view saw.
    fx.frames(1);  // the next frame settles what is in flight
    EXPECT_EQ(countOf(fx, "/api/checkscorepergame?gamename=castle"), R"({"gamename":"castle","played":"6"})");
}

TEST(PlayGameView, LikeRepliesThatCannotBeReadLeaveTheLabel) {
    // An empty logged means that no log line is checked for that case.
    struct Case {
        const char* name;
        ServerAction reply;
        std::string shown;
        std::string logged;
    };
    // An empty or absent count is read as zero and replaces the "?". A count that is no number, or
    // an HTTP error, keeps the "?" and logs an error naming the query.
    const Case cases[] = {
        {"empty count", ServerAction::reply(200, "OK", R"({"played":"","likes":""})"), "0", ""},
        {"no count", ServerAction::reply(200, "OK", "{}"), "0", ""},
        {"not a number", ServerAction::reply(200, "OK", R"({"played":"many"})"), "?",
         "checklikespergame?gamename=castle: Error: count is not a whole number"},
        {"server error", ServerAction::reply(503, "Service Unavailable", ""), "?",
         "checklikespergame?gamename=castle: HTTP Error: HTTP/1.1 503 Service Unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every request gets the same reply, the picture's included, so the view also has to bear
        // a picture that is no image. The server is declared before the fixture and so is
        // destroyed after it, which keeps it there for as long as the view may ask.
        LoopbackServer backend([&](const RecordedRequest&) { return c.reply; });
        CatalogueFixture fx;
        fx.useBackend(backend.url(""));
        choose("castle", "1");
        openView(fx);
        fx.frames(3);
        EXPECT_EQ(likesShown(fx), c.shown);
        if (!c.logged.empty()) {
            EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Error, c.logged));
        }
        // The two reads travel side by side, in either order, beside the picture that is not
        // stored on this device yet.
        std::set<std::string> asked;
        for (const auto& rq : backend.requests()) asked.insert(rq.target);
        // The number is checked beside the set because a set would hide a request that was sent
        // twice.
        EXPECT_EQ(backend.requests().size(), 3u);
        EXPECT_EQ(asked, (std::set<std::string>{"/api/checklikespergame?gamename=castle",
                                                "/api/checkscorepergame?gamename=castle", "/images/castle.png"}));
    }
}

TEST(PlayGameView, TheWholeNameFindsThePictureAndMissingFilesLeaveWhatWasAuthored) {
    CatalogueFixture fx;
    fx.useSeededServer({});
    // "castle.v2" is a game of its own; "castle" is another one with another picture.
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "images" / "castle.v2.png", cattest::pngOf(4, 8, engine::Vec4(1))));
    // The two pictures differ in width so that the result tells which file was read: 4 is
    // castle.v2's own, while a name cut at its dot would find this one and give 2.
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "images" / "castle.png", cattest::pngOf(2, 2, engine::Vec4(0))));
    choose("castle.v2", "0");
    openView(fx);
    fx.frames(3);
    ASSERT_NE(picture(fx), nullptr);
    EXPECT_EQ(picture(fx)->width, 4);
    EXPECT_EQ(textOf(fx, "Author"), "a player");  // no "mygames.txt"

    // Neither the data folder nor the server has this game. The reloaded screen starts with an
    // image without a sprite, and it has to stay so.
    choose("gone", "0");
    ASSERT_TRUE(fx.engine->loadScreenNow(CatalogueFixture::kStartScreen));
    fx.frames(3);
    EXPECT_EQ(picture(fx), nullptr);
    EXPECT_EQ(textOf(fx, "Name"), "gone");
}

}  // namespace

namespace {

TEST(PlayGameView, ALoadedInterstitialShowsOnceTheLikesAreReadAndAFailedReadLeavesIt) {
    {
        SCOPED_TRACE("the likes are read");
        CatalogueFixture fx;
        fx.useSeededServer({{"castle", 2, 9}});
        fx.adverts = true;
        choose("castle", "2");
        openView(fx);
        // The view gets its adverts before any frame has run, so they are in place when it starts.
        viewOf(fx).ads = fx.ads.get();
        platform::ads::Placement& ad = fx.loadedInterstitial();  // the frames this takes start the view
        fx.frames(3);
        EXPECT_EQ(likesShown(fx), "9");
        EXPECT_TRUE(ad.isShowing());
        EXPECT_EQ(viewOf(fx).interstitialAd, &ad);
    }
    {
        SCOPED_TRACE("the likes query fails");
        // The game list and the picture are answered properly, and everything else, the likes
        // query included, fails with a 500.
        LoopbackServer backend([](const RecordedRequest& rq) {
            if (rq.target == "/api/checkgames")
                return ServerAction::reply(200, "OK", R"([{"gamename":"castle","username":"a@b"}])");
            if (rq.target == "/images/castle.png") return ServerAction::reply(200, "OK", cattest::thumbnailFor("castle"));
            return ServerAction::reply(500, "Internal Server Error", "");
        });
        CatalogueFixture fx;
        fx.useBackend(backend.url(""));
        fx.adverts = true;
        choose("castle", "2");
        openView(fx);
        viewOf(fx).ads = fx.ads.get();
        platform::ads::Placement& ad = fx.loadedInterstitial();
        fx.frames(3);
        EXPECT_EQ(likesShown(fx), "?");
        EXPECT_FALSE(ad.isShowing());
        // The advert was not used up by the failed read, so it is still there for Play to show.
        EXPECT_TRUE(ad.isLoaded());
        // Play shows it, then opens the play screen (beneath it).
        viewOf(fx).PlayGame();
        EXPECT_TRUE(ad.isShowing());
        EXPECT_EQ(fx.framesUntilScreen(catalogue::kPlayScreen, 1), 1);
    }
}

}  // namespace

namespace {

// The play count the grid showed is as old as the grid; the view shows the backend's, which counts
// the play just played, and keeps the grid's when that cannot be read.
TEST(PlayGameView, ShowsTheBackendsPlayCountOverTheOneTheGridShowed) {
    struct Case {
        const char* name;
        ServerAction reply;
        std::string shown;
    };
    // The grid's "3" is the fallback: it stays when the reply is an error or no number. A readable
    // reply replaces it, 1500 becoming "1.5k" and an absent count "0".
    const Case cases[] = {
        {"the backend's count", ServerAction::reply(200, "OK", R"({"gamename":"castle","played":"1500"})"), "1.5k"},
        {"no count yet", ServerAction::reply(200, "OK", "{}"), "0"},
        {"not a number", ServerAction::reply(200, "OK", R"({"played":"many"})"), "3"},
        {"server error", ServerAction::reply(503, "Service Unavailable", ""), "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer backend([&](const RecordedRequest& rq) {
            if (rq.target.starts_with("/api/checkscorepergame?")) return c.reply;
            // The likes query accepts its number under "played" too, though the real server sends
            // it under "likes". The 7 shows that a failed play count does not disturb the likes.
            return ServerAction::reply(200, "OK", R"({"played":"7"})");
        });
        CatalogueFixture fx;
        fx.useBackend(backend.url(""));
        choose("castle", "3");
        openView(fx);
        fx.frames(3);
        EXPECT_EQ(textOf(fx, "Plays"), c.shown);
        EXPECT_EQ(likesShown(fx), "7");
    }
}

// Played, then back on the detail: the count includes that play (the real server counts it).
TEST(PlayGameView, BackFromThePlayScreenTheCountIncludesThePlay) {
    CatalogueFixture fx;
    fx.useSeededServer({{"castle", 3, 0}});
    choose("castle", "3");
    openView(fx);
    fx.frames(3);
    EXPECT_EQ(textOf(fx, "Plays"), "3");
    viewOf(fx).PlayGame();
    ASSERT_EQ(fx.framesUntilScreen(catalogue::kPlayScreen, 1), 1);
    // The grid's choice is not made again and still says "3", so the 4 expected below (3 plus this
    // play) must come from the backend.
    ASSERT_TRUE(fx.engine->loadScreenNow(CatalogueFixture::kStartScreen));
    fx.frames(3);
    EXPECT_EQ(textOf(fx, "Plays"), "4");
}

// The like is remembered in the data folder: a later visit shows "Liked" at once and sends no
// like; another game is not liked; a like that fails is not remembered and can be sent again.
TEST(PlayGameView, ALikeIsRememberedAcrossVisitsAndAFailedOneCanBeSentAgain) {
    // Declared before the server because its handler refers to it. The first like is answered with
    // a 500 and the later ones with success.
    int likeAnswers = 0;
    LoopbackServer backend([&](const RecordedRequest& rq) {
        if (rq.target.starts_with("/api/addlikes?"))
            return ++likeAnswers == 1 ? ServerAction::reply(500, "Internal Server Error", "")
                                      : ServerAction::reply(200, "OK", "ok");
        return ServerAction::reply(200, "OK", R"({"played":"2"})");
    });
    // Counts the likes that reached the server, whether or not they were answered with success.
    const auto likesSent = [&] {
        size_t n = 0;
        for (const auto& rq : backend.requests()) n += rq.target.starts_with("/api/addlikes?") ? 1 : 0;
        return n;
    };
    CatalogueFixture fx;
    fx.useBackend(backend.url(""));
    choose("castle", "2");
    openView(fx);
    fx.frames(3);

    viewOf(fx).addlikees();
    EXPECT_EQ(textOf(fx, "LikeCaption"), PlayGameView::kLikedCaption) << "shown while it is on its way";
    fx.frames(4);
    EXPECT_EQ(likesSent(), 1u);
    // The failure takes back the caption that was shown early, and nothing is written to the data
    // folder, so the next press may send again.
    EXPECT_FALSE(viewOf(fx).hasLiked());
    EXPECT_EQ(textOf(fx, "LikeCaption"), PlayGameView::kLikeCaption);
    EXPECT_FALSE(fx.dataExists("likedgames.txt"));

    viewOf(fx).addlikees();
    fx.frames(4);
    EXPECT_EQ(likesSent(), 2u);
    EXPECT_EQ(fx.readData("likedgames.txt"), "castle\n");

    // The totals run on from the two likes already sent. Castle is remembered, so its press leaves
    // 2; tower is new and makes 3; the second round finds both remembered and stays at 3.
    const struct {
        const char* game;
        const char* caption;
        size_t likesAfterAPress;
    } visits[] = {{"castle", PlayGameView::kLikedCaption, 2}, {"tower", PlayGameView::kLikeCaption, 3},
                  {"castle", PlayGameView::kLikedCaption, 3}, {"tower", PlayGameView::kLikedCaption, 3}};
    for (const auto& v : visits) {
        SCOPED_TRACE(v.game);
        choose(v.game, "2");
        // Loading the screen builds a new view, so a "Liked" caption has to come from what was
        // remembered and not from the old view.
        ASSERT_TRUE(fx.engine->loadScreenNow(CatalogueFixture::kStartScreen));
        fx.frames(3);
        EXPECT_EQ(textOf(fx, "LikeCaption"), v.caption);
        viewOf(fx).addlikees();
        fx.frames(4);
        EXPECT_EQ(likesSent(), v.likesAfterAPress);
    }
    // One line for each liked game, in the order they were liked, and none twice despite the
    // repeated presses.
    EXPECT_EQ(fx.readData("likedgames.txt"), "castle\ntower\n");
}

}  // namespace
