/*
 * Keeps every object as two halves, a blob with the bytes and a database row that names it, and
 * treats the row as the truth. Writers create the blob before the row and delete blobs only after
 * the row has let go of them; readers go from row to blob and start over when the blob has
 * vanished in between. The shared byte count follows the sizes in the rows: it is loaded once by
 * the sweep at opening, raised by a kept reservation and lowered when a row is replaced or
 * deleted. Ownership is decided inside the same transaction that changes the row.
 */
#include "server/cloud/object_store.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstring>
#include <set>
#include <system_error>

#include "server/cloud/digest.h"

namespace server::cloud {
using storage::SqliteConnection;
using storage::SqliteTransaction;

namespace {

// The suffix is saved as part of the file name in the row, so a row goes on naming its blob
// exactly even if this constant changes.
constexpr const char* kObjectSuffix = ".obj";
constexpr const char* kPartSuffix = ".part";
// selectRow reads these columns by position, 0 to 8; a change of their order must be made there
// too.
constexpr const char* kSelectRow =
    "SELECT file, size, content_type, md5, token, generation, created_ms, updated_ms, owner FROM objects "
    "WHERE bucket = ?1 AND name = ?2";
// A reader whose file was replaced under it reads the row again; more than a few replacements in
// that moment mean something else is wrong.
constexpr int kReadAttempts = 8;

// This is wall-clock time, which can be set back; put makes up for that when it picks a
// generation.
std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}


// A row as the store needs it: file (the blob's key without the prefix) and owner stay inside,
// only meta is handed to callers.
struct Row {
    ObjectMeta meta;
    std::string file;
    std::string owner;  // "" for none
};

// Has three outcomes: an error, an empty optional for no such object, or the row. It runs on the
// connection it is given, so inside a write transaction it sees the very row that is about to
// change.
base::Result<std::optional<Row>> selectRow(SqliteConnection& c, const std::string& bucket, const std::string& name) {
    auto st = c.statement(kSelectRow);
    if (!st) return st.error();
    st->bind(1, bucket).bind(2, name);
    // next() gives false both at the end and on a failure; only the status tells a missing object
    // from a failed read.
    if (!st->next()) {
        if (auto s = st->status(); !s) return base::Error{"cannot read object metadata: " + s.error().message};
        return std::optional<Row>();
    }
    Row row;
    row.file = st->text(0);
    row.meta.bucket = bucket;
    row.meta.name = name;
    row.meta.size = st->integer(1);
    row.meta.contentType = st->text(2);
    row.meta.md5Hash = st->text(3);
    row.meta.downloadToken = st->text(4);
    row.meta.generation = st->integer(5);
    row.meta.createdMs = st->integer(6);
    row.meta.updatedMs = st->integer(7);
    row.owner = st->text(8);
    return std::optional<Row>(std::move(row));
}

}  // namespace

// The store is handed out only after the sweep, so no upload can be under way whose blob, not yet
// named by a row, would look like an orphan. It also means the byte count is loaded before the
// first put.
base::Result<std::unique_ptr<ObjectStore>> ObjectStore::open(storage::Sqlite& db, storage::Blobs& blobs,
                                                             std::string prefix, storage::StoredBytes& storedBytes) {
    auto store = std::make_unique<ObjectStore>(Key{}, db, blobs, std::move(prefix), storedBytes);
    if (auto swept = store->sweep(); !swept) return swept.error();
    return store;
}

