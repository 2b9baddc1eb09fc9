#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/dev_issuer.h"
#include "server/server.h"
#include "tests/support/temp_dir.h"

namespace server {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

Request bearing(const std::string& token) {
    Request r;
    r.headers["authorization"] = "Bearer " + token;
    return r;
}

// Instances on folders of their own (as on two machines) given one key file accept each other's
// tokens, even when they start together and the file is made by one of them.
TEST(IssuerKey, InstancesGivenOneKeyFileAcceptEachOthersTokens) {
    testsupport::TempDir dir{"issuer-key"};
    const auto keyFile = dir.path() / "shared" / "issuer.pem";
    std::filesystem::create_directories(keyFile.parent_path());
    constexpr int kInstances = 3;
    std::vector<std::unique_ptr<Server>> servers(kInstances);
    std::vector<std::thread> starting;
    for (int i = 0; i < kInstances; ++i)
        starting.emplace_back([&, i] {
            ServerOptions o;
            o.dataDir = dir.path() / ("instance" + std::to_string(i));
            o.devIssuer = true;
            o.issuerKeyFile = keyFile;
            o.nowSeconds = [] { return kNow; };
            o.log = [](std::string_view) {};
            auto made = Server::create(o);
            EXPECT_TRUE(made) << made.error().message;
            if (made) servers[static_cast<std::size_t>(i)] = std::move(made).value();
        });
    for (auto& t : starting) t.join();
    for (const auto& s : servers) ASSERT_TRUE(s && s->verifier());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "instance0" / auth::kDevIssuerKeyFile));

    auto issuer = auth::DevIssuer::openKeyFile(keyFile, auth::kDevIssuer, kDefaultAudience);
    ASSERT_TRUE(issuer) << issuer.error().message;
    const std::string token = (*issuer)->mint("ann@example.org", "Ann", kNow, 3600);
    for (const auto& s : servers) {
        auto who = s->verifier()->verify(bearing(token));
        ASSERT_TRUE(who) << who.error().message;
        EXPECT_EQ(who->email, "ann@example.org");
    }
    // Without the shared file each folder has its own key, which the others refuse.
    ServerOptions alone;
    alone.dataDir = dir.path() / "alone";
    alone.devIssuer = true;
    alone.nowSeconds = [] { return kNow; };
    auto own = Server::create(alone);
    ASSERT_TRUE(own) << own.error().message;
    EXPECT_FALSE((*own)->verifier()->verify(bearing(token)));
}

}  // namespace
}  // namespace server
