// The house-advert SDK. A load walks: waiting for initialisation → its delay on the unscaled clock
// (tick) → the game list → the chosen game's thumbnail → loaded. Each step checks that the load is
// still the placement's current one (a close, a banner's screen ending or the Ads' end drop it).
#include <optional>

#include "net/url_encoding.h"
#include "platform/ads.h"
#include "platform/ads/ad_panels.h"
#include "platform/ads/game_list.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace platform::ads {

namespace {

constexpr std::uint64_t kListReplyCap = 4ull * 1024 * 1024;
constexpr std::uint64_t kThumbnailReplyCap = 16ull * 1024 * 1024;
constexpr const char* kAdvertsOff = "adverts are turned off";

// load() starts only from Idle. Showing is for interstitials; a displayed banner stays in Loaded,
// and its strip's active flag tells the difference.
enum class Phase { Idle, WaitingForInit, Delaying, Fetching, Loaded, Showing };

}  // namespace

struct Placement::State {
    Phase phase = Phase::Idle;
    double readyAt = 0;       // unscaled time at which the delay ends
    // Holds a load in Delaying: tick() then never moves it on to Fetching.
    bool neverLoads = false;
    std::uint64_t loadId = 0;  // moves on with every load; a step of an older one does nothing
    std::optional<HouseAdvert> advert;
    engine::Handle<engine::GameObject> view;  // the banner's strip, or the shown interstitial's panel
};

struct Ads::Impl {
    engine::HttpClient& http;
    engine::ImageLoader& images;  // thumbnails decode off the frame loop
    // Shared by all placements, so adverts take turns through the list whichever placement asks.
    // It moves on only when a list with games has arrived.
    std::size_t nextGame = 0;  // which listed game the next advert promotes
    // Expires with the Impl. Callbacks capture raw pointers and references to the Ads' parts, so
    // they must test this before they touch any of them.
    std::shared_ptr<int> alive = std::make_shared<int>(0);  // posted work and continuations hold it weakly

    void startLoad(Ads& ads, Placement& p);
    void fetch(Ads& ads, Placement& p);
    void failLoad(Placement& p, const std::string& reason);
    // The failure reported on the next frame, like every outcome; the placement waits meanwhile.
    void failLater(Ads& ads, Placement& p, std::string reason);
    void loaded(Ads& ads, Placement& p, HouseAdvert advert);
    void showPanel(Ads& ads, Placement& p);
    void close(Placement& p);
};

Placement::Placement(Key, Ads& ads, PlacementConfig config)
    : ads_(ads), config_(std::move(config)), state_(std::make_unique<State>()) {}
// Defined here because State is complete only in this file, and unique_ptr needs the full type to
// delete it.
Placement::~Placement() = default;

bool Placement::isLoading() const {
    return state_->phase == Phase::WaitingForInit || state_->phase == Phase::Delaying || state_->phase == Phase::Fetching;
}

bool Placement::isLoaded() const {
    if (state_->phase != Phase::Loaded) return false;
    // After a banner's screen ends, the phase stays Loaded until the next tick(); the handle check
    // gives the right answer in between.
    return config_.kind == PlacementKind::Interstitial || state_->view.alive();
}

bool Placement::isShowing() const {
    if (config_.kind == PlacementKind::Interstitial) return state_->phase == Phase::Showing;
    engine::GameObject* strip = state_->view.get();
    return state_->phase == Phase::Loaded && strip && strip->activeSelf();
}

// The pointer leads into the placement's state, so it is good only until the advert is reset by a
// close, a failure or the end of the banner's screen.
const HouseAdvert* Placement::advert() const { return state_->advert ? &*state_->advert : nullptr; }

void Placement::load() {
    if (state_->phase != Phase::Idle) return;
    ads_.impl_->startLoad(ads_, *this);
}

void Placement::show() {
    if (config_.kind != PlacementKind::Interstitial || state_->phase != Phase::Loaded || !ads_.enabled()) return;
    ads_.impl_->showPanel(ads_, *this);
}

// Trailing slashes are cut from the host because the request paths start with one: "host//"
// becomes "host", and the list is asked for at "host/api/checkgames".
Ads::Ads(engine::Engine& engine, engine::HttpClient& http, engine::ImageLoader& images, Config config)
    : engine_(engine), config_(std::move(config)), impl_(std::make_unique<Impl>(Impl{http, images})) {
    while (!config_.backendHost.empty() && config_.backendHost.back() == '/') config_.backendHost.pop_back();
    // Each placement is allocated on its own, so the pointers given out by placement() do not
    // depend on where the vector keeps its elements.
    for (const auto& pc : config_.placements)
        placements_.push_back(std::make_unique<Placement>(Placement::Key{}, *this, pc));
}

