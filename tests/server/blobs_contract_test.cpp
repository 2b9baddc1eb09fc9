// The contract of storage::Blobs (server/storage/blobs.h), run over every implementation: a store
// that joins the list below must pass it unchanged. The S3 store runs against the test services'
// Swift (tests/support/test_s3.h), each test in a bucket of its own.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes allocated now (its header is not shipped with GCC).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/wall_clock.h"
#include "server/http_listener.h"
#include "server/router.h"
#include "server/storage/atomic_file.h"
#include "server/storage/blob_sweeper.h"
#include "server/storage/file_blobs.h"
#include "server/storage/s3_blobs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_s3.h"

namespace server::storage {
namespace {

namespace fs = std::filesystem;

// Names the outside service a store needs, so that SetUp can check for it before it tries to open
// the store.
enum class Service { none, s3 };

// One row of the list of stores under test. SetUp calls make anew for each test, so no test sees
// the blobs of another, and name becomes the end of the test's name.
struct BlobsMaker {
    const char* name;
    Service needs;
    // A fresh, empty store; scratch is a folder of its own the store may use.
    std::function<base::Result<std::unique_ptr<Blobs>>(const fs::path& scratch)> make;
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it the output would
// show the raw bytes of the struct.
void PrintTo(const BlobsMaker& maker, std::ostream* out) { *out << maker.name; }

// Pages of 7 keys, so that listings of a few dozen keys take several.
constexpr std::size_t kS3PageKeys = 7;

// A new implementation joins the contract by adding a row here; the tests themselves know only the
// Blobs interface.
const BlobsMaker kMakers[] = {
    {"files", Service::none,
     [](const fs::path& scratch) -> base::Result<std::unique_ptr<Blobs>> {
         return std::unique_ptr<Blobs>(std::make_unique<FileBlobs>(scratch));
     }},
    {"s3", Service::s3,
     [](const fs::path&) -> base::Result<std::unique_ptr<Blobs>> {
         auto options = testsupport::testS3Options();
         if (!options) return base::Error{"no S3 options"};
         // The small page size makes a listing of 25 keys run over several pages, so the code that
         // continues a listing is exercised without thousands of puts.
         options->listPageKeys = kS3PageKeys;
         auto opened = S3Blobs::open(std::move(options).value());
         if (!opened) return opened.error();
         return std::unique_ptr<Blobs>(std::move(opened).value());
     }},
};

// Bytes the heap holds now, to tell whether a transfer kept a whole blob in memory.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer replaces the allocator, so glibc's own figures would not see these
    // allocations.
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    // uordblks counts the blocks in use inside the arenas and hblkhd those mapped on their own. A
    // large buffer usually lands in the second, so the first alone could miss the very blob the
    // test looks for.
    return info.uordblks + info.hblkhd;
#endif
}

// Each byte follows from its offset alone, so a huge blob can be checked without keeping a copy.
// The shifted terms stop the pattern from repeating every 256 bytes: offset 0 gives 0 and offset
// 2048 gives 31, where plain multiplication would give 0 for both. A piece delivered from the
// wrong place is thus noticed.
char patternByte(std::uint64_t at) { return static_cast<char>((at ^ (at >> 11) ^ (at >> 19)) * 31); }

// size bytes of patternByte, made as they are read; notes the heap's high mark at each piece.
class PatternStream final : public ByteStream {
public:
    PatternStream(std::uint64_t size, std::size_t& peak) : size_(size), peak_(peak) {}
    // Fills as much of out as is left and returns that number, so a read at the end returns 0. The
    // heap is measured here because the consumer's buffers are alive while it asks for more.
    base::Result<std::size_t> read(std::span<char> out) override {
        // The minimum is taken in 64 bits and narrowed afterwards. It is never more than
        // out.size(), so the cast loses nothing.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - at_));
        for (std::size_t i = 0; i < n; ++i) out[i] = patternByte(at_ + i);
        at_ += n;
        peak_ = std::max(peak_, heapInUse());
        return n;
    }

private:
    std::uint64_t size_, at_ = 0;
    // Refers to a variable of the test, which reads the mark after the stream has been handed
    // over. That variable must therefore outlive the stream.
    std::size_t& peak_;
};

class BlobsContract : public ::testing::TestWithParam<BlobsMaker> {
protected:
    // The assertion is fatal, so when a store cannot be opened the test body does not run on an
    // empty blobs_.
    void SetUp() override {
        if (GetParam().needs == Service::s3) PLOVIK_NEED_S3();
        auto made = GetParam().make(dir_.path());
        ASSERT_TRUE(made) << made.error().message;
        blobs_ = std::move(made).value();
    }

