#pragma once
// Advertising: named placements that load an advert and show it, the way a mobile advertising
// SDK's ready-made ad objects do. Our adverts are house adverts: each promotes a game published on
// the app's own backend (its thumbnail and name, from "/api/checkgames" and "/images/" + name +
// ".png"). No third-party network is asked, and no code or markup comes from outside: an advert
// is a decoded PNG and a name drawn with our own widgets.
//
// - Placements are configured in one settings file (the app builds content/ads/placements.ini in;
//   parsePlacements reads that format): per placement its kind, whether it loads by itself, how
//   long a load takes and, for a banner, its edge of the screen.
// - An interstitial, once loaded, is shown full-screen over the active screen: a panel with the
//   game's thumbnail and name and a close button (object "AdCloseButton"). It stays up across
//   screen switches until it is closed (a screen that opens right after a show opens beneath it).
//   Showing consumes the advert; a placement that loads by itself starts its next load then.
// - A banner is displayed as soon as it has loaded, as a strip at the top or the bottom of the
//   screen that asked for it (root object "Banner Ad"); it ends with that screen. Loading it
//   again on another screen displays it there.
// - Config::enabled false turns adverts off: initialisation still completes (status says so), every
//   load fails with the reason "adverts are turned off", and nothing is ever shown.
// - A load fails with a reason ("no published game to promote", the HTTP error of the list or the
//   thumbnail, "the thumbnail of NAME is not a PNG image") reported through onFailedToLoad.
//   Nothing is retried, except that a placement that loads by itself tries again at its next
//   initialisation.
//
// Threads: frame-loop thread only. Callbacks and events run there, always on a later frame than
// the call that caused them.
// Ownership: main() owns Ads, which owns its placements for its whole life; components keep plain
// Placement pointers taken with placement(), valid as long as the Ads (it outlives every screen).
// A listener tied to a component is dropped once that component is destroyed.
// Driving: the owner calls tick() once after every frame (Engine::setAfterFrame). Load delays run
// on the engine's unscaled clock, so under the manual clock they pass at once; the list and
// thumbnail requests, and the thumbnail's decode on the image loader's workers, count as I/O in
// flight, which the manual clock settles.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/http.h"
#include "platform/engine/image.h"
#include "platform/engine/image_loader.h"
#include "platform/engine/object.h"

namespace platform::ads {

enum class PlacementKind { Interstitial, Banner };
enum class BannerPosition { Top, Bottom };

// One placement of the settings file.
struct PlacementConfig {
    std::string name;
    PlacementKind kind = PlacementKind::Interstitial;
    bool autoLoad = false;          // loads after each initialisation and after each show
    double loadDelaySeconds = 0;    // unscaled seconds from load() until the advert is asked for
    BannerPosition position = BannerPosition::Bottom;  // banners only
};

// Reads the placements settings file: one section per placement, "[Name]", then "key = value"
// lines: kind (interstitial | banner), auto-load (yes | no), load-delay (seconds, 0 or more),
// position (top | bottom). Blank lines and lines starting with "#" are skipped. An unknown key, a
// bad value, a key outside a section, a section named twice or without a kind fails with
// "line N: reason".
base::Result<std::vector<PlacementConfig>> parsePlacements(std::string_view text);

// What initialisation reports to its callback (the app never inspects it).
struct InitializationStatus {
    bool advertsEnabled = true;
};

// A loaded house advert: the game it promotes.
struct HouseAdvert {
    std::string gameName;
    std::shared_ptr<const engine::Image> thumbnail;
};

// The listeners of one placement event, called in the order added.
template <class... Args>
class PlacementEvent {
public:
    // fn runs only while owner lives; once owner is destroyed the listener is dropped.
    void addListener(engine::Handle<engine::Component> owner, std::function<void(Args...)> fn) {
        listeners_.push_back({std::move(owner), true, std::move(fn)});
    }
    // fn runs as long as the placement lives.
    void addListener(std::function<void(Args...)> fn) { listeners_.push_back({{}, false, std::move(fn)}); }
    // Listeners that would still run.
    std::size_t listenerCount() const {
        std::size_t n = 0;
        for (const auto& l : listeners_) n += l.owned && !l.owner.alive() ? 0 : 1;
        return n;
    }
    // Runs the listeners (those added while it runs wait for the next time) and drops the ones
    // whose owner is gone. Called by the Ads; app code never raises placement events.
    void invoke(Args... args) {
        std::erase_if(listeners_, [](const Listener& l) { return l.owned && !l.owner.alive(); });
        const auto snapshot = listeners_;
        for (const auto& l : snapshot)
            if (!l.owned || l.owner.alive()) l.fn(args...);
    }

private:
    struct Listener {
        engine::Handle<engine::Component> owner;
        bool owned;
        std::function<void(Args...)> fn;
    };
    std::vector<Listener> listeners_;
};

class Ads;

// A placement found by name. Only Ads makes them.
class Placement {
public:
    const std::string& name() const { return config_.name; }
    PlacementKind kind() const { return config_.kind; }
    const PlacementConfig& config() const { return config_; }