// Members go in reverse order of declaration: impl_ and its alive token are gone before the
// placements that pending callbacks refer to.
Ads::~Ads() = default;

Placement* Ads::placement(std::string_view name) {
    for (auto& p : placements_)
        if (p->name() == name) return p.get();
    engine_.log().warning("no advert placement named '" + std::string(name) + "'");
    return nullptr;
}

bool Ads::neverLoad(std::string_view name) {
    for (auto& p : placements_)
        if (p->name() == name) {
            // A load still waiting or delaying is caught by this too; one already in Fetching runs
            // to its end.
            p->state_->neverLoads = true;
            return true;
        }
    return false;
}

void Ads::initialize(std::function<void(const InitializationStatus&)> onComplete) {
    engine_.mainThread().post([this, alive = std::weak_ptr<int>(impl_->alive), onComplete = std::move(onComplete)] {
        if (alive.expired()) return;
        // Set before the callback, so a load() made inside it goes straight to its delay instead
        // of waiting for initialisation.
        initialized_ = true;
        if (onComplete) onComplete(InitializationStatus{config_.enabled});
        for (auto& p : placements_)
            if (p->config().autoLoad) p->load();
    });
}

void Ads::tick() {
    const double now = engine_.time().unscaledTime();
    for (auto& owned : placements_) {
        Placement& p = *owned;
        Placement::State& st = *p.state_;
        // A banner's load and strip belong to the screen that asked for them.
        if (p.kind() == PlacementKind::Banner && st.phase != Phase::Idle && !st.view.alive()) {
            st.phase = Phase::Idle;
            st.advert.reset();
            // Requests already sent are not cancelled; the new id makes their callbacks return
            // without effect.
            ++st.loadId;
            continue;
        }
        // The delay starts at the tick that sees initialisation done. The checks follow each other
        // without else, so a delay of 0 goes on to fetch in this same tick.
        if (st.phase == Phase::WaitingForInit && initialized_) {
            st.phase = Phase::Delaying;
            st.readyAt = now + p.config().loadDelaySeconds;
        }
        // The small margin absorbs rounding: 0.1 + 0.2 is stored slightly above 0.3, and a clock
        // at 0.3 must still count as having reached it.
        if (st.phase == Phase::Delaying && now + 1e-9 >= st.readyAt && !st.neverLoads) {
            st.phase = Phase::Fetching;
            impl_->fetch(*this, p);
        }
        if (st.phase == Phase::Showing) {
            // Keep the panel over the screen that is active when the next frame starts: a screen
            // opened right after a show (the grid's tile, the detail view's Play) opens beneath it.
            engine_.mainThread().post([this, alive = std::weak_ptr<int>(impl_->alive), &p, id = st.loadId] {
                // The panel may have been closed, or closed and shown again, between the post and
                // this run; phase and id together tell.
                if (alive.expired() || p.state_->phase != Phase::Showing || p.state_->loadId != id) return;
                // A dead view means the panel went with its screen, so it is built again on the
                // active one from the advert that is kept until close.
                if (!p.state_->view.alive()) impl_->showPanel(*this, p);
            });
        }
    }
}

void Ads::Impl::startLoad(Ads& ads, Placement& p) {
    Placement::State& st = *p.state_;
    // Makes leftover callbacks of an earlier load stale before this one begins.
    ++st.loadId;
    if (!ads.enabled()) return failLater(ads, p, kAdvertsOff);
    if (p.kind() == PlacementKind::Banner) {
        engine::Scene* scene = ads.engine_.activeScene();
        if (!scene) return failLater(ads, p, "no screen to show the banner on");
        // The hidden strip is built when the load starts, not when it ends, because its handle
        // ties the load to this screen: tick() drops the load once the handle is dead.
        st.view = engine::Handle<engine::GameObject>(&buildBannerStrip(*scene, p.config().position));
    }
    if (ads.initialized_) {
        st.phase = Phase::Delaying;
        st.readyAt = ads.engine_.time().unscaledTime() + p.config().loadDelaySeconds;
    } else {
        st.phase = Phase::WaitingForInit;
    }
}

void Ads::Impl::failLoad(Placement& p, const std::string& reason) {
    Placement::State& st = *p.state_;
    st.phase = Phase::Idle;
    st.advert.reset();
    ++st.loadId;
    // Raised last, when the placement is already Idle, so a listener may call load() from here.
    p.onFailedToLoad.invoke(reason);
}

void Ads::Impl::failLater(Ads& ads, Placement& p, std::string reason) {
    ads.engine_.mainThread().post(
        [this, alive = std::weak_ptr<int>(alive), &p, id = p.state_->loadId, reason = std::move(reason)] {
            if (!alive.expired() && p.state_->loadId == id) failLoad(p, reason);
        });
    p.state_->phase = Phase::Fetching;
}