// Collects the file names of all rows, then removes the blobs that no row accounts for. The first
// failure ends it, and open fails with it.
base::Result<void> ObjectStore::sweep() {
    std::set<std::string> referenced;
    std::uint64_t stored = 0;
    auto listed = db_.read([&](SqliteConnection& c) -> base::Result<void> {
        auto st = c.statement("SELECT file, size FROM objects");
        if (!st) return st.error();
        while (st->next()) {
            referenced.insert(st->text(0));
            // Sums the sizes recorded in the rows, not the blobs' lengths, because put and remove
            // later release exactly these figures.
            stored += static_cast<std::uint64_t>(st->integer(1));
        }
        return st->status();
    });
    if (!listed) return base::Error{"cannot list objects: " + listed.error().message};
    if (auto swept = blobs_.sweepUnfinished(prefix_); !swept) return base::Error{"cannot sweep objects: " + swept.error().message};
    auto blobs = blobs_.list(prefix_);
    if (!blobs) return base::Error{"cannot sweep objects: " + blobs.error().message};
    for (const auto& blob : *blobs) {
        // Listed keys carry the prefix while rows hold the bare file name, so it is cut off before
        // the two are compared.
        const std::string file = blob.key.substr(prefix_.size());
        // ".<id>.part" of older stores, and blobs no row names.
        const bool part = file.size() > std::strlen(kPartSuffix) && file.ends_with(kPartSuffix);
        // Only names with the object suffix can be orphans; a blob with some other ending is left
        // alone.
        const bool orphan = file.ends_with(kObjectSuffix) && !referenced.count(file);
        if (part || orphan) {
            if (auto removed = blobs_.remove(blob.key); !removed)
                return base::Error{"cannot sweep objects: " + removed.error().message};
        }
    }
    // Reached only when everything before it worked, so a failed opening adds nothing to the
    // shared count.
    storedBytes_.addStored(stored);
    return {};
}

base::Result<ObjectMeta> ObjectStore::put(const std::string& bucket, const std::string& name,
                                          const std::string& contentType, const std::string& bytes,
                                          const Writer& writer) {
    // Refused before any bytes are written when another account owns it; checked again below,
    // where it counts, in the transaction that changes the row.
    if (writer.owner) {
        // A writer without an owner skips this early look, but still has to pass mayChange inside
        // the transaction.
        auto current = db_.read([&](SqliteConnection& c) { return selectRow(c, bucket, name); });
        if (!current) return current.error();
        if (*current && !writer.mayChange((*current)->owner)) return notOwner();
    }
    // The new bytes are reserved while the old ones still count, so an overwrite needs room for
    // both for a moment. With 100 stored, replacing 40 by 60 goes up to 160 and then down to 120.
    auto room = storedBytes_.reserve(bytes.size());
    if (!room) return room.error();
    // Each upload gets a fresh name, so it never writes over a blob that the current row or a
    // reader is using.
    const auto id = newFileId();
    if (!id) return id.error();
    const std::string file = *id + kObjectSuffix;
    // The blob is complete before any row names it, and it is written outside the database lock,
    // so a slow upload does not hold up other writers.
    if (auto written = blobs_.put(prefix_ + file, bytes, contentType, storage::BlobAccess::ownerOnly); !written)
        return base::Error{"cannot write object file: " + written.error().message};
    const std::string md5 = md5Base64(bytes);

    // Carries the replaced row out of the transaction, since its blob and its bytes may be given
    // up only once the commit has succeeded.
    struct Stored {
        ObjectMeta meta;
        std::optional<Row> replaced;
    };
    auto stored = db_.write([&](SqliteConnection& c) -> base::Result<Stored> {
        // Reading the old row and writing the new one share one write transaction, so the owner,
        // token, creation time and generation used below cannot change in between.
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto old = selectRow(c, bucket, name);
        if (!old) return old.error();
        if (*old && !writer.mayChange((*old)->owner)) return notOwner();
        // An overwrite takes over the old token; a new one is made only for a new object.
        auto token = *old ? base::Result<std::string>((*old)->meta.downloadToken) : newDownloadToken();
        if (!token) return token.error();
        Stored out;
        ObjectMeta& meta = out.meta;
        const std::int64_t now = nowMicros();
        meta.bucket = bucket;
        meta.name = name;
        meta.contentType = contentType;
        meta.md5Hash = md5;
        meta.downloadToken = *token;
        meta.size = static_cast<std::int64_t>(bytes.size());
        // Normally the current time, but always above the old value: with old 1005 and a clock at
        // 1000 it becomes 1006, with old 900 it becomes 1000.
        meta.generation = *old && (*old)->meta.generation >= now ? (*old)->meta.generation + 1 : now;
        meta.updatedMs = now / 1000;
        meta.createdMs = *old ? (*old)->meta.createdMs : meta.updatedMs;
        {
            // On a conflict, token and created_ms are missing from the update list and so keep
            // their old values. A writer with no owner to store passes '', which leaves an
            // existing owner in place; on a first insert the '' itself is stored. The enclosing
            // block ends the statement before the commit.
            auto st = c.statement(
                "INSERT INTO objects (bucket, name, file, size, content_type, md5, token, generation, created_ms, "
                "updated_ms, owner) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
                "ON CONFLICT (bucket, name) DO UPDATE SET file = excluded.file, size = excluded.size, "
                "content_type = excluded.content_type, md5 = excluded.md5, generation = excluded.generation, "
                "updated_ms = excluded.updated_ms, owner = CASE WHEN ?11 = '' THEN owner ELSE ?11 END");
            if (!st) return st.error();
            st->bind(1, bucket).bind(2, name).bind(3, file).bind(4, meta.size).bind(5, contentType).bind(6, md5);
            st->bind(7, *token).bind(8, meta.generation).bind(9, meta.createdMs).bind(10, meta.updatedMs);
            st->bind(11, writer.ownerToStore());
            if (auto r = st->run(); !r) return base::Error{"cannot store object metadata: " + r.error().message};
        }
        if (auto r = tx->commit(); !r) return base::Error{"cannot store object metadata: " + r.error().message};
        out.replaced = std::move(old).value();
        return out;
    });
    if (!stored) {
        (void)blobs_.remove(prefix_ + file);  // unnamed by any row: a failure here leaves what a sweep removes
        return stored.error();
    }
    // Only now does a committed row name the bytes; every earlier return leaves the reservation
    // unkept.
    room->keep();
    // Deleting the old blob before the commit could leave the row naming nothing if the commit
    // failed. A failed deletion here is ignored, as the next opening sweeps the blob away.
    if (stored->replaced) {
        (void)blobs_.remove(prefix_ + stored->replaced->file);
        storedBytes_.release(static_cast<std::uint64_t>(stored->replaced->meta.size));
    }
    return std::move(stored->meta);
}

