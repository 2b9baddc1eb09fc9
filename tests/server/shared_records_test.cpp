// Two servers on folders of their own (as on two machines) sharing PostgreSQL records: they agree
// on tokens, owners, counts and the bound on stored bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "net/url_encoding.h"
#include "server/server.h"
#include "server/testing/http_client.h"
#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_postgres.h"

namespace server::test {
namespace {

std::string devToken(HttpClient& client, const std::string& email) {
    const HttpReply r = client.request("POST", "/dev/token", net::formEncode({{"name", "P"}, {"email", email}}),
                                       {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(r.status, 200) << r.body;
    auto json = nlohmann::json::parse(r.body, nullptr, false);
    return json.is_object() && json.contains("idToken") ? json["idToken"].get<std::string>() : "";
}

TEST(SharedRecords, TwoServersOnOneDatabaseAgree) {
    PLOVIK_NEED_POSTGRES();
    testsupport::PostgresSchema schema;
    testsupport::TempDir dir{"shared-records"};
    constexpr std::uint64_t kBound = 64 * 1024;
    std::unique_ptr<Server> servers[2];
    std::vector<std::thread> starting;
    for (int i = 0; i < 2; ++i)
        starting.emplace_back([&, i] {
            ServerOptions o;
            o.dataDir = dir.path() / ("instance" + std::to_string(i));
            o.records = *testsupport::testPostgresUri();
            o.recordsSchema = schema.name();
            o.recordsPool = 4;
            o.devIssuer = true;  // no key file: the key is kept in the records, made by one of them
            o.threads = 2;
            o.maxStoredBytes = kBound;
            o.log = [](std::string_view) {};
            auto started = Server::start(o);
            EXPECT_TRUE(started) << (started ? "" : started.error().message);
            if (started) servers[i] = std::move(started).value();
        });
    for (auto& t : starting) t.join();
    ASSERT_TRUE(servers[0] && servers[1]);
    HttpClient a("127.0.0.1", servers[0]->port()), b("127.0.0.1", servers[1]->port());

    // A token from one is taken by the other; the name it claims there is refused on the first.
    const std::string ann = devToken(a, "ann@example.org");
    const std::string bob = devToken(b, "bob@example.org");
    EXPECT_EQ(b.request("POST", "/api/addgame?username=ann%40example.org&gamename=Castle", "", {{"Authorization",
                                                                                                "Bearer " + ann}})
                  .status,
              200);
    EXPECT_EQ(a.request("POST", "/api/addgame?username=bob%40example.org&gamename=Castle", "", {{"Authorization",
                                                                                                "Bearer " + bob}})
                  .status,
              403);
    EXPECT_EQ(a.request("GET", "/api/checkgames").body, R"([{"gamename":"Castle","username":"ann@example.org"}])");

    // Plays on both count once each.
    constexpr int kEach = 100;
    std::atomic<int> failed{0};
    std::vector<std::thread> players;
    for (int i = 0; i < 4; ++i)
        players.emplace_back([&, i] {
            HttpClient own("127.0.0.1", servers[i % 2]->port());
            for (int n = 0; n < kEach; ++n)
                if (own.request("POST", "/api/addscore?username=Castle&score=1").status != 200) ++failed;
        });
    for (auto& t : players) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(b.request("GET", "/api/checkscorepergame?gamename=Castle").body,
              R"({"gamename":"Castle","played":")" + std::to_string(4 * kEach) + R"("})");

    // The bound holds for both together.
    const std::string upload(40 * 1024, 'u');
    EXPECT_EQ(a.request("POST", "/uploadfile.php?name=one.txt", upload, {{"Authorization", "Bearer " + ann}}).status,
              200);
    EXPECT_EQ(b.request("POST", "/uploadfile.php?name=two.txt", upload, {{"Authorization", "Bearer " + bob}}).status,
              507);
    EXPECT_EQ(b.request("POST", "/uploadfile.php?name=one.txt", "x", {{"Authorization", "Bearer " + bob}}).status,
              403);  // the name is ann's, on every server
}

}  // namespace
}  // namespace server::test
