#include "content/screens/catalogue_screens.h"

#include <type_traits>

#include "account/components/share_button.h"
#include "account/components/show_toast.h"
#include "catalogue/components/demo.h"
#include "catalogue/components/grid_view_games.h"
#include "catalogue/components/list_view_games.h"
#include "catalogue/components/progress_widgets.h"
#include "cloud/components/storage_manager.h"
#include "content/screen_list.h"
#include "content/screens/catalogue_layout.h"
#include "content/screens/drive_offer.h"
#include "content/screens/editor_screen.h"
#include "content/screens/level_view.h"
#include "content/screens/modes_screen.h"
#include "content/screens/screen_kit.h"
#include "content/screens/unreachable_notice.h"
#include "content/screens/vehicle_screen.h"
#include "editor/components/object_in_scene_inventory.h"
#include "level/components/spawn_manager.h"
#include "level/data_folder.h"
#include "platform/engine/render_components.h"
#include "play/components/play_game_view.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
using engine::Vec2;

// A tile: 264 wide, the thumbnail at its full 576 x 1024 shape, the name under it, the play count
// over its top right corner.
constexpr Vec2 kTileSize{264, 520};
// The height is 264 * 1024 / 576, about 469; the remaining 51 of the tile's 520 are for the name.
constexpr Vec2 kThumbnailSize{264, 469};
constexpr float kScrollTop = kit::kBarHeight;
constexpr float kScrollBottom = kit::kBarHeight;

cloud::BackendApi backendOf(engine::Scene& s) { return cloud::BackendApi(s.engine().settings().backendHost); }

// The tile template: [Image, Button] > 0 "Name" (Text), 1 "Thumbnail" (Image), 2 "Plays" >
// 0 "Icon", 1 "Count" (Text).
void tileTemplate(GameObject& grid) {
    // The order of creation gives the children the indices listed above, so the name comes first
    // although it is placed below the picture.
    GameObject& tile = kit::panel(grid, "Tile").gameObject();
    tile.addComponent<engine::Button>();
    auto& name = kit::label(tile, "Name", "", kit::kBodySize);
    // The label is 44 high and starts 4 above the bottom edge, so it ends at 48, just short of the
    // picture's lower edge at 51.
    kit::place(name.gameObject(), {0.5f, 0}, {248, 44}, {0, 4});
    auto& picture = kit::panel(tile, "Thumbnail", kit::palette().track);
    kit::place(picture.gameObject(), {0.5f, 1}, kThumbnailSize);
    GameObject& plays = kit::panel(tile, "Plays", kit::palette().badge).gameObject();
    kit::place(plays, {1, 1}, {112, 40}, {-8, -8});
    auto& icon = kit::image(plays, "Icon", kit::playSprite());
    kit::place(icon.gameObject(), {0, 0.5f}, {24, 24}, {8, 0});
    auto& count = kit::label(plays, "Count", "-", kit::kSmallSize, kit::palette().accentText);
    kit::place(count.gameObject(), {1, 0.5f}, {76, 40}, {-6, 0});
}

// A scrolling area between the bars whose content is a grid of tiles (the template first).
GameObject& tileGrid(GameObject& canvas) {
    // Two objects are needed: the view is the fixed window between the bars and carries the
    // ScrollRect, and the grid is the content that moves inside it.
    GameObject& view = kit::object(canvas, "GamesView");
    kit::stretch(view, 0, kScrollBottom, 0, kScrollTop);
    GameObject& grid = kit::object(view, "Games");
    // The width fits two columns exactly: 16 + 264 + 16 + 264 + 16 = 576. The height starts at 0
    // because TemplateFirstGrid sets it from the rows in each lateUpdate.
    kit::place(grid, {0.5f, 1}, {576, 0});
    auto& scroll = view.addComponent<engine::ScrollRect>();
    scroll.content = grid;
    auto& layout = grid.addComponent<TemplateFirstGrid>();
    layout.cellSize = kTileSize;
    // Must stay the first thing added to the grid; an object put before it would be taken for the
    // template and moved out of sight.
    tileTemplate(grid);
    return grid;
}