base::Result<ObjectStore::Listing> ObjectStore::list(const std::string& bucket, const std::string& prefix,
                                                     Folders folders, const std::string& after,
                                                     std::size_t maxResults) {
    return db_.read([&](SqliteConnection& c) -> base::Result<Listing> {
        // TEXT compares bytes (BINARY collation), so the primary key gives byte order; the range on
        // the prefix ("\xff" follows every UTF-8 byte) keeps the scan to the prefix's names.
        auto st = c.statement(
            "SELECT name FROM objects WHERE bucket = ?1 AND name > ?2 AND name >= ?3 AND name < ?4 ORDER BY name");
        if (!st) return st.error();
        // Both lower bounds are needed: the first page has an empty `after` and starts at the
        // prefix, later pages start behind the mark.
        st->bind(1, bucket).bind(2, after).bind(3, prefix).bind(4, prefix + "\xff");
        Listing out;
        std::string last;
        while (st->next()) {
            std::string name = st->text(0);
            // The search starts behind the prefix, so slashes within it do not count. With prefix
            // "a/", "a/b/c" becomes folder "a/b/" and "a/x" stays a name.
            const std::size_t slash = folders == Folders::byDelimiter ? name.find('/', prefix.size()) : std::string::npos;
            std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
            // Names of one folder are neighbours in byte order, so comparing with the last folder
            // is enough to drop repeats. This comes before the page check, so the rest of a folder
            // already listed does not by itself call for another page.
            if (!folder.empty() && !out.folders.empty() && out.folders.back() == folder) continue;
            // Tested only when one more entry has turned up, so `next` stays empty if the page is
            // exactly full at the end. With a limit of 2 and names a, b, c, reaching c sets it to
            // "b".
            if (out.names.size() + out.folders.size() == maxResults) {
                out.next = last;
                break;
            }
            // A folder's page mark sorts after every name in it: no UTF-8 byte is 0xFF.
            last = folder.empty() ? name : folder + "\xff";
            // The name may be moved away only now, after the page mark above was taken from it.
            if (folder.empty()) out.names.push_back(std::move(name));
            else out.folders.push_back(std::move(folder));
        }
        // A failed scan also ends the loop; without this check a cut-off page would pass for a
        // complete one.
        if (auto s = st->status(); !s) return base::Error{"cannot list objects: " + s.error().message};
        return out;
    });
}