    // A failed read is reported here and also yields a marker text, so the caller's comparison
    // fails too instead of reading the value of an error.
    static std::string readAll(const OpenedBlob& blob) {
        auto bytes = blob.body.readAll();
        EXPECT_TRUE(bytes) << bytes.error().message;
        return bytes ? *bytes : std::string("<unreadable>");
    }
    // Gives nullopt both for a missing blob and for a failed open, but only the failure is
    // recorded as an error. Callers can thus expect nullopt for a removed key.
    std::optional<std::string> contentOf(std::string_view key) {
        auto blob = blobs_->open(key);
        EXPECT_TRUE(blob) << blob.error().message;
        if (!blob || !*blob) return std::nullopt;
        return readAll(**blob);
    }
    // Byte i is the seed plus 7 times i, modulo 256. Two different seeds give strings that differ
    // at every position, so a mixture of two writers' bytes equals neither of them.
    static std::string pattern(std::size_t size, char seed) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7));
        return bytes;
    }

    // Declared before blobs_ and so destroyed after it: the store is closed before its folder is
    // deleted.
    testsupport::TempDir dir_{"blobs"};
    std::unique_ptr<Blobs> blobs_;
};

TEST_P(BlobsContract, WhatIsPutOpensWholeWithItsSize) {
    // Besides plain text there is a string with a NUL inside, given with its length so that the
    // NUL stays, and one of 3 MiB, which has to arrive whole as well.
    const std::string bytes[] = {"", "level text", std::string("nul\0inside", 10), pattern(3 << 20, 'a')};
    for (std::size_t i = 0; i < std::size(bytes); ++i) {
        const std::string& b = bytes[i];
        SCOPED_TRACE(b.size());
        const std::string key = "levels/g" + std::to_string(i) + ".txt";
        auto put = blobs_->put(key, b, "text/plain; charset=utf-8");
        ASSERT_TRUE(put) << put.error().message;
        // put returns the size of what it replaced. Each key here is new, so that is 0.
        EXPECT_EQ(*put, 0u);
        auto blob = blobs_->open(key);
        ASSERT_TRUE(blob && *blob);
        EXPECT_EQ((*blob)->size, b.size());
        EXPECT_EQ((*blob)->range.offset, 0u);
        EXPECT_EQ((*blob)->range.length, b.size());
        EXPECT_EQ((*blob)->contentType, "text/plain; charset=utf-8");
        EXPECT_EQ(readAll(**blob), b);
    }
    // A missing key is not an error: the result succeeds and holds no blob. Callers have to test
    // both layers before they use one.
    auto missing = blobs_->open("levels/none.txt");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST_P(BlobsContract, RangesGiveTheirBytesAndStopAtTheEnd) {
    const std::string bytes = "0123456789";
    ASSERT_TRUE(blobs_->put("uploads/r.bin", bytes, "application/octet-stream"));
    struct Case {
        std::uint64_t offset, length;
        // With ten bytes stored, 7+100 is cut to the last three and 3+0 is a valid empty range.
        // Offset 10 is already past the last byte, so 10+1 is refused rather than answered with
        // nothing.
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
        // size stays that of the whole blob, 10, even when the body holds only a part. The length
        // of the part is in range.length and in the body's own size.
        EXPECT_EQ((*blob)->size, bytes.size());
        EXPECT_EQ((*blob)->range.offset, c.offset);
        EXPECT_EQ((*blob)->range.length, std::string(c.expected).size());
        EXPECT_EQ((*blob)->body.size(), std::string(c.expected).size());
        EXPECT_EQ(readAll(**blob), c.expected);
    }
}

TEST_P(BlobsContract, PutReplacesAndTellsTheReplacedSizeAndRemoveIsOnce) {
    // The fallback 99 is the size of none of these blobs, so a failed put cannot pass for a
    // correct answer. The second put reports 5, the length of "first".
    EXPECT_EQ(blobs_->put("images/a.png", "first", "image/png").valueOr(99), 0u);
    EXPECT_EQ(blobs_->put("images/a.png", "second!", "image/png").valueOr(99), 5u);
    EXPECT_EQ(contentOf("images/a.png"), "second!");
    // Each fallback is the opposite of the expected answer, so an error fails the comparison as
    // well. The second removal succeeds and says that there was nothing to remove.
    EXPECT_EQ(blobs_->remove("images/a.png").valueOr(Removal::absent), Removal::removed);
    EXPECT_EQ(blobs_->remove("images/a.png").valueOr(Removal::removed), Removal::absent);
    EXPECT_EQ(contentOf("images/a.png"), std::nullopt);
    // After the removal the key counts as new, so the replaced size is 0 again and not the 7 of
    // the removed text.
    EXPECT_EQ(blobs_->put("images/a.png", "third", "image/png").valueOr(99), 0u);
}

TEST_P(BlobsContract, ListGivesTheKeysUnderAPrefixInByteOrder) {
    // Each blob holds its own key as its content, so the sizes in a listing can be checked against
    // the keys without a separate table.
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
    // These include an absolute path, an empty segment, dot segments, a slash at the end and a
    // NUL. In a store of files such a key could point outside the root or name the same file as
    // another key.
    const std::string keys[] = {"", "/abs", "a//b", "../x", "a/./b", "a/..", "a/", std::string("n\0l", 3)};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(blobs_->put(key, "x", ""));
        // This must be an error. A key that is allowed but absent would give a result that
        // succeeds and is empty, and the expectation would fail.
        EXPECT_FALSE(blobs_->open(key));
        EXPECT_FALSE(blobs_->remove(key));
    }
}

