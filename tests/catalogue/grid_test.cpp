// The game grids: tiles from the stored thumbnails, play counts from a real plovik-server (or a
// recording server for replies the real one never gives), taps, the my-games filter and its list
// refresh.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "catalogue/components/grid_view_games.h"
#include "catalogue/image_folder.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/forged_png.h"
#include "tests/platform_http/loopback_server.h"

namespace {

using cattest::CatalogueFixture;
using cattest::SeedGame;
using engine::GameObject;
using test_http::LoopbackServer;
using test_http::RecordedRequest;
using test_http::ServerAction;

constexpr int kFramesPerSecond = 60;

// Child order matters here: the helpers below read the name from a tile's child 0, the picture
// from child 1 and the count from child 1 of child 2, and they take the grid's first child to be
// the template. The count starts as "-" so that a tile whose count was never filled in can be told
// from one showing "0".
template <class Grid>
void openGrid(CatalogueFixture& fx) {
    // This runs on every load of the start screen, so each load gets a new grid. It reads http,
    // images and the backend address at that moment, after open() has made the clients.
    fx.open([&fx](engine::Scene& s) {
        GameObject& loading = s.createObject("Loading");
        GameObject& grid = s.createObject("Grid");
        GameObject& tile = s.createObject("Tile", &grid);
        tile.addComponent<engine::Button>();
        s.createObject("Name", &tile).addComponent<engine::Text>();
        s.createObject("Picture", &tile).addComponent<engine::UiImage>();
        GameObject& badge = s.createObject("Badge", &tile);
        s.createObject("Icon", &badge);
        s.createObject("Count", &badge).addComponent<engine::Text>().text = "-";
        grid.addComponent<Grid>(fx.http.get(), fx.api(), fx.images.get()).loading = loading;
    });
}

// The reference belongs to the scene that is loaded now. After loadScreenNow, call this again
// instead of keeping the old one.
GridViewGames& gridOf(CatalogueFixture& fx) { return *fx.scene().find("Grid")->getComponent<GridViewGames>(); }

// The tiles after the template, in child order.
std::vector<GameObject*> tiles(CatalogueFixture& fx) {
    // Needs the template to be there: with no children at all, begin() + 1 would be out of range.
    auto all = fx.scene().find("Grid")->children();
    return std::vector<GameObject*>(all.begin() + 1, all.end());
}
std::string nameOf(GameObject* t) { return t->child(0).getComponent<engine::Text>()->text; }
std::string countOf(GameObject* t) { return t->child(2).child(1).getComponent<engine::Text>()->text; }
// Null means that the tile has no picture at the moment, either because none was loaded or because
// the grid let it go.
const engine::Image* pictureOf(GameObject* t) {
    const auto& sprite = t->child(1).getComponent<engine::UiImage>()->sprite;
    return sprite ? sprite->texture.get() : nullptr;
}
// Tells whether a tap would do anything: a tile without a listener ignores it.
size_t clicksOf(GameObject* t) { return t->getComponent<engine::Button>()->onClick.listenerCount(); }
bool loadingShown(CatalogueFixture& fx) { return fx.scene().find("Loading") != nullptr; }

// The games' names in the order the folder lists their thumbnails.
std::vector<std::string> listingOrder(const CatalogueFixture& fx) {
    // Expected orders come from the listing itself, so no test relies on the order in which the
    // thumbnails were stored.
    std::vector<std::string> out;
    for (const auto& p : catalogue::listPngFiles(fx.dataDir / "images")) out.push_back(p.stem().string());
    return out;
}

TEST(GridViewGames, NoThumbnailLeavesTheGridEmptyAndTheIndicatorShown) {
    for (const bool folder : {false, true}) {
        CatalogueFixture fx;
        fx.useSeededServer({});
        if (folder) std::filesystem::create_directories(fx.dataDir / "images");
        // A file that is no PNG by its name must be passed over: it gives no tile and no entry in
        // listoffiles.
        ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "images" / "notes.txt", "not a thumbnail"));
        openGrid<GridViewGames>(fx);
        fx.frames(3);
        EXPECT_TRUE(tiles(fx).empty());
        EXPECT_TRUE(loadingShown(fx));
        EXPECT_TRUE(gridOf(fx).listoffiles.empty());
    }
}