// The spinner shown while tiles are made.
GameObject& spinner(GameObject& canvas) {
    GameObject& loading = kit::object(canvas, "Loading");
    kit::place(loading, {0.5f, 0.5f}, {240, 200}, {0, 40});
    auto& ring = kit::progressRing(loading, "Ring");
    kit::place(ring.gameObject(), {0.5f, 1}, {96, 96});
    ring.gameObject().addComponent<CircleSlider>().speed = 0.8f;
    auto& text = kit::label(loading, "Text", "Loading games", kit::kSmallSize, kit::palette().mutedText);
    kit::place(text.gameObject(), {0.5f, 0}, {240, 40});
    return loading;
}

// What an empty grid shows instead: a card with a title, a line and a button onwards (to the
// editor, or to signing in where the grid needs an account).
struct EmptyState {
    // The defaults lead to the editor, so a state given only a title and a line offers "Create a
    // game"; the signed-out state replaces all three button members.
    std::string title;
    std::string line;
    const char* buttonName = "CreateGameButton";
    const char* buttonCaption = "Create a game";
    const char* buttonScreen = kEditorScreen;
};

// Builds the card hidden and returns it; the caller hands it to an EmptyNotice or a
// SavedScenesNotice, which switches it from then on.
GameObject& emptyCard(GameObject& canvas, const EmptyState& state) {
    const std::string& title = state.title;
    const std::string& line = state.line;
    GameObject& card = kit::panel(canvas, "NoGames").gameObject();
    kit::place(card, {0.5f, 0.5f}, {496, 300}, {0, 40});
    kit::place(kit::label(card, "Title", title, kit::kTitleSize).gameObject(), {0.5f, 1}, {460, 56}, {0, -32});
    kit::place(kit::label(card, "Line", line, kit::kSmallSize, kit::palette().mutedText).gameObject(), {0.5f, 1},
               {460, 80}, {0, -96});
    auto& create = kit::screenButton(card, state.buttonName, state.buttonCaption, state.buttonScreen,
                                     kit::ButtonStyle::Accent);
    kit::place(create.gameObject(), {0.5f, 0}, {280, kit::kControlHeight}, {0, 32});
    engine::ui::rectOf(card).overlay = true;  // it lies over the empty grid and its spinner on purpose
    card.setActive(false);
    return card;
}

template <class Grid>
struct GridParts {
    GameObject& canvas;
    Grid& games;
    GameObject& loading;
    EmptyNotice& notice;
};

template <class Grid>
GridParts<Grid> gridScreen(engine::Scene& s, AppServices& services, const std::string& title, const std::string& back,
                           const EmptyState& emptyState) {
    GameObject& canvas = kit::canvas(s);
    kit::background(canvas);
    GameObject& grid = tileGrid(canvas);
    GameObject& loading = spinner(canvas);
    GameObject& empty = emptyCard(canvas, emptyState);
    GameObject& bar = kit::topBar(canvas, title, back);
    if (back.empty()) {
        auto& refresh = kit::screenButton(bar, "RefreshButton", "All games", kLoadingAllScreen);
        kit::place(refresh.gameObject(), {1, 0.5f}, {150, kit::kControlHeight}, {-16, 0});
        // The built-in modes need no published game; the hub is where a player looks for them.
        auto& modes = kit::screenButton(bar, "ModesButton", "Modes", kModesScreen);
        kit::place(modes.gameObject(), {0, 0.5f}, {112, kit::kControlHeight}, {16, 0});
    }
    kit::bottomBar(canvas, s.name());

    auto& games = grid.addComponent<Grid>(services.http, backendOf(s), services.images);
    games.loading = loading;
    games.pictureSize = kThumbnailSize;
    games.ads = services.ads;
    auto& notice = canvas.addComponent<EmptyNotice>();
    notice.grid = Handle<GridViewGames>(&games);
    notice.notice = empty;
    notice.spinner = loading;
    return {canvas, games, loading, notice};
}

}  // namespace

void buildHubScreen(engine::Scene& s, AppServices& services) {
    auto hub =
        gridScreen<GridViewGames>(s, services, "Plovik", "", {"No games yet", "Make the first one and publish it."});
    // Without a server the hub cannot count plays, so its tiles cannot be opened: the card says so
    // instead of a spinner and "No games yet". Retry fetches the games again; "Play offline" opens
    // the built-in modes, which need no server.
    auto& probe = s.createObject("BackendProbe").addComponent<BackendProbe>();
    probe.http = services.http;
    probe.backendHost = s.engine().settings().backendHost;
    auto& offline = unreachableCard(
        hub.canvas, probe, "Check the connection and try again, or play the built-in modes, which need no server.",
        kLoadingScreen, [](UnreachableNotice& card) { card.engine().loadScreen(kModesScreen); });
    offline.hideWhileShown = {hub.loading};
    hub.notice.unreachable = Handle<UnreachableNotice>(&offline);
}

