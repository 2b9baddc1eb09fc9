#pragma once
// The screens the app can show, by name and build index (the order in which they are added).
// Filled once at start-up, before the frame loop runs; read-only afterwards.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Scene;

// Builds a screen's objects and components into an empty, not yet loaded Scene.
using ScreenBuilder = std::function<void(Scene&)>;

class ScreenRegistry {
public:
    struct Entry {
        std::string name;
        int buildIndex;
        ScreenBuilder build;
    };
    // The build index is the number of screens added before. A name may be added once.
    int add(std::string name, ScreenBuilder builder);
    const Entry* byName(std::string_view name) const;
    const Entry* byIndex(int index) const;
    size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace engine
