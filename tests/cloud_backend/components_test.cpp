// The like label and the level file upload as components of a running screen, against a loopback
// server, under the manual clock (the frame loop settles I/O before time moves on).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "cloud/components/get_data_url.h"
#include "cloud/components/upload_scenes.h"
#include "tests/platform_http/loopback_server.h"
#include "tests/support/engine_fixture.h"

namespace {

using test_http::LoopbackServer;
using test_http::RecordedRequest;
using test_http::ServerAction;

// An engine with an HTTP client on its hand-over queue; the screen is built by the test.
struct Fixture : testsupport::EngineFixture {
    // Built after the engine because it needs the engine's main-thread queue. Components on the
    // screen hold a reference to it.
    std::unique_ptr<engine::HttpClient> http;
    // Must be set before "main" is loaded; calling an empty std::function throws.
    std::function<void(engine::Scene&)> build;

    Fixture() {
        screens.add("empty", [](engine::Scene&) {});
        screens.add("main", [this](engine::Scene& s) { build(s); });
        // Starting on an empty screen gives the client an engine first. "main" can then be loaded
        // with components that take the client by reference.
        start("empty");
        http = std::make_unique<engine::HttpClient>(engine->mainThread(), log);
    }
    // The client was built on the engine's queue, so it goes before the base fixture is torn down.
    ~Fixture() { http.reset(); }

    bool hasLine(engine::LogLevel level, const std::string& text) const { return capture.contains(level, text); }
};

struct LikeCase {
    const char* name;
    ServerAction reply;
    std::string label;
    // Set only for the cases that must log an error; the others leave it empty and skip that
    // check.
    std::optional<std::string> errorLine;
};

TEST(GetDataURL, ShowsTheLikesOfTheSelectedGame) {
    const LikeCase cases[] = {
        {"likes", ServerAction::reply(200, "OK", R"({"played":"7","likes":"1500","gamename":"a/b"})"), "1.5k", {}},
        {"no likes yet", ServerAction::reply(200, "OK", "{}"), "0", {}},
        {"server error", ServerAction::reply(500, "Internal Server Error", "x"), "?",
         "checklikespergame?gamename=a%2Fb: HTTP Error: HTTP/1.1 500 Internal Server Error"},
        {"not a number", ServerAction::reply(200, "OK", R"({"likes":"lots"})"), "?",
         "checklikespergame?gamename=a%2Fb: Error: count is not a whole number"},
    };
    for (const auto& c : cases) {
        Fixture fx;
        // Answers every request alike, so the checks on the request list, not the reply, prove
        // that the right address was asked.
        LoopbackServer server([&](const RecordedRequest&) { return c.reply; });
        fx.build = [&](engine::Scene& s) {
            auto& label = s.createObject("LikeText").addComponent<engine::Text>();
            // The placeholder shows whether the label was touched: the failing cases expect "?" to
            // be still there, while an empty reply object turns it into "0".
            label.text = "?";
            // The game name comes from a callback, and its slash must reach the server as %2F, as
            // the target check below confirms.
            auto& likes = s.createObject("Likes").addComponent<cloud::GetDataURL>(
                *fx.http, cloud::BackendApi(server.url("")), [] { return std::string("a/b"); });
            likes.liketext = label;
        };
        ASSERT_TRUE(fx.engine->loadScreenNow("main"));
        fx.frames(3);
        // Exactly one request also in the failing cases, so an error is not followed by another
        // try within these frames.
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_EQ(server.requests()[0].target, "/api/checklikespergame?gamename=a%2Fb");
        EXPECT_EQ(fx.scene().find("LikeText")->getComponent<engine::Text>()->text, c.label) << c.name;
        if (c.errorLine) {
            EXPECT_TRUE(fx.hasLine(engine::LogLevel::Error, *c.errorLine)) << c.name;
        }
    }
}

cloud::UploadScenes& addUploader(Fixture& fx, const std::string& backend, const std::filesystem::path& localFile) {
    // The address and path are copied into the builder, because it is kept in the fixture after
    // this call returns, when a temporary passed as backend is gone. The fixture is taken by
    // reference, as it owns the builder.
    fx.build = [&fx, backend, localFile](engine::Scene& s) {
        cloud::UploadScenes::Config cfg;
        cfg.api = cloud::BackendApi(backend);
        cfg.levelFileHost = backend;
        cfg.localFile = localFile;
        cfg.idToken = [] { return std::string("tok"); };
        s.createObject("Uploader").addComponent<cloud::UploadScenes>(*fx.http, cfg);
    };
    // EXPECT is used since ASSERT returns without a value and so can't stand in a function that
    // returns a reference. The reference lasts as long as the loaded screen.
    EXPECT_TRUE(fx.engine->loadScreenNow("main"));
    return *fx.scene().find("Uploader")->getComponent<cloud::UploadScenes>();
}

TEST(UploadScenes, UploadFileDataSendsTheLocalFileWhenItStarts) {
    Fixture fx;
    LoopbackServer server([](const RecordedRequest&) { return ServerAction::reply(200, "OK", "stored"); });
    const auto file = fx.dataDir / "upload.bin";
    // The length of 10 counts the zero byte in the middle: five letters, the zero, four letters.
    // Comparing the body at the same length shows that nothing was cut at the zero.
    ASSERT_TRUE(engine::files::writeFileAtomic(file, std::string("bytes\0here", 10)));
    // No upload method is called here; loading the screen and stepping frames is enough to send
    // the file.
    addUploader(fx, server.url(""), file);
    fx.frames(3);
    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest rq = server.requests()[0];
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.target, "/uploadfile.php");
    EXPECT_EQ(rq.body, std::string("bytes\0here", 10));
    EXPECT_EQ(rq.header("authorization"), "Bearer tok");
    EXPECT_TRUE(fx.hasLine(engine::LogLevel::Info, "file data successfully sent"));
}

