// Concurrent uploads of one object, read all the while: a reader only ever sees one whole upload.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "server/cloud/cloud_service.h"
#include "server/cloud/digest.h"
#include "tests/server_cloud/cloud_test_support.h"

namespace {


// Upload k of writer w: a size and fill byte of its own, so any mix of two uploads is detectable.
std::string contentOf(int w, int k) {
    const size_t size = 64 * 1024 + static_cast<size_t>(w * 977 + k * 131);
    return std::string(size, static_cast<char>('A' + (w * 7 + k) % 26));
}

bool isWholeUpload(const std::string& body) {
    if (body.empty()) return false;
    for (char c : body)
        if (c != body[0]) return false;
    const int fill = body[0] - 'A';
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 12; ++k)
            if ((w * 7 + k) % 26 == fill && contentOf(w, k).size() == body.size()) return true;
    return false;
}

// Once on the data folder's records, once on PostgreSQL's.
class CloudConcurrency : public cloudtest::CloudRecordsTest {
protected:
    void SetUp() override {
        useRecords();
        if (IsSkipped() || HasFatalFailure()) return;
        open();
    }
};
INSTANTIATE_TEST_SUITE_P(Records, CloudConcurrency, ::testing::ValuesIn(cloudtest::kRecords), cloudtest::recordsName);

TEST_P(CloudConcurrency, UploadsOfOneObjectNeverShowAHalfFile) {
    ASSERT_EQ(send("POST", "/v0/b/b/o?name=LevelsData%2Fx.json", contentOf(0, 0)).status, 200);

    constexpr int kWriters = 4, kUploads = 12, kReaders = 3;
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> badReads{0}, reads{0}, failedWrites{0}, readersReady{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            while (readersReady < kReaders) std::this_thread::yield();  // the reads overlap the writes
            for (int k = 0; k < kUploads; ++k)
                if (send("POST", "/v0/b/b/o?name=LevelsData%2Fx.json", contentOf(w, k)).status != 200)
                    ++failedWrites;
            --writersLeft;
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            ++readersReady;
            // Bounded: at least one read, at most this many, and no more once every writer is done.
            for (int i = 0; i < 2000 && (i == 0 || writersLeft > 0); ++i) {
                const auto res = send("GET", "/v0/b/b/o/LevelsData%2Fx.json?alt=media");
                ++reads;
                if (res.status != 200 || !isWholeUpload(res.body)) ++badReads;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);

    // Metadata and bytes agree at the end, and exactly one object file is left.
    const auto media = send("GET", "/v0/b/b/o/LevelsData%2Fx.json?alt=media");
    const auto meta = nlohmann::json::parse(send("GET", "/v0/b/b/o/LevelsData%2Fx.json").body);
    EXPECT_EQ(meta["md5Hash"], server::cloud::md5Base64(media.body));
    EXPECT_EQ(meta["size"], std::to_string(media.body.size()));
    EXPECT_EQ(objectFiles().size(), 1u);
}

TEST_P(CloudConcurrency, ConcurrentDatabaseWritesAreAllKept) {
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string key = "s" + std::to_string(t) + "_" + std::to_string(i);
                send("PUT", "/db/SavedLevels/" + key + ".json", "\"" + key + "_CustomLevel.json\"");
            }
        });
    for (auto& t : threads) t.join();
    const auto all = nlohmann::json::parse(send("GET", "/db/SavedLevels.json").body);
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
