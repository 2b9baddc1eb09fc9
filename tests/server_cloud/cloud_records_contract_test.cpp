// The contract of storage::CloudRecords (server/storage/cloud_records.h), run over every
// implementation, through two openings of the same records where the store is shared.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/cloud/sqlite_cloud_records.h"
#include "tests/server_cloud/cloud_test_support.h"

namespace {

using server::storage::Change;
using server::storage::CloudRecords;
using server::storage::Leaf;
using server::storage::ObjectRow;
using server::storage::StoredBytes;

// Runs each test once per kind of records. The tests write through first_ and check through
// second_, or the other way round, so that anything one opening keeps to itself shows up as a
// difference. With PostgreSQL these are two separate openings of one schema; with SQLite both are
// the same object.
class CloudRecordsContract : public cloudtest::CloudRecordsTest {
protected:
    void SetUp() override {
        // Must come first: for PostgreSQL it creates the schema and the opening that the else
        // branch below builds on.
        useRecords();
        // A skip or a fatal failure inside useRecords() returns from that function alone. Without
        // this check the code below would go on to use a postgres_ that was not opened.
        if (IsSkipped() || HasFatalFailure()) return;
        if (GetParam() == cloudtest::Records::sqlite) {
            auto opened = server::cloud::SqliteCloudRecords::open(dir_.path() / "cloud.sqlite");
            ASSERT_TRUE(opened) << opened.error().message;
            sqlite_ = std::move(opened).value();
            first_ = second_ = sqlite_.get();
            ownBound_ = std::make_unique<StoredBytes>(kLimit);
            // One opening needs one bound, so both pointers share it and the tests need not know
            // which kind they run on.
            firstBound_ = secondBound_ = ownBound_.get();
        } else {
            // A second server's opening of the same schema.
            server::storage::PgOptions o;
            o.conninfo = *testsupport::testPostgresUri();
            o.schema = schema_->name();
            o.poolSize = 4;
            auto opened = server::storage::PostgresRecords::open(o);
            ASSERT_TRUE(opened) << opened.error().message;
            otherPostgres_ = std::move(opened).value();
            first_ = postgres_->cloudRecords();
            second_ = otherPostgres_->cloudRecords();
            // The base fixture's bound is unlimited, so the tests bring their own. Each opening
            // gets a separate StoredBytes with the same limit, and the two can agree just through
            // the total kept in the database.
            firstOwn_ = std::make_unique<StoredBytes>(kLimit, postgres_->sharedStoredTotal());
            secondOwn_ = std::make_unique<StoredBytes>(kLimit, otherPostgres_->sharedStoredTotal());
            firstBound_ = firstOwn_.get();
            secondBound_ = secondOwn_.get();
        }
    }
    void TearDown() override {
        // The bounds were given totals that belong to the two openings, so they go first. The base
        // class then closes postgres_, which firstOwn_ was built on.
        firstOwn_.reset();
        secondOwn_.reset();
        otherPostgres_.reset();
        CloudRecordsTest::TearDown();
    }

