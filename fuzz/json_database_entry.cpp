#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "net/json_depth.h"
#include "server/cloud/json_database.h"

namespace fuzz {
namespace {

// The nesting of value's arrays and objects (a scalar is 0), without recursing: the value may be
// deeper than the stack allows when the bound below miscounts.
int nestingOf(const nlohmann::json& value) {
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> stack{{&value, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *node) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace

// A PUT body of the database routes: read (the nesting bound, the parse), then cut into leaves.
int fuzzJsonDatabase(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> path = {"games", "fuzz"};
    auto value = server::cloud::JsonDatabase::readValue(body, path.size());
    if (!value.ok()) return 0;
    // JSON text never holds a NUL byte; the parser would stop there and drop what follows.
    fuzzCheck(body.find('\0') == std::string_view::npos, "a body with a NUL byte is refused");
    // The parser does not recurse; what reads the tree afterwards does (the cut into leaves, the
    // writer of the reply), so the bracket scan that bounds it must never count less than the
    // parser built. It may count more: of a key given twice the parser keeps the last value.
    const int depth = nestingOf(*value);
    fuzzCheck(net::jsonNestingDepth(body) >= depth, "the bracket scan counts at least the nesting parsed");
    fuzzCheck(depth + static_cast<int>(path.size()) <= server::cloud::kMaxDbDepth,
              "an accepted value nests within the bound");
    auto prepared = server::cloud::JsonDatabase::prepare(path, *value);
    if (!prepared.ok()) return 0;
    fuzzCheck(prepared->path == path, "the prepared value keeps its path");
    for (const auto& [leafPath, leaf] : prepared->leaves) {
        fuzzCheck(leafPath == "/games/fuzz" || leafPath.starts_with("/games/fuzz/"),
                  "a leaf lies under the path");
        const nlohmann::json stored = nlohmann::json::parse(leaf, nullptr, false);
        fuzzCheck(!stored.is_discarded(), "a leaf's value is JSON text");
        fuzzCheck(!stored.is_structured() && !stored.is_null(),
                  "a leaf's value is a string, number or boolean");
    }
    return 0;
}

}  // namespace fuzz