// Answers from the row alone and does not look at the blob; file name and owner are dropped.
base::Result<std::optional<ObjectMeta>> ObjectStore::stat(const std::string& bucket, const std::string& name) {
    auto row = db_.read([&](SqliteConnection& c) { return selectRow(c, bucket, name); });
    if (!row) return row.error();
    if (!*row) return std::optional<ObjectMeta>();
    return std::optional<ObjectMeta>(std::move((*row)->meta));
}

// Every attempt reads the row afresh and checks the token against it, so the metadata returned
// belongs to the blob that was opened.
base::Result<ObjectStore::Opened> ObjectStore::read(const std::string& bucket, const std::string& name,
                                                    const std::optional<std::string>& token) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        auto row = db_.read([&](SqliteConnection& c) { return selectRow(c, bucket, name); });
        if (!row) return row.error();
        Opened opened;
        if (!*row) return opened;
        Row& r = **row;
        // The lengths must match first, because CRYPTO_memcmp reads the same number of bytes from
        // both sides. Its running time does not depend on where they differ, so it reveals nothing
        // about how much of a guess was right.
        if (token && (token->size() != r.meta.downloadToken.size() ||
                      CRYPTO_memcmp(token->data(), r.meta.downloadToken.data(), token->size()) != 0)) {
            opened.lookup = Lookup::wrongToken;
            return opened;
        }
        auto blob = blobs_.open(prefix_ + r.file);
        // A storage error ends the read at once; only a blob that is absent, tested next, leads to
        // another attempt.
        if (!blob) return base::Error{"cannot open object file: " + blob.error().message};
        if (!*blob) continue;  // replaced or removed since the row was read
        opened.lookup = Lookup::found;
        opened.meta = std::move(r.meta);
        opened.body = std::move((*blob)->body);
        return opened;
    }
    return base::Error{"the object changed too often while it was opened"};
}

base::Result<Lookup> ObjectStore::remove(const std::string& bucket, const std::string& name, const Writer& writer) {
    auto removed = db_.write([&](SqliteConnection& c) -> base::Result<std::optional<Row>> {
        auto tx = SqliteTransaction::begin(c, SqliteTransaction::Kind::write);
        if (!tx) return tx.error();
        auto row = selectRow(c, bucket, name);
        // Passes on an error or an empty optional as it is; in both cases nothing was changed, so
        // there is nothing to commit.
        if (!row || !*row) return row;
        if (!writer.mayChange((*row)->owner)) return notOwner();
        {
            auto st = c.statement("DELETE FROM objects WHERE bucket = ?1 AND name = ?2");
            if (!st) return st.error();
            if (auto r = st->bind(1, bucket).bind(2, name).run(); !r)
                return base::Error{"cannot delete object: " + r.error().message};
        }
        if (auto r = tx->commit(); !r) return base::Error{"cannot delete object: " + r.error().message};
        // The deleted row is returned because its file name and size are needed after the commit.
        return row;
    });
    if (!removed) return removed.error();
    if (!*removed) return Lookup::notFound;
    (void)blobs_.remove(prefix_ + (*removed)->file);
    // The bytes are released even if removing the blob failed: the count follows the rows, and
    // this one is gone.
    storedBytes_.release(static_cast<std::uint64_t>((*removed)->meta.size));
    return Lookup::found;
}

}  // namespace server::cloud