void buildMyGamesScreen(engine::Scene& s, AppServices& services) {
    // The grid lists the signed-in player's games; without an account it can only ask to sign in.
    // The screen is built again on each visit, so it follows a sign-in made meanwhile.
    const bool signedIn = level::DataFolder(s.engine().dataDir()).readAccount().has_value();
    // Only the card depends on the account; the grid itself is built the same way in both cases.
    // Signed in, the card keeps the default button to the editor; otherwise its button opens the
    // profile screen.
    gridScreen<GridViewGames2>(
        s, services, "My games", kHubScreen,
        signedIn ? EmptyState{"No games of yours yet", "Publish a level from the editor and it shows here."}
                 : EmptyState{"Sign in to see your games", "The games you publish show here once you have signed in.",
                              "SignInButton", "Sign in", kProfileScreen});
}

void buildGameViewScreen(engine::Scene& s, AppServices& services) {
    GameObject& canvas = kit::canvas(s);
    kit::background(canvas);
    // Back to the grid the game was chosen in ("Mine" or all games).
    kit::topBar(canvas, "Game", GridViewGames::gridscreen.empty() ? std::string(kHubScreen) : GridViewGames::gridscreen);

    auto& picture = kit::panel(canvas, "Thumbnail", kit::palette().track);
    kit::place(picture.gameObject(), {0.5f, 1}, {270, 480}, {0, -kit::kBarHeight - 16});
    auto& name = kit::label(canvas, "GameName", "", kit::kTitleSize);
    kit::place(name.gameObject(), {0.5f, 1}, {540, 48}, {0, -604});
    auto& author = kit::label(canvas, "Author", "a Plovik player", kit::kSmallSize, kit::palette().mutedText);
    kit::place(author.gameObject(), {0.5f, 1}, {540, 36}, {0, -652});

    // Plays, likes (the button: its first label is the count) and share, side by side.
    GameObject& stats = kit::object(canvas, "Stats");
    kit::place(stats, {0.5f, 1}, {544, 72}, {0, -704});
    GameObject& plays = kit::panel(stats, "PlaysPanel", kit::palette().face).gameObject();
    kit::place(plays, {0, 0.5f}, {168, 72});
    auto& playCount = kit::label(plays, "PlayCount", "", kit::kBodySize);
    kit::place(playCount.gameObject(), {0.5f, 1}, {160, 40}, {0, -4});
    kit::place(kit::label(plays, "Caption", "plays", kit::kSmallSize, kit::palette().mutedText).gameObject(),
               {0.5f, 0}, {160, 30}, {0, 4});
    GameObject& likes = kit::panel(stats, PlayGameView::kLikesButtonName, kit::palette().face).gameObject();
    auto& likeButton = likes.addComponent<engine::Button>();
    kit::place(likes, {0.5f, 0.5f}, {168, 72});
    kit::place(kit::label(likes, "LikeCount", "-", kit::kBodySize).gameObject(), {0.5f, 1}, {160, 40}, {0, -4});
    auto& likeCaption = kit::label(likes, "Caption", PlayGameView::kLikeCaption, kit::kSmallSize, kit::palette().mutedText);
    kit::place(likeCaption.gameObject(), {0.5f, 0}, {160, 30}, {0, 4});
    auto& shareButton = kit::button(stats, "ShareButton", "Share");
    kit::place(shareButton.gameObject(), {1, 0.5f}, {168, 72});
    // The like count is pressed to like: it wears the look of a button, as Share beside it does.
    if (const auto* face = shareButton.gameObject().getComponent<engine::UiImage>())
        if (auto* tile = likes.getComponent<engine::UiImage>()) {
            tile->color = face->color;
            tile->borderWidth = face->borderWidth;
            tile->borderColor = face->borderColor;
        }

    auto& play = kit::button(canvas, "PlayButton", "Play", kit::ButtonStyle::Accent);
    kit::place(play.gameObject(), {0.5f, 0}, {400, 80}, {0, 96});
    auto& drive = kit::button(canvas, "DriveButton", "Drive", kit::ButtonStyle::Accent);
    kit::place(drive.gameObject(), {0.5f, 0}, {400, 80}, {0, 96});
    drive.gameObject().setActive(false);
    auto& store = kit::button(canvas, "StoreButton", "Plovik in the store");
    kit::place(store.gameObject(), {0.5f, 0}, {300, 56}, {0, 24});

    GameObject& controls = s.createObject("GameView");
    auto& view = controls.addComponent<PlayGameView>(services.http, backendOf(s), services.images);
    view.textView = name;
    view.usergm = author;
    view.imageView = picture;
    view.playtimes = playCount;
    view.likeCaption = likeCaption;
    view.ads = services.ads;
    auto& sharing =
        controls.addComponent<ShareButton>(services.share, s.engine().settings().storeLink, backendOf(s).host());
    auto& thanks = controls.addComponent<ShowToast>(services.toasts);
    const Handle<PlayGameView> v(&view);
    const Handle<ShareButton> sh(&sharing);
    const Handle<ShowToast> t(&thanks);
    likeButton.onClick.addListener([v, t] {
        auto* p = v.get();
        if (!p) return;
        const bool already = p->hasLiked();
        p->addlikees();
        if (auto* toast = t.get()) toast->showToastOnUiThread(already ? "You like this game already" : "Thanks for the like!");
    });
    play.onClick.addListener([v] {
        if (auto* p = v.get()) p->PlayGame();
    });
    drive.onClick.addListener([v] {
        if (auto* p = v.get()) p->PlayGameIn(kDriveScreen);
    });
    auto& offer = controls.addComponent<DriveOffer>();
    offer.play = play.gameObject();
    offer.drive = drive.gameObject();
    offer.levelFile = services.dataFolder.downloadedLevel(GridViewGames::scenenamexs);
    shareButton.onClick.addListener([sh] {
        if (auto* p = sh.get()) p->share();
    });
    store.onClick.addListener([sh] {
        if (auto* p = sh.get()) p->openPlaystore();
    });
}

