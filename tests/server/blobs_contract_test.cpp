// The contract of storage::Blobs (server/storage/blobs.h), run over every implementation: a store
// that joins the list below must pass it unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/atomic_file.h"
#include "server/storage/file_blobs.h"
#include "tests/support/temp_dir.h"

namespace server::storage {
namespace {

namespace fs = std::filesystem;

struct BlobsMaker {
    const char* name;
    // A fresh, empty store; scratch is a folder of its own the store may use.
    std::function<std::unique_ptr<Blobs>(const fs::path& scratch)> make;
};

const BlobsMaker kMakers[] = {
    {"files", [](const fs::path& scratch) { return std::make_unique<FileBlobs>(scratch); }},
};

class BlobsContract : public ::testing::TestWithParam<BlobsMaker> {
protected:
    void SetUp() override { blobs_ = GetParam().make(dir_.path()); }

    static std::string readAll(const OpenedBlob& blob) {
        auto bytes = blob.body.readAll();
        EXPECT_TRUE(bytes) << bytes.error().message;
        return bytes ? *bytes : std::string("<unreadable>");
    }
    std::optional<std::string> contentOf(std::string_view key) {
        auto blob = blobs_->open(key);
        EXPECT_TRUE(blob) << blob.error().message;
        if (!blob || !*blob) return std::nullopt;
        return readAll(**blob);
    }
    static std::string pattern(std::size_t size, char seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7));
        return bytes;
    }

    testsupport::TempDir dir_{"blobs"};
    std::unique_ptr<Blobs> blobs_;
};

