#include "server/cloud/json_database.h"

#include "net/json_depth.h"
#include "server/cloud/cloud_names.h"

namespace server::cloud {
namespace {

using storage::SqliteConnection;
using storage::SqliteTransaction;
using Leaves = std::vector<std::pair<std::string, std::string>>;

// The rows a write removes, with the statements that weigh and delete them: the subtree at a path
// (the leaf there, or every leaf below it, which all lie in [path + "/", path + "0") since "0" is
// the byte after "/"), or the one leaf at a path.
struct Rows {
    const char* bytes;
    const char* erase;
    bool below;  // also the leaves below the path (?2 and ?3 bound)
};
constexpr Rows kSubtree = {
    "SELECT COALESCE(SUM(LENGTH(CAST(path AS BLOB)) + LENGTH(CAST(value AS BLOB))), 0) FROM db_leaves"
    " WHERE path = ?1 OR (path >= ?2 AND path < ?3)",
    "DELETE FROM db_leaves WHERE path = ?1 OR (path >= ?2 AND path < ?3)", true};
constexpr Rows kLeaf = {
    "SELECT COALESCE(SUM(LENGTH(CAST(path AS BLOB)) + LENGTH(CAST(value AS BLOB))), 0) FROM db_leaves"
    " WHERE path = ?1",
    "DELETE FROM db_leaves WHERE path = ?1", false};

std::string joinPath(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += "/" + k;
    return out;
}

// The text form of a leaf as stored; invalid UTF-8 cannot occur (the parser refuses it).
std::string dumpLeaf(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Flattens value into leaves below path. Nulls and empty containers contribute nothing.
base::Result<void> flatten(const std::string& path, const nlohmann::json& value, int depth, Leaves& out) {
    if (depth > kMaxDbDepth) return base::Error{"value nests deeper than 32 levels"};
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            if (auto ok = checkDbKey(key); !ok) return ok;
            if (auto r = flatten(path + "/" + key, child, depth + 1, out); !r) return r;
        }
    } else if (value.is_array()) {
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
    for (size_t i = 0; i < n; ++i)
        if (!node.contains(std::to_string(i))) return;
    nlohmann::json array = nlohmann::json::array();
    for (size_t i = 0; i < n; ++i) array.push_back(std::move(node[std::to_string(i)]));
    node = std::move(array);
}

// The bytes (paths and values) the rows at p hold.
base::Result<std::int64_t> bytesAt(SqliteConnection& c, const Rows& rows, const std::string& p) {
    auto st = c.statement(rows.bytes);
    if (!st) return st.error();
    st->bind(1, p);
    if (rows.below) st->bind(2, p + "/").bind(3, p + "0");
    if (!st->next()) {
        if (auto s = st->status(); !s) return s.error();
        return std::int64_t{0};
    }
    return st->integer(0);
}

base::Result<void> deleteAt(SqliteConnection& c, const Rows& rows, const std::string& p) {
    auto st = c.statement(rows.erase);
    if (!st) return st.error();
    st->bind(1, p);
    if (rows.below) st->bind(2, p + "/").bind(3, p + "0");
    return st->run();
}

}  // namespace

base::Result<void> JsonDatabase::countStored() {
    auto bytes = db_.read([](SqliteConnection& c) -> base::Result<std::int64_t> {
        auto st = c.statement(
            "SELECT COALESCE(SUM(LENGTH(CAST(path AS BLOB)) + LENGTH(CAST(value AS BLOB))), 0) FROM db_leaves");
        if (!st) return st.error();
        if (!st->next()) {
            if (auto s = st->status(); !s) return s.error();
            return std::int64_t{0};
        }
        return st->integer(0);
    });
    if (!bytes) return base::Error{"cannot count the database: " + bytes.error().message};
    storedBytes_.addStored(static_cast<std::uint64_t>(*bytes));
    return {};
}

base::Result<nlohmann::json> JsonDatabase::get(const std::vector<std::string>& path) {
    const std::string p = joinPath(path);
    return db_.read([&](SqliteConnection& c) -> base::Result<nlohmann::json> {
        // One snapshot for both statements, so that a write between them is seen whole or not at all.
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::read);
        if (!tx) return tx.error();
        nlohmann::json value = nullptr;
        {
            auto st = c.statement("SELECT value FROM db_leaves WHERE path = ?1");
            if (!st) return st.error();
            st->bind(1, p);
            if (st->next()) {
                value = nlohmann::json::parse(st->text(0), nullptr, false);
                if (value.is_discarded()) return base::Error{"stored value does not parse"};
                return value;
            }
            if (auto s = st->status(); !s) return base::Error{"cannot read: " + s.error().message};
        }
        auto st = c.statement("SELECT path, value FROM db_leaves WHERE path >= ?1 AND path < ?2");
        if (!st) return st.error();
        st->bind(1, p + "/").bind(2, p + "0");
        while (st->next()) {
            const std::string full = st->text(0);
            nlohmann::json* node = &value;
            size_t start = p.size() + 1;
            while (true) {
                const size_t slash = full.find('/', start);
                const std::string key = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                if (!node->is_object()) *node = nlohmann::json::object();
                node = &(*node)[key];
                if (slash == std::string::npos) break;
                start = slash + 1;
            }
            *node = nlohmann::json::parse(st->text(1), nullptr, false);
            if (node->is_discarded()) return base::Error{"stored value does not parse"};
        }
        if (auto s = st->status(); !s) return base::Error{"cannot read: " + s.error().message};
        restoreArrays(value);
        return value;
    });
}