    // In bytes, chosen so that either of the values in the bound test fits alone but not both
    // together.
    static constexpr std::uint64_t kLimit = 1000;
    std::unique_ptr<server::cloud::SqliteCloudRecords> sqlite_;
    std::unique_ptr<server::storage::PostgresRecords> otherPostgres_;
    // These own the bounds: ownBound_ for SQLite, the other two for PostgreSQL. The plain pointers
    // below borrow from here and from the openings, and stay null until SetUp() has succeeded.
    std::unique_ptr<StoredBytes> ownBound_, firstOwn_, secondOwn_;
    CloudRecords* first_ = nullptr;
    CloudRecords* second_ = nullptr;
    StoredBytes* firstBound_ = nullptr;
    StoredBytes* secondBound_ = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Records, CloudRecordsContract, ::testing::ValuesIn(cloudtest::kRecords),
                         cloudtest::recordsName);

// Of racing uploads of one object, exactly one makes it and every other replaces exactly one
// before it: no blob is left that no row names and none is removed twice.
TEST_P(CloudRecordsContract, RacingUploadsOfOneObjectEachReplaceTheOneBefore) {
    constexpr int kThreads = 8, kEach = 10;
    std::mutex mutex;
    std::vector<std::string> replaced;
    std::set<std::string> tokens;
    std::atomic<int> made{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Even threads use one opening and odd threads the other, so PostgreSQL has to settle
            // the race between connections of different servers, not just within one pool.
            CloudRecords& records = t % 2 == 0 ? *first_ : *second_;
            for (int i = 0; i < kEach; ++i) {
                ObjectRow row;
                row.bucket = "b";
                row.name = "LevelsData/x.json";
                // File names and tokens are unique per upload: thread 7 in round 9 writes f7-9.obj
                // with token79. A repeated or lost replacement can thus be traced by name.
                row.file = "f" + std::to_string(t) + "-" + std::to_string(i) + ".obj";
                row.downloadToken = "token" + std::to_string(t * kEach + i);
                // Each upload asks for the same generation, so any growth seen at the end was made
                // by the records.
                row.generation = 5;
                auto put = records.putObject(row, std::nullopt);
                if (!put) {
                    // Counted rather than asserted, as an assertion would end this one thread and
                    // leave the others running. It lies outside the mutex, hence the atomic.
                    ++failed;
                    continue;
                }
                std::lock_guard lock(mutex);
                tokens.insert(put->stored.downloadToken);
                if (put->replaced) replaced.push_back(put->replaced->file);
                else ++made;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(tokens.size(), 1u);  // the first upload's token stays
    auto last = first_->object("b", "LevelsData/x.json");
    ASSERT_TRUE(last && *last);
    // The first upload keeps 5 and each of the 79 replacements adds one, which gives 84.
    EXPECT_EQ((*last)->generation, 5 + kThreads * kEach - 1);  // grew past each one replaced
    std::set<std::string> files(replaced.begin(), replaced.end());
    EXPECT_EQ(files.size(), replaced.size());  // none replaced twice
    files.insert((*last)->file);
    // The 79 replaced files and the one still named by the row make up all 80 uploads, so no file
    // was dropped without being reported to its uploader.
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kThreads * kEach));
    auto listed = second_->objectFiles();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    auto removed = second_->removeObject("b", "LevelsData/x.json", std::nullopt);
    ASSERT_TRUE(removed && removed->row);
    EXPECT_EQ(removed->row->file, (*last)->file);
    auto again = first_->removeObject("b", "LevelsData/x.json", std::nullopt);
    ASSERT_TRUE(again);
    // Removing what is already gone succeeds and reports no row, so a caller has no second file to
    // delete.
    EXPECT_FALSE(again->row);
}

TEST_P(CloudRecordsContract, LeavesStayWithinTheBoundAcrossOpenings) {
    // A leaf counts with its path as well as its value: "/SavedLevels/town/a" is 19 bytes, so with
    // its 300 it takes 319.
    auto bytesOf = [](const std::vector<Leaf>& leaves) {
        std::uint64_t n = 0;
        for (const auto& [p, v] : leaves) n += p.size() + v.size();
        return n;
    };
    const std::vector<Leaf> town = {{"/SavedLevels/town/a", std::string(300, 'a')},
                                    {"/SavedLevels/town/b", std::string(300, 'b')}};
    // The second argument lists the paths above the target, with the root as the empty string.
    ASSERT_TRUE(first_->replaceLeaves("/SavedLevels/town", {"", "/SavedLevels"}, town, std::nullopt, *firstBound_));
    const std::vector<Leaf> beach = {{"/SavedLevels/beach", std::string(500, 'c')}};
    // The town takes 638 bytes and the beach would add 518. Together that is 1156, over the limit
    // of 1000, though the second bound itself has admitted nothing yet.
    auto full = second_->replaceLeaves("/SavedLevels/beach", {"", "/SavedLevels"}, beach, std::nullopt, *secondBound_);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, server::storage::kStorageFullStatus);
    EXPECT_EQ(second_->leafBytes().valueOr(0), bytesOf(town));  // nothing changed
    EXPECT_EQ(secondBound_->used(), bytesOf(town));
    // Replacing the subtree gives its old bytes back first, so a smaller value always fits.
    const std::vector<Leaf> smaller = {{"/SavedLevels/town", std::string(450, 'd')}};
    // The new leaf takes 467 bytes. On top of the old 638 that would be 1105 and refused, so it
    // fits just because the replaced leaves are subtracted within the same change.
    ASSERT_TRUE(second_->replaceLeaves("/SavedLevels/town", {"", "/SavedLevels"}, smaller, std::nullopt, *secondBound_));
    EXPECT_EQ(firstBound_->used(), bytesOf(smaller));
    auto at = first_->leavesAt("/SavedLevels");
    ASSERT_TRUE(at);
    // Nothing is stored at the folder itself. Below it the single leaf at the town's own path has
    // taken the place of the two that were under it.
    EXPECT_FALSE(at->leaf);
    ASSERT_EQ(at->below.size(), 1u);
    EXPECT_EQ(at->below[0], smaller[0]);
    ASSERT_TRUE(first_->removeLeaves("/SavedLevels", std::nullopt, *firstBound_));
    EXPECT_EQ(secondBound_->used(), 0u);
    // The fallback is 1 so that a failed read cannot pass for an empty store.
    EXPECT_EQ(second_->leafBytes().valueOr(1), 0u);
}

