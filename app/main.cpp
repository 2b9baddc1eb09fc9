// plovik: the app. Parses the command line, sets up the data folder, the backend (configured or
// embedded), the platform services and the frame loop, then runs the first screen.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_link.h"
#include "app/automation_script.h"
#include "app/embedded_backend.h"
#include "app/options.h"
#include "catalogue/components/grid_view_games.h"
#include "catalogue/screen_names.h"
#include "content/ads/placements.h"
#include "content/app_services.h"
#include "content/levels/built_in_levels.h"
#include "content/screen_list.h"
#include "content/templates/asset_templates.h"
#include "level/data_folder.h"
#include "platform/engine.h"
#include "platform/ads.h"
#include "platform/engine/http.h"
#include "platform/render_gl.h"
#include "platform/sign_in.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = app::parseOptions(args);
    if (!options) {
        std::fprintf(stderr, "plovik: %s\n%s", options.error().message.c_str(), app::usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(app::usage().c_str(), stdout);
        return 0;
    }
    engine::Log log;
    log.setStderrLevel(app::stderrLogLevel(*options));
    std::optional<app::AutomationScript> script;
    if (!options->script.empty()) {
        auto text = engine::files::readFile(options->script);
        if (!text) {
            std::fprintf(stderr, "plovik: %s\n", text.error().message.c_str());
            return 2;
        }
        auto parsed = app::AutomationScript::parse(*text);
        if (!parsed) {
            std::fprintf(stderr, "plovik: %s: %s\n", options->script.c_str(), parsed.error().message.c_str());
            return 2;
        }
        script.emplace(std::move(parsed).value());
        script->attach(log);
    }
    // A window unless --headless; falls back to headless, then to drawing nothing, with a warning.
    auto screen = platform::render_gl::openScreen(options->headless, 576, 1024, log);

    const auto dataDir = options->dataDir.empty() ? level::defaultDataFolder() : options->dataDir;
    if (auto made = engine::files::createDirectories(dataDir); !made) {
        std::fprintf(stderr, "plovik: cannot use the data folder: %s\n", made.error().message.c_str());
        return 1;
    }
    // The levels that ship with the app go where downloads land, unless a file of the name is there.
    if (auto installed = content::installBuiltInLevels(level::DataFolder(dataDir)); !installed)
        log.warning("cannot put the built-in levels into the data folder: " + installed.error().message);
    engine::Settings settings = engine::Settings::fromEnvironment();
    if (!options->backend.empty()) settings.backendHost = options->backend;
    std::unique_ptr<app::EmbeddedBackend> backend;
    if (settings.backendHost.empty()) {
        std::filesystem::path seed = PLOVIK_SEED_DIR;
        if (!engine::files::exists(seed / "seed.json")) {
            log.warning("no sample games at " + seed.string() + ": a new embedded backend starts empty");
            seed.clear();
        }
        auto started = app::EmbeddedBackend::start(dataDir, seed);
        if (!started) {
            log.error("cannot start the embedded backend: " + started.error().message);
            return 1;
        }
        backend = std::move(started).value();
        settings.backendHost = backend->baseUrl();
        log.info("embedded backend at " + settings.backendHost);
    }
    while (!settings.backendHost.empty() && settings.backendHost.back() == '/') settings.backendHost.pop_back();
    // Scripts answer sign-ins themselves unless a setting says otherwise.
    std::string signInProvider = settings.signInProvider;
    if (signInProvider.empty()) signInProvider = script ? "scripted" : "browser";
    if (signInProvider != "browser" && signInProvider != "scripted") {
        std::fprintf(stderr, "plovik: PLOVIK_SIGN_IN_PROVIDER is browser or scripted, not '%s'\n",
                     signInProvider.c_str());
        return 2;
    }
    auto placements = platform::ads::parsePlacements(content::advertPlacementsFile());
    if (!placements) {
        log.error("the advert placements file: " + placements.error().message);
        return 1;
    }

    engine::ScreenRegistry screens;
    content::AppServices services{level::DataFolder(dataDir)};
    engine::EngineConfig config;
    config.dataDir = dataDir;
    config.settings = settings;
    std::unique_ptr<engine::Clock> clock;
    if (options->manualClock) clock = std::make_unique<engine::ManualClock>();
    else clock = std::make_unique<engine::RealClock>();
    engine::Engine loop(log, screens, config, std::move(clock), std::move(screen.renderer));
    engine::HttpClient http(loop.mainThread(), log);
    services.http = &http;
    platform::cloud::CloudStore cloud(platform::cloud::CloudConfig::fromSettings(settings), loop.mainThread(), log);
    services.cloud = &cloud;
    // Scene packs, kept between runs under the data folder.
    engine::DownloadCache downloads(http, dataDir / engine::kDownloadCacheFolder, settings.downloadCacheLimit(), log);
    services.downloads = &downloads;
    // ---- asset catalogue (owner: rebuild): templates by address key, answered on the frame loop ----
    platform::assets::TemplateCatalogue assets(loop);
    content::registerAssetTemplates(assets);
    services.assets = &assets;
    services.templates = &assets;
    // ---- end asset catalogue ----
    // Pictures decode off the frame loop: the catalogue's tiles and the adverts' thumbnails.
    engine::ImageLoader images(loop.mainThread());
    services.images = &images;
    // The desktop's clipboard needs the window; without one the text stays with this run. (Before
    // the sign-in, whose panel copies its address when the browser does not open.)
    std::unique_ptr<platform::share::Clipboard> clipboard;
    if (screen.window) clipboard = platform::share::systemClipboard();
    else clipboard = std::make_unique<platform::share::ProcessClipboard>();
    // ---- sign-in and adverts (owner: publish) ----
    // The token of the account signed in during this run goes with every cloud request.
    platform::sign_in::Session session;
    session.addTokenListener([&cloud](const std::string& token) { cloud.setIdToken(token); });
    platform::sign_in::SystemBrowser browser;
    std::unique_ptr<platform::sign_in::AccountProvider> provider;
    platform::sign_in::ScriptedSignIn* scripted = nullptr;
    if (signInProvider == "scripted") {
        auto p = std::make_unique<platform::sign_in::ScriptedSignIn>(loop, http, session,
                                                                     settings.effectiveOauthDiscoveryUrl());
        scripted = p.get();
        provider = std::move(p);
    } else {
        platform::sign_in::BrowserSignInOptions signInOptions;
        signInOptions.discoveryUrl = settings.effectiveOauthDiscoveryUrl();
        signInOptions.clientSecret = settings.oauthClientSecret;
        signInOptions.copyText = [&clipboard](const std::string& text) { return clipboard->setText(text); };
        provider = std::make_unique<platform::sign_in::BrowserSignIn>(loop, http, session, browser, signInOptions);
    }
    platform::sign_in::BackendCloudAuth cloudAuth(http, settings.backendHost, session);
    services.signInProvider = provider.get();
    services.cloudAuth = &cloudAuth;
    services.session = &session;
    platform::ads::Ads ads(loop, http, images, {settings.adsEnabled(), settings.backendHost, std::move(placements).value()});
    services.ads = &ads;
    if (script) {
        script->attachSignIn(scripted);
        script->attachAds(&ads);
    }
    // ---- end sign-in and adverts ----
    // ---- catalogue (owner: catalogue): sharing, toasts ----
    platform::toast::Toasts toasts(loop);
    services.toasts = &toasts;
    platform::share::ShareSheet share(log, *clipboard, &toasts);
    services.share = &share;
    // ---- end catalogue ----
    content::registerScreens(screens, services);

    std::string first = options->screen.empty() ? screens.byIndex(0)->name : options->screen;
    // A link opens its game's page as if it had been chosen in the hub (Back leads there); a link
    // the app cannot open leaves the player at the hub, told why.
    std::optional<std::string> linkRefused;
    if (!options->link.empty()) {
        if (auto game = app::gameOfLink(options->link)) {
            log.info("opening " + options->link);
            GridViewGames::scenenamexs = *game;
            GridViewGames::passednums = "-";
            GridViewGames::gridscreen = catalogue::kHubScreen;
            first = catalogue::kGameViewScreen;
        } else {
            log.warning("plovik: " + options->link + ": " + game.error().message);
            linkRefused = game.error().message;
            first = catalogue::kHubScreen;
        }
    }
    if (!loop.loadScreenNow(first)) {
        if (!screens.byName(first)) std::fprintf(stderr, "plovik: the screens are: %s\n", content::screenNames().c_str());
        return 2;
    }
    if (linkRefused) toasts.show(*linkRefused, platform::toast::Length::Long);
    // A person at a window: the loop waits for the display and sleeps while nothing moves. Scripts
    // and the manual clock step every frame, as tests expect.
    if (screen.window && !script && !options->manualClock) loop.setFrameWaiter(&screen.window->frameWaiter());
    loop.setAfterFrame([&](engine::Engine& e) {
        if (screen.window && !screen.window->pumpEvents(e)) e.quit();  // the window was closed
        ads.tick();
        if (!script) return;
        script->afterFrame(e);
        if (script->finished()) e.quit();
    });
    if (options->seconds) {
        loop.runFor(*options->seconds);
    } else {
        while (!loop.quitRequested()) loop.step();
    }
    if (script && !script->finished()) {
        log.error("the script did not finish within the run");
        return 1;
    }
    return script && script->failed() ? 1 : 0;
}