TEST(UploadScenes, UploadFileDataLogsAMissingFileOrAFailure) {
    {
        Fixture fx;
        LoopbackServer server([](const RecordedRequest&) { return ServerAction::reply(200, "OK", ""); });
        addUploader(fx, server.url(""), fx.dataDir / "missing.bin");
        fx.frames(2);
        // The unreadable file is noticed before anything is sent, so the server sees no request at
        // all.
        EXPECT_TRUE(server.requests().empty());
        EXPECT_TRUE(fx.hasLine(engine::LogLevel::Error, "Cannot read upload file"));
    }
    {
        Fixture fx;
        LoopbackServer server([](const RecordedRequest&) { return ServerAction::reply(401, "Unauthorized", ""); });
        const auto file = fx.dataDir / "upload.bin";
        // The file must exist here, or the upload would stop before it could reach the server and
        // meet the 401.
        ASSERT_TRUE(engine::files::writeFileAtomic(file, "x"));
        addUploader(fx, server.url(""), file);
        fx.frames(3);
        EXPECT_TRUE(fx.hasLine(engine::LogLevel::Error, "HTTP/1.1 401 Unauthorized"));
        EXPECT_FALSE(fx.capture.contains("file data successfully sent"));
    }
}

TEST(UploadScenes, UploadLevelSendsTheFormWaitsAndChecksTheReadBack) {
    struct Case {
        const char* name;
        ServerAction upload;
        ServerAction readBack;
        // Compared with the end of the log only, so lines written earlier don't matter, but
        // nothing may follow these.
        std::vector<std::string> lastLines;  // {NAME} stands for the file name
    };
    // The read-back counts as valid when it contains the text <level>, wherever it stands:
    // "x<level>" passes and "<level/>" does not. An empty file has its own message. "error 2"
    // marks a failed read-back, and plain "error" a failed upload.
    const Case cases[] = {
        {"valid", ServerAction::reply(200, "OK", "ok"), ServerAction::reply(200, "OK", "<level></level>"),
         {"Level File {NAME} Contents are: \n\n<level></level>", "Finished Uploading Level {NAME}"}},
        {"opening tag only", ServerAction::reply(200, "OK", "ok"), ServerAction::reply(200, "OK", "x<level>"),
         {"Level File {NAME} Contents are: \n\nx<level>", "Finished Uploading Level {NAME}"}},
        {"empty", ServerAction::reply(200, "OK", "ok"), ServerAction::reply(200, "OK", ""),
         {"Level File {NAME} is Empty"}},
        {"self-closing is invalid", ServerAction::reply(200, "OK", "ok"), ServerAction::reply(200, "OK", "<level/>"),
         {"Level File {NAME} is Invalid"}},
        {"read-back fails", ServerAction::reply(200, "OK", "ok"), ServerAction::reply(404, "Not Found", ""),
         {"error 2", "HTTP/1.1 404 Not Found"}},
        {"upload fails", ServerAction::reply(500, "Internal Server Error", ""), ServerAction::reply(200, "OK", ""),
         {"after yield w", "error", "HTTP/1.1 500 Internal Server Error"}},
    };
    for (const auto& c : cases) {
        Fixture fx;
        // The upload is the only POST and the read-back the only GET, so the method is enough to
        // choose the reply.
        LoopbackServer server([&](const RecordedRequest& rq) { return rq.method == "POST" ? c.upload : c.readBack; });
        auto& uploader = addUploader(fx, server.url(""), fx.dataDir / "missing.bin");  // raw upload fails at once
        fx.frames(1);
        // Unlike the raw file upload, this task doesn't run by itself when the screen loads, so
        // the test starts it.
        ASSERT_TRUE(uploader.startTask(uploader.UploadLevel()));
        fx.frames(3);
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        const RecordedRequest upload = server.requests()[0];
        EXPECT_EQ(upload.target, "/uploadfile.php");
        EXPECT_EQ(upload.header("authorization"), "Bearer tok");
        const size_t at = upload.body.find("filename=\"");
        ASSERT_NE(at, std::string::npos) << c.name;
        // The search text filename=" is ten characters long, which gives the first 10. The second
        // is the length of the name: six characters and ".xml".
        const std::string fileName = upload.body.substr(at + 10, 10);
        EXPECT_TRUE(std::all_of(fileName.begin(), fileName.begin() + 6,
                                [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); }))
            << fileName;
        EXPECT_EQ(fileName.substr(6), ".xml");
        const size_t action = upload.body.find("name=\"action\"\r\n\r\nlevel upload\r\n");
        // Two parts are called "file": a text field with the value "file" and then the document
        // itself. Only the second has a filename, which is how the searches tell them apart, and
        // the comparisons below fix the order as action, text, document.
        const size_t textFile = upload.body.find("name=\"file\"\r\n\r\nfile\r\n");
        const size_t part = upload.body.find("name=\"file\"; filename=\"" + fileName +
                                             "\"\r\nContent-Type: text/xml\r\n\r\n<level></level>\r\n");
        EXPECT_NE(action, std::string::npos);
        EXPECT_LT(action, textFile);
        EXPECT_NE(part, std::string::npos);
        EXPECT_LT(textFile, part);

        // A failed upload ends the task, so there is no wait and no read-back to check.
        const bool uploadOk = c.upload.status < 400;
        if (uploadOk) {
            // 280 frames are 4.67 s and the 40 after them bring it to 5.33 s, so the read-back
            // must fall between the two checks.
            fx.frames(280);  // under 5 s since the upload completed: no read-back yet
            EXPECT_EQ(server.requests().size(), 1u) << c.name;
            fx.frames(40);
            ASSERT_EQ(server.requests().size(), 2u) << c.name;
            EXPECT_EQ(server.requests()[1].method, "GET");
            EXPECT_EQ(server.requests()[1].target, "/Levels/" + fileName);
            fx.frames(2);
        }
        auto texts = fx.capture.texts();
        ASSERT_GE(texts.size(), c.lastLines.size());
        // Lines up the expected lines with the tail of the log: with two expected and n logged,
        // they are compared with entries n-2 and n-1.
        for (size_t i = 0; i < c.lastLines.size(); ++i) {
            std::string want = c.lastLines[i];
            // Replaces every {NAME} in turn. The loop ends because a file name has no braces and
            // so can't bring in a new match.
            for (size_t p; (p = want.find("{NAME}")) != std::string::npos;) want.replace(p, 6, fileName);
            EXPECT_EQ(texts[texts.size() - c.lastLines.size() + i], want) << c.name;
        }
        // These steps are logged before the upload's outcome is looked at, so they are expected in
        // the failing cases too.
        for (const char* step : {"form created ", "binary data added ", "www created", "after yield w"})
            EXPECT_TRUE(fx.capture.contains(step)) << c.name << ": " << step;
    }
}