// Names page in byte order within their prefix, whatever characters the prefix ends in.
TEST_P(CloudRecordsContract, NamesByPrefixAreThePrefixsOnly) {
    // Already in byte order. The fifth name contains U+10FFFF, the last code point, so a prefix
    // ending in it has no next character from which an upper end of the range could be made.
    const std::vector<std::string> names = {"a", "ab", "abc", "ab\xc3\xbf", "ab\xf4\x8f\xbf\xbfz", "ac", "b"};
    for (const auto& n : names) {
        ObjectRow row;
        row.bucket = "b";
        row.name = n;
        row.file = n + ".obj";
        ASSERT_TRUE(first_->putObject(row, std::nullopt));
    }
    struct Case {
        // The listing starts strictly after this name, so "abc" itself is missing from the second
        // case; an empty one starts at the beginning.
        std::string prefix, after;
        std::vector<std::string> expected;
    } cases[] = {{"ab", "", {"ab", "abc", "ab\xc3\xbf", "ab\xf4\x8f\xbf\xbfz"}},
                 {"ab", "abc", {"ab\xc3\xbf", "ab\xf4\x8f\xbf\xbfz"}},
                 {"ab\xf4\x8f\xbf\xbf", "", {"ab\xf4\x8f\xbf\xbfz"}},
                 {"", "ac", {"b"}},
                 {"", "ab\xff", {"ac", "b"}},  // a folder's page mark: past every name under "ab"
                 {"c", "", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + " after " + c.after);
        auto listed = second_->objectNames("b", c.prefix, c.after, 10);
        ASSERT_TRUE(listed) << listed.error().message;
        EXPECT_EQ(*listed, c.expected);
    }
    // The limit cuts the ordered list, so the first two names come back and not just any two.
    auto two = second_->objectNames("b", "", "", 2);
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, (std::vector<std::string>{"a", "ab"}));
}

// What one account wrote, another cannot replace or remove through any opening; what open writes
// left is taken by the first account that writes it.
TEST_P(CloudRecordsContract, OwnersHoldAcrossOpenings) {
    // A writer without a value, passed as nullopt below, is an open write that is not tied to an
    // account.
    const server::storage::Writer ann = std::string("ann@example.org"), bob = std::string("bob@example.org");
    ObjectRow row;
    row.bucket = "b";
    row.name = "n";
    row.file = "1.obj";
    row.owner = *ann;
    ASSERT_EQ(first_->putObject(row, ann).valueOr({}).change, Change::done);
    row.file = "2.obj";
    row.owner = *bob;
    EXPECT_EQ(second_->putObject(row, bob).valueOr({}).change, Change::notOwner);
    EXPECT_EQ(second_->removeObject("b", "n", bob).valueOr({}).change, Change::notOwner);
    // A failed read or a missing row falls back to an empty file name, which cannot match, so this
    // proves that bob's refused calls left ann's row in place.
    EXPECT_EQ(first_->object("b", "n").valueOr(std::nullopt).value_or(ObjectRow{}).file, "1.obj");
    row.owner = "";
    auto open = second_->putObject(row, std::nullopt);  // open writes: no rules, the owner stays
    ASSERT_TRUE(open);
    EXPECT_EQ(open->stored.owner, *ann);

    const std::vector<Leaf> leaf = {{"/x/a", "1"}};
    // Here and below the fallback is the opposite of the expected answer, so a call that fails
    // with an error cannot pass as the right outcome.
    EXPECT_EQ(first_->replaceLeaves("/x/a", {"", "/x"}, leaf, ann, *firstBound_).valueOr(Change::notOwner),
              Change::done);
    EXPECT_EQ(second_->replaceLeaves("/x/a", {"", "/x"}, leaf, bob, *secondBound_).valueOr(Change::done),
              Change::notOwner);
    EXPECT_EQ(second_->replaceLeaves("/x/a/deeper", {"", "/x", "/x/a"}, {{"/x/a/deeper", "2"}}, bob, *secondBound_)
                  .valueOr(Change::done),
              Change::notOwner);  // would hide ann's leaf above it
    // Bob names a folder that has no owner of its own, but ann's leaf lies below it, and that is
    // enough to refuse the whole removal.
    EXPECT_EQ(second_->removeLeaves("/x", bob, *secondBound_).valueOr(Change::done), Change::notOwner);
    EXPECT_EQ(first_->leavesAt("/x/a").valueOr({}).leaf, std::optional<std::string>("1"));
    // Written without an account, the leaf belongs to nobody. Bob's write then succeeds and makes
    // it his, which is why ann's removal after it is refused.
    ASSERT_EQ(first_->replaceLeaves("/y", {""}, {{"/y", "0"}}, std::nullopt, *firstBound_).valueOr(Change::notOwner),
              Change::done);
    EXPECT_EQ(second_->replaceLeaves("/y", {""}, {{"/y", "1"}}, bob, *secondBound_).valueOr(Change::notOwner),
              Change::done);
    EXPECT_EQ(first_->removeLeaves("/y", ann, *firstBound_).valueOr(Change::done), Change::notOwner);
    // An open removal passes over ownership, so ann's leaf goes although no account is given.
    EXPECT_EQ(second_->removeLeaves("/x", std::nullopt, *secondBound_).valueOr(Change::notOwner), Change::done);
}

}  // namespace