    // Starts loading an advert; nothing while one is loaded or loading. A load asked before any
    // initialisation has completed waits for one. It ends with onLoaded, or with onFailedToLoad
    // and the reason. A banner's load belongs to the active screen: if that screen ends first, the
    // load is dropped without an event.
    void load();
    bool isLoading() const;
    bool isLoaded() const;
    // Interstitial: shows the loaded advert and consumes it; nothing when none is loaded (and
    // nothing while adverts are off). Banner: nothing, it displays itself once loaded.
    void show();
    // Interstitial: its panel is up. Banner: its strip is displayed on the active screen.
    bool isShowing() const;
    // The advert loaded or showing, or nullptr.
    const HouseAdvert* advert() const;

    PlacementEvent<> onLoaded;
    PlacementEvent<const std::string&> onFailedToLoad;  // the reason
    PlacementEvent<> onShown;                           // interstitial shown, banner displayed
    PlacementEvent<> onClosed;                          // interstitial closed

    struct State;  // the Ads' bookkeeping of its load and its panel
    // Only Ads can make a Key, so only Ads constructs placements (through make_unique).
    class Key {
        friend class Ads;
        Key() = default;
    };
    Placement(Key, Ads& ads, PlacementConfig config);
    ~Placement();
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

private:
    friend class Ads;
    Ads& ads_;
    PlacementConfig config_;
    std::unique_ptr<State> state_;
};

class Ads {
public:
    struct Config {
        bool enabled = true;
        std::string backendHost;  // base address of the backend whose games the adverts promote
        std::vector<PlacementConfig> placements;
    };

    // engine, http and images must outlive the Ads.
    Ads(engine::Engine& engine, engine::HttpClient& http, engine::ImageLoader& images, Config config);
    ~Ads();
    Ads(const Ads&) = delete;
    Ads& operator=(const Ads&) = delete;

    // Initialises the SDK. onComplete (may be empty) runs on the next frame with the status. The
    // app initialises again on every screen that uses adverts; each call gets its own callback,
    // and each completion starts the loads of the placements that load by themselves.
    void initialize(std::function<void(const InitializationStatus&)> onComplete);
    bool isInitialized() const { return initialized_; }
    bool enabled() const { return config_.enabled; }

    // The placement configured under name, or nullptr (with a warning in the log).
    Placement* placement(std::string_view name);

    // After every frame: runs the load delays and the loads' steps, and keeps a shown interstitial
    // up on the screen that is active now.
    void tick();

    // Automation: from now on every load of the placement stays pending and never ends (no
    // advert, no event). False for an unknown name.
    bool neverLoad(std::string_view name);

    engine::Engine& engine() const { return engine_; }

private:
    friend class Placement;
    struct Impl;  // loads, panels and timers (platform/ads/)

    engine::Engine& engine_;
    Config config_;
    std::vector<std::unique_ptr<Placement>> placements_;
    bool initialized_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ads
