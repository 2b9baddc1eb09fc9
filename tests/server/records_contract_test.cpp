// The contract of storage::Records (server/storage/records.h), run over every implementation: a
// store that joins the list below must pass it unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/game_store.h"
#include "server/storage/postgres_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_postgres.h"

namespace server::storage {
namespace {

namespace fs = std::filesystem;

// What an implementation needs from outside before its records can be opened. SetUp reads it to
// decide whether a PostgreSQL schema must be made first.
enum class Service { none, postgres };

// One row of the table that the contract runs over: the name labels the test run, the service
// tells SetUp what to prepare, and make does the opening. A new implementation joins by adding a
// row.
struct RecordsMaker {
    const char* name;
    Service service;
    // Records on the scratch folder or schema given; opened again with the same ones, they are the
    // same records (as two servers sharing them). An error when they cannot be opened.
    std::function<base::Result<std::unique_ptr<Records>>(const fs::path& scratch, const std::string& schema)> make;
};

// A PostgreSQL URI that names this test's connections, so that the test can find them.
std::string namedUri(const std::string& schema) {
    // Without a configured URI this falls back to an empty string, which names no server, so
    // callers go through PLOVIK_NEED_POSTGRES first.
    const std::string uri = testsupport::testPostgresUri().value_or("");
    // A URI that already has a query part gets "&", otherwise "?": "…/db?sslmode=disable" becomes
    // "…/db?sslmode=disable&application_name=…". The schema name is appended as it stands, so it
    // must need no URI escaping.
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "application_name=" + schema;
}

// Each maker uses one of its two arguments and ignores the other: the SQLite one takes the folder,
// the PostgreSQL one the schema.
const RecordsMaker kMakers[] = {
    {"sqlite", Service::none,
     [](const fs::path& scratch, const std::string&) -> base::Result<std::unique_ptr<Records>> {
         // The file name is fixed, so two openings with the same scratch folder share one database
         // file.
         auto store = GameStore::open(scratch / "plovik.db");
         if (!store) return store.error();
         return std::unique_ptr<Records>(std::move(store).value());
     }},
    {"postgresql", Service::postgres,
     [](const fs::path&, const std::string& schema) -> base::Result<std::unique_ptr<Records>> {
         PgOptions o;
         o.conninfo = namedUri(schema);
         // Fewer than the eight threads of the racing tests, so those tests have more callers than
         // the pool size.
         o.poolSize = 4;
         o.schema = schema;
         auto store = PostgresRecords::open(o);
         if (!store) return store.error();
         return std::unique_ptr<Records>(std::move(store).value());
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordsMaker. Without it a failing test would describe its parameter as raw bytes.
void PrintTo(const RecordsMaker& maker, std::ostream* os) { *os << maker.name; }

// GoogleTest builds a new fixture object for each test and each maker, so a test starts from its
// own folder and, for PostgreSQL, its own schema. Nothing stored by one test is there for the
// next.
class RecordsContract : public ::testing::TestWithParam<RecordsMaker> {
protected:
    void SetUp() override {
        // The check comes before the schema is made, since that needs a server. SQLite skips both
        // and leaves schema_ empty.
        if (GetParam().service == Service::postgres) {
            PLOVIK_NEED_POSTGRES();
            schema_.emplace();
        }
        records_ = open();
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // records_ without checking it.
        ASSERT_TRUE(records_);
    }
    std::unique_ptr<Records> open() {
        // The folder and schema stay the same for the life of the fixture, so a second call gives
        // a second opening of the same records. TwoOpeningsOfTheSameRecordsAgree depends on that.
        auto made = GetParam().make(dir_.path(), schema_ ? schema_->name() : "");
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The caller gets null after a failure and has to check it.
        EXPECT_TRUE(made) << made.error().message;
        return made ? std::move(made).value() : nullptr;
    }
    testsupport::TempDir dir_{"records"};
    std::optional<testsupport::PostgresSchema> schema_;
    // Declared last so that it is destroyed first: the records close before the schema and the
    // folder they live in go away.
    std::unique_ptr<Records> records_;
};

TEST_P(RecordsContract, ANameHasOneOwnerWhateverTheCaseOfTheEmail) {
    // The steps run in order on the same records, and each expectation rests on the steps before
    // it. The third is refused because the first gave Castle to Ann; the sixth finds Tower free,
    // so the seventh is refused.
    struct Step {
        const char* what;  // "game", "publish" or "upload"
        const char* name;
        const char* email;
        Claim expected;
    } steps[] = {
        {"game", "Castle", "ann@example.org", Claim::claimed},
        {"game", "Castle", "ANN@Example.org", Claim::owned},
        {"game", "Castle", "bob@example.org", Claim::takenByOther},
        {"publish", "Castle", "bob@example.org", Claim::takenByOther},
        {"publish", "Castle", "ann@example.org", Claim::owned},
        {"publish", "Tower", "bob@example.org", Claim::claimed},
        {"game", "Tower", "ann@example.org", Claim::takenByOther},
        // Uploaded file names are claimed apart from game names.
        {"upload", "Castle", "bob@example.org", Claim::claimed},
        {"upload", "Castle", "ann@example.org", Claim::takenByOther},
        {"upload", "Castle", "Bob@Example.ORG", Claim::owned},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + " " + s.name + " " + s.email);
        const std::string what = s.what;
        // Any word other than "game" or "publish" falls through to claimUpload, so a misspelt step
        // would test uploads.
        auto claim = what == "game"      ? records_->claimGame(s.name, s.email)
                     : what == "publish" ? records_->publishGame(s.name, s.email)
                                         : records_->claimUpload(s.name, s.email);
        // A refusal is a value of Claim and not an error, so this fails only when the call itself
        // could not be carried out.
        ASSERT_TRUE(claim) << claim.error().message;
        EXPECT_EQ(*claim, s.expected);
    }
    // No owner means everyone's listed games. Castle was listed by the fifth step and Tower by the
    // sixth, hence their order; the refused publication and the uploads add no entry.
    auto games = records_->listGames(std::nullopt);
    ASSERT_TRUE(games);
    ASSERT_EQ(games->size(), 2u);
    EXPECT_EQ((*games)[0].gamename, "Tower");  // newest publication first
    EXPECT_EQ((*games)[0].username, "bob@example.org");
    EXPECT_EQ((*games)[1].gamename, "Castle");
    EXPECT_EQ((*games)[1].username, "ann@example.org");  // as first claimed: a refused claim changes nothing
}

TEST_P(RecordsContract, OfRacingClaimsOfOneNameExactlyOneWins) {
    constexpr int kClaimants = 8;
    // The threads only tally, and the checks run on the main thread after the joins. Claim::owned
    // falls in none of the three counters, so it would show as a sum below eight.
    std::atomic<int> claimed{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. It also gives
    // each thread its own email, so no claimant can be taken for the owner.
    for (int i = 0; i < kClaimants; ++i)
        threads.emplace_back([&, i] {
            auto claim = records_->publishGame("Contested", "player" + std::to_string(i) + "@example.org");
            if (!claim) ++failed;
            else if (*claim == Claim::claimed) ++claimed;
            else if (*claim == Claim::takenByOther) ++refused;
        });
    // The threads hold references to the locals of this test, so they must end before the counters
    // are read or go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(claimed.load(), 1);
    EXPECT_EQ(refused.load(), kClaimants - 1);
    auto games = records_->listGames(std::nullopt);
    ASSERT_TRUE(games);
    // The seven refused publications must leave no entry behind.
    EXPECT_EQ(games->size(), 1u);
}

TEST_P(RecordsContract, CountersAddEveryIncrementFromManyThreads) {
    ASSERT_TRUE(records_->publishGame("Busy", "ann@example.org"));
    // Even threads add plays and odd ones likes, so each counter should reach 4 * 50 = 200. The
    // thread count must stay even for the halves below to be right.
    constexpr int kThreads = 8, kEach = 50;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto added = (t % 2 == 0) ? records_->addPlay("Busy") : records_->addLike("Busy");
                if (!added || *added != Counted::counted) ++failed;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    auto counts = records_->counts("Busy");
    ASSERT_TRUE(counts);
    // An increment lost between a read and a write would leave this below 200 even though each
    // call reported success.
    EXPECT_EQ(counts->plays, kThreads / 2 * kEach);
    EXPECT_EQ(counts->likes, kThreads / 2 * kEach);
    // A name that was never stored gives zero counts and not an error.
    auto never = records_->counts("Quiet");
    ASSERT_TRUE(never);
    EXPECT_EQ(never->plays, 0);
    EXPECT_EQ(never->likes, 0);
}

TEST_P(RecordsContract, AnOwnersListHoldsOnlyTheirListedGamesNewestFirst) {
    ASSERT_TRUE(records_->publishGame("A", "ann@example.org"));
    ASSERT_TRUE(records_->publishGame("B", "bob@example.org"));
    ASSERT_TRUE(records_->publishGame("C", "ann@example.org"));
    ASSERT_TRUE(records_->claimGame("Unlisted", "ann@example.org"));
    // The owner is matched in any case of the email, and an owner with no games gets an empty list
    // and not an error. "Unlisted" was claimed but not published, so it appears in none of the
    // rows.
    struct Case {
        std::optional<std::string> owner;
        std::vector<std::string> names;
    } cases[] = {{std::nullopt, {"C", "B", "A"}}, {"ann@example.org", {"C", "A"}}, {"ANN@EXAMPLE.ORG", {"C", "A"}},
                 {"bob@example.org", {"B"}}, {"eve@example.org", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner.value_or("everyone"));
        auto games = records_->listGames(c.owner);
        ASSERT_TRUE(games) << games.error().message;
        std::vector<std::string> names;
        for (const auto& g : *games) names.push_back(g.gamename);
        EXPECT_EQ(names, c.names);
    }
}

TEST_P(RecordsContract, OnlyListedGamesAreCounted) {
    ASSERT_TRUE(records_->claimGame("Claimed", "ann@example.org"));
    ASSERT_TRUE(records_->claimUpload("Uploaded", "ann@example.org"));
    for (const char* name : {"Claimed", "Uploaded", "Never"}) {
        SCOPED_TRACE(name);
        // The fallback is the opposite of what is expected, so a failed call also fails the check
        // instead of passing unseen.
        EXPECT_EQ(records_->addPlay(name).valueOr(Counted::counted), Counted::notListed);
        EXPECT_EQ(records_->addLike(name).valueOr(Counted::counted), Counted::notListed);
        auto counts = records_->counts(name);
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->plays + counts->likes, 0);
    }
    ASSERT_TRUE(records_->publishGame("Claimed", "ann@example.org"));
    EXPECT_EQ(records_->addPlay("Claimed").valueOr(Counted::notListed), Counted::counted);
    // One and not two: the play refused before publication was not kept for later.
    EXPECT_EQ(records_->counts("Claimed")->plays, 1);
}

// What the web catalogue reads: a game by name with its author's display name (a republication
// replaces it), the page newer than a cursor, and a search by name in any ASCII case.
TEST_P(RecordsContract, AGameByNameNewerPagesAndASearchForTheWebCatalogue) {
    ASSERT_TRUE(records_->publishGame("Old Mill", storage::Publisher{"ann@example.org", "Ann"}));
    ASSERT_TRUE(records_->publishGame("Windmill", "bob@example.org"));
    ASSERT_TRUE(records_->claimGame("Unlisted mill", "ann@example.org"));
    // More publications than the pages below ask for, so that a page in the middle of the list has
    // neighbours on both sides.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(records_->publishGame("G" + std::to_string(i), "ann@example.org"));

    // Two layers: the outer result says whether the lookup worked, the inner optional whether a
    // listed game has that name. Both must be checked before the game is read.
    auto mill = records_->findGame("Old Mill");
    ASSERT_TRUE(mill && *mill);
    EXPECT_EQ((*mill)->author, "Ann");
    EXPECT_EQ((*mill)->username, "ann@example.org");
    // Publishing with a bare email leaves the display name empty.
    EXPECT_EQ((*records_->findGame("Windmill"))->author, "");
    EXPECT_FALSE(*records_->findGame("Unlisted mill"));
    EXPECT_FALSE(*records_->findGame("old mill"));  // names are exact
    // The same owner publishing again also moves the game to the top of the list, which the pages
    // below rely on.
    ASSERT_TRUE(records_->publishGame("Old Mill", storage::Publisher{"ann@example.org", "Ann Smith"}));
    EXPECT_EQ((*records_->findGame("Old Mill"))->author, "Ann Smith");

    // Newest first now: Old Mill, G4 .. G0, Windmill. The page newer than G1 is G2, G3 (limit 2),
    // and newer ones follow; the one newer than G3 ends at the newest.
    auto g1 = records_->findGame("G1");
    ASSERT_TRUE(g1 && *g1);
    // The cursor is built by hand from a game's seq and name, so it need not come from an earlier
    // page. The page holds the entries closest to the cursor, still newest first: G3, G2 and not
    // Old Mill, G4.
    auto newer = records_->listNewer(storage::ListCursor{(*g1)->seq, "G1"}, 2);
    ASSERT_TRUE(newer) << newer.error().message;
    std::vector<std::string> names;
    for (const auto& g : newer->games) names.push_back(g.gamename);
    EXPECT_EQ(names, (std::vector<std::string>{"G3", "G2"}));
    ASSERT_TRUE(newer->next);
    // Only two entries are newer than G3, fewer than the limit of five, so the page is not full
    // and carries no further cursor.
    auto newest = records_->listNewer(*newer->next, 5);
    ASSERT_TRUE(newest);
    names.clear();
    for (const auto& g : newest->games) names.push_back(g.gamename);
    EXPECT_EQ(names, (std::vector<std::string>{"Old Mill", "G4"}));
    EXPECT_FALSE(newest->next);

    auto found = records_->searchGames("MILL", 10);
    ASSERT_TRUE(found) << found.error().message;
    names.clear();
    for (const auto& g : *found) names.push_back(g.gamename);
    EXPECT_EQ(names, (std::vector<std::string>{"Old Mill", "Windmill"}));  // listed ones only
    // In an SQL LIKE pattern a bare "%" would match every listed game, so an empty result shows
    // that it is taken literally.
    EXPECT_TRUE(records_->searchGames("%", 10)->empty());  // no pattern characters
}

// Pages walk the whole list newest first, each entry once, both for everyone and for one owner.
TEST_P(RecordsContract, PagesFollowOneAnotherByCursor) {
    // The expected lists, kept newest first by inserting at the front. Ann owns each third game
    // from G0 to G21, eight in all.
    std::vector<std::string> everyone, anns;
    for (int i = 0; i < 23; ++i) {
        const std::string name = "G" + std::to_string(i);
        const std::string owner = i % 3 == 0 ? "Ann@Example.org" : "bob@example.org";
        ASSERT_TRUE(records_->publishGame(name, owner));
        everyone.insert(everyone.begin(), name);
        if (i % 3 == 0) anns.insert(anns.begin(), name);
    }
    ASSERT_TRUE(records_->publishGame("G5", "bob@example.org"));  // republished: newest again
    // Republishing moves the entry and does not add a second one, so the list stays at 23. G5 is
    // Bob's, so Ann's list is untouched.
    everyone.erase(std::find(everyone.begin(), everyone.end(), "G5"));
    everyone.insert(everyone.begin(), "G5");
    // Pages of 5 over 23 entries give 5, 5, 5, 5 and 3. A limit of 23 takes two pages, because a
    // full page still hands out a cursor and an empty one ends the walk. Ann's eight by 3 give 3,
    // 3 and 2. A null expected list stands for an empty one.
    struct Case {
        std::optional<std::string> owner;
        std::size_t limit;
        const std::vector<std::string>* expected;
        std::size_t pages;
    } cases[] = {{std::nullopt, 5, &everyone, 5},   {std::nullopt, 23, &everyone, 2}, {std::nullopt, 0, &everyone, 1},
                 {std::nullopt, 1000, &everyone, 1}, {"ann@example.ORG", 3, &anns, 3},  {"eve@example.org", 4, nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner.value_or("everyone") + " by " + std::to_string(c.limit));
        std::vector<std::string> seen;
        std::optional<ListCursor> after;
        std::size_t pages = 0;
        do {
            auto page = records_->listPage(after, c.limit, c.owner);
            ASSERT_TRUE(page) << page.error().message;
            // A limit of 0 asks for the largest page, and a larger limit such as 1000 is cut to
            // kMaxListPage.
            ASSERT_LE(page->games.size(), c.limit == 0 ? kMaxListPage : std::min(c.limit, kMaxListPage));
            for (const auto& g : page->games) seen.push_back(g.gamename);
            after = page->next;
            if (after) {
                // The cursor survives its text form.
                auto parsed = ListCursor::parse(after->text());
                ASSERT_TRUE(parsed);
                EXPECT_EQ(parsed->seq, after->seq);
                EXPECT_EQ(parsed->name, after->name);
            }
            // Stops the test if a cursor fails to advance; otherwise the loop would not end. No
            // case expects more than five pages.
            ASSERT_LE(++pages, 30u);
        } while (after);
        EXPECT_EQ(seen, c.expected ? *c.expected : std::vector<std::string>{});
        EXPECT_EQ(pages, c.pages);
    }
    // The owner is matched in any case, but the entry keeps the spelling given when the game was
    // claimed.
    auto anns1 = records_->listPage(std::nullopt, 1, "ANN@example.org");
    ASSERT_TRUE(anns1);
    ASSERT_EQ(anns1->games.size(), 1u);
    EXPECT_EQ(anns1->games[0].username, "Ann@Example.org");  // as claimed
}

TEST_P(RecordsContract, TheListVersionChangesWithEveryPublication) {
    auto first = records_->listVersion();
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(records_->listVersion().valueOr(-1), *first);  // reading changes nothing
    ASSERT_TRUE(records_->claimGame("Quiet", "ann@example.org"));
    ASSERT_TRUE(records_->claimUpload("File", "ann@example.org"));
    ASSERT_TRUE(records_->publishGame("Taken", "bob@example.org"));
    auto second = records_->listVersion();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    // ASSERT_TRUE passes here although the publication is refused, since a refusal is still a
    // successful result.
    ASSERT_TRUE(records_->publishGame("Taken", "ann@example.org"));  // refused: no change
    EXPECT_EQ(records_->listVersion().valueOr(-1), *second);
    ASSERT_TRUE(records_->publishGame("Taken", "bob@example.org"));  // republished: a change
    // The fallback equals the old version, so a failed read fails this check too.
    EXPECT_NE(records_->listVersion().valueOr(*second), *second);
}

// What one opening stores, another opening of the same records sees and cannot undo: servers that
// share records agree on owners, counts and the dev issuer's key.
TEST_P(RecordsContract, TwoOpeningsOfTheSameRecordsAgree) {
    // A local, so it closes before the fixture's own records, schema and folder.
    auto other = open();
    ASSERT_TRUE(other);
    ASSERT_EQ(records_->publishGame("Shared", "ann@example.org").valueOr(Claim::takenByOther), Claim::claimed);
    EXPECT_EQ(other->publishGame("Shared", "bob@example.org").valueOr(Claim::claimed), Claim::takenByOther);
    EXPECT_EQ(other->addPlay("Shared").valueOr(Counted::notListed), Counted::counted);
    EXPECT_EQ(records_->addPlay("Shared").valueOr(Counted::notListed), Counted::counted);
    EXPECT_EQ(records_->counts("Shared").valueOr(Counts{}).plays, 2);
    // The two fallbacks differ so that two failed reads do not compare as equal.
    EXPECT_EQ(other->listVersion().valueOr(-1), records_->listVersion().valueOr(-2));

    // No key kept yet is a success holding nullopt. The fallback text sets a failed read apart
    // from that.
    EXPECT_EQ(records_->issuerKey().valueOr(std::string("error")), std::nullopt);
    EXPECT_EQ(records_->keepIssuerKey("first key").valueOr(""), "first key");
    // The call returns the key in force and not the one passed in, so a server must go on with the
    // returned key.
    EXPECT_EQ(other->keepIssuerKey("second key").valueOr(""), "first key");  // the first one kept wins
    EXPECT_EQ(other->issuerKey().valueOr(std::nullopt), std::optional<std::string>("first key"));
}

// Racing uploads through two openings never pass the bound together, and what is given back is
// room again.
// (SQLite records leave the total to the one process that owns the file: StoredBytes alone.)
TEST(PostgresRecords, ASharedStoredTotalHoldsTheBoundForEveryOpening) {
    PLOVIK_NEED_POSTGRES();
    testsupport::PostgresSchema schema;
    PgOptions o;
    o.conninfo = *testsupport::testPostgresUri();
    o.schema = schema.name();
    auto first = PostgresRecords::open(o);
    auto second = PostgresRecords::open(o);
    ASSERT_TRUE(first && second);
    std::unique_ptr<Records> records_ = std::move(first).value();
    std::unique_ptr<Records> other = std::move(second).value();
    // 33 reservations of 30 make 990 and fit; one more would make 1020 and pass the limit.
    constexpr std::uint64_t kLimit = 1000, kEach = 30;
    // Two separate StoredBytes, each tied to the shared total through its own opening, stand for
    // two servers.
    StoredBytes mine(kLimit, records_->sharedStoredTotal()), theirs(kLimit, other->sharedStoredTotal());
    // These 500 bytes must not raise the shared total: if they did, only 16 reservations would fit
    // instead of the 33 expected below.
    mine.addStored(500);  // found at start: counted when it was stored, not again
    std::atomic<int> kept{0}, full{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            StoredBytes& bytes = t % 2 == 0 ? mine : theirs;
            for (int i = 0; i < 10; ++i) {
                auto room = bytes.reserve(kEach);
                if (room) {
                    // A reservation that is not kept is given back when it is destroyed. Each one
                    // granted here is kept, so no room comes back during the race and the final
                    // count is exact.
                    room->keep();
                    ++kept;
                } else if (room.error().code == kStorageFullStatus) {
                    ++full;
                } else {
                    ++failed;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(kept.load(), static_cast<int>(kLimit / kEach));
    // Eight threads try ten times each: 80 tries, 33 kept, 47 refused as full.
    EXPECT_EQ(full.load(), 80 - static_cast<int>(kLimit / kEach));
    EXPECT_EQ(theirs.used(), kLimit / kEach * kEach);
    {
        // Asks for the last 10 bytes, 1000 - 990, which shows that the limit itself may be
        // reached.
        auto unkept = mine.reserve(kLimit - kLimit / kEach * kEach);
        ASSERT_TRUE(unkept);
        EXPECT_EQ(theirs.used(), kLimit);
    }  // not kept: given back
    // Released through one opening and read through the other: 990 - 60 = 930.
    theirs.release(2 * kEach);
    EXPECT_EQ(mine.used(), kLimit / kEach * kEach - 2 * kEach);
    // The reservation is a temporary and is given back at the end of the statement, so the total
    // is 930 again.
    EXPECT_TRUE(mine.reserve(2 * kEach));
    // Far more than the 930 in use. In unsigned arithmetic a plain subtraction would wrap to a
    // huge total and leave no room, so the result must stop at zero.
    mine.release(1u << 30);  // never below zero
    EXPECT_EQ(theirs.used(), 0u);
}

TEST(PostgresRecords, AServerThatCannotBeReachedIsUnavailable) {
    // A loopback port nothing listens on: bound and closed again.
    const std::string uri = "postgresql://nobody@127.0.0.1:1/none?connect_timeout=2";
    PgOptions o;
    o.conninfo = uri;
    auto store = PostgresRecords::open(o);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().code, kUnavailableStatus);
    EXPECT_EQ(store.error().message.find("password"), std::string::npos);
}

// Connections the server dropped (a restart, an administrator) are replaced: at most the request
// that found one broken fails, as unavailable, and the records go on.
TEST(PostgresRecords, BrokenConnectionsAreReplaced) {
    PLOVIK_NEED_POSTGRES();
    testsupport::PostgresSchema schema;
    PgOptions o;
    // The schema name doubles as the application name, which lets the query below end this pool's
    // connections and no others.
    o.conninfo = namedUri(schema.name());
    o.poolSize = 2;
    o.schema = schema.name();
    auto store = PostgresRecords::open(o);
    ASSERT_TRUE(store) << store.error().message;
    ASSERT_TRUE((*store)->publishGame("Survivor", "ann@example.org"));
    // Connects with the plain URI, without the application name, so the query does not match and
    // end its own connection.
    PGconn* admin = PQconnectdb(testsupport::testPostgresUri()->c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    const std::string kill = "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                             schema.name() + "'";
    PGresult* killed = PQexec(admin, kill.c_str());
    // EXPECT and not ASSERT, so that the result and the connection below are released even when
    // the query fails.
    EXPECT_EQ(PQresultStatus(killed), PGRES_TUPLES_OK);
    // One row for each connection ended. The check asks for at least one, as the pool need not
    // have opened both.
    EXPECT_GE(PQntuples(killed), 1);
    PQclear(killed);
    PQfinish(admin);
    int counted = 0;
    // With two pooled connections possibly broken, three tries may fail only once: the request
    // that meets the first broken connection must not leave the second for the next request to
    // trip over.
    for (int i = 0; i < 3; ++i) {
        auto added = (*store)->addPlay("Survivor");
        if (added) ++counted;
        else EXPECT_EQ(added.error().code, kUnavailableStatus) << added.error().message;
    }
    EXPECT_GE(counted, 2);
    // A play reported as failed must not have been counted, so the stored number equals the
    // successes.
    EXPECT_EQ((*store)->counts("Survivor").valueOr(Counts{}).plays, counted);
}

TEST(ListCursorText, RefusesWhatItCannotHaveMade) {
    // A cursor text is a non-negative number, a dot and a name. The rows lack one of these, put
    // other characters in the number, or, with twenty nines, pass the range of a 64-bit integer.
    for (const char* text : {"", ".", "x.name", "-1.name", "12", ".name", "1x.name", "99999999999999999999.n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ListCursor::parse(text));
    }
    // Only the first dot separates, so a game name may contain dots itself.
    auto dotted = ListCursor::parse("7.a.b");
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->seq, 7);
    EXPECT_EQ(dotted->name, "a.b");
}

// The last argument puts the maker's name in the test name, as in
// "Stores/RecordsContract.…/sqlite". GoogleTest needs these names to be unique and made of
// letters, digits and underscores, which binds the names in kMakers.
INSTANTIATE_TEST_SUITE_P(Stores, RecordsContract, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<RecordsMaker>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace server::storage