// Both blobs are opened before the change that affects them and read only after the last change.
// An open blob must therefore keep the content it had when it was opened, whatever happens to its
// key.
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

// Six writers put to one key and read it back at once. The readers look for mixed content, and the
// sum of the replaced sizes shows whether each put was told about a predecessor of its own.
TEST_P(BlobsContract, ConcurrentPutsEachLeaveAWholeBlobAndEachReplacedSizeIsToldOnce) {
    constexpr int kWriters = 6, kPuts = 10;
    constexpr std::size_t kSize = 64 * 1024;
    std::set<std::string> written;
    // Filled before the threads start and only read by them, so it needs no lock.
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
                // Nothing removes the key and this thread has already put to it, so a missing blob
                // is a failure here too and not a matter of timing.
                if (!blob || !*blob) { ++failures; continue; }
                auto bytes = (*blob)->body.readAll();
                // The blob must equal one writer's pattern as a whole. Bytes of two writers, or a
                // short blob, match no entry of the set.
                if (!bytes || !written.count(*bytes)) ++torn;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // All blobs have the same size. Of 60 puts the first replaces nothing and the other 59 replace
    // 65536 bytes each, 3866624 in total. If two racing puts both believed the key was new, the
    // sum would be too small.
    EXPECT_EQ(replaced.load(), (kWriters * kPuts - 1) * kSize);
    auto last = contentOf("uploads/hot.bin");
    ASSERT_TRUE(last);
    EXPECT_TRUE(written.count(*last));
}

TEST_P(BlobsContract, ListingsOfManyKeysComeWholeAcrossPages) {
    std::vector<std::string> expected;
    // That is 25 keys, which at 7 to a page take three full pages and one of 4, so both a full
    // page and a partial last one are covered.
    for (int i = 0; i < 4 * static_cast<int>(kS3PageKeys) - 3; ++i) {
        const std::string key = "many/" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
        ASSERT_TRUE(blobs_->put(key, key, ""));
        expected.push_back(key);
    }
    // It shares the letters of the prefix but not its slash, so it must stay out of the listing.
    ASSERT_TRUE(blobs_->put("manyx", "beside the folder", ""));
    std::sort(expected.begin(), expected.end());
    auto listed = blobs_->list("many/");
    ASSERT_TRUE(listed) << listed.error().message;
    std::vector<std::string> keys;
    for (const auto& entry : *listed) {
        keys.push_back(entry.key);
        EXPECT_EQ(entry.size, entry.key.size());
    }
    EXPECT_EQ(keys, expected);
}