base::Result<nlohmann::json> JsonDatabase::readValue(std::string_view body, std::size_t pathKeys) {
    if (net::jsonNestingDepth(body) + static_cast<int>(pathKeys) > kMaxDbDepth)
        return base::Error{"value nests deeper than 32 levels"};
    // The parser takes a NUL byte for the end of the text and would keep what stands before it;
    // JSON text never holds one.
    if (body.find('\0') != std::string_view::npos) return base::Error{"body is not JSON"};
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return base::Error{"body is not JSON"};
    return value;
}

base::Result<JsonDatabase::Prepared> JsonDatabase::prepare(const std::vector<std::string>& path,
                                                           const nlohmann::json& value) {
    Prepared prepared;
    prepared.path = path;
    if (auto r = flatten(joinPath(path), value, static_cast<int>(path.size()), prepared.leaves); !r) return r.error();
    return prepared;
}

base::Result<void> JsonDatabase::set(const Prepared& value) {
    const std::string p = joinPath(value.path);
    std::int64_t added = 0;
    for (const auto& [leafPath, leaf] : value.leaves) added += static_cast<std::int64_t>(leafPath.size() + leaf.size());

    auto removed = db_.write([&](SqliteConnection& c) -> base::Result<std::int64_t> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        // What goes: the subtree at the path, and any leaf above it, which would otherwise hide
        // the new subtree.
        auto removedBytes = bytesAt(c, kSubtree, p);
        if (!removedBytes) return removedBytes.error();
        std::int64_t gone = *removedBytes;
        for (size_t n = 0; n < value.path.size(); ++n) {
            const std::string above = joinPath(std::vector<std::string>(value.path.begin(), value.path.begin() + static_cast<long>(n)));
            auto leafBytes = bytesAt(c, kLeaf, above);
            if (!leafBytes) return leafBytes.error();
            gone += *leafBytes;
            if (auto r = deleteAt(c, kLeaf, above); !r) return r.error();
        }
        std::optional<storage::StoredBytes::Reservation> room;
        if (added > gone) {
            auto reserved = storedBytes_.reserve(static_cast<std::uint64_t>(added - gone));
            if (!reserved) return reserved.error();
            room.emplace(std::move(reserved).value());
        }
        if (auto r = deleteAt(c, kSubtree, p); !r) return r.error();
        for (const auto& [leafPath, leaf] : value.leaves) {
            auto st = c.statement("INSERT INTO db_leaves (path, value) VALUES (?1, ?2)");
            if (!st) return st.error();
            if (auto r = st->bind(1, leafPath).bind(2, leaf).run(); !r) return r.error();
        }
        if (auto r = tx->commit(); !r) return r.error();
        if (room) room->keep();
        return gone;
    });
    if (!removed) {
        if (removed.error().code == storage::kStorageFullStatus) return removed.error();
        return base::Error{"cannot write: " + removed.error().message};
    }
    if (*removed > added) storedBytes_.release(static_cast<std::uint64_t>(*removed - added));
    return {};
}

base::Result<void> JsonDatabase::remove(const std::vector<std::string>& path) {
    const std::string p = joinPath(path);
    auto removed = db_.write([&](SqliteConnection& c) -> base::Result<std::int64_t> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto bytes = bytesAt(c, kSubtree, p);
        if (!bytes) return bytes.error();
        if (auto r = deleteAt(c, kSubtree, p); !r) return r.error();
        if (auto r = tx->commit(); !r) return r.error();
        return bytes;
    });
    if (!removed) return base::Error{"cannot delete: " + removed.error().message};
    storedBytes_.release(static_cast<std::uint64_t>(*removed));
    return {};
}

}  // namespace server::cloud
