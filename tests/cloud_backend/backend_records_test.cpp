/*
 * Checks how backend JSON becomes records and goes back to text. A list reply is a bare array, so
 * fixJson first puts it inside an object under Items, and JsonHelper::FromJson reads that object
 * into a vector of GameList; ToJson writes the same wrapped shape. readRecord takes a single
 * object as it stands, with no wrapping. A failed read gives a result that tests false, which is
 * kept apart from a successful read of an empty list.
 */
#include "cloud/backend_records.h"

#include <gtest/gtest.h>

namespace {

using cloud::GameList;
using cloud::JsonHelper;

TEST(FixJson, WrapsTheTextInAnItemsObject) {
    EXPECT_EQ(cloud::fixJson("[]"), "{\"Items\":[]}");
    EXPECT_EQ(cloud::fixJson("[{\"a\":1}]"), "{\"Items\":[{\"a\":1}]}");
    // The wrapping is plain text work and parses nothing: an empty reply becomes invalid JSON, and
    // the failure only shows once FromJson reads it.
    EXPECT_EQ(cloud::fixJson(""), "{\"Items\":}");
}

TEST(JsonHelperFromJson, ReadsBareArraysThroughFixJson) {
    struct Case {
        const char* reply;
        std::vector<std::pair<std::string, std::string>> games;  // gamename, username
    };
    // A missing or null member reads as an empty string, a number as its text (7 gives "7"), and
    // unknown members are passed over. In the last case the expected literal is split because
    // "\xBEaba" would be read as one long hex escape.
    const Case cases[] = {
        {"[]", {}},
        {" [ ] ", {}},
        {R"([{"gamename":"town","username":"a@b.c"}])", {{"town", "a@b.c"}}},
        {R"([{"username":"u","gamename":"g","extra":[1,2]},{"gamename":"h"}])", {{"g", "u"}, {"h", ""}}},
        {R"([{}])", {{"", ""}}},
        {R"([{"gamename":null,"username":7}])", {{"", "7"}}},
        {R"([{"gamename":"\u017eaba","username":"x"}])", {{"\xC5\xBE" "aba", "x"}}},
    };
    for (const auto& c : cases) {
        const auto got = JsonHelper::FromJson<GameList>(cloud::fixJson(c.reply));
        ASSERT_TRUE(got) << c.reply << ": " << got.error().message;
        ASSERT_EQ(got->size(), c.games.size()) << c.reply;
        for (size_t i = 0; i < c.games.size(); ++i) {
            EXPECT_EQ((*got)[i].gamename, c.games[i].first) << c.reply;
            EXPECT_EQ((*got)[i].username, c.games[i].second) << c.reply;
        }
    }
}

TEST(JsonHelperFromJson, JunkAndNonArraysFail) {
    // "{}" fails here because it is wrapped to {"Items":{}}, where Items is an object; unwrapped,
    // as in the next test, it reads as an empty list.
    for (const char* reply : {"", "junk", "<html>500</html>", "{}", R"({"gamename":"x"})", "[1,2]", "[\"a\"]",
                              R"([{"gamename":{"nested":1}}])", R"([{"gamename":"x"})", "\"text\""}) {
        EXPECT_FALSE(JsonHelper::FromJson<GameList>(cloud::fixJson(reply))) << reply;
    }
}

TEST(JsonHelperFromJson, MissingOrNullItemsIsEmpty) {
    for (const char* json : {"{}", R"({"Items":null})", R"({"Other":[1]})"}) {
        const auto got = JsonHelper::FromJson<GameList>(json);
        ASSERT_TRUE(got) << json;
        EXPECT_TRUE(got->empty()) << json;
    }
    EXPECT_FALSE(JsonHelper::FromJson<GameList>("[]")) << "a bare array is not a Wrapper";
}

TEST(JsonHelperToJson, CompactAndPrettyKeepMemberOrderAndRoundTrip) {
    const std::vector<GameList> games = {{"town", "a@b.c"}, {"q\"uote", "\xC5\xBE"}};
    const std::string compact = JsonHelper::ToJson(games);
    EXPECT_EQ(compact, R"({"Items":[{"gamename":"town","username":"a@b.c"},{"gamename":"q\"uote","username":"ž"}]})");
    EXPECT_EQ(JsonHelper::ToJson(std::vector<GameList>{}), R"({"Items":[]})");
    const std::string pretty = JsonHelper::ToJson(games, cloud::JsonLayout::Indented);
    // Twenty characters end three spaces into the third line, enough to pin the four-space indent
    // and the space after the colon.
    EXPECT_EQ(pretty.substr(0, 20), "{\n    \"Items\": [\n   ");
    for (const auto& text : {compact, pretty}) {
        const auto back = JsonHelper::FromJson<GameList>(text);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->size(), 2u);
        EXPECT_EQ((*back)[1].gamename, "q\"uote");
        EXPECT_EQ((*back)[1].username, "\xC5\xBE");
    }
}

TEST(ReadRecord, CountRecordsReadTheirOwnMember) {
    const char* reply = R"({"played":"12","likes":"7","gamename":"town"})";
    const auto plays = cloud::readRecord<cloud::GamePlays>(reply);
    const auto likes = cloud::readRecord<cloud::GameLikes>(reply);
    const auto label = cloud::readRecord<cloud::likelabel::GamePlays>(reply);
    ASSERT_TRUE(plays && likes && label);
    EXPECT_EQ(plays->played, "12");
    // GameLikes takes its number from "played" too, hence 12 and not the 7 under "likes".
    EXPECT_EQ(likes->played, "12");
    EXPECT_EQ(label->likes, "7");
    EXPECT_EQ(label->gamename, "town");
    const auto empty = cloud::readRecord<cloud::GamePlays>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->played, "");
    EXPECT_EQ(cloud::readRecord<cloud::GamePlays>(R"({"played":5})")->played, "5");
    // The length of 17 keeps the NUL and the text after it in the view. Without it the view would
    // end after the 12 characters of {"played":5}, which is a valid record.
    for (const std::string_view junk : {std::string_view(""), std::string_view("[]"), std::string_view("nope"),
                                        std::string_view(R"({"played":[1]})"),
                                        std::string_view("{\"played\":5}\0junk", 17)})
        EXPECT_FALSE(cloud::readRecord<cloud::GamePlays>(junk)) << junk;
}

}  // namespace
