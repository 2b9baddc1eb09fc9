// Every reader's log lines and result per result class.
#include "cloud/backend_replies.h"

#include <gtest/gtest.h>

namespace {

using engine::HttpOutcome;
using engine::HttpResponse;
using engine::LogLevel;

// The count cases below leave status at 0 and still expect success, so for those readers the
// outcome decides the result class and not the status.
HttpResponse response(HttpOutcome outcome, std::string body = "", std::string error = "", long status = 0) {
    HttpResponse r;
    r.outcome = outcome;
    r.body = std::move(body);
    r.error = std::move(error);
    r.status = status;
    return r;
}

// One shared response per failure class. The two HTTP errors carry a body as well as an error
// text, so a reader that logged the wrong one of the two would be caught.
const HttpResponse kRefused = response(HttpOutcome::ConnectionFailure, "", "Cannot connect to destination host");
const HttpResponse k404 = response(HttpOutcome::HttpError, "missing", "HTTP/1.1 404 Not Found", 404);
const HttpResponse k500 = response(HttpOutcome::HttpError, "oops", "HTTP/1.1 500 Internal Server Error", 500);
// Status 200 with a failed outcome: the server answered, but the body could not be taken. A reader
// that trusted the status would count this as a success.
const HttpResponse kTooBig = response(HttpOutcome::DataProcessingFailure, "", "Response exceeds the size limit", 200);

using Lines = std::vector<std::pair<LogLevel, std::string>>;

// Turns the captured lines into pairs that compare as a whole, so a wrong level, a changed order
// or one line too many fails a case just as a wrong text does.
Lines linesOf(const engine::LogCapture& capture) {
    Lines out;
    for (const auto& l : capture.lines()) out.emplace_back(l.level, l.text);
    return out;
}

// The expected lines name the request by what follows the last slash of this URL, query included,
// with %40 left encoded.
constexpr const char* kListUrl = "https://b.test/api/checkgames2?username=e%40x";

TEST(ReadGameList, LogLinesPerResultClass) {
    struct Case {
        const char* name;
        HttpResponse r;
        Lines lines;
        // No value means the read failed; 0 means a list was read and held no games.
        std::optional<size_t> games;
    };
    // The body is logged as received before it is parsed, so a reply that is not an array leaves
    // two lines: the raw text, then the error. A refused connection logs only the word "error",
    // with neither the request's name nor the reason, unlike the other failures.
    const Case cases[] = {
        {"success", response(HttpOutcome::Success, R"([{"gamename":"town","username":"e@x"}])", "", 200),
         {{LogLevel::Info, "checkgames2?username=e%40x:\nReceived: [{\"gamename\":\"town\",\"username\":\"e@x\"}]"}},
         1},
        {"empty list", response(HttpOutcome::Success, "[]", "", 200),
         {{LogLevel::Info, "checkgames2?username=e%40x:\nReceived: []"}}, 0},
        {"not an array", response(HttpOutcome::Success, "{\"a\":1}", "", 200),
         {{LogLevel::Info, "checkgames2?username=e%40x:\nReceived: {\"a\":1}"},
          {LogLevel::Error, "checkgames2?username=e%40x: Error: Items is not an array"}},
         std::nullopt},
        {"connection", kRefused, {{LogLevel::Error, "error"}}, std::nullopt},
        {"http", k404, {{LogLevel::Error, "checkgames2?username=e%40x: HTTP Error: HTTP/1.1 404 Not Found"}},
         std::nullopt},
        {"data", kTooBig, {{LogLevel::Error, "checkgames2?username=e%40x: Error: Response exceeds the size limit"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        // A new log and capture per case, so that lines from an earlier case cannot count towards
        // this one.
        engine::Log log(false);
        engine::LogCapture capture(log);
        const auto games = cloud::readGameList(kListUrl, c.r, log);
        EXPECT_EQ(linesOf(capture), c.lines) << c.name;
        // Must stop the test on a mismatch, since the size check below dereferences c.games
        // whenever games holds a value.
        ASSERT_EQ(games.has_value(), c.games.has_value()) << c.name;
        if (games) {
            EXPECT_EQ(games->size(), *c.games) << c.name;
        }
    }
}

TEST(ReadGameList, EntriesKeepTheBackendOrder) {
    engine::Log log(false);
    const auto games = cloud::readGameList(
        kListUrl, response(HttpOutcome::Success, R"([{"gamename":"b","username":"1"},{"gamename":"a","username":"2"}])"),
        log);
    ASSERT_TRUE(games);
    ASSERT_EQ(games->size(), 2u);
    // The names arrive as b, then a, so a reader that sorted them would fail here.
    EXPECT_EQ((*games)[0].gamename, "b");
    EXPECT_EQ((*games)[1].username, "2");
}

// The game name a/b has its slash encoded as %2F. The logged name starts after the last literal
// slash, so it keeps the whole query, as kLabel spells out.
constexpr const char* kCountUrl = "https://b.test/api/checkscorepergame?gamename=a%2Fb";
constexpr const char* kLabel = "checkscorepergame?gamename=a%2Fb";

TEST(ReadCount, LogLinesPerResultClass) {
    struct Case {
        const char* name;
        HttpResponse r;
        std::optional<std::string> text;
        Lines lines;
    };
    const std::string label = kLabel;
    // Counts below a thousand show as they are, and larger ones in thousands with no trailing
    // zeros: 1500 gives 1.5k. 1125 is 1.125 thousand and shows as 1.12k, not 1.13k. A missing or
    // empty count is "0", while text that is no number is a failure with no value. Unlike the list
    // reader, a successful count logs nothing.
    const Case cases[] = {
        {"success", response(HttpOutcome::Success, R"({"played":"1500","gamename":"a/b"})"), "1.5k", {}},
        {"empty object", response(HttpOutcome::Success, "{}"), "0", {}},
        {"empty count", response(HttpOutcome::Success, R"({"played":""})"), "0", {}},
        {"999", response(HttpOutcome::Success, R"({"played":"999"})"), "999", {}},
        {"1125", response(HttpOutcome::Success, R"({"played":"1125"})"), "1.12k", {}},
        {"not a number", response(HttpOutcome::Success, R"({"played":"many"})"), std::nullopt,
         {{LogLevel::Error, label + ": Error: count is not a whole number"}}},
        {"junk", response(HttpOutcome::Success, "<html>"), std::nullopt,
         {{LogLevel::Error, label + ": Error: invalid JSON"}}},
        {"http", k500, std::nullopt, {{LogLevel::Error, label + ": HTTP Error: HTTP/1.1 500 Internal Server Error"}}},
        {"connection", kRefused, std::nullopt,
         {{LogLevel::Error, label + ": Error: Cannot connect to destination host"}}},
        {"data", kTooBig, std::nullopt, {{LogLevel::Error, label + ": Error: Response exceeds the size limit"}}},
    };
    for (const auto& c : cases) {
        engine::Log log(false);
        engine::LogCapture capture(log);
        // Compares optionals, so a case with no text passes only if the reader returned no value,
        // and a "0" would not do.
        EXPECT_EQ(cloud::readPlayCount(kCountUrl, c.r, log), c.text) << c.name;
        EXPECT_EQ(linesOf(capture), c.lines) << c.name;
    }
}

TEST(ReadCount, EachReaderTakesItsOwnMember) {
    engine::Log log(false);
    const auto r = response(HttpOutcome::Success, R"({"played":"2000","likes":"3","gamename":"g"})");
    EXPECT_EQ(cloud::readPlayCount(kCountUrl, r, log), "2k");
    // The like count comes from "played", so it matches the play count; only the label reader
    // below takes "likes".
    EXPECT_EQ(cloud::readLikeCount(kCountUrl, r, log), "2k");
    EXPECT_EQ(cloud::readLikeLabelCount(kCountUrl, r, log), "3");
    // Without "likes" the label reader gives "0" and does not fall back to the 9 under "played".
    EXPECT_EQ(cloud::readLikeLabelCount(kCountUrl, response(HttpOutcome::Success, R"({"played":"9"})"), log), "0");
}

struct SimpleCase {
    const char* name;
    HttpResponse r;
    // Whether the reader should report success: by returning a value for documents and thumbnails,
    // by returning true for posts.
    bool ok;
    Lines lines;
};

// Neither reader is given a URL, so their error lines cannot name the request. Documents log the
// bare error text, thumbnails put "Error: " before it, and both are silent on success.
TEST(ReadLevelDocumentAndThumbnail, LogLinesPerResultClass) {
    const HttpResponse doc = response(HttpOutcome::Success, "{\"InSceneObjects\":[]}", "", 200);
    const SimpleCase docCases[] = {
        {"success", doc, true, {}},
        {"connection", kRefused, false, {{LogLevel::Error, "Cannot connect to destination host"}}},
        {"http", k404, false, {{LogLevel::Error, "HTTP/1.1 404 Not Found"}}},
        {"data", kTooBig, false, {{LogLevel::Error, "Response exceeds the size limit"}}},
    };
    for (const auto& c : docCases) {
        engine::Log log(false);
        engine::LogCapture capture(log);
        const auto text = cloud::readLevelDocument(c.r, log);
        EXPECT_EQ(text.has_value(), c.ok) << c.name;
        if (text) {
            // The document must come back exactly as received, with no reformatting on the way.
            EXPECT_EQ(*text, c.r.body);
        }
        EXPECT_EQ(linesOf(capture), c.lines) << c.name;
    }
    // Four bytes are enough for a success, so the reader does not check that it holds a complete
    // image.
    const SimpleCase thumbCases[] = {
        {"success", response(HttpOutcome::Success, "\x89PNG", "", 200), true, {}},
        {"connection", kRefused, false, {{LogLevel::Error, "Error: Cannot connect to destination host"}}},
        {"http", k404, false, {{LogLevel::Error, "Error: HTTP/1.1 404 Not Found"}}},
        {"data", kTooBig, false, {{LogLevel::Error, "Error: Response exceeds the size limit"}}},
    };
    for (const auto& c : thumbCases) {
        engine::Log log(false);
        engine::LogCapture capture(log);
        const auto bytes = cloud::readThumbnail(c.r, log);
        EXPECT_EQ(bytes.has_value(), c.ok) << c.name;
        EXPECT_EQ(linesOf(capture), c.lines) << c.name;
    }
}

TEST(ReadPosts, LogLinesPerResultClass) {
    const HttpResponse ok = response(HttpOutcome::Success, "stored", "", 200);
    struct Reader {
        const char* name;
        // The three post readers share this signature, so a plain function pointer lets one loop
        // run them all.
        bool (*read)(const HttpResponse&, engine::Log&);
        std::vector<SimpleCase> cases;
    };
    // The form and file readers log one line per reply and never the body. The upload reader logs
    // two, the outcome and then the body, even when that body is empty. It also differs on a data
    // processing failure: the reply that is too big logs "Uploaded" and returns true, where the
    // form reader returns false for the same response.
    const Reader readers[] = {
        {"form post (rows 5-7)",
         cloud::readFormPost,
         {{"success", ok, true, {{LogLevel::Info, "Form upload complete!"}}},
          {"connection", kRefused, false, {{LogLevel::Error, "Cannot connect to destination host"}}},
          {"http", k500, false, {{LogLevel::Error, "HTTP/1.1 500 Internal Server Error"}}},
          {"data", kTooBig, false, {{LogLevel::Error, "Response exceeds the size limit"}}}}},
        {"upload post (rows 8, 9)",
         cloud::readUploadPost,
         {{"success", ok, true, {{LogLevel::Info, "Uploaded"}, {LogLevel::Info, "stored"}}},
          {"connection", kRefused, false,
           {{LogLevel::Error, "Cannot connect to destination host"}, {LogLevel::Info, ""}}},
          {"http 500 stops", k500, false,
           {{LogLevel::Error, "HTTP/1.1 500 Internal Server Error"}, {LogLevel::Info, "oops"}}},
          {"data passes", kTooBig, true, {{LogLevel::Info, "Uploaded"}, {LogLevel::Info, ""}}}}},
        {"file upload (row 10)",
         cloud::readFileUpload,
         {{"success", ok, true, {{LogLevel::Info, "file data successfully sent"}}},
          {"connection", kRefused, false, {{LogLevel::Error, "Cannot connect to destination host"}}},
          {"http", k404, false, {{LogLevel::Error, "HTTP/1.1 404 Not Found"}}},
          {"unreadable file", response(HttpOutcome::DataProcessingFailure, "", "Cannot read upload file"), false,
           {{LogLevel::Error, "Cannot read upload file"}}}}},
    };
    for (const auto& reader : readers) {
        for (const auto& c : reader.cases) {
            engine::Log log(false);
            engine::LogCapture capture(log);
            // Both names go into the message because the case names repeat from one reader to the
            // next.
            EXPECT_EQ(reader.read(c.r, log), c.ok) << reader.name << " / " << c.name;
            EXPECT_EQ(linesOf(capture), c.lines) << reader.name << " / " << c.name;
        }
    }
}

}  // namespace