TEST(GridViewGames, OneTilePerThumbnailInListingOrderWithItsPictureAndPlayCount) {
    CatalogueFixture fx;
    const std::vector<SeedGame> seeded = {{"a", 0}, {"b", 999}, {"c", 1000}, {"d", 1234}, {"e", 1500}};
    fx.useSeededServer(seeded);
    cattest::storeThumbnails(fx.dataDir, {"a", "b", "c", "d", "e"});
    openGrid<GridViewGames>(fx);
    // A few frames are enough even with a real server, because a frame waits for I/O within
    // settleBudget, 10 seconds unless a test changes it.
    fx.frames(4);
    const auto order = listingOrder(fx);
    const auto made = tiles(fx);
    ASSERT_EQ(made.size(), 5u);
    // Counts below 1000 are shown whole. From there they are shown in thousands, with at most two
    // decimals and no trailing zeros: 1234 is 1.234 thousand and shows as 1.23k, 1500 as 1.5k and
    // 1000 as 1k. None of these values tells rounding from cutting off.
    const std::map<std::string, std::string> shown = {{"a", "0"}, {"b", "999"}, {"c", "1k"}, {"d", "1.23k"}, {"e", "1.5k"}};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(nameOf(made[i]), order[i]);
        const engine::Image* picture = pictureOf(made[i]);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, 576);
        EXPECT_EQ(picture->height, 1024);
        const auto expected = engine::decodePng(cattest::thumbnailFor(order[i]));
        // One pixel stands for the whole picture, since a thumbnail has a single colour. The
        // expected one is decoded from the same PNG bytes, so both colours went through the same
        // 8-bit encoding.
        EXPECT_EQ(picture->pixel(5, 5), expected->pixel(5, 5));
        EXPECT_EQ(countOf(made[i]), shown.at(order[i]));
        EXPECT_EQ(clicksOf(made[i]), 1u);
    }
    EXPECT_FALSE(loadingShown(fx));
    EXPECT_EQ(gridOf(fx).listoffiles.size(), 5u);

    // A tap records the game and the text its tile shows, and opens the detail screen a second later.
    GameObject* e = made[static_cast<size_t>(std::find(order.begin(), order.end(), "e") - order.begin())];
    e->getComponent<engine::Button>()->press();
    EXPECT_EQ(GridViewGames::scenenamexs, "e");
    EXPECT_EQ(GridViewGames::passednums, "1.5k");
    // 60 - 5 = 55 frames after the tap the start screen must still be active; the detail screen
    // must then follow within 10 more. The margin on both sides keeps the check from depending on
    // the exact frame.
    fx.frames(kFramesPerSecond - 5);
    EXPECT_EQ(fx.screenName(), CatalogueFixture::kStartScreen);
    EXPECT_GE(fx.framesUntilScreen(catalogue::kGameViewScreen, 10), 0);
}