TEST_P(BlobsContract, ALargeBlobStreamsBothWaysThroughABoundedBuffer) {
    // The blob is 64 MiB and no more than 8 MiB may be held, so a store that collects the whole
    // blob, or even a quarter of it, fails.
    constexpr std::uint64_t kSize = 64u << 20;
    constexpr std::size_t kMostHeld = 8u << 20;
    const std::size_t before = heapInUse();
    // The stream raises this mark while the put reads from it. Starting at the present level means
    // that only what the put adds is counted.
    std::size_t peak = before;
    FileBody source = FileBody::fromStream(std::make_unique<PatternStream>(kSize, peak), kSize);
    auto put = blobs_->putBody("big/blob.bin", source, "application/octet-stream");
    ASSERT_TRUE(put) << put.error().message;
    EXPECT_EQ(*put, 0u);
    EXPECT_LT(peak - before, kMostHeld) << "the put held " << (peak - before) << " bytes";

    auto blob = blobs_->open("big/blob.bin");
    ASSERT_TRUE(blob && *blob) << (blob ? "missing" : blob.error().message);
    ASSERT_EQ((*blob)->size, kSize);
    std::vector<char> piece(64 * 1024);
    std::uint64_t at = 0, wrong = 0;
    // The mark starts afresh so that a high point during the put cannot be blamed on the read.
    peak = heapInUse();
    while (at < kSize) {
        auto got = (*blob)->body.readAt(at, piece);
        ASSERT_TRUE(got) << got.error().message;
        // Short reads are fine, since the loop moves on by what it got. A zero before the end
        // would keep it running for ever, so it ends the test.
        ASSERT_GT(*got, 0u) << "ended at " << at;
        // Mismatches are only counted, as one expectation per byte could print millions of
        // messages.
        for (std::size_t i = 0; i < *got; ++i) wrong += piece[i] != patternByte(at + i);
        at += *got;
        peak = std::max(peak, heapInUse());
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_LT(peak - before, kMostHeld) << "the read held " << (peak - before) << " bytes";
    // Lets go of the open blob before the next step, so its resources are not held until the end
    // of the test.
    blob->reset();

    // The range asks for 1000 bytes but starts 100 before the end, so just those 100 come back,
    // and they must match the pattern at their true offsets.
    auto tail = blobs_->open("big/blob.bin", ByteRange{kSize - 100, 1000});
    ASSERT_TRUE(tail && *tail);
    auto bytes = (*tail)->body.readAll();
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 100u);
    for (std::size_t i = 0; i < bytes->size(); ++i) ASSERT_EQ((*bytes)[i], patternByte(kSize - 100 + i)) << i;
    tail->reset();
    EXPECT_EQ(blobs_->remove("big/blob.bin").valueOr(Removal::absent), Removal::removed);
}

