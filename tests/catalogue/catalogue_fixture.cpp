/*
 * Makes thumbnails, level documents and seeded servers for the catalogue tests and runs a small
 * engine on top of them. A test chooses its backend first, because open() copies that address into
 * the settings, and stores its files before the start screen reads them. open() then creates the
 * engine, the HTTP client, the image loader and, on request, the adverts, and loads the start
 * screen last. From there the test steps frames and checks the active screen and the data folder.
 */
#include "tests/catalogue/catalogue_fixture.h"

#include <map>
#include <mutex>

#include "level/level_document_writer.h"

namespace cattest {

namespace fs = std::filesystem;

std::string pngOf(int w, int h, engine::Vec4 colour) {
    auto png = engine::encodePng(engine::Image::filled(w, h, colour));
    EXPECT_TRUE(png);
    return png ? *png : std::string();
}

std::string thumbnailFor(const std::string& game) {
    // Encoding a thumbnail costs; tests ask for the same ones many times.
    static std::map<std::string, std::string> made;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto it = made.find(game); it != made.end()) return it->second;
    // The three lowest bytes of the hash become the colour: a hash ending in 0x030201 gives red
    // 1/255, green 2/255 and blue 3/255. std::hash promises no fixed values, so compare with this
    // function's result, not with a written-out colour.
    const size_t h = std::hash<std::string>{}(game);
    return made[game] = pngOf(576, 1024, engine::Vec4(static_cast<float>(h % 256) / 255.0f, static_cast<float>((h >> 8) % 256) / 255.0f,
                                         static_cast<float>((h >> 16) % 256) / 255.0f, 1));
}

std::string levelFor(const std::string& game) {
    LevelData::CustomLevel level;
    level.LevelName = game;
    LevelData::InSceneObject house;
    house.name = "House";
    house.transform.localScale = {1, 1, 1};
    level.ObjectsInScene.objects.push_back(house);
    return LevelData::writeLevelDocument(level);
}

void storeThumbnails(const fs::path& dataDir, const std::vector<std::string>& names) {
    for (const auto& n : names)
        ASSERT_TRUE(engine::files::writeFileAtomic(dataDir / "images" / (n + ".png"), thumbnailFor(n)));
}

CatalogueFixture::~CatalogueFixture() {
    // The frame callback uses ads, so it is cleared first; ads was built on http and images and
    // goes before them. The engine belongs to the base class and outlives this body.
    if (engine) engine->setAfterFrame({});
    ads.reset();
    images.reset();
    http.reset();  // its connections close before the server stops
    server.reset();
}

void CatalogueFixture::useSeededServer(const std::vector<SeedGame>& games, const std::string& account) {
    seedFolder = std::make_unique<testsupport::TempDir>("seed");
    // The manifest is joined by hand without escaping, so names and the account must hold no
    // quotes or backslashes. An empty list gives "games":[].
    std::string manifest = "{\"account\":\"" + account + "\",\"games\":[";
    for (size_t i = 0; i < games.size(); ++i) {
        const auto& g = games[i];
        manifest += (i ? "," : "") + std::string("{\"name\":\"") + g.name + "\",\"plays\":" + std::to_string(g.plays) +
                    ",\"likes\":" + std::to_string(g.likes) + "}";
        ASSERT_TRUE(engine::files::writeFileAtomic(seedFolder->path() / (g.name + ".png"), thumbnailFor(g.name)));
        ASSERT_TRUE(
            engine::files::writeFileAtomic(seedFolder->path() / (g.name + "_CustomLevel.txt"), levelFor(g.name)));
    }
    manifest += "]}";
    ASSERT_TRUE(engine::files::writeFileAtomic(seedFolder->path() / "seed.json", manifest));
    server::ServerOptions options;
    options.devIssuer = true;
    options.seedDir = seedFolder->path();
    server = std::make_unique<testsupport::TestServer>(options);
    ASSERT_TRUE(server->running());
    backend = server->baseUrl();
}

void CatalogueFixture::open(std::function<void(engine::Scene&)> build) {
    // Kept in a member because the registered screen runs it again whenever a test reloads the
    // start screen.
    build_ = std::move(build);
    screens.add(kStartScreen, [this](engine::Scene& s) { build_(s); });
    for (const char* name : {catalogue::kHubScreen, catalogue::kGameViewScreen, catalogue::kPlayScreen,
                             catalogue::kPlayerWorkingScreen})
        screens.add(name, [](engine::Scene&) {});
    engine::Settings settings = engine::Settings::buildDefaults();
    settings.backendHost = backend;
    if (adjustSettings) adjustSettings(settings);
    create(settings, settleBudget);
    http = std::make_unique<engine::HttpClient>(engine->mainThread(), log);
    images = std::make_unique<engine::ImageLoader>(engine->mainThread(), 2);
    if (adverts) {
        platform::ads::PlacementConfig interstitial;
        interstitial.name = "Interstitial Ad";
        ads = std::make_unique<platform::ads::Ads>(*engine, *http, *images,
                                                   platform::ads::Ads::Config{true, backend, {interstitial}});
        engine->setAfterFrame([this](engine::Engine&) { ads->tick(); });
    }
    // Loaded last, since build may take raw pointers to http and images, which must exist by then.
    ASSERT_TRUE(engine->loadScreenNow(kStartScreen));
}

platform::ads::Placement& CatalogueFixture::loadedInterstitial() {
    platform::ads::Placement* p = ads->placement("Interstitial Ad");
    EXPECT_NE(p, nullptr);
    ads->initialize({});
    p->load();
    // A screen that shows what is loaded may take it as soon as it is.
    EXPECT_TRUE(runUntil([&] { return p->isLoaded() || p->isShowing(); }, 120));
    return *p;
}

int CatalogueFixture::framesUntilScreen(const std::string& name, int maxFrames) {
    // The screen is checked before each step, so 0 means it was already active and 1 that one step
    // was enough.
    for (int i = 0; i <= maxFrames; ++i) {
        if (screenName() == name) return i;
        engine->step();
    }
    return -1;
}

std::string CatalogueFixture::readData(const std::string& relative) const {
    auto text = engine::files::readFile(dataDir / relative);
    return text ? *text : std::string("<missing>");
}

bool CatalogueFixture::dataExists(const std::string& relative) const { return fs::exists(dataDir / relative); }

int CatalogueFixture::fileCount(const std::string& folder) const {
    int n = 0;
    // With the error code, a missing folder counts as 0 instead of throwing. Subfolders and files
    // of any kind count alike.
    std::error_code ec;
    for (fs::directory_iterator it(dataDir / folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

}  // namespace cattest