TEST(GridViewGames, ATileWhoseCountCannotBeReadKeepsTheTemplateCountAndCannotBeTapped) {
    // Two kinds of reply are told apart. An empty or absent "played" counts as zero plays and
    // leaves the tile usable; a value that is no number, or a failed request, leaves the
    // template's "-" and no tap listener.
    const std::map<std::string, ServerAction> replies = {
        {"empty", ServerAction::reply(200, "OK", R"({"played":"","gamename":"empty"})")},
        {"missing", ServerAction::reply(200, "OK", "{}")},
        {"words", ServerAction::reply(200, "OK", R"({"played":"lots"})")},
        {"failing", ServerAction::reply(500, "Internal Server Error", "")},
    };
    LoopbackServer backend([&](const RecordedRequest& rq) {
        // Everything after the first "=" is the game: "/api/checkscorepergame?gamename=words"
        // gives "words". Without a "=", npos + 1 wraps to 0, the whole target is looked up, and
        // the answer is 404.
        const std::string game = rq.target.substr(rq.target.find('=') + 1);
        return replies.count(game) ? replies.at(game) : ServerAction::reply(404, "Not Found", "");
    });
    // Declared after the backend, so it is destroyed first and its HTTP client is gone before the
    // server it talks to.
    CatalogueFixture fx;
    fx.useBackend(backend.url(""));
    cattest::storeThumbnails(fx.dataDir, {"empty", "missing", "words", "failing"});
    openGrid<GridViewGames>(fx);
    fx.frames(4);
    const auto made = tiles(fx);
    ASSERT_EQ(made.size(), 4u);
    for (GameObject* t : made) {
        const std::string game = nameOf(t);
        SCOPED_TRACE(game);
        const bool readable = game == "empty" || game == "missing";
        EXPECT_EQ(countOf(t), readable ? "0" : "-");
        EXPECT_EQ(clicksOf(t), readable ? 1u : 0u);
    }
    EXPECT_TRUE(fx.capture.contains(engine::LogLevel::Error,
                                    "checkscorepergame?gamename=failing: HTTP Error: HTTP/1.1 500 Internal Server Error"));
}

TEST(GridViewGames, AThumbnailThatIsNoPictureOrClaimsAHugeOneEndsTheBuildingAtItsTile) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const std::string real = cattest::thumbnailFor("x");
    // Each case must fail for its own reason: the signature, the claimed size or the missing data.
    // 60000 x 60000 claims 3.6 billion pixels; 4000 x 4000 claims only 16 million and must still
    // be refused, while the real 576 x 1024 passes.
    const Case cases[] = {
        {"not a PNG", "<html>502 Bad Gateway</html>", "courtunine not a PNG image"},
        {"claims 60000 x 60000", testsupport::withClaimedSize(real, 60000, 60000), "courtunine PNG image too large"},
        {"claims 4000 x 4000", testsupport::withClaimedSize(real, 4000, 4000), "courtunine PNG image too large"},
        {"cut short", real.substr(0, 200), "courtunine PNG image data too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case gives an empty log and data folder, so a reason logged by
        // one case cannot satisfy the next.
        CatalogueFixture fx;
        fx.useSeededServer({});
        cattest::storeThumbnails(fx.dataDir, {"p", "q", "r", "s"});
        // Read before the damage is done, so that order[1] is known to be the second file: one
        // good tile comes before it and two files after it must get none.
        const auto order = listingOrder(fx);
        {
            // Rewritten in place, so the listing keeps its order.
            std::ofstream bad(fx.dataDir / "images" / (order[1] + ".png"), std::ios::binary | std::ios::trunc);
            bad << c.bytes;
        }
        openGrid<GridViewGames>(fx);
        fx.frames(4);
        const auto made = tiles(fx);
        ASSERT_EQ(made.size(), 2u);  // the good one, and the one that failed; nothing after it
        EXPECT_EQ(nameOf(made[0]), order[0]);
        EXPECT_NE(pictureOf(made[0]), nullptr);
        EXPECT_EQ(nameOf(made[1]), order[1]);
        EXPECT_EQ(pictureOf(made[1]), nullptr);
        EXPECT_TRUE(fx.capture.containsSubstring(c.reason));
        EXPECT_TRUE(loadingShown(fx));
    }
}

// account becomes signingsuccess.txt, written as name;e-mail. myGames becomes mygames.txt, with
// one game;e-mail on each line.
struct MyGamesCase {
    const char* name;
    std::string account;
    std::string myGames;
    std::vector<std::string> tiles;  // sorted
};

