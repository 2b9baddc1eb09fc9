/*
 * Keeps object metadata and path/value leaves as rows in SQLite, and applies the owner rules and
 * the leaf byte bound to changes. Lookups run inside db_->read; changes run inside db_->write,
 * where one write transaction spans the owner check, the statements and the commit, so check and
 * change see the same rows. The helpers take the open connection, which lets a method combine
 * several of them in one transaction. A refused owner comes back as a Change value, a database
 * failure as an error. Leaf writes also settle their byte difference with the StoredBytes they are
 * given, so old rows must be weighed before they are deleted.
 */
#include "server/cloud/sqlite_cloud_records.h"

#include "server/cloud/cloud_schema.h"

namespace server::cloud {
namespace {

using storage::Change;
using storage::ObjectRow;
using storage::Writer;
using storage::SqliteConnection;
using storage::SqliteTransaction;

// selectRow reads these columns by index, so a column added in the middle shifts the indexes of
// all that follow it.
constexpr const char* kSelectRow =
    "SELECT file, size, content_type, md5, token, generation, created_ms, updated_ms, owner FROM objects "
    "WHERE bucket = ?1 AND name = ?2";

// Three outcomes: a row, an empty optional when the bucket holds no such name, or an error.
// putObject and removeObject call it inside their write transaction to get the owner they check.
base::Result<std::optional<ObjectRow>> selectRow(SqliteConnection& c, const std::string& bucket,
                                                 const std::string& name) {
    auto st = c.statement(kSelectRow);
    if (!st) return st.error();
    st->bind(1, bucket).bind(2, name);
    // next() is false both after the last row and on a failed step; status() tells them apart, so
    // that a read error is not taken for a missing object.
    if (!st->next()) {
        if (auto s = st->status(); !s) return base::Error{"cannot read object metadata: " + s.error().message};
        return std::optional<ObjectRow>();
    }
    ObjectRow row;
    row.bucket = bucket;
    row.name = name;
    row.file = st->text(0);
    row.size = st->integer(1);
    row.contentType = st->text(2);
    row.md5Hash = st->text(3);
    row.downloadToken = st->text(4);
    row.generation = st->integer(5);
    row.createdMs = st->integer(6);
    row.updatedMs = st->integer(7);
    row.owner = st->text(8);
    return std::optional<ObjectRow>(std::move(row));
}

// The rows a write removes, with the statements that weigh and delete them: the subtree at a path
// (the leaf there, or every leaf below it, which all lie in [path + "/", path + "0") since "0" is
// the byte after "/"), or the one leaf at a path.
struct Rows {
    // LENGTH of a text counts characters, so both columns are cast to BLOB to count bytes, as
    // size() does in replaceLeaves: a two-byte UTF-8 letter weighs 2, not 1. SUM over no rows is
    // NULL, which COALESCE turns into 0.
    const char* bytes;
    const char* erase;
    const char* foreign;  // finds a row there owned by an account other than ?4 (bound last)
    // Must agree with the SQL above: the helpers bind ?2 and ?3 only when this is true, and
    // kLeaf's bytes and erase statements have no parameter but ?1.
    bool below;  // also the leaves below the path (?2 and ?3 bound)
};
// For the path "a" the range starts at "a/" and ends before "a0": "a/b" and "a/b/c" are inside,
// while "a-b", "a0" and "ab" are outside.
constexpr Rows kSubtree = {
    "SELECT COALESCE(SUM(LENGTH(CAST(path AS BLOB)) + LENGTH(CAST(value AS BLOB))), 0) FROM db_leaves"
    " WHERE path = ?1 OR (path >= ?2 AND path < ?3)",
    "DELETE FROM db_leaves WHERE path = ?1 OR (path >= ?2 AND path < ?3)",
    "SELECT 1 FROM db_leaves WHERE (path = ?1 OR (path >= ?2 AND path < ?3)) AND owner <> '' AND owner <> ?4"
    " LIMIT 1",
    true};
// The owner stays at ?4 although ?2 and ?3 do not occur here, so mayChangeAt can bind the writer
// at the same index for both constants.
constexpr Rows kLeaf = {
    "SELECT COALESCE(SUM(LENGTH(CAST(path AS BLOB)) + LENGTH(CAST(value AS BLOB))), 0) FROM db_leaves"
    " WHERE path = ?1",
    "DELETE FROM db_leaves WHERE path = ?1",
    "SELECT 1 FROM db_leaves WHERE path = ?1 AND owner <> '' AND owner <> ?4", false};

// An empty writer is under no owner rules, and a row with an empty owner is open to every writer.
// The foreign statements express the same rule in SQL, so the two must change together.
bool mayChange(const Writer& writer, const std::string& storedOwner) {
    return !writer || storedOwner.empty() || storedOwner == *writer;
}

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

// Whether writer may change every row at p.
base::Result<bool> mayChangeAt(SqliteConnection& c, const Rows& rows, const std::string& p, const Writer& writer) {
    // Looks for one row that forbids the change instead of reading them all: a hit means no, and
    // no hit means yes, so a place without rows may be written.
    if (!writer) return true;
    auto st = c.statement(rows.foreign);
    if (!st) return st.error();
    st->bind(1, p);
    if (rows.below) st->bind(2, p + "/").bind(3, p + "0");
    st->bind(4, *writer);
    if (st->next()) return false;
    if (auto s = st->status(); !s) return s.error();
    return true;
}

// Does not commit; the caller's transaction does. Call bytesAt first where the freed bytes matter,
// since nothing here reports them.
base::Result<void> deleteAt(SqliteConnection& c, const Rows& rows, const std::string& p) {
    auto st = c.statement(rows.erase);
    if (!st) return st.error();
    st->bind(1, p);
    if (rows.below) st->bind(2, p + "/").bind(3, p + "0");
    return st->run();
}

}  // namespace

base::Result<std::unique_ptr<SqliteCloudRecords>> SqliteCloudRecords::open(const std::filesystem::path& file) {
    auto db = storage::Sqlite::open(file, cloudSchemaMigrations());
    if (!db) return db.error();
    // make_unique needs a public constructor; the Key argument, whose own constructor is private,
    // keeps other code from calling it.
    return std::make_unique<SqliteCloudRecords>(Key{}, std::move(db).value());
}

base::Result<std::optional<ObjectRow>> SqliteCloudRecords::object(const std::string& bucket,
                                                                  const std::string& name) {
    return db_->read([&](SqliteConnection& c) { return selectRow(c, bucket, name); });
}

// Inserts the object or replaces the row with the same bucket and name. The writer is only checked
// against the old owner; the owner that gets stored comes from row. The result holds the row as
// stored, which can differ from the one passed in.
base::Result<SqliteCloudRecords::PutObject> SqliteCloudRecords::putObject(const ObjectRow& row, const Writer& writer) {
    return db_->write([&](SqliteConnection& c) -> base::Result<PutObject> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto old = selectRow(c, row.bucket, row.name);
        if (!old) return old.error();
        PutObject out;
        if (*old && !mayChange(writer, (*old)->owner)) {
            out.change = Change::notOwner;
            return out;
        }
        out.stored = row;
        ObjectRow& meta = out.stored;
        if (*old) {
            // A replacement without an owner keeps the old one, so an open write does not strip an
            // object of its account.
            if (meta.owner.empty()) meta.owner = (*old)->owner;
            meta.downloadToken = (*old)->downloadToken;
            meta.createdMs = (*old)->createdMs;
            // Generations strictly increase while the object exists: with 7 stored, an incoming 5
            // or 7 becomes 8, while an incoming 9 stays 9.
            if ((*old)->generation >= meta.generation) meta.generation = (*old)->generation + 1;
        }
        {
            // token and created_ms are missing from the UPDATE part because they outlive a
            // replacement; meta took over the old values above, so the returned row agrees with
            // the table.
            auto st = c.statement(
                "INSERT INTO objects (bucket, name, file, size, content_type, md5, token, generation, created_ms, "
                "updated_ms, owner) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
                "ON CONFLICT (bucket, name) DO UPDATE SET file = excluded.file, size = excluded.size, "
                "content_type = excluded.content_type, md5 = excluded.md5, generation = excluded.generation, "
                "updated_ms = excluded.updated_ms, owner = excluded.owner");
            if (!st) return st.error();
            st->bind(1, meta.bucket).bind(2, meta.name).bind(3, meta.file).bind(4, meta.size);
            st->bind(5, meta.contentType).bind(6, meta.md5Hash).bind(7, meta.downloadToken);
            st->bind(8, meta.generation).bind(9, meta.createdMs).bind(10, meta.updatedMs).bind(11, meta.owner);
            if (auto r = st->run(); !r) return base::Error{"cannot store object metadata: " + r.error().message};
        }
        if (auto r = tx->commit(); !r) return base::Error{"cannot store object metadata: " + r.error().message};
        // Set only after the commit, so it describes a replacement that took place; it is empty
        // when the object is new.
        out.replaced = std::move(old).value();
        return out;
    });
}

