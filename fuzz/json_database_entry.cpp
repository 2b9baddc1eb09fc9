#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "net/json_depth.h"
#include "server/cloud/json_database.h"

namespace fuzz {

// A PUT body of the database routes: the nesting bound, the parse and the cut into leaves, in the
// order the route takes them (the route refuses what any step refuses).
int fuzzJsonDatabase(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> path = {"games", "fuzz"};
    const int depth = net::jsonNestingDepth(body);
    fuzzCheck(depth >= 0, "a nesting depth is not negative");
    if (depth + static_cast<int>(path.size()) > server::cloud::kMaxDbDepth) return 0;
    const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return 0;
    auto prepared = server::cloud::JsonDatabase::prepare(path, value);
    if (!prepared.ok()) return 0;
    fuzzCheck(prepared->path == path, "the prepared value keeps its path");
    for (const auto& [leafPath, leaf] : prepared->leaves) {
        fuzzCheck(leafPath == "/games/fuzz" || leafPath.starts_with("/games/fuzz/"), "a leaf lies under the path");
        const nlohmann::json stored = nlohmann::json::parse(leaf, nullptr, false);
        fuzzCheck(!stored.is_discarded(), "a leaf's value is JSON text");
        fuzzCheck(!stored.is_structured() && !stored.is_null(), "a leaf's value is a string, number or boolean");
    }
    return 0;
}

}  // namespace fuzz
