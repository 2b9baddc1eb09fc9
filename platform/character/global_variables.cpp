/*
 * Keeps named values, each a whole number or a text, in one list that is searched from the front.
 * Any number can be read as text, but a text reads as a number only when all of it parses. Reading
 * an unknown name is an error, while writing one creates it. Adding reads the current number and
 * stores the sum back as a number, so a numeric text changes kind on its first addition.
 */
#include <charconv>
#include <limits>

#include "platform/character.h"
#include "platform/engine/scene.h"

namespace platform::character {

namespace {

// A text that is exactly a whole number: an optional minus, then digits, and nothing else.
std::optional<int64_t> parseWhole(std::string_view s) {
    if (s.empty() || s.front() == '+') return std::nullopt;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // For "12abc" parsing stops at the "a", short of the end, so the text is refused; digits too
    // large for int64_t set ec instead.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

base::Error unknown(std::string_view name) {
    return base::Error{"There is no global variable named '" + std::string(name) + "'"};
}

}  // namespace

GlobalVariables* GlobalVariables::of(const engine::Scene& scene) {
    // The cached instance serves only while it is active and belongs to the scene asked about;
    // otherwise that scene is searched.
    if (GlobalVariables* g = _instance.get(); g && g->gameObject().scene() == &scene && g->isActiveAndEnabled())
        return g;
    return scene.findObjectOfType<GlobalVariables>();
}

// The pointer leads into values_, so use it before the next set(), which may overwrite the value
// or grow the list.
const VariableValue* GlobalVariables::find(std::string_view name) const {
    for (const auto& [n, v] : values_)
        if (n == name) return &v;
    return nullptr;
}

base::Result<std::string> GlobalVariables::text(std::string_view name) const {
    const VariableValue* v = find(name);
    if (!v) return unknown(name);
    if (const auto* n = std::get_if<int64_t>(v)) return std::to_string(*n);
    return std::get<std::string>(*v);
}

base::Result<int64_t> GlobalVariables::wholeNumber(std::string_view name) const {
    const VariableValue* v = find(name);
    if (!v) return unknown(name);
    if (const auto* n = std::get_if<int64_t>(v)) return *n;
    const std::string& s = std::get<std::string>(*v);
    if (auto n = parseWhole(s)) return *n;
    return base::Error{"The global variable '" + std::string(name) + "' holds '" + s + "', not a whole number"};
}

// Replaces the value in place when the name exists, which keeps names unique; the new value may be
// of the other kind.
void GlobalVariables::set(std::string_view name, VariableValue value) {
    for (auto& [n, v] : values_) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(std::string(name), std::move(value));
}

base::Result<int64_t> GlobalVariables::add(std::string_view name, int64_t delta) {
    // An unknown name counts from 0, so adding 5 to it creates the variable with 5.
    int64_t current = 0;
    if (has(name)) {
        auto n = wholeNumber(name);
        // A text that is no whole number stops here, and the variable keeps its value.
        if (!n) return n.error();
        current = *n;
    }
    // Saturates rather than wrapping: a counter that huge is already wrong, never negative.
    int64_t next;
    if (__builtin_add_overflow(current, delta, &next))
        next = delta > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    set(name, next);
    return next;
}

}  // namespace platform::character