TEST_P(BlobsContract, TheSweepRemovesOnlyOldBlobsNoRecordNames) {
    for (const char* key : {"objects/named.obj", "objects/orphan.obj", "other/orphan.obj"})
        ASSERT_TRUE(blobs_->put(key, key, ""));
    // Starts at the real time because the stores stamp the blobs with it. After that only the test
    // moves it, so an hour passes without waiting.
    std::int64_t now = base::unixSeconds();
    SweepOptions options;
    // The clock is captured by reference, so the copies of the options held by the sweepers see
    // every later change of now.
    options.nowSeconds = [&now] { return now; };
    std::set<std::string> asked;
    // The answer has one entry for each key asked about, in the same order: true keeps the blob.
    // The keys are also noted, to show later what the sweeper asked.
    SweepJob job{"objects/", [&asked](const std::vector<std::string>& keys) -> base::Result<std::vector<bool>> {
                     std::vector<bool> named;
                     for (const std::string& key : keys) {
                         asked.insert(key);
                         named.push_back(key == "objects/named.obj");
                     }
                     return named;
                 }};
    BlobSweeper sweeper(*blobs_, {job}, options);
    struct Case {
        std::int64_t advance;  // seconds the clock moves first
        std::size_t removed;
        std::vector<std::string> left;
    } cases[] = {
        {30 * 60, 0, {"objects/named.obj", "objects/orphan.obj", "other/orphan.obj"}},  // younger than the hour
        {31 * 60, 1, {"objects/named.obj", "other/orphan.obj"}},                        // past it
        {60 * 60, 0, {"objects/named.obj", "other/orphan.obj"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advance);
        now += c.advance;
        auto swept = sweeper.sweepOnce();
        ASSERT_TRUE(swept) << swept.error().message;
        EXPECT_EQ(swept->unreferenced, c.removed);
        std::vector<std::string> left;
        for (const auto& entry : blobs_->list("").valueOr({})) left.push_back(entry.key);
        EXPECT_EQ(left, c.left);
    }
    // The sweeper asks only about keys under its job's prefix, so the records are never consulted
    // about the blob under other/.
    EXPECT_EQ(asked, (std::set<std::string>{"objects/named.obj", "objects/orphan.obj"}));

    // Records that cannot answer keep every blob.
    BlobSweeper blind(*blobs_,
                      {{"other/", [](const std::vector<std::string>&) -> base::Result<std::vector<bool>> {
                            return base::Error{"records unreachable", kUnavailableStatus};
                        }}},
                      options);
    // By now this blob is two hours old by the test's clock, so age no longer protects it. It
    // stays only because the lookup failed, and the error's code reaches the caller unchanged.
    auto swept = blind.sweepOnce();
    ASSERT_FALSE(swept);
    EXPECT_EQ(swept.error().code, kUnavailableStatus);
    auto kept = blobs_->open("other/orphan.obj");
    EXPECT_TRUE(kept && *kept);
}

// The maker's name ends the test's name. GoogleTest accepts letters, digits and underscores there,
// and no two rows may share a name.
INSTANTIATE_TEST_SUITE_P(Stores, BlobsContract, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<BlobsMaker>& param) { return std::string(param.param.name); });

// What only the files hold to: a key is the path below the root, and interrupted puts are hidden
// and swept once they are old.
TEST(FileBlobs, KeysAreThePathsOfTheDataFolderAndOnlyOldUnfinishedPutsAreSwept) {
    testsupport::TempDir dir{"file-blobs"};
    FileBlobs blobs(dir.path());
    ASSERT_TRUE(blobs.put("levels/Castle_CustomLevel.txt", "doc", ""));
    // The access shows in the file's mode: owner-only gives 0600, while the put above, which
    // leaves the access at its default, gives 0644.
    ASSERT_TRUE(blobs.put("cloud/objects/x.obj", "obj", "", BlobAccess::ownerOnly));
    EXPECT_EQ(readWholeFile(dir.path() / "levels" / "Castle_CustomLevel.txt").valueOr(""), "doc");
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "levels" / "Castle_CustomLevel.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat((dir.path() / "cloud" / "objects" / "x.obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The type passed here is deliberately not the one expected back, so the test can tell a
    // remembered type from one derived from the suffix.
    ASSERT_TRUE(blobs.put("images/Castle.png", "png", "application/octet-stream"));
    auto image = blobs.open("images/Castle.png");
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->contentType, "image/png");  // files keep no type: the suffix names it

    // The name has the form of an unfinished put: two dots, the final name, .tmp. and two numbers.
    // The file lies beside the real one, so the listing has to tell them apart by name.
    const fs::path left = dir.path() / "levels" / "..Castle_CustomLevel.txt.tmp.1.2";
    ASSERT_TRUE(writeFileAtomically(left, "half"));
    auto listed = blobs.list("levels/");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].key, "levels/Castle_CustomLevel.txt");
    // A put still under way elsewhere leaves the same kind of file: only an old one goes.
    const auto written = fs::last_write_time(left);
    // File times have their own clock. They are converted to system time and rounded to its ticks
    // because the sweep's limit is given in that clock.
    const auto writtenWall = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    // The limit lies a minute before the file was written, so the file is too new and nothing is
    // removed. The next call puts the limit a minute after it, and the file goes.
    EXPECT_EQ(blobs.sweepUnfinished("levels/", writtenWall - std::chrono::minutes(1)).valueOr(99), 0u);
    EXPECT_TRUE(fs::exists(left));
    EXPECT_EQ(blobs.sweepUnfinished("levels/", writtenWall + std::chrono::minutes(1)).valueOr(99), 1u);
    EXPECT_FALSE(fs::exists(left));
    // This file was written even earlier and so lies before the limit too, which shows that the
    // sweep goes by the name as well as by age.
    EXPECT_TRUE(fs::exists(dir.path() / "levels" / "Castle_CustomLevel.txt"));
}