base::Result<SqliteCloudRecords::Removed> SqliteCloudRecords::removeObject(const std::string& bucket,
                                                                          const std::string& name,
                                                                          const Writer& writer) {
    return db_->write([&](SqliteConnection& c) -> base::Result<Removed> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto row = selectRow(c, bucket, name);
        if (!row) return row.error();
        Removed out;
        // Removing a missing object is no error: the result is returned without a row, and there
        // is nothing to commit.
        if (!*row) return out;
        if (!mayChange(writer, (*row)->owner)) {
            out.change = Change::notOwner;
            return out;
        }
        {
            auto st = c.statement("DELETE FROM objects WHERE bucket = ?1 AND name = ?2");
            if (!st) return st.error();
            if (auto r = st->bind(1, bucket).bind(2, name).run(); !r)
                return base::Error{"cannot delete object: " + r.error().message};
        }
        if (auto r = tx->commit(); !r) return base::Error{"cannot delete object: " + r.error().message};
        // The row was read before the DELETE, so the caller still learns the file field of the
        // object that is gone.
        out.row = std::move(row).value();
        return out;
    });
}

// The lower end is exclusive for after and inclusive for prefix, so a caller pages by passing the
// last name it got: prefix "a/" with after "a/b" goes on at "a/c". An empty after starts at the
// first match, and a limit of 0 gives an empty list.
base::Result<std::vector<std::string>> SqliteCloudRecords::objectNames(const std::string& bucket,
                                                                       const std::string& prefix,
                                                                       const std::string& after, std::size_t limit) {
    return db_->read([&](SqliteConnection& c) -> base::Result<std::vector<std::string>> {
        // TEXT compares bytes (BINARY collation), so the primary key gives byte order; the range on
        // the prefix ("\xff" follows every UTF-8 byte) keeps the scan to the prefix's names.
        auto st = c.statement(
            "SELECT name FROM objects WHERE bucket = ?1 AND name > ?2 AND name >= ?3 AND name < ?4 ORDER BY name"
            " LIMIT ?5");
        if (!st) return st.error();
        st->bind(1, bucket).bind(2, after).bind(3, prefix).bind(4, prefix + "\xff");
        st->bind(5, static_cast<std::int64_t>(limit));
        std::vector<std::string> names;
        while (st->next()) names.push_back(st->text(0));
        if (auto s = st->status(); !s) return base::Error{"cannot list objects: " + s.error().message};
        return names;
    });
}

