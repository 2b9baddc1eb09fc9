#include "server/cloud/object_store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <system_error>

#include "server/cloud/digest.h"
#include "server/storage/atomic_file.h"

namespace server::cloud {
namespace fs = std::filesystem;
namespace {

constexpr const char* kObjectSuffix = ".obj";
constexpr const char* kPartSuffix = ".part";

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool readAll(int fd, std::string& out, std::string& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = sysError("cannot stat object file");
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = sysError("cannot read object file");
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != out.size()) {
        error = "object file is shorter than its size";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<ObjectStore> ObjectStore::open(SqliteDb& db, const fs::path& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return nullptr;
    }
    auto store = std::make_unique<ObjectStore>(OpenKey{}, db, dir);
    if (!store->sweep(error)) return nullptr;
    return store;
}

bool ObjectStore::sweep(std::string& error) {
    std::set<std::string> referenced;
    {
        std::lock_guard lock(db_.mutex());
        StatementRef st = db_.statement("SELECT file FROM objects");
        int rc;
        while ((rc = st->step()) == SQLITE_ROW) referenced.insert(st->columnText(0));
        if (rc != SQLITE_DONE) {
            error = "cannot list objects: " + db_.errorMessage();
            return false;
        }
    }
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Temporaries of interrupted writes (storage::isTemporaryFileName), and ".<id>.part" of older stores.
        const bool part = (file.size() > std::strlen(kPartSuffix) && file.ends_with(kPartSuffix)) ||
                          storage::isTemporaryFileName(file);
        const bool orphan = file.ends_with(kObjectSuffix) && !referenced.count(file);
        if (part || orphan) fs::remove(it->path(), ec);
    }
    if (ec) {
        error = "cannot sweep " + dir_.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool ObjectStore::selectRow(const std::string& bucket, const std::string& name, ObjectMeta& meta, std::string& file,
                            std::string& error) {
    StatementRef st = db_.statement(
        "SELECT file, size, content_type, md5, token, generation, created_ms, updated_ms FROM objects "
        "WHERE bucket = ?1 AND name = ?2");
    st->bind(1, bucket);
    st->bind(2, name);
    const int rc = st->step();
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) {
        error = "cannot read object metadata: " + db_.errorMessage();
        return false;
    }
    file = st->columnText(0);
    meta.bucket = bucket;
    meta.name = name;
    meta.size = st->columnInt(1);
    meta.contentType = st->columnText(2);
    meta.md5Hash = st->columnText(3);
    meta.downloadToken = st->columnText(4);
    meta.generation = st->columnInt(5);
    meta.createdMs = st->columnInt(6);
    meta.updatedMs = st->columnInt(7);
    return true;
}

StoreOutcome ObjectStore::put(const std::string& bucket, const std::string& name, const std::string& contentType,
                              const std::string& bytes, ObjectMeta& meta) {
    const auto id = newFileId();
    if (!id) return {StoreStatus::Failed, "random generator failed"};
    const std::string file = *id + kObjectSuffix;
    std::string error;
    if (auto failure = storage::writeFileAtomically(dir_ / file, bytes, 0600))
        return {StoreStatus::Failed, "cannot write object file: " + *failure};
    const std::string md5 = md5Base64(bytes);

    std::string replacedFile;
    bool committed = false;
    {
        std::lock_guard lock(db_.mutex());
        SqliteTransaction tx(db_);
        ObjectMeta old;
        const bool had = tx.began() && selectRow(bucket, name, old, replacedFile, error);
        std::optional<std::string> token = had ? std::optional<std::string>(old.downloadToken) : newDownloadToken();
        if (tx.began() && error.empty() && token) {
            const std::int64_t now = nowMicros();
            meta.bucket = bucket;
            meta.name = name;
            meta.contentType = contentType;
            meta.md5Hash = md5;
            meta.downloadToken = *token;
            meta.size = static_cast<std::int64_t>(bytes.size());
            meta.generation = had && old.generation >= now ? old.generation + 1 : now;
            meta.updatedMs = now / 1000;
            meta.createdMs = had ? old.createdMs : meta.updatedMs;
            StatementRef st = db_.statement(
                "INSERT INTO objects (bucket, name, file, size, content_type, md5, token, generation, created_ms, "
                "updated_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
                "ON CONFLICT (bucket, name) DO UPDATE SET file = excluded.file, size = excluded.size, "
                "content_type = excluded.content_type, md5 = excluded.md5, generation = excluded.generation, "
                "updated_ms = excluded.updated_ms");
            st->bind(1, bucket);
            st->bind(2, name);
            st->bind(3, file);
            st->bind(4, meta.size);
            st->bind(5, contentType);
            st->bind(6, md5);
            st->bind(7, *token);
            st->bind(8, meta.generation);
            st->bind(9, meta.createdMs);
            st->bind(10, meta.updatedMs);
            committed = st->step() == SQLITE_DONE && tx.commit();
        }
        if (!committed && error.empty()) error = token ? "cannot store object metadata: " + db_.errorMessage()
                                                       : std::string("random generator failed");
    }
    if (!committed) {
        ::unlink((dir_ / file).c_str());
        return {StoreStatus::Failed, error};
    }
    if (!replacedFile.empty()) ::unlink((dir_ / replacedFile).c_str());
    return {};
}

StoreOutcome ObjectStore::list(const std::string& bucket, const std::string& prefix, bool byDirectory,
                               const std::string& after, std::size_t maxResults, Listing& out) {
    out = Listing{};
    std::lock_guard lock(db_.mutex());
    // TEXT compares bytes (BINARY collation), so the primary key gives byte order; the range on
    // the prefix ("\xff" follows every UTF-8 byte) keeps the scan to the prefix's names.
    StatementRef st = db_.statement(
        "SELECT name FROM objects WHERE bucket = ?1 AND name > ?2 AND name >= ?3 AND name < ?4 ORDER BY name");
    st->bind(1, bucket);
    st->bind(2, after);
    st->bind(3, prefix);
    st->bind(4, prefix + "\xff");
    int rc;
    std::string last;
    while ((rc = st->step()) == SQLITE_ROW) {
        std::string name = st->columnText(0);
        const std::size_t slash = byDirectory ? name.find('/', prefix.size()) : std::string::npos;
        std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
        if (!folder.empty() && !out.folders.empty() && out.folders.back() == folder) continue;
        if (out.names.size() + out.folders.size() == maxResults) {
            out.next = last;
            break;
        }
        // A folder's page mark sorts after every name in it: no UTF-8 byte is 0xFF.
        last = folder.empty() ? name : folder + "\xff";
        if (folder.empty()) out.names.push_back(std::move(name));
        else out.folders.push_back(std::move(folder));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return {StoreStatus::Failed, "cannot list objects: " + db_.errorMessage()};
    return {};
}

StoreOutcome ObjectStore::stat(const std::string& bucket, const std::string& name, ObjectMeta& meta) {
    std::lock_guard lock(db_.mutex());
    std::string file, error;
    if (selectRow(bucket, name, meta, file, error)) return {};
    return error.empty() ? StoreOutcome{StoreStatus::NotFound, {}} : StoreOutcome{StoreStatus::Failed, error};
}

StoreOutcome ObjectStore::read(const std::string& bucket, const std::string& name,
                               const std::optional<std::string>& token, ObjectMeta& meta, std::string& bytes) {
    int fd = -1;
    std::string error;
    {
        std::lock_guard lock(db_.mutex());
        std::string file;
        if (!selectRow(bucket, name, meta, file, error))
            return error.empty() ? StoreOutcome{StoreStatus::NotFound, {}} : StoreOutcome{StoreStatus::Failed, error};
        if (token && (token->size() != meta.downloadToken.size() ||
                      CRYPTO_memcmp(token->data(), meta.downloadToken.data(), token->size()) != 0))
            return {StoreStatus::WrongToken, {}};
        // Opened under the lock: a concurrent upload cannot remove this file before we hold it.
        fd = ::open((dir_ / file).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {StoreStatus::Failed, sysError("cannot open object file")};
    }
    const bool ok = readAll(fd, bytes, error);
    ::close(fd);
    if (!ok) return {StoreStatus::Failed, error};
    return {};
}

StoreOutcome ObjectStore::remove(const std::string& bucket, const std::string& name) {
    std::string file, error;
    {
        std::lock_guard lock(db_.mutex());
        ObjectMeta meta;
        if (!selectRow(bucket, name, meta, file, error))
            return error.empty() ? StoreOutcome{StoreStatus::NotFound, {}} : StoreOutcome{StoreStatus::Failed, error};
        StatementRef st = db_.statement("DELETE FROM objects WHERE bucket = ?1 AND name = ?2");
        st->bind(1, bucket);
        st->bind(2, name);
        if (st->step() != SQLITE_DONE) return {StoreStatus::Failed, "cannot delete object: " + db_.errorMessage()};
    }
    ::unlink((dir_ / file).c_str());
    return {};
}

}  // namespace server::cloud
