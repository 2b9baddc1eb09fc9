#pragma once
// The root objects that belong to a screen itself: the spawner never puts them on its delete list
// and the inventory never gives them a delete target. Exact, case-sensitive names. Any thread.
#include <array>
#include <string_view>

namespace level {

inline constexpr std::array<std::string_view, 7> kFixedSceneNames = {
    "Main Camera", "Directional Light", "StorageManager", "Canvas", "EventSystem", "TouchInput", "Tap To Select"};

bool isFixedSceneName(std::string_view name);

}  // namespace level