// Covers the objects of all buckets, in no promised order.
base::Result<std::vector<storage::StoredFile>> SqliteCloudRecords::objectFiles() {
    return db_->read([&](SqliteConnection& c) -> base::Result<std::vector<storage::StoredFile>> {
        auto st = c.statement("SELECT file, size FROM objects");
        if (!st) return st.error();
        std::vector<storage::StoredFile> files;
        while (st->next()) files.push_back({st->text(0), st->integer(1)});
        if (auto s = st->status(); !s) return s.error();
        return files;
    });
}

base::Result<SqliteCloudRecords::LeavesAt> SqliteCloudRecords::leavesAt(const std::string& p) {
    return db_->read([&](SqliteConnection& c) -> base::Result<LeavesAt> {
        // One snapshot for both statements, so that a write between them is seen whole or not at all.
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::read);
        if (!tx) return tx.error();
        LeavesAt out;
        {
            auto st = c.statement("SELECT value FROM db_leaves WHERE path = ?1");
            if (!st) return st.error();
            st->bind(1, p);
            // A leaf at p itself settles the answer, so below stays empty in that case.
            if (st->next()) {
                out.leaf = st->text(0);
                return out;
            }
            if (auto s = st->status(); !s) return base::Error{"cannot read: " + s.error().message};
        }
        // Without ORDER BY, SQL promises no order for these leaves. If none match, both leaf and
        // below stay empty, which is how a path with no data looks.
        auto st = c.statement("SELECT path, value FROM db_leaves WHERE path >= ?1 AND path < ?2");
        if (!st) return st.error();
        st->bind(1, p + "/").bind(2, p + "0");
        while (st->next()) out.below.emplace_back(st->text(0), st->text(1));
        if (auto s = st->status(); !s) return base::Error{"cannot read: " + s.error().message};
        return out;
    });
}

