#include "tests/server/scaled_backend.h"

#include <libpq-fe.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "net/url_encoding.h"
#include "tests/server/server_fixture.h"

namespace server::test {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

Services Services::fromEnvironment() {
    Services s;
    s.postgres = env("PLOVIK_TEST_POSTGRES");
    s.s3 = env("PLOVIK_TEST_S3");
    for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "PGPASSWORD"})
        if (!env(name).empty()) s.credentials[name] = env(name);
    if (!s.s3.empty() && (!s.credentials.count("AWS_ACCESS_KEY_ID") || !s.credentials.count("AWS_SECRET_ACCESS_KEY")))
        s.s3.clear();  // a store the server could not sign in to
    return s;
}

bool Services::required() { return env("PLOVIK_REQUIRE_SERVICES") == "1"; }

std::string randomTag() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 10; ++i) tag.push_back(kChars[rng() % 36]);
    return tag;
}

std::string runSql(const std::string& uri, const std::string& sql) {
    PGconn* c = PQconnectdb(uri.c_str());
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    std::string out;
    if (PQstatus(c) != CONNECTION_OK) {
        out = std::string("sql failed: ") + PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        const auto status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK) {
            for (int row = 0; row < PQntuples(r); ++row) out += std::string(PQgetvalue(r, row, 0)) + "\n";
        } else if (status != PGRES_COMMAND_OK) {
            out = std::string("sql failed: ") + PQresultErrorMessage(r);
        }
        PQclear(r);
    }
    PQfinish(c);
    return out;
}

Schema::Schema(const std::string& uri) : uri_(uri), name_("t_" + randomTag()) {
    const std::string result = runSql(uri_, "CREATE SCHEMA " + name_);
    made_ = result.rfind("sql failed", 0) != 0;
    EXPECT_TRUE(made_) << result;
    scopedUri_ = uri_ + (uri_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
}

Schema::~Schema() {
    if (made_) (void)runSql(uri_, "DROP SCHEMA " + name_ + " CASCADE");
}

std::string bucketUri(const std::string& s3, const std::string& tag) {
    const auto at = s3.find('@');
    if (at == std::string::npos) return s3;
    return s3.substr(0, at) + "-" + tag + s3.substr(at);
}

Instances::Instances(const InstanceOptions& options, int count, const fs::path& folder)
    : options_(options), folder_(folder) {
    fs::create_directories(folder_);
    // One key for every instance, made in advance (an RSA key per start would cost seconds).
    std::ofstream(folder_ / "issuer.pem", std::ios::binary) << testKeyPem(0);
    fs::permissions(folder_ / "issuer.pem", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    for (int i = 0; i < count; ++i) add();
}

testsupport::ServerProcess& Instances::add() {
    const std::string n = std::to_string(servers_.size());
    std::vector<std::string> args = {"--data", (folder_ / ("instance" + n)).string(), "--dev-issuer", "--issuer-key",
                                     (folder_ / "issuer.pem").string(), "--threads", "4",
                                     // as deploy/ runs them behind nginx
                                     "--max-connections-per-address", "0"};
    if (!options_.records.empty()) args.insert(args.end(), {"--records", options_.records});
    if (!options_.blobs.empty()) args.insert(args.end(), {"--blobs", options_.blobs});
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    servers_.push_back(std::make_unique<testsupport::ServerProcess>(PLOVIK_SERVER_BINARY, args, options_.env,
                                                                     folder_ / ("instance" + n + ".log")));
    return *servers_.back();
}

bool Instances::ready() const {
    for (const auto& s : servers_)
        if (!s->ready()) return false;
    return !servers_.empty();
}

std::string Instances::whatFailed() const {
    std::string text;
    for (std::size_t i = 0; i < servers_.size(); ++i)
        if (!servers_[i]->ready())
            text += "instance " + std::to_string(i) + ": " + readAll(folder_ / ("instance" + std::to_string(i) + ".log"));
    if (nginx_ && !nginx_->ready()) text += nginx_->error();
    return text;
}

testsupport::NginxProxy& Instances::startNginx() {
    testsupport::NginxOptions o;
    o.shippedConfig = fs::path(PLOVIK_SOURCE_DIR) / "deploy" / "nginx" / "plovik.conf";
    o.folder = folder_ / "nginx";
    for (const auto& s : servers_) o.upstreams.push_back(s->port());
    nginx_ = std::make_unique<testsupport::NginxProxy>(o);
    return *nginx_;
}

std::string devToken(std::uint16_t port, const std::string& email) {
    HttpClient c("127.0.0.1", port);
    const auto r = c.request("POST", "/dev/token", "email=" + net::percentEncode(email),
                             {{"Content-Type", "application/x-www-form-urlencoded"}});
    if (r.status != 200) return {};
    const auto j = nlohmann::json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("idToken") ? j["idToken"].get<std::string>() : std::string();
}

}  // namespace server::test