namespace {

// A list of rows between the bars; rows are 72 tall with 8 between them, 80 a row as the list
// sizes its content.
GameObject& rowList(GameObject& canvas, const char* name) {
    // Makes the scrolling window and its content object but no row; the caller adds the template
    // row first and then the list component.
    GameObject& view = kit::object(canvas, std::string(name) + "View");
    // The extra 48 at the top leave room for the hint line that the saved-scenes screen puts under
    // its bar.
    kit::stretch(view, 0, kScrollBottom, 0, kScrollTop + 48);
    GameObject& list = kit::object(view, name);
    kit::place(list, {0.5f, 1}, {576, 0});
    view.addComponent<engine::ScrollRect>().content = list;
    auto& layout = list.addComponent<TemplateFirstGrid>();
    layout.columns = 1;
    // Cell plus spacing must add up to kRowHeight, by which the list sizes its content: 72 + 8 =
    // 80. The vertical padding is 0 for the same reason, as any more would push the last row past
    // the end.
    layout.cellSize = {544, ListViewGames::kRowHeight - 8};
    layout.spacing = {0, 8};
    layout.padding = {16, 0};
    // Left on, TemplateFirstGrid would overwrite the list's height in each lateUpdate.
    layout.fitHeight = false;  // the list sets its own height, 80 a row
    return list;
}

// A row: a button, [Image, Button] > 0 "Text" (the name).
GameObject& row(GameObject& parent, const char* name) { return kit::button(parent, name, "").gameObject(); }

// A saved scene's row: the row's button plays (as the whole row does), Edit opens it in the editor;
// the name keeps to the left of them.
GameObject& savedSceneRow(GameObject& parent) {
    GameObject& r = row(parent, "SceneRow");
    kit::stretch(r.child(0), 16, 0, 2 * 112 + 3 * 8, 0);
    r.child(0).getComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleLeft;
    auto& edit = kit::button(r, ListViewGames::kEditButton, "Edit");
    kit::place(edit.gameObject(), {1, 0.5f}, {112, ListViewGames::kRowHeight - 24}, {-8, 0});
    auto& play = kit::button(r, ListViewGames::kPlayButton, "Play", kit::ButtonStyle::Accent);
    kit::place(play.gameObject(), {1, 0.5f}, {112, ListViewGames::kRowHeight - 24}, {-(8 + 112 + 8), 0});
    return r;
}

// Both screens that show saved scenes call this before they add the component that lists them.
void storageManager(engine::Scene& s, AppServices& services) {
    s.createObject("StorageManager").addComponent<StorageManager>().cloud = services.cloud;
}

}  // namespace

