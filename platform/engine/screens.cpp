/*
 * Stores the app's screens in a vector whose positions double as build indexes, so index lookup is
 * a bounds check and name lookup a scan.
 */
#include "platform/engine/screens.h"

#include <cassert>

namespace engine {

int ScreenRegistry::add(std::string name, ScreenBuilder builder) {
    assert(!byName(name) && "screen registered twice");
    const int index = static_cast<int>(entries_.size());
    entries_.push_back({std::move(name), index, std::move(builder)});
    return index;
}

const ScreenRegistry::Entry* ScreenRegistry::byName(std::string_view name) const {
    // The result points into entries_; a later add may reallocate and leave it dangling.
    for (auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

const ScreenRegistry::Entry* ScreenRegistry::byIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

}  // namespace engine
