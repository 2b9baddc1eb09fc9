#pragma once
// The asset catalogue: address keys name stored templates; a key resolves to the ordered list of
// template locations stored under it (possibly empty), and instantiating a location makes a new
// root object of the active screen, built from that template. Both answers are asynchronous, as a
// real asset system's are: they arrive on a later frame (never the frame of the request), and a
// failure is reported in the result the waiting task receives, never thrown.
//
// Threads: frame-loop thread only. Requests made during a frame are answered at the start of the
// next frame, before its update, in the order they were made; the answer is deterministic under
// the manual clock.
//
// Ownership: main() owns the catalogue (it must outlive the frame loop's screens) and screen
// builders hand it to the components that need it. The catalogue owns its templates: detached
// prototype objects that never tick. Instances belong to the screen they were made in.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/engine/async.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/object.h"

namespace platform::assets {

// Where one template is stored. Only the catalogue that made a location can instantiate it.
struct ResourceLocation {
    std::string key;          // the address key it was found under
    std::string primaryKey;   // the template's own name (may differ from the key)
    std::size_t id = 0;       // the catalogue's slot of the template; 0 is none
};

// The locations stored under a key, in the order they were stored.
using LocateResult = base::Result<std::vector<ResourceLocation>>;
// The new instance: a root object of the active screen.
using InstantiateResult = base::Result<engine::Handle<engine::GameObject>>;

// What app code calls. Implementations answer on a later frame (see above).
class AssetCatalogue {
public:
    virtual ~AssetCatalogue() = default;
    // The template locations stored under key (no type filter); an unknown key gives an empty
    // list, which is not an error.
    virtual engine::AsyncOperation<LocateResult> loadResourceLocations(std::string key) = 0;
    // A new root object of the screen that is active when the answer arrives, built from the
    // template at location, with no parent. Fails for a location this catalogue did not make or
    // whose template is gone, and when no screen is active. A request whose every copy of the
    // operation has been dropped before the answer (its task stopped, its screen ended) is
    // cancelled: no object is made.
    virtual engine::AsyncOperation<InstantiateResult> instantiateAsync(const ResourceLocation& location) = 0;
};

// The catalogue of templates built into the app (content/ fills it at start-up).
class TemplateCatalogue : public AssetCatalogue {
public:
    // Answers through engine's MainThreadQueue; engine must outlive the catalogue.
    explicit TemplateCatalogue(engine::Engine& engine) : engine_(engine) {}
    ~TemplateCatalogue() override;
    TemplateCatalogue(const TemplateCatalogue&) = delete;
    TemplateCatalogue& operator=(const TemplateCatalogue&) = delete;

    // Stores a template under key, after those already stored there. Any thread before the frame
    // loop runs, then frame-loop thread only. Returns its location.
    ResourceLocation add(std::string key, std::unique_ptr<engine::GameObject> prototype);
    // Removes every template under key; their locations fail to instantiate from now on.
    void remove(std::string_view key);

    // Immediate look-ups, for content checks and tests.
    bool contains(std::string_view key) const;
    std::vector<std::string> keys() const;  // in the order they were first used
    const engine::GameObject* prototype(const ResourceLocation& location) const;
    // The first template stored under key, or nullptr: for authored content that refers to a
    // template directly (an editor panel entry).
    const engine::GameObject* prototype(std::string_view key) const;

    engine::AsyncOperation<LocateResult> loadResourceLocations(std::string key) override;
    engine::AsyncOperation<InstantiateResult> instantiateAsync(const ResourceLocation& location) override;

    // Instantiations requested so far, for tests and diagnostics.
    std::size_t instantiateRequests() const { return instantiateRequests_; }

private:
    struct Entry {
        std::string key;
        std::size_t id;
        std::unique_ptr<engine::GameObject> prototype;
    };
    const Entry* find(std::size_t id) const;

    engine::Engine& engine_;
    std::vector<Entry> entries_;
    std::size_t nextId_ = 1;
    std::size_t instantiateRequests_ = 0;
    // Answers still queued hold this token weakly; the catalogue's end cancels them.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform::assets