void buildSavedScenesScreen(engine::Scene& s, AppServices& services) {
    storageManager(s, services);
    GameObject& canvas = kit::canvas(s);
    kit::background(canvas);
    auto& hint = kit::label(canvas, "Hint", "Levels saved in your cloud: play one, or open it in the editor.",
                            kit::kSmallSize, kit::palette().mutedText);
    kit::place(hint.gameObject(), {0.5f, 1}, {544, 48}, {0, -kit::kBarHeight});
    GameObject& list = rowList(canvas, "Scenes");
    savedSceneRow(list);
    auto& scenes = list.addComponent<ListViewGames>();
    scenes.gcontent = list;
    scenes.editorScreen = kEditorScreen;
    auto& notice = canvas.addComponent<SavedScenesNotice>();
    notice.list = Handle<ListViewGames>(&scenes);
    notice.notice = emptyCard(canvas, {"Nothing in your cloud yet",
                                       "Levels you save in the editor while signed in (the save button "
                                       "beside the name) are kept in your cloud and listed here."});
    GameObject& bar = kit::topBar(canvas, "Saved scenes", kHubScreen);
    auto& view3d = kit::screenButton(bar, "DemoButton", "3D view", kDemoScreen);
    kit::place(view3d.gameObject(), {1, 0.5f}, {130, kit::kControlHeight}, {-16, 0});
    kit::bottomBar(canvas, s.name());
}

// Sets up a 3D scene with a shelf of saved scenes over its lower part. The storage, spawning and
// inventory objects are created before the Demo component that ends the builder.
void buildDemoScreen(engine::Scene& s, AppServices& services) {
    level_view::cameraAt(s, {0, 10, -8}, {40, 0, 0});
    level_view::groundGrid(s);
    level_view::light(s);
    storageManager(s, services);
    s.createObject("SpawnManager").addComponent<SpawnManager>().assets = services.assets;
    // The rebuild registers its objects with an inventory; this one lists them nowhere visible.
    s.createObject("Inventory").addComponent<ObjectInSceneInventory>().InSceneObjectTemplate = makeInventoryRowTemplate();

    GameObject& canvas = kit::canvas(s);
    kit::topBar(canvas, "3D view", kSavedScenesScreen);
    GameObject& shelf = kit::panel(canvas, "ScenesShelf").gameObject();
    // Of the 248, the caption uses the top 44, its 4 of offset and 40 of height, which is the
    // inset the rows are stretched with. The 204 left hold three rows, 3 * 56 + 2 * 12 = 192; a
    // fourth would need 260.
    kit::place(shelf, {0.5f, 0}, {576, 248});
    auto& caption = kit::label(shelf, "Caption", "Saved scenes: pick one to build it here", kit::kSmallSize,
                               kit::palette().mutedText);
    kit::place(caption.gameObject(), {0.5f, 1}, {544, 40}, {0, -4});
    // The rows are laid out by a grid that lays out every child (the template lives elsewhere).
    GameObject& rows = kit::object(shelf, "Scenes");
    kit::stretch(rows, 0, 0, 0, 44);
    auto& layout = rows.addComponent<engine::GridLayoutGroup>();
    // Two columns fill the shelf's width: 16 + 264 + 16 + 264 + 16 = 576.
    layout.cellSize = {264, 56};
    layout.spacing = {16, 12};
    layout.padding.left = 16;
    layout.padding.right = 16;
    layout.constraintCount = 2;
    GameObject& templates = kit::object(canvas, "Templates");
    GameObject& rowTemplate = row(templates, "SceneRow");
    // Switching off the holder hides the template row while the row's own active flag stays
    // untouched, so copies placed among the rows are not switched off with it.
    templates.setActive(false);
    auto& demo = rows.addComponent<Demo>();
    demo.buttonTemplate = rowTemplate;
}

}  // namespace content