// Swaps the subtree at p, and the single leaves at the paths in above, for the given leaves in one
// transaction. The paths in above must lie outside the subtree at p, or their bytes would be
// counted twice in gone.
base::Result<Change> SqliteCloudRecords::replaceLeaves(const std::string& p, const std::vector<std::string>& above,
                                                       const std::vector<storage::Leaf>& leaves, const Writer& writer,
                                                       storage::StoredBytes& bound) {
    std::int64_t added = 0;
    // Counted in bytes of path plus value, as the SQL sums do: "a/b" holding "12" adds 5.
    for (const auto& [leafPath, leaf] : leaves) added += static_cast<std::int64_t>(leafPath.size() + leaf.size());
    auto removed = db_->write([&](SqliteConnection& c) -> base::Result<std::optional<std::int64_t>> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        // All owner checks come before the first delete. An empty optional stands for a refusal
        // and becomes Change::notOwner after the write.
        auto may = mayChangeAt(c, kSubtree, p, writer);
        if (!may) return may.error();
        if (!*may) return std::optional<std::int64_t>();
        for (const auto& a : above) {
            auto mayAbove = mayChangeAt(c, kLeaf, a, writer);
            if (!mayAbove) return mayAbove.error();
            if (!*mayAbove) return std::optional<std::int64_t>();
        }
        auto removedBytes = bytesAt(c, kSubtree, p);
        if (!removedBytes) return removedBytes.error();
        std::int64_t gone = *removedBytes;
        // Each leaf is weighed just before it is deleted, so a path listed twice counts once.
        for (const auto& a : above) {
            auto leafBytes = bytesAt(c, kLeaf, a);
            if (!leafBytes) return leafBytes.error();
            gone += *leafBytes;
            if (auto r = deleteAt(c, kLeaf, a); !r) return r.error();
        }
        std::optional<storage::StoredBytes::Reservation> room;
        // Only growth needs room: 50 bytes added over 30 gone reserves 20. The test also keeps a
        // negative difference from turning into a huge unsigned number. Reserving before the
        // inserts lets a full bound refuse the write while nothing is committed.
        if (added > gone) {
            auto reserved = bound.reserve(static_cast<std::uint64_t>(added - gone));
            if (!reserved) return reserved.error();
            room.emplace(std::move(reserved).value());
        }
        // Must precede the inserts, as it would delete new leaves in the subtree along with the
        // old.
        if (auto r = deleteAt(c, kSubtree, p); !r) return r.error();
        const std::string owner = writer.value_or(std::string());
        for (const auto& [leafPath, leaf] : leaves) {
            auto st = c.statement("INSERT INTO db_leaves (path, value, owner) VALUES (?1, ?2, ?3)");
            if (!st) return st.error();
            if (auto r = st->bind(1, leafPath).bind(2, leaf).bind(3, owner).run(); !r) return r.error();
        }
        if (auto r = tx->commit(); !r) return r.error();
        // Reached only after a successful commit, so a write that failed does not keep its
        // reservation.
        if (room) room->keep();
        return std::optional<std::int64_t>(gone);
    });
    if (!removed) return removed.error();
    if (!*removed) return Change::notOwner;
    // Shrinking gives bytes back after the commit: 50 gone and 30 added releases 20. Equal sizes
    // neither reserve nor release.
    if (**removed > added) bound.release(static_cast<std::uint64_t>(**removed - added));
    return Change::done;
}

// Same order as replaceLeaves: check, weigh, delete, commit. A path with no leaves weighs 0 and
// still yields Change::done.
base::Result<Change> SqliteCloudRecords::removeLeaves(const std::string& p, const Writer& writer,
                                                      storage::StoredBytes& bound) {
    auto removed = db_->write([&](SqliteConnection& c) -> base::Result<std::optional<std::int64_t>> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto may = mayChangeAt(c, kSubtree, p, writer);
        if (!may) return may.error();
        if (!*may) return std::optional<std::int64_t>();
        auto bytes = bytesAt(c, kSubtree, p);
        if (!bytes) return bytes.error();
        if (auto r = deleteAt(c, kSubtree, p); !r) return r.error();
        if (auto r = tx->commit(); !r) return r.error();
        return std::optional<std::int64_t>(*bytes);
    });
    if (!removed) return removed.error();
    if (!*removed) return Change::notOwner;
    // Released only once the commit has succeeded; earlier, a failed delete would free room for
    // bytes still stored.
    bound.release(static_cast<std::uint64_t>(**removed));
    return Change::done;
}

// Weighs the whole table with the formula of Rows::bytes, so the total agrees with the differences
// that replaceLeaves and removeLeaves settle.
base::Result<std::uint64_t> SqliteCloudRecords::leafBytes() {
    return db_->read([](SqliteConnection& c) -> base::Result<std::uint64_t> {
        auto st = c.statement(
            "SELECT COALESCE(SUM(LENGTH(CAST(path AS BLOB)) + LENGTH(CAST(value AS BLOB))), 0) FROM db_leaves");
        if (!st) return st.error();
        if (!st->next()) {
            if (auto s = st->status(); !s) return s.error();
            return std::uint64_t{0};
        }
        return static_cast<std::uint64_t>(st->integer(0));
    });
}

}  // namespace server::cloud