TEST(GridViewGames2, OnlyTheUsersGamesGetTilesOnePerMatchingLine) {
    // The stored thumbnails are castle, tower and moat. In the first case tower's line has another
    // e-mail, and moat's two lines give two tiles from one file. That makes three tiles for three
    // files, so the indicator goes although tower has none: only the totals are compared. In the
    // last case "keep" has no thumbnail, so its matching line gives nothing.
    const MyGamesCase cases[] = {
        {"the account's lines", "Me;me@x.com",
         "castle;me@x.com\ntower;someone@else.org\nmoat;me@x.com\nmoat;me@x.com\n", {"castle", "moat", "moat"}},
        {"an empty e-mail matches every line", "Me;", "castle;a@b\ntower;c@d\nmoat;e@f\n", {"castle", "moat", "tower"}},
        {"no line names the game", "Me;me@x.com", "keep;me@x.com\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueFixture fx;
        fx.useSeededServer({});
        cattest::storeThumbnails(fx.dataDir, {"castle", "tower", "moat"});
        ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", c.account));
        ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "mygames.txt", c.myGames));
        openGrid<GridViewGames2>(fx);
        fx.frames(4);
        std::vector<std::string> names;
        for (GameObject* t : tiles(fx)) names.push_back(nameOf(t));
        // Sorted because the tiles follow the folder's listing, whose order is not fixed here.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.tiles);
        EXPECT_TRUE(fx.capture.contains("kauser"));
        // The indicator goes only when the tiles made equal the files listed.
        EXPECT_EQ(loadingShown(fx), names.size() != 3);
    }
}

TEST(GridViewGames2, WithoutAnAccountNothingIsAskedAndNothingShown) {
    for (const char* account : {"", "no separator"}) {
        SCOPED_TRACE(account);
        // Answers every request with success, so a request that should not have been made shows up
        // in requests() and not as an error.
        LoopbackServer backend([](const RecordedRequest&) { return ServerAction::reply(200, "OK", "[]"); });
        CatalogueFixture fx;
        fx.useBackend(backend.url(""));
        cattest::storeThumbnails(fx.dataDir, {"castle"});
        // The line and the thumbnail match each other, so only the unusable account can keep the
        // tile away.
        ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "mygames.txt", "castle;me@x.com\n"));
        // The empty string stands for no account file at all; the other case writes a file without
        // the ";" that sets off the e-mail.
        if (*account) {
            ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", account));
        }
        openGrid<GridViewGames2>(fx);
        fx.frames(4);
        EXPECT_TRUE(backend.requests().empty());
        EXPECT_TRUE(tiles(fx).empty());
        EXPECT_FALSE(fx.capture.contains("kauser"));
    }
}

TEST(GridViewGames2, RefreshesTheUsersListForTheNextVisitAndOpensTheDetailAtOnce) {
    CatalogueFixture fx;
    const std::string email = "me+1@x.com";
    fx.useSeededServer({{"tower", 7}, {"moat", 2}}, email);
    // Neither mygames.txt nor a thumbnail is stored, so what turns up later in the data folder was
    // fetched by this visit.
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", "Me;" + email));
    openGrid<GridViewGames2>(fx);
    fx.frames(4);
    EXPECT_TRUE(fx.capture.contains("trying to get debgames"));
    // The e-mail travels encoded, so "+" stays a plus.
    EXPECT_TRUE(fx.capture.containsSubstring("checkgames2?username=me%2B1%40x.com:\nReceived: "));
    EXPECT_EQ(fx.readData("mygames.txt"), "tower;" + email + "\nmoat;" + email + "\n");
    EXPECT_TRUE(tiles(fx).empty());  // built from what the folder held when the screen started
    // The check that may leave for the hub comes about 6 seconds in, as the next test measures.
    // After 7 seconds it has passed without leaving, and both games' files have arrived.
    fx.frames(7 * kFramesPerSecond);
    EXPECT_EQ(fx.fileCount("images"), 2);
    EXPECT_EQ(fx.fileCount("DownloadedLevels"), 2);
    EXPECT_EQ(fx.screenName(), CatalogueFixture::kStartScreen);  // 2 files, not 20

    // The next visit shows them; a tap opens the detail at once.
    ASSERT_TRUE(fx.engine->loadScreenNow(CatalogueFixture::kStartScreen));
    fx.frames(4);
    const auto made = tiles(fx);
    ASSERT_EQ(made.size(), 2u);
    // Either game may come first in the listing, so the tile is picked by its name.
    GameObject* tower = nameOf(made[0]) == "tower" ? made[0] : made[1];
    EXPECT_EQ(countOf(tower), "7");
    // The field is static and may still hold the right value from earlier; a different one first
    // proves that the tap sets it.
    GridViewGames::gridscreen = "elsewhere";
    tower->getComponent<engine::Button>()->press();
    EXPECT_EQ(GridViewGames::scenenamexs, "tower");
    EXPECT_EQ(GridViewGames::passednums, "7");
    EXPECT_EQ(GridViewGames::gridscreen, CatalogueFixture::kStartScreen) << "the detail's Back leads here";
    // Exactly one frame, where a GridViewGames tile waits about a second.
    EXPECT_EQ(fx.framesUntilScreen(catalogue::kGameViewScreen, 1), 1);
}

