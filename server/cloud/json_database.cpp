#include "server/cloud/json_database.h"

#include <utility>

#include "server/cloud/cloud_names.h"

namespace server::cloud {
namespace {

using Leaves = std::vector<std::pair<std::string, std::string>>;

std::string joinPath(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += "/" + k;
    return out;
}

// The text form of a leaf as stored; invalid UTF-8 cannot occur (the parser refuses it).
std::string dumpLeaf(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Flattens value into leaves below path. Nulls and empty containers contribute nothing.
DbOutcome flatten(const std::string& path, const nlohmann::json& value, int depth, Leaves& out) {
    if (depth > kMaxDbDepth) return {DbOutcome::Status::BadValue, "value nests deeper than 32 levels"};
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            if (auto bad = checkDbKey(key)) return {DbOutcome::Status::BadValue, *bad};
            auto r = flatten(path + "/" + key, child, depth + 1, out);
            if (!r.ok()) return r;
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            auto r = flatten(path + "/" + std::to_string(i), value[i], depth + 1, out);
            if (!r.ok()) return r;
        }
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

}  // namespace

DbOutcome JsonDatabase::get(const std::vector<std::string>& path, nlohmann::json& value) {
    const std::string p = joinPath(path);
    value = nullptr;
    std::lock_guard lock(db_.mutex());
    {
        StatementRef st = db_.statement("SELECT value FROM db_leaves WHERE path = ?1");
        st->bind(1, p);
        const int rc = st->step();
        if (rc == SQLITE_ROW) {
            value = nlohmann::json::parse(st->columnText(0), nullptr, false);
            if (value.is_discarded()) return {DbOutcome::Status::Failed, "stored value does not parse"};
            return {};
        }
        if (rc != SQLITE_DONE) return {DbOutcome::Status::Failed, "cannot read: " + db_.errorMessage()};
    }
    // Every descendant lies in [p + "/", p + "0"): "0" is the byte after "/".
    StatementRef st = db_.statement("SELECT path, value FROM db_leaves WHERE path >= ?1 AND path < ?2");
    st->bind(1, p + "/");
    st->bind(2, p + "0");
    int rc;
    while ((rc = st->step()) == SQLITE_ROW) {
        const std::string full = st->columnText(0);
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
        *node = nlohmann::json::parse(st->columnText(1), nullptr, false);
        if (node->is_discarded()) return {DbOutcome::Status::Failed, "stored value does not parse"};
    }
    if (rc != SQLITE_DONE) return {DbOutcome::Status::Failed, "cannot read: " + db_.errorMessage()};
    restoreArrays(value);
    return {};
}

DbOutcome JsonDatabase::set(const std::vector<std::string>& path, const nlohmann::json& value) {
    const std::string p = joinPath(path);
    Leaves leaves;
    if (auto r = flatten(p, value, static_cast<int>(path.size()), leaves); !r.ok()) return r;

    std::lock_guard lock(db_.mutex());
    SqliteTransaction tx(db_);
    if (!tx.began()) return {DbOutcome::Status::Failed, "cannot begin: " + db_.errorMessage()};
    bool ok = true;
    {
        StatementRef st = db_.statement("DELETE FROM db_leaves WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
        st->bind(1, p);
        st->bind(2, p + "/");
        st->bind(3, p + "0");
        ok = st->step() == SQLITE_DONE;
    }
    // A leaf above the path would otherwise hide the new subtree.
    for (size_t n = 0; ok && n < path.size(); ++n) {
        StatementRef st = db_.statement("DELETE FROM db_leaves WHERE path = ?1");
        st->bind(1, joinPath(std::vector<std::string>(path.begin(), path.begin() + static_cast<long>(n))));
        ok = st->step() == SQLITE_DONE;
    }
    for (size_t i = 0; ok && i < leaves.size(); ++i) {
        StatementRef st = db_.statement("INSERT INTO db_leaves (path, value) VALUES (?1, ?2)");
        st->bind(1, leaves[i].first);
        st->bind(2, leaves[i].second);
        ok = st->step() == SQLITE_DONE;
    }
    if (!ok || !tx.commit()) return {DbOutcome::Status::Failed, "cannot write: " + db_.errorMessage()};
    return {};
}

DbOutcome JsonDatabase::remove(const std::vector<std::string>& path) {
    const std::string p = joinPath(path);
    std::lock_guard lock(db_.mutex());
    StatementRef st = db_.statement("DELETE FROM db_leaves WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
    st->bind(1, p);
    st->bind(2, p + "/");
    st->bind(3, p + "0");
    if (st->step() != SQLITE_DONE) return {DbOutcome::Status::Failed, "cannot delete: " + db_.errorMessage()};
    return {};
}

}  // namespace server::cloud
