#include "tests/server/server_fixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <boost/beast/zlib/deflate_stream.hpp>
#include <boost/crc.hpp>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "net/url_encoding.h"
#include "server/auth/dev_issuer.h"

namespace server::test {
namespace fs = std::filesystem;

namespace {

// Returns an unencrypted PEM key, or an empty string along with a recorded test failure if no key
// could be generated. The short 1024-bit length keeps generation quick.
std::string makeKeyPem() {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    EXPECT_NE(key, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    std::string pem;
    if (key && bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        // data points into the BIO's own buffer, so the text must be copied before BIO_free.
        pem.assign(data, static_cast<std::size_t>(len));
    }
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

}  // namespace

namespace {

// Produces a bare deflate stream without header or checksum; gzip and zlibDeflate each add their
// own framing.
std::string deflateRaw(const std::string& data) {
    namespace zlib = boost::beast::zlib;
    zlib::deflate_stream ds;
    ds.reset(6, 15, 8, zlib::Strategy::normal);
    // The stream is written in one call, so it has to fit here: 4000 input bytes get 4000 / 2 +
    // 1024 = 3024.
    std::string out(data.size() / 2 + 1024, '\0');
    zlib::z_params zs;
    zs.next_in = data.data();
    zs.avail_in = data.size();
    zs.next_out = out.data();
    zs.avail_out = out.size();
    boost::system::error_code ec;
    ds.write(zs, zlib::Flush::finish, ec);
    // end_of_stream is how a finished stream is reported, so it counts as success.
    EXPECT_TRUE(!ec || ec == zlib::error::end_of_stream) << ec.message();
    out.resize(zs.total_out);
    return out;
}

}  // namespace

std::string gzip(const std::string& data) {
    // The header contains NULs, hence the explicit length of 10.
    std::string out("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    out += deflateRaw(data);
    boost::crc_32_type crc;
    crc.process_bytes(data.data(), data.size());
    // The gzip trailer is the CRC and then the uncompressed length, both lowest byte first: a
    // length of 300 (0x12C) becomes 2C 01 00 00.
    for (std::uint32_t v : {static_cast<std::uint32_t>(crc.checksum()), static_cast<std::uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

std::string zlibDeflate(const std::string& data) {
    // Computes Adler-32, in which a sums the bytes starting from 1 and b sums the values of a. For
    // the single byte "a" (97) both end at 98, giving 0x00620062.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::string out = "\x78\x9c" + deflateRaw(data);
    const std::uint32_t adler = (b << 16) | a;
    // Counts down because zlib stores its checksum highest byte first, the reverse of the gzip
    // trailer.
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((adler >> (8 * i)) & 0xFF));
    return out;
}

const std::string& testKeyPem(int which) {
    // Both keys are made on the first call and kept until the program ends, so the returned
    // reference stays valid.
    static const std::string keys[2] = {makeKeyPem(), makeKeyPem()};
    return keys[which == 0 ? 0 : 1];
}

void placeTestKey(const fs::path& dataDir, int which) {
    fs::create_directories(dataDir);
    // The temporary stream closes at the end of this statement, so the key is fully written before
    // its permissions are narrowed to the owner.
    std::ofstream(dataDir / auth::kDevIssuerKeyFile, std::ios::binary) << testKeyPem(which);
    fs::permissions(dataDir / auth::kDevIssuerKeyFile, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
}

// Names and values are inserted as they are, without escaping: a quote or line break in a name
// changes the structure, and the boundary must not occur in the data. With no fields and no files,
// just the closing delimiter remains.
std::string multipartBody(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::vector<FilePart>& files) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    for (const auto& f : files)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"; filename=\"" +
                f.fileName + "\"\r\nContent-Type: " + f.contentType + "\r\n\r\n" + f.data + "\r\n";
    return body + "--" + boundary + "--\r\n";
}

std::map<std::string, std::string> snapshotFolder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), folder).string();
        // This file can change when the database is merely read, which would look like a write.
        // The size test keeps the subtraction from wrapping for names shorter than 4.
        if (rel.size() >= 4 && rel.substr(rel.size() - 4) == "-shm") continue;  // SQLite's shared-memory index
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        files[rel] = s.str();
    }
    return files;
}

// The first pass finds removed and changed files, the second added ones. If a changed and b is
// new, the result is "changed a; added b; ".
std::string changedFiles(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
    std::string out;
    for (const auto& [name, content] : before) {
        auto it = after.find(name);
        if (it == after.end()) out += "removed " + name + "; ";
        else if (it->second != content) out += "changed " + name + "; ";
    }
    for (const auto& [name, content] : after)
        if (!before.count(name)) out += "added " + name + "; ";
    return out;
}

void ServerTest::SetUp() {
    // Must happen before the server starts, so that it finds this key in its data folder.
    placeTestKey(dir_, 0);
    options_.dataDir = dir_;
    // Port 0 lets the system choose a free one; startServer reads the actual number back.
    options_.port = 0;
    options_.devIssuer = true;
    options_.threads = 4;
    options_.requestDeadline = std::chrono::seconds(10);
    options_.idleTimeout = std::chrono::seconds(10);
    // The server may log from several threads while a test reads the lines, so this and logLines
    // take the same mutex.
    options_.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex_);
        log_.emplace_back(line);
    };
}