TEST(GridViewGames2, TwentyFilesAfterOneOfTheUsersThumbnailsLeaveForTheHub) {
    CatalogueFixture fx;
    fx.useSeededServer({{"mine"}}, "me@x.com");
    std::vector<std::string> others;
    // 19 stored thumbnails and the downloaded one for "mine" make exactly 20. Files of games that
    // are not the user's count as well.
    for (int i = 0; i < 19; ++i) others.push_back("other" + std::to_string(i));
    cattest::storeThumbnails(fx.dataDir, others);
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "signingsuccess.txt", "Me;me@x.com"));
    // An empty list, so no tile is due from the stored files; the visit is only about the download
    // and the count after it.
    ASSERT_TRUE(engine::files::writeFileAtomic(fx.dataDir / "mygames.txt", ""));
    openGrid<GridViewGames2>(fx);
    ASSERT_GE(fx.framesUntilScreen(catalogue::kHubScreen, 8 * kFramesPerSecond), 0);
    // Engine time, not wall time: the move to the hub comes 6 seconds after the clock began, and
    // the limit of 8 * 60 = 480 frames above leaves room for it.
    EXPECT_NEAR(fx.engine->time().time(), 6, 0.1);
    EXPECT_TRUE(fx.capture.contains("totalimgs are20"));
}

}  // namespace

namespace {

TEST(GridViewGames, ATapShowsALoadedInterstitialFirstAndOpensTheDetailBeneathIt) {
    CatalogueFixture fx;
    fx.useSeededServer({{"castle", 4}});
    cattest::storeThumbnails(fx.dataDir, {"castle"});
    // Must come before openGrid, because open() creates the ads object only when this is set.
    fx.adverts = true;
    openGrid<GridViewGames>(fx);
    // The screen's build function does not pass the adverts on, so the test hands them to the grid
    // after loading and before the first frame.
    gridOf(fx).ads = fx.ads.get();
    fx.frames(4);
    GridViewGames& grid = gridOf(fx);
    ASSERT_NE(grid.interstitialAd, nullptr);
    // The test has not initialized the adverts itself, so this shows that the grid did.
    EXPECT_TRUE(fx.ads->isInitialized());

    // Nothing loaded yet: the tap opens the detail without an advert.
    fx.scene().find("castle")->getComponent<engine::Button>()->press();
    ASSERT_GE(fx.framesUntilScreen(catalogue::kGameViewScreen, 70), 0);
    EXPECT_FALSE(fx.ads->placement("Interstitial Ad")->isShowing());

    // Loaded: the tap shows it at once, and the detail opens a second later beneath it.
    platform::ads::Placement& ad = fx.loadedInterstitial();
    ASSERT_TRUE(fx.engine->loadScreenNow(CatalogueFixture::kStartScreen));
    // The first tap left for the detail screen, and loading the start screen again built a new
    // grid without adverts. The grid reference taken earlier belongs to the old scene and must not
    // be used from here on.
    gridOf(fx).ads = fx.ads.get();
    fx.frames(4);
    fx.scene().find("castle")->getComponent<engine::Button>()->press();
    fx.frames(2);
    EXPECT_TRUE(ad.isShowing());
    EXPECT_EQ(fx.screenName(), CatalogueFixture::kStartScreen);
    ASSERT_GE(fx.framesUntilScreen(catalogue::kGameViewScreen, 70), 0);
    // One more frame on the new screen shows that the change of screen does not close the advert.
    fx.frames(1);
    EXPECT_TRUE(ad.isShowing());
}

}  // namespace