// Runs three asynchronous steps, each started in the callback of the one before: list, thumbnail,
// decode. The id taken here goes through all of them, so a load dropped midway stops at its next
// step.
void Ads::Impl::fetch(Ads& ads, Placement& p) {
    const std::uint64_t id = p.state_->loadId;
    auto list = engine::HttpRequest::get(ads.config_.backendHost + "/api/checkgames");
    list.maxResponseBytes = kListReplyCap;
    list.totalTimeout = std::chrono::seconds(30);
    http.start(std::move(list)).then([this, &ads, &p, id, alive = std::weak_ptr<int>(alive)](const engine::HttpResponse& r) {
        // alive has to be tested first: p belongs to the Ads and must not be read once that is
        // gone.
        if (alive.expired() || p.state_->loadId != id) return;
        if (!r.ok()) return failLoad(p, "the game list: " + r.error);
        const std::vector<std::string> games = promotableGames(r.body);
        if (games.empty()) return failLoad(p, "no published game to promote");
        // The counter wraps over the list as it is now: with 3 games, a count of 4 picks index 1.
        // The empty check above keeps the modulo from dividing by zero.
        const std::string game = games[nextGame++ % games.size()];
        // Names can hold characters a path cannot: "My Game" is asked for as "My%20Game.png".
        auto image = engine::HttpRequest::get(ads.config_.backendHost + "/images/" + net::percentEncode(game) + ".png");
        image.maxResponseBytes = kThumbnailReplyCap;
        image.totalTimeout = std::chrono::seconds(30);
        http.start(std::move(image)).then([this, &ads, &p, id, game, alive](const engine::HttpResponse& img) {
            if (alive.expired() || p.state_->loadId != id) return;
            if (!img.ok()) return failLoad(p, "the thumbnail of " + game + ": " + img.error);
            images.decodePng(img.body, engine::kThumbnailImageLimits)
                .then([this, &ads, &p, id, game, alive](const engine::Result<engine::Image>& decoded) {
                    if (alive.expired() || p.state_->loadId != id) return;
                    if (!decoded) return failLoad(p, "the thumbnail of " + game + " is not a PNG image");
                    loaded(ads, p, HouseAdvert{game, std::make_shared<const engine::Image>(*decoded)});
                });
        });
    });
}

void Ads::Impl::loaded(Ads&, Placement& p, HouseAdvert advert) {
    Placement::State& st = *p.state_;
    st.advert = std::move(advert);
    st.phase = Phase::Loaded;
    // Advert and phase are set first, so a listener can call show() on an interstitial right here.
    p.onLoaded.invoke();
    if (p.kind() == PlacementKind::Banner) {
        // The banner displays itself once loaded, on the screen that asked for it.
        if (engine::GameObject* strip = st.view.get()) {
            fillBannerStrip(*strip, *st.advert);
            p.onShown.invoke();
        }
    }
}

// Serves both show() and the rebuild posted by tick(). The advert stays in the state while the
// panel is up, since a rebuild needs it.
void Ads::Impl::showPanel(Ads& ads, Placement& p) {
    Placement::State& st = *p.state_;
    engine::Scene* scene = ads.engine_.activeScene();
    // Without an active screen nothing changes: a first show leaves the advert loaded, and a
    // rebuild is tried again after the next tick().
    if (!scene || !st.advert) return;
    // A rebuild finds the phase already Showing, so onShown is raised once per show, not once per
    // screen.
    const bool first = st.phase != Phase::Showing;
    st.phase = Phase::Showing;
    st.view = engine::Handle<engine::GameObject>(
        &buildInterstitialPanel(*scene, *st.advert, [this, &p, id = st.loadId, alive = std::weak_ptr<int>(alive)] {
            if (!alive.expired() && p.state_->phase == Phase::Showing && p.state_->loadId == id) close(p);
        }));
    if (first) p.onShown.invoke();
}

void Ads::Impl::close(Placement& p) {
    Placement::State& st = *p.state_;
    // The panel may already be gone with its screen, in which case only the state is cleared.
    if (engine::GameObject* panel = st.view.get())
        if (engine::Scene* scene = panel->scene()) scene->destroy(*panel);
    st.view.reset();
    st.advert.reset();
    st.phase = Phase::Idle;
    ++st.loadId;
    p.onClosed.invoke();
    // Comes after onClosed; if a listener has already called load(), the placement is no longer
    // Idle and this call does nothing.
    if (p.config().autoLoad) p.load();
}

}  // namespace platform::ads