// A stand-in for an S3 store that goes away or refuses: plovik's own listener, which creates the
// bucket and answers GETs with the status a case gives. No test service needed.
class S3StoreDown : public ::testing::Test {
protected:
    void SetUp() override {
        // Opening the store needs this answer for its bucket. Without it open would fail, and the
        // tests would never reach the calls they are about.
        router_.add("PUT", "/plovik-down", 0, [](const Request&) { return Response::text(200, ""); });
        // The status and the code are read for each request, so a test can change the store's
        // behaviour between two calls without a new listener.
        router_.addPrefix("GET", "/plovik-down/", 0, [this](const Request&) {
            Response r = Response::text(status_.load(), "<Error><Code>" + code_ + "</Code></Error>");
            r.contentType = "application/xml";
            return r;
        });
        auto started = HttpListener::start(router_, HttpListenerOptions{.log = [](std::string_view) {}});
        ASSERT_TRUE(started) << started.error().message;
        listener_ = std::move(started).value();
        // Built only after the start, because the listener's port is not known before.
        options_.address = {"plovik-down", "http://127.0.0.1:" + std::to_string(listener_->port())};
        options_.credentials = {"plovik:tester", kSecret, "us-east-1"};
        options_.connectTimeout = std::chrono::milliseconds(2000);
    }
    static constexpr const char* kSecret = "0123456789abcdefSECRET";
    // Declared before listener_ and so destroyed after it: the listener never outlives the routes
    // it was started with.
    Router router_;
    std::unique_ptr<HttpListener> listener_;
    // Atomic because the handler reads it on the listener's side while the test sets it. code_ is
    // a plain string, so a test may change it only while no request is under way.
    std::atomic<int> status_{503};
    std::string code_ = "ServiceUnavailable";
    S3Options options_;
};

TEST_F(S3StoreDown, AStoreThatIsGoneGivesUnavailableFromEveryCallWithoutTheKey) {
    // The store has to be opened while the listener still answers. The calls after stop() then
    // meet a store that was there once and has gone.
    auto opened = S3Blobs::open(options_);
    ASSERT_TRUE(opened) << opened.error().message;
    S3Blobs& blobs = **opened;
    listener_->stop();  // the port is closed now: connections are refused
    std::vector<base::Error> errors;
    errors.push_back(blobs.put("levels/a.txt", "doc", "").error());
    errors.push_back(blobs.open("levels/a.txt").error());
    errors.push_back(blobs.remove("levels/a.txt").error());
    errors.push_back(blobs.list("levels/").error());
    // Opening a new store must fail in the same way, not only calls on one that is already open.
    errors.push_back(S3Blobs::open(options_).error());
    for (const base::Error& error : errors) {
        SCOPED_TRACE(error.message);
        EXPECT_EQ(error.code, kUnavailableStatus);
        // The message may end up in a log, so it must neither contain the secret nor run over more
        // than one line.
        EXPECT_EQ(error.message.find(kSecret), std::string::npos);
        EXPECT_EQ(error.message.find('\n'), std::string::npos);
    }
}

TEST_F(S3StoreDown, AStoreThatAnswersTellsBusyFromRefused) {
    auto opened = S3Blobs::open(options_);
    ASSERT_TRUE(opened) << opened.error().message;
    struct Case {
        int status;
        const char* code;
        long errorCode;
    } cases[] = {{503, "SlowDown", kUnavailableStatus}, {500, "InternalError", kUnavailableStatus}, {403, "AccessDenied", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        status_ = c.status;
        code_ = c.code;
        // All cases use the same open store, so an earlier failure must not colour the answer to
        // the next call.
        auto blob = (*opened)->open("levels/a.txt");
        ASSERT_FALSE(blob);
        EXPECT_EQ(blob.error().code, c.errorCode);
        // The message names both the status and the store's own code, such as "503 SlowDown", so
        // the cause can be read without the answer's XML.
        EXPECT_NE(blob.error().message.find(std::to_string(c.status) + " " + c.code), std::string::npos)
            << blob.error().message;
    }
}

}  // namespace
}  // namespace server::storage