namespace {

// A grid of two columns of 200 x 200 tiles in a scrolled view that fills the canvas, as the hub
// lays it out.
void openScrolledGrid(CatalogueFixture& fx) {
    // The tile has the same child order as in openGrid, so the same helpers work on it. There is
    // no loading indicator here, so loadingShown says nothing about this grid.
    fx.open([&fx](engine::Scene& s) {
        GameObject& canvas = s.createObject("Canvas");
        canvas.addComponent<engine::Canvas>();
        canvas.addComponent<engine::RectTransform>();
        GameObject& view = s.createObject("View", &canvas);
        view.addComponent<engine::RectTransform>().stretch();
        GameObject& grid = s.createObject("Grid", &view);
        auto& gridRect = grid.addComponent<engine::RectTransform>();
        // The width of 400 holds the two columns of 200. The height starts at 0 and comes from the
        // ContentSizeFitter below, so the content grows with the tiles and can be scrolled.
        gridRect.place({0.5f, 1}, {400, 0});
        auto& layout = grid.addComponent<engine::GridLayoutGroup>();
        layout.cellSize = {200, 200};
        layout.constraintCount = 2;
        auto& fit = grid.addComponent<engine::ContentSizeFitter>();
        fit.verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
        auto& scroll = view.addComponent<engine::ScrollRect>();
        scroll.content = grid;
        GameObject& tile = s.createObject("Tile", &grid);
        tile.addComponent<engine::RectTransform>();
        tile.addComponent<engine::Button>();
        s.createObject("Name", &tile).addComponent<engine::Text>();
        s.createObject("Picture", &tile).addComponent<engine::UiImage>();
        GameObject& badge = s.createObject("Badge", &tile);
        s.createObject("Icon", &badge);
        s.createObject("Count", &badge).addComponent<engine::Text>().text = "-";
        grid.addComponent<GridViewGames>(fx.http.get(), fx.api(), fx.images.get());
    });
}

}  // namespace

TEST(GridViewGames, PicturesAreHeldOnlyNearTheViewAndFollowTheScroll) {
    CatalogueFixture fx;
    fx.useSeededServer({});
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) names.push_back("g" + std::to_string(100 + i));
    cattest::storeThumbnails(fx.dataDir, names);
    // Replaced by the listing's order, so that names[i] belongs to made[i].
    names = listingOrder(fx);
    // 600 / 200 = 3 rows of 2 tiles, which is where the 6 in the checks below comes from. It is
    // set before the grid is opened, since the layout depends on it.
    fx.screenSize = {400, 600};  // three rows of tiles on screen
    openScrolledGrid(fx);
    ASSERT_TRUE(fx.runUntil([&] { return tiles(fx).size() == 60 && !gridOf(fx).buildingTiles(); }, 200));
    fx.frames(30);  // no frame is drawn: the grid places its tiles itself

    // Every tile is made and named; pictures are held for the view and a screen around it
    // (the cell behind the template counts as one), not for all sixty.
    const auto made = tiles(fx);
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(nameOf(made[i]), names[i]);
    for (size_t i = 0; i < 6; ++i) EXPECT_NE(pictureOf(made[i]), nullptr) << names[i];
    EXPECT_EQ(pictureOf(made.back()), nullptr);
    const size_t held = gridOf(fx).picturesHeld();
    EXPECT_GE(held, 6u);
    // 24 is four screens of 6 tiles: room for the view and its surroundings, yet far below the 60
    // a grid that keeps everything would hold.
    EXPECT_LE(held, 24u);

    // Scrolled to the end: the last tiles get their pictures, the first let theirs go.
    auto* scroll = fx.scene().find("View")->getComponent<engine::ScrollRect>();
    scroll->setNormalizedPosition({0, 0});
    fx.frames(30);  // no frame is drawn: the grid places its tiles itself
    EXPECT_NE(pictureOf(made.back()), nullptr);
    EXPECT_NE(pictureOf(made[made.size() - 6]), nullptr);
    EXPECT_EQ(pictureOf(made.front()), nullptr);
    EXPECT_LE(gridOf(fx).picturesHeld(), 24u);
}