std::string recordsKindName(const ::testing::TestParamInfo<RecordsKind>& info) {
    return info.param == RecordsKind::sqlite ? "sqlite" : "postgresql";
}

void ServerTest::usePostgresRecords() {
    postgresSchema_.emplace();
    options_.records = testsupport::testPostgresUri().value_or("");
    options_.recordsSchema = postgresSchema_->name();
    options_.recordsPool = 4;
    options_.issuerKeyFile = dir_ / auth::kDevIssuerKeyFile;
}

void ServerTest::startServer() {
    auto started = Server::start(options_);
    ASSERT_TRUE(started) << started.error().message;
    server_ = std::move(started).value();
    ASSERT_NE(server_->port(), 0);
    client_ = std::make_unique<HttpClient>("127.0.0.1", server_->port());
}

// The client goes first, closing its kept-alive connection before the stop. The server must be
// gone before the fixture's members are destroyed, because its log callback uses log_ and
// logMutex_. A test that never started a server passes through here too.
void ServerTest::TearDown() {
    client_.reset();
    if (server_) server_->stop();
    server_.reset();
}

std::string ServerTest::tokenFor(const std::string& email, const std::string& name) {
    const HttpReply r = client().request("POST", "/dev/token", net::formEncode({{"name", name}, {"email", email}}),
                                         {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(r.status, 200) << r.error << r.body;
    // The false argument makes bad JSON yield a discarded value instead of throwing; the caller
    // then gets an empty token.
    auto json = nlohmann::json::parse(r.body, nullptr, false);
    if (json.is_discarded() || !json.contains("idToken")) return {};
    EXPECT_EQ(json["email"], email);
    EXPECT_EQ(json["displayName"], name);
    return json["idToken"].get<std::string>();
}

// Sends the image, the level and the game entry in that order and returns their statuses in the
// same order. A refused step does not stop the later ones, so the result has three entries.
std::vector<int> ServerTest::publish(const std::string& game, const std::string& email, const std::string& token,
                                     const std::string& png, const std::string& level) {
    std::vector<int> statuses;
    const std::string boundary = "plovikBoundary7MA4YWxk";
    HeaderList headers = bearer(token);
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    statuses.push_back(client()
                           .request("POST", "/uploadimage.php",
                                    multipartBody(boundary, {{"frameCount", "1234"}},
                                                  {{"file", game + ".png", "image/png", png}}),
                                    headers)
                           .status);
    // Built afresh so that the multipart Content-Type of the image upload is not sent with this
    // form.
    headers = bearer(token);
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    statuses.push_back(client()
                           .request("POST", "/upload.php",
                                    net::formEncode({{"name", game + "_CustomLevel"}, {"data", level}}), headers)
                           .status);
    statuses.push_back(client()
                           .request("POST",
                                    "/api/addgame?username=" + net::percentEncode(email) +
                                        "&gamename=" + net::percentEncode(game),
                                    "", bearer(token))
                           .status);
    return statuses;
}

std::vector<std::string> ServerTest::logLines() {
    // The copy is made while the lock is held, so the caller can read it as the server goes on
    // logging.
    std::lock_guard lock(logMutex_);
    return log_;
}

}  // namespace server::test
