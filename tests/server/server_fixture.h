#pragma once
// The fixture of the server tests: a real plovik_server_lib server on an ephemeral loopback port,
// serving a fresh temporary data folder, with the dev issuer on. The issuer key is made once per
// test program and copied into each folder, so tests do not pay for RSA key generation each time.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/server.h"
#include "server/storage/s3_blobs.h"
#include "server/testing/http_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_postgres.h"
#include "tests/support/test_s3.h"

namespace server::test {

using server::testing::HeaderList;
using server::testing::HttpClient;
using server::testing::HttpReply;

struct FilePart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
};

// A multipart/form-data body: text fields first, then file parts.
std::string multipartBody(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::vector<FilePart>& files);

// A small RSA private key (PEM) for a dev issuer, made once per test program; which = 0 or 1 gives
// two different keys. Writing it as the issuer key file of a data folder spares each server start
// the generation of a full-size key.
const std::string& testKeyPem(int which);
void placeTestKey(const std::filesystem::path& dataDir, int which);

// Compressed forms of data for Content-Encoding "gzip" and "deflate" (zlib framing).
std::string gzip(const std::string& data);
std::string zlibDeflate(const std::string& data);

// Every file under folder (relative path -> content), for "nothing was written" checks.
std::map<std::string, std::string> snapshotFolder(const std::filesystem::path& folder);
// The files that differ between two snapshots (names only), empty when none.
std::string changedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after);

// Where a test server keeps its records: the data folder's SQLite file, or PostgreSQL (the test
// services' server, a schema of the test's own).
enum class RecordsKind { sqlite, postgresql };
const RecordsKind kRecordsKinds[] = {RecordsKind::sqlite, RecordsKind::postgresql};
std::string recordsKindName(const ::testing::TestParamInfo<RecordsKind>& info);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server; tests that need other options change options_ first.
    void startServer();
    // Records in PostgreSQL instead of the data folder (call PLOVIK_NEED_POSTGRES() first); the
    // dev issuer keeps the test key in its file (--issuer-key).
    void usePostgresRecords();

    HttpClient& client() { return *client_; }
    // A dev-issuer token for email (fetched from "POST /dev/token").
    std::string tokenFor(const std::string& email, const std::string& name = "Player");
    static HeaderList bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

    // The publish chain for game by the owner of token: rows 9, 8, 5. Returns the three statuses.
    std::vector<int> publish(const std::string& game, const std::string& email, const std::string& token,
                             const std::string& png, const std::string& level);

    std::vector<std::string> logLines();

    // Blobs in a bucket of the test's own on the test services' S3 store instead of the data
    // folder (call PLOVIK_NEED_S3() first). Gives the bucket's options, for looking into it.
    storage::S3Options useS3Blobs();

    testsupport::TempDir tempDir_{"server"};
    const std::filesystem::path dir_ = tempDir_.path();
    ServerOptions options_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<HttpClient> client_;
    std::optional<testsupport::PostgresSchema> postgresSchema_;

private:
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

}  // namespace server::test