TEST(GridViewGames, ALaterFileIsCheckedWhenItsTileIsMadeAndEndsTheBuildingThere) {
    CatalogueFixture fx;
    fx.useSeededServer({});
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("g" + std::to_string(100 + i));
    cattest::storeThumbnails(fx.dataDir, names);
    names = listingOrder(fx);
    {
        // Index 20 has 20 good files before it, so 20 whole tiles and the failing one make the 21
        // expected below.
        std::ofstream bad(fx.dataDir / "images" / (names[20] + ".png"), std::ios::binary | std::ios::trunc);
        bad << "<html>502 Bad Gateway</html>";
    }
    openScrolledGrid(fx);
    // Waiting for listoffiles as well keeps the wait from ending before the grid has listed the
    // folder.
    ASSERT_TRUE(fx.runUntil([&] { return !gridOf(fx).listoffiles.empty() && !gridOf(fx).buildingTiles(); }, 200));
    EXPECT_EQ(tiles(fx).size(), 21u);  // up to the file that is no PNG, nothing after it
    EXPECT_TRUE(fx.capture.containsSubstring("courtunine not a PNG image"));
}

// Count replies that do not finish hold their slots: a grid of many games asks a few at once, in
// the tiles' order, and every tile gets its count once the server answers.
TEST(GridViewGames, OnlyAFewPlayCountsAreAskedAtOnceAndEveryTileGetsOne) {
    LoopbackServer backend([](const RecordedRequest&) { return ServerAction::partial(R"({"played":"7"})"); });
    CatalogueFixture fx;
    fx.useBackend(backend.url(""));
    fx.settleBudget = std::chrono::milliseconds(50);  // the held replies never settle a frame
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("g" + std::to_string(100 + i));
    cattest::storeThumbnails(fx.dataDir, names);
    names = listingOrder(fx);
    openGrid<GridViewGames>(fx);
    ASSERT_TRUE(fx.runUntil([&] { return tiles(fx).size() == 30 && !gridOf(fx).buildingTiles(); }, 200));
    // The first few reach the server (under load, a few frames later); no more follow while they
    // are held.
    ASSERT_TRUE(fx.runUntil([&] { return backend.requests().size() >= GridViewGames::kCountsAtOnce; }, 200));
    // Extra frames give one request too many the chance to arrive before the exact count is
    // checked.
    fx.frames(5);
    const auto asked = backend.requests();
    ASSERT_EQ(asked.size(), GridViewGames::kCountsAtOnce);
    std::set<std::string> first, expected;  // side by side, they may arrive in any order
    for (size_t i = 0; i < asked.size(); ++i) {
        first.insert(asked[i].target);
        // The names are in listing order, so comparing with the first ones proves that the counts
        // are asked from the first tile on, even though arrival order is left open.
        expected.insert("/api/checkscorepergame?gamename=" + names[i]);
    }
    EXPECT_EQ(first, expected);
    // Lets the held replies finish. Each one that does frees a slot for the next tile, until all
    // 30 have asked.
    backend.openGate();
    ASSERT_TRUE(fx.runUntil([&] { return backend.requests().size() == 30; }, 400));
    // A request is recorded before its reply is handled, so the last counts need a few more frames
    // to reach their tiles.
    fx.frames(5);
    for (GameObject* t : tiles(fx)) {
        EXPECT_EQ(countOf(t), "7") << nameOf(t);
        EXPECT_EQ(clicksOf(t), 1u) << nameOf(t);
    }
}