TEST_P(BlobsContract, WhatIsPutOpensWholeWithItsSize) {
    const std::string bytes[] = {"", "level text", std::string("nul\0inside", 10), pattern(3 << 20, 'a')};
    for (std::size_t i = 0; i < std::size(bytes); ++i) {
        const std::string& b = bytes[i];
        SCOPED_TRACE(b.size());
        const std::string key = "levels/g" + std::to_string(i) + ".txt";
        auto put = blobs_->put(key, b, "text/plain; charset=utf-8");
        ASSERT_TRUE(put) << put.error().message;
        EXPECT_EQ(*put, 0u);
        auto blob = blobs_->open(key);
        ASSERT_TRUE(blob && *blob);
        EXPECT_EQ((*blob)->size, b.size());
        EXPECT_EQ((*blob)->range.offset, 0u);
        EXPECT_EQ((*blob)->range.length, b.size());
        EXPECT_EQ((*blob)->contentType, "text/plain; charset=utf-8");
        EXPECT_EQ(readAll(**blob), b);
    }
    auto missing = blobs_->open("levels/none.txt");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST_P(BlobsContract, RangesGiveTheirBytesAndStopAtTheEnd) {
    const std::string bytes = "0123456789";
    ASSERT_TRUE(blobs_->put("uploads/r.bin", bytes, "application/octet-stream"));
    struct Case {
        std::uint64_t offset, length;
        const char* expected;  // null: refused as past the end
    } cases[] = {{0, 3, "012"}, {4, 2, "45"}, {7, 100, "789"}, {9, 1, "9"}, {3, 0, ""}, {10, 1, nullptr}, {99, 5, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        auto blob = blobs_->open("uploads/r.bin", ByteRange{c.offset, c.length});
        if (!c.expected) {
            ASSERT_FALSE(blob);
            EXPECT_EQ(blob.error().code, kRangeNotSatisfiable);
            continue;
        }
        ASSERT_TRUE(blob && *blob) << (blob ? "" : blob.error().message);
        EXPECT_EQ((*blob)->size, bytes.size());
        EXPECT_EQ((*blob)->range.offset, c.offset);
        EXPECT_EQ((*blob)->range.length, std::string(c.expected).size());
        EXPECT_EQ((*blob)->body.size(), std::string(c.expected).size());
        EXPECT_EQ(readAll(**blob), c.expected);
    }
}

TEST_P(BlobsContract, PutReplacesAndTellsTheReplacedSizeAndRemoveIsOnce) {
    EXPECT_EQ(blobs_->put("images/a.png", "first", "image/png").valueOr(99), 0u);
    EXPECT_EQ(blobs_->put("images/a.png", "second!", "image/png").valueOr(99), 5u);
    EXPECT_EQ(contentOf("images/a.png"), "second!");
    EXPECT_EQ(blobs_->remove("images/a.png").valueOr(Removal::absent), Removal::removed);
    EXPECT_EQ(blobs_->remove("images/a.png").valueOr(Removal::removed), Removal::absent);
    EXPECT_EQ(contentOf("images/a.png"), std::nullopt);
    EXPECT_EQ(blobs_->put("images/a.png", "third", "image/png").valueOr(99), 0u);
}

TEST_P(BlobsContract, ListGivesTheKeysUnderAPrefixInByteOrder) {
    for (const char* key : {"a/y", "a/x", "ab", "a/sub/z", "b/q"}) ASSERT_TRUE(blobs_->put(key, key, ""));
    struct Case {
        const char* prefix;
        std::vector<std::string> keys;
    } cases[] = {{"a/", {"a/sub/z", "a/x", "a/y"}},
                 {"a", {"a/sub/z", "a/x", "a/y", "ab"}},
                 {"a/x", {"a/x"}},
                 {"", {"a/sub/z", "a/x", "a/y", "ab", "b/q"}},
                 {"c/", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        auto listed = blobs_->list(c.prefix);
        ASSERT_TRUE(listed) << listed.error().message;
        std::vector<std::string> keys;
        for (const auto& entry : *listed) {
            keys.push_back(entry.key);
            EXPECT_EQ(entry.size, entry.key.size());  // each holds its own key
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_P(BlobsContract, KeysOutsideTheRulesAreRefused) {
    const std::string keys[] = {"", "/abs", "a//b", "../x", "a/./b", "a/..", "a/", std::string("n\0l", 3)};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(blobs_->put(key, "x", ""));
        EXPECT_FALSE(blobs_->open(key));
        EXPECT_FALSE(blobs_->remove(key));
    }
}

TEST_P(BlobsContract, AnOpenBlobStaysWholeWhileItIsReplacedOrRemoved) {
    const std::string old = pattern(1 << 20, 'o');
    ASSERT_TRUE(blobs_->put("uploads/big.bin", old, ""));
    auto first = blobs_->open("uploads/big.bin");
    ASSERT_TRUE(first && *first);
    ASSERT_TRUE(blobs_->put("uploads/big.bin", "new", ""));
    auto second = blobs_->open("uploads/big.bin");
    ASSERT_TRUE(blobs_->remove("uploads/big.bin"));
    EXPECT_EQ(readAll(**first), old);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(readAll(**second), "new");
}

TEST_P(BlobsContract, ConcurrentPutsEachLeaveAWholeBlobAndEachReplacedSizeIsToldOnce) {
    constexpr int kWriters = 6, kPuts = 10;
    constexpr std::size_t kSize = 64 * 1024;
    std::set<std::string> written;
    for (int w = 0; w < kWriters; ++w) written.insert(pattern(kSize, static_cast<char>('A' + w)));
    std::atomic<std::uint64_t> replaced{0};
    std::atomic<int> failures{0}, torn{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            const std::string mine = pattern(kSize, static_cast<char>('A' + w));
            for (int i = 0; i < kPuts; ++i) {
                auto put = blobs_->put("uploads/hot.bin", mine, "");
                if (!put) ++failures;
                else replaced += *put;
                auto blob = blobs_->open("uploads/hot.bin");
                if (!blob || !*blob) { ++failures; continue; }
                auto bytes = (*blob)->body.readAll();
                if (!bytes || !written.count(*bytes)) ++torn;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(replaced.load(), (kWriters * kPuts - 1) * kSize);
    auto last = contentOf("uploads/hot.bin");
    ASSERT_TRUE(last);
    EXPECT_TRUE(written.count(*last));
}

INSTANTIATE_TEST_SUITE_P(Stores, BlobsContract, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<BlobsMaker>& param) { return std::string(param.param.name); });

// What only the files hold to: a key is the path below the root, and interrupted puts are hidden
// and swept.
TEST(FileBlobs, KeysAreThePathsOfTheDataFolderAndUnfinishedPutsAreSwept) {
    testsupport::TempDir dir{"file-blobs"};
    FileBlobs blobs(dir.path());
    ASSERT_TRUE(blobs.put("levels/Castle_CustomLevel.txt", "doc", ""));
    ASSERT_TRUE(blobs.put("cloud/objects/x.obj", "obj", "", BlobAccess::ownerOnly));
    EXPECT_EQ(readWholeFile(dir.path() / "levels" / "Castle_CustomLevel.txt").valueOr(""), "doc");
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "levels" / "Castle_CustomLevel.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat((dir.path() / "cloud" / "objects" / "x.obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(blobs.put("images/Castle.png", "png", "application/octet-stream"));
    auto image = blobs.open("images/Castle.png");
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->contentType, "image/png");  // files keep no type: the suffix names it

    const fs::path left = dir.path() / "levels" / "..Castle_CustomLevel.txt.tmp.1.2";
    ASSERT_TRUE(writeFileAtomically(left, "half"));
    auto listed = blobs.list("levels/");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].key, "levels/Castle_CustomLevel.txt");
    ASSERT_TRUE(blobs.sweepUnfinished("levels/"));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(dir.path() / "levels" / "Castle_CustomLevel.txt"));
}

}  // namespace
}  // namespace server::storage
