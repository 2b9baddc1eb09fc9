// The JSON database through its routes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "level/data_folder.h"
#include "server/cloud/cloud_service.h"
#include "tests/server_cloud/cloud_test_support.h"

namespace {


// Once on the data folder's records, once on PostgreSQL's.
class DatabaseRoutesTest : public cloudtest::CloudRecordsTest {
protected:
    void SetUp() override {
        useRecords();
        // A skip or fatal failure raised inside useRecords() ends only that function, so SetUp has
        // to look for both itself before it opens a service.
        if (IsSkipped() || HasFatalFailure()) return;
        open();
    }
    // The path goes into the target as it is, so callers percent-encode it themselves; that also
    // lets a test send a broken escape such as "%".
    server::Response put(const std::string& path, const std::string& body) {
        return send("PUT", "/db/" + path + ".json", body, {{"content-type", "application/json"}});
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value, so the body
    // comes back even after a failure. An empty path gives "/db/.json", the root.
    std::string get(const std::string& path) {
        const auto r = send("GET", "/db/" + path + ".json");
        EXPECT_EQ(r.status, 200) << path;
        return r.body;
    }
};
INSTANTIATE_TEST_SUITE_P(Records, DatabaseRoutesTest, ::testing::ValuesIn(cloudtest::kRecords), cloudtest::recordsName);

TEST_P(DatabaseRoutesTest, SavedLevelsSetGetDelete) {
    // A path that holds nothing reads as 200 with the body "null", not as 404.
    EXPECT_EQ(get("SavedLevels"), "null");
    EXPECT_EQ(put("SavedLevels/town", "\"town_CustomLevel.json\"").status, 200);
    EXPECT_EQ(put("SavedLevels/beach", "\"beach_CustomLevel.json\"").status, 200);
    EXPECT_EQ(get("SavedLevels"), R"({"beach":"beach_CustomLevel.json","town":"town_CustomLevel.json"})");
    EXPECT_EQ(get("SavedLevels/town"), "\"town_CustomLevel.json\"");
    EXPECT_EQ(get(""), R"({"SavedLevels":{"beach":"beach_CustomLevel.json","town":"town_CustomLevel.json"}})");

    const auto removed = send("DELETE", "/db/SavedLevels/town.json");
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body, "null");
    EXPECT_EQ(get("SavedLevels"), R"({"beach":"beach_CustomLevel.json"})");
    EXPECT_EQ(get("SavedLevels/town"), "null");
    // The node itself holds every account's records: it is never removed whole.
    EXPECT_EQ(send("DELETE", "/db/SavedLevels.json").status, 403);
    EXPECT_EQ(get("SavedLevels"), R"({"beach":"beach_CustomLevel.json"})");
    EXPECT_EQ(send("DELETE", "/db/SavedLevels/beach.json").status, 200);
    // Removing the last child leaves no empty "SavedLevels" object behind, so the root reads as
    // null again.
    EXPECT_EQ(get(""), "null");
}

TEST_P(DatabaseRoutesTest, LongestGameNameTheAppTakesIsAKey) {
    const std::string name(level::kMaxGameNameBytes, 'g');
    // Just the key is at the limit here; the value carries the same name plus a suffix and is
    // longer.
    EXPECT_EQ(put("SavedLevels/" + name, "\"" + name + "_CustomLevel.json\"").status, 200);
    EXPECT_EQ(get("SavedLevels/" + name), "\"" + name + "_CustomLevel.json\"");
}

TEST_P(DatabaseRoutesTest, ChildrenComeInKeyOrder) {
    ASSERT_EQ(put("n", R"({"b":1,"a":2,"C":3,"10":4,"9":5,"a b":6,"ä":7})").status, 200);
    // The order is by bytes, not by number or alphabet: "10" comes before "9" because '1' < '9',
    // capitals come before small letters, "a" before the longer "a b", and "ä" last because its
    // first UTF-8 byte is above ASCII.
    EXPECT_EQ(get("n"), R"({"10":4,"9":5,"C":3,"a":2,"a b":6,"b":1,"ä":7})");
    // Children added one by one come back in the same order.
    for (const std::string k : {"zeta", "alpha", "mid"}) ASSERT_EQ(put("m/" + k, "true").status, 200);
    EXPECT_EQ(get("m"), R"({"alpha":true,"mid":true,"zeta":true})");
}

TEST_P(DatabaseRoutesTest, SetReplacesSubtreesAndValuesRoundTrip) {
    struct Case {
        std::string body, stored;
    };
    const std::vector<Case> cases = {
        {"\"text\"", "\"text\""},
        {"42", "42"},
        {"-1.5", "-1.5"},
        {"true", "true"},
        {R"({"a":{"b":"c"},"d":[1,"two",false]})", R"({"a":{"b":"c"},"d":[1,"two",false]})"},
        {R"({"a":null,"b":{},"c":[],"d":1})", R"({"d":1})"},  // nulls and empty containers store nothing
        {"null", "null"},
        {"{}", "null"},
        {R"("uni \u00e9 \ud83d\ude00")", "\"uni é 😀\""},
    };
    // Each case is set over the one before at the same path, so a leaf left from an earlier value
    // would show up in a later read.
    for (const auto& c : cases) {
        const auto r = put("v", c.body);
        EXPECT_EQ(r.status, 200) << c.body;
        EXPECT_EQ(r.body, c.stored) << c.body;
        EXPECT_EQ(get("v"), c.stored) << c.body;
    }
    // A leaf becomes an object when something is set below it, and an object a leaf when set over.
    ASSERT_EQ(put("t", "\"leaf\"").status, 200);
    ASSERT_EQ(put("t/x/y", "1").status, 200);
    EXPECT_EQ(get("t"), R"({"x":{"y":1}})");
    ASSERT_EQ(put("t", "2").status, 200);
    EXPECT_EQ(get("t"), "2");
    EXPECT_EQ(get("t/x"), "null");
    // Siblings that share a prefix are not touched ("t" vs "t2", "t b").
    ASSERT_EQ(put("t2", "3").status, 200);
    // The two siblings sort on either side of the paths below "t": a space (0x20) comes before '/'
    // (0x2F) and '2' (0x32) after it. A delete that took too wide a range at either end would lose
    // one of them.
    ASSERT_EQ(put("t%20b", "4").status, 200);
    EXPECT_EQ(send("DELETE", "/db/t.json").status, 200);
    EXPECT_EQ(get("t2"), "3");
    EXPECT_EQ(get("t%20b"), "4");
}

TEST_P(DatabaseRoutesTest, BadBodiesAndKeysAreRefusedAndNothingIsWritten) {
    ASSERT_EQ(put("keep", "1").status, 200);
    const std::string before = get("");
    struct Case {
        std::string path, body;
    };
    // Bodies with a zero byte are given an explicit length, since a string built from a bare
    // literal would stop at the zero: "7\0[]" is 4 bytes and the object with "junk" behind it 12.
    // Both begin with valid JSON, so a parser that stopped at the zero would accept them. The key
    // with U+0085 is split into two literals because the hex escape would otherwise take in the
    // "b" that follows.
    const std::vector<Case> cases = {
        {"x", "not json"},
        {"x", "{\"a\":"},
        {"x", ""},
        {"x", R"({"a.b":1})"},
        {"x", R"({"ok":{"a/b":1}})"},
        {"x", R"({"$a":1})"},
        {"x", R"({"":1})"},
        {"x", std::string(40, '[') + std::string(40, ']')},
        {"x", std::string("7\0[]", 4)},
        {"x", std::string("{\"a\":1}\0junk", 12)},
        {"a.b", "1"},
        {"a%2Fb", "1"},
        {"a%00b", "1"},
        {"a%5Cb", "1"},
        {"a%23b", "1"},
        {"a//b", "1"},
        {"a/", "1"},
        {"%FF", "1"},
        {"%", "1"},
        {"a%C2%85b", "1"},                 // U+0085, a C1 control
        {std::string(129, 'k'), "1"},      // longer than a backend name
        {"SavedLevels/" + std::string(255, 'k'), "1"},
        {"x", "{\"a\xC2\x85" "b\":1}"},
        {"x", "{\"" + std::string(129, 'k') + "\":1}"},
    };
    for (const auto& c : cases) EXPECT_EQ(put(c.path, c.body).status, 400) << c.path << " " << c.body;
    // Comparing the whole root also catches a partial write under another key, such as the "ok" of
    // the nested case.
    EXPECT_EQ(get(""), before);
    EXPECT_EQ(send("DELETE", "/db/a%2Fb.json").status, 400);
    EXPECT_EQ(send("GET", "/db/keep").status, 404);  // no ".json"
}

using CloudSchema = cloudtest::CloudTest;

TEST_F(CloudSchema, NewerSchemaIsRefused) {
    open();
    // The service is let go before a second connection changes the schema version in its file.
    service_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "cloud" / "cloud.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 3", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto again = server::cloud::CloudService::open({dir_.path()});
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("schema version 3"), std::string::npos) << again.error().message;
}

TEST_F(CloudSchema, DamagedDatabaseFileIsRefusedNotUsed) {
    // No service has been opened in this test, so the folder must be made by hand; an ofstream
    // does not create directories.
    std::filesystem::create_directories(dir_.path() / "cloud");
    // The stream is a temporary that closes at the end of the statement, so all 4096 bytes are in
    // the file before the service opens it. They do not start with SQLite's header.
    std::ofstream(dir_.path() / "cloud" / "cloud.sqlite") << std::string(4096, 'G');
    auto opened = server::cloud::CloudService::open({dir_.path()});
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().message.empty());
}

}  // namespace