TEST(UploadScenes, LocalFileIsRelativeToTheDataFolderUnlessAbsolute) {
    engine::Settings s;
    s.uploadLocalFile = "upload.bin";
    // Only the path is worked out, so neither folder has to exist.
    EXPECT_EQ(cloud::uploadLocalFilePath(s, "/data"), std::filesystem::path("/data/upload.bin"));
    s.uploadLocalFile = "/elsewhere/file.bin";
    EXPECT_EQ(cloud::uploadLocalFilePath(s, "/data"), std::filesystem::path("/elsewhere/file.bin"));
}

TEST(UploadScenes, LevelFileNamesAreSixUpperCaseCharactersAndXml) {
    // A fixed seed makes the run repeatable, and one generator serves all names, so each call must
    // move it on.
    std::mt19937 random(7);
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string name = cloud::makeLevelFileName(random);
        ASSERT_EQ(name.size(), 10u);
        EXPECT_EQ(name.substr(6), ".xml");
        // Digits are allowed beside upper-case letters. The cast matters because isupper is
        // undefined for negative char values.
        for (char ch : name.substr(0, 6)) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(ch)) || std::isdigit(ch));
        seen.insert(name);
    }
    // Names are random and not guaranteed to be unique, so up to four repeats among the fifty are
    // tolerated.
    EXPECT_GT(seen.size(), 45u);
}

}  // namespace
