/*
 * Keeps a JSON tree as flat rows, one per scalar, each under its full path. A write goes through
 * readValue, which parses the body, prepare, which flattens it into leaves, and set, which
 * replaces the subtree; the first two touch no storage, so bad input is refused before anything
 * changes. get collects the rows at or below a path and builds the tree again. Arrays are not
 * marked in the rows but recognised by their keys when read.
 */
#include "server/cloud/json_database.h"

#include "net/json_depth.h"
#include "server/cloud/cloud_names.h"

namespace server::cloud {
namespace {

using Leaves = std::vector<std::pair<std::string, std::string>>;

// Keys "a" and "b" give "/a/b"; no keys give "", the root.
std::string joinPath(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += "/" + k;
    return out;
}

// The text form of a leaf as stored; invalid UTF-8 cannot occur (the parser refuses it).
std::string dumpLeaf(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Flattens value into leaves below path. Nulls and empty containers contribute nothing.
base::Result<void> flatten(const std::string& path, const nlohmann::json& value, int depth, Leaves& out) {
    // The count starts at the number of path keys, so the limit holds from the root, not from the
    // written value.
    if (depth > kMaxDbDepth) return base::Error{"value nests deeper than 32 levels"};
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            if (auto ok = checkDbKey(key); !ok) return ok;
            if (auto r = flatten(path + "/" + key, child, depth + 1, out); !r) return r;
        }
    } else if (value.is_array()) {
        // Storing [true, null, 3] at "/p" gives only "/p/0" and "/p/2"; the gap makes it read back
        // as the object {"0": true, "2": 3}.
        for (size_t i = 0; i < value.size(); ++i)
            if (auto r = flatten(path + "/" + std::to_string(i), value[i], depth + 1, out); !r) return r;
    } else if (!value.is_null()) {
        out.emplace_back(path, dumpLeaf(value));
    }
    return {};
}

// Objects whose keys are exactly "0".."n-1" become arrays again, bottom up.
void restoreArrays(nlohmann::json& node) {
    if (!node.is_object()) return;
    for (auto& [key, child] : node.items()) restoreArrays(child);
    const size_t n = node.size();
    // The object has n distinct keys, so finding all n indices proves that it holds no other key.
    for (size_t i = 0; i < n; ++i)
        if (!node.contains(std::to_string(i))) return;
    nlohmann::json array = nlohmann::json::array();
    // Elements are fetched by number because the object's own order is by text, with "10" before
    // "2".
    for (size_t i = 0; i < n; ++i) array.push_back(std::move(node[std::to_string(i)]));
    node = std::move(array);
}

}  // namespace

base::Result<void> JsonDatabase::countStored() {
    auto bytes = records_.leafBytes();
    if (!bytes) return base::Error{"cannot count the database: " + bytes.error().message, bytes.error().code};
    storedBytes_.addStored(*bytes);
    return {};
}

base::Result<nlohmann::json> JsonDatabase::get(const std::vector<std::string>& path) {
    const std::string p = joinPath(path);
    auto leaves = records_.leavesAt(p);
    if (!leaves) return base::Error{"cannot read: " + leaves.error().message, leaves.error().code};
    nlohmann::json value = nullptr;
    // A leaf has no rows below it, so it is the whole answer. With neither leaf nor rows the value
    // stays null.
    if (leaves->leaf) {
        value = nlohmann::json::parse(*leaves->leaf, nullptr, false);
        if (value.is_discarded()) return base::Error{"stored value does not parse"};
        return value;
    }
    for (const auto& [full, text] : leaves->below) {
        nlohmann::json* node = &value;
        // Skips p and the slash after it: for p "/a" and the row "/a/b/c" start is 3, the "b"; for
        // the root it is 1.
        size_t start = p.size() + 1;
        while (true) {
            const size_t slash = full.find('/', start);
            const std::string key = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!node->is_object()) *node = nlohmann::json::object();
            node = &(*node)[key];
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        *node = nlohmann::json::parse(text, nullptr, false);
        if (node->is_discarded()) return base::Error{"stored value does not parse"};
    }
    restoreArrays(value);
    return value;
}

base::Result<nlohmann::json> JsonDatabase::readValue(std::string_view body, std::size_t pathKeys) {
    // Depth is measured on the raw text, before the parser builds anything. With the limit of 32,
    // a path of 30 keys leaves 2 levels for the body.
    if (net::jsonNestingDepth(body) + static_cast<int>(pathKeys) > kMaxDbDepth)
        return base::Error{"value nests deeper than 32 levels"};
    // The parser takes a NUL byte as the end of input, so text after it would be dropped
    // unnoticed.
    if (net::holdsNulByte(body)) return base::Error{"body is not JSON"};
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return base::Error{"body is not JSON"};
    return value;
}

base::Result<JsonDatabase::Prepared> JsonDatabase::prepare(const std::vector<std::string>& path,
                                                           const nlohmann::json& value) {
    Prepared prepared;
    prepared.path = path;
    // A null value gives no leaves, so a set with it only removes what was there.
    if (auto r = flatten(joinPath(path), value, static_cast<int>(path.size()), prepared.leaves); !r) return r.error();
    return prepared;
}

base::Result<void> JsonDatabase::set(const Prepared& value, const Writer& writer) {
    // What goes: the subtree at the path, and any leaf above it, which would otherwise hide the
    // new subtree. All of it must be the writer's to change.
    std::vector<std::string> above;
    // For "/a/b/c" this lists "", "/a" and "/a/b", but not the path itself; for the root it lists
    // nothing.
    for (size_t n = 0; n < value.path.size(); ++n)
        above.push_back(joinPath(std::vector<std::string>(value.path.begin(), value.path.begin() + static_cast<long>(n))));
    auto replaced = records_.replaceLeaves(joinPath(value.path), above, value.leaves, writer.owner, storedBytes_);
    if (!replaced) {
        // The full-storage error goes on unchanged; others get a prefix but keep their code, from
        // which the reply's status is chosen.
        if (replaced.error().code == storage::kStorageFullStatus) return replaced.error();
        return base::Error{"cannot write: " + replaced.error().message, replaced.error().code};
    }
    // A foreign owner is reported as an outcome of a successful call, so it needs a test apart
    // from the error above.
    if (*replaced == storage::Change::notOwner) return notOwner();
    return {};
}

base::Result<void> JsonDatabase::remove(const std::vector<std::string>& path, const Writer& writer) {
    auto removed = records_.removeLeaves(joinPath(path), writer.owner, storedBytes_);
    if (!removed) return base::Error{"cannot delete: " + removed.error().message, removed.error().code};
    // Every other outcome counts as success.
    if (*removed == storage::Change::notOwner) return notOwner();
    return {};
}

}  // namespace server::cloud
