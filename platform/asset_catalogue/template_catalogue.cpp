/*
 * Keeps the templates in one vector, in the order added, and finds them by linear search on key or
 * id. Both asynchronous calls work alike: they create a shared operation state, post a closure
 * that holds it and the alive token weakly, and return the operation that owns the state. The
 * closure reads the entries when it runs, so an add or remove made between request and answer
 * shows in the result.
 */
#include <algorithm>
#include <cassert>

#include "platform/asset_catalogue.h"
#include "platform/engine/scene.h"

namespace platform::assets {

namespace {

// The operation's state is held weakly by the queued answer, so that an answer nobody waits
// for any more is recognised (and, for instantiation, not carried out).
template <class T>
void answer(const std::weak_ptr<typename engine::AsyncOperation<T>::State>& weak, T value) {
    // The lock keeps the state alive during the writes. done is set last, so the value is in place
    // once it reads true, and an operation already done keeps its first answer.
    auto s = weak.lock();
    if (!s || s->done) return;
    s->value.emplace(std::move(value));
    s->progress.store(1.0f);
    s->done = true;
}

}  // namespace

TemplateCatalogue::~TemplateCatalogue() = default;

ResourceLocation TemplateCatalogue::add(std::string key, std::unique_ptr<engine::GameObject> prototype) {
    assert(prototype && "a template needs an object");
    // Built before the moves on the next line, while key and prototype still hold their contents.
    // Ids count up and are not reused, so the location of a removed template can't come to mean a
    // newer one.
    ResourceLocation loc{key, prototype->name(), nextId_++};
    entries_.push_back(Entry{std::move(key), loc.id, std::move(prototype)});
    return loc;
}

void TemplateCatalogue::remove(std::string_view key) {
    // Erasing an entry destroys its prototype, which ends pointers handed out by prototype().
    // Pointers to the other prototypes stay good, as the objects themselves don't move.
    std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
}

bool TemplateCatalogue::contains(std::string_view key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

std::vector<std::string> TemplateCatalogue::keys() const {
    std::vector<std::string> out;
    // Entries under a, b, a give the keys a, b.
    for (const auto& e : entries_)
        if (std::find(out.begin(), out.end(), e.key) == out.end()) out.push_back(e.key);
    return out;
}

// The result points into the vector, so it must be used before the next add or remove.
const TemplateCatalogue::Entry* TemplateCatalogue::find(std::size_t id) const {
    for (const auto& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

const engine::GameObject* TemplateCatalogue::prototype(const ResourceLocation& location) const {
    const Entry* e = find(location.id);
    return e ? e->prototype.get() : nullptr;
}

const engine::GameObject* TemplateCatalogue::prototype(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.key == key) return e.prototype.get();
    return nullptr;
}

engine::AsyncOperation<LocateResult> TemplateCatalogue::loadResourceLocations(std::string key) {
    using Op = engine::AsyncOperation<LocateResult>;
    auto state = std::make_shared<Op::State>();
    std::weak_ptr<Op::State> weak = state;
    std::weak_ptr<int> alive = alive_;
    engine_.mainThread().post([this, alive, weak, key = std::move(key)] {
        // Checked before anything touches this, which the closure holds as a plain pointer.
        if (alive.expired()) return;
        std::vector<ResourceLocation> locations;
        for (const auto& e : entries_)
            if (e.key == key) locations.push_back(ResourceLocation{e.key, e.prototype->name(), e.id});
        answer(weak, LocateResult(std::move(locations)));
    });
    // From here the caller's copies of the operation are what keeps the state alive; dropping them
    // all expires the weak pointer in the closure.
    return Op(state);
}

engine::AsyncOperation<InstantiateResult> TemplateCatalogue::instantiateAsync(const ResourceLocation& location) {
    using Op = engine::AsyncOperation<InstantiateResult>;
    // Counts requests, including those later cancelled or failed.
    ++instantiateRequests_;
    auto state = std::make_shared<Op::State>();
    std::weak_ptr<Op::State> weak = state;
    std::weak_ptr<int> alive = alive_;
    // Copies the id and key, since the caller's location may be gone when this runs. The key
    // serves only the error text.
    engine_.mainThread().post([this, alive, weak, id = location.id, key = location.key] {
        // The check inside answer() would come too late here: the new object would already be in
        // the scene.
        if (alive.expired() || weak.expired()) return;  // nobody waits: make nothing
        const Entry* e = find(id);
        engine::Scene* scene = engine_.activeScene();
        if (!e)
            answer(weak, InstantiateResult(base::Error{"no template at this location of '" + key + "'"}));
        else if (!scene)
            answer(weak, InstantiateResult(base::Error{"no active screen to instantiate '" + key + "' in"}));
        else
            answer(weak,
                   InstantiateResult(engine::Handle<engine::GameObject>(scene->instantiate(*e->prototype))));
    });
    return Op(state);
}

}  // namespace platform::assets
