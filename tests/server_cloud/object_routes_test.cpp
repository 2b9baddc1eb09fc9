// The object store through its routes: upload, metadata, media, delete, names, tokens, limits.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>

#include "base/wall_clock.h"
#include "level/data_folder.h"
#include "net/url_encoding.h"
#include "server/cloud/cloud_names.h"
#include "server/names.h"
#include "server/cloud/cloud_service.h"
#include "server/storage/blob_sweeper.h"
#include "server/storage/file_blobs.h"
#include "tests/server_cloud/cloud_test_support.h"

namespace {

using nlohmann::json;

// Once on the data folder's records, once on PostgreSQL's.
class ObjectRoutesTest : public cloudtest::CloudRecordsTest {
protected:
    void SetUp() override {
        useRecords();
        // Without this check a skipped or failed records setup would still go on to open the
        // service.
        if (IsSkipped() || HasFatalFailure()) return;
        open();
    }

    // The name must already be percent-encoded. An empty type sends no Content-Type header at all,
    // which is how the default type gets tested.
    server::Response upload(const std::string& bucket, const std::string& encodedName, const std::string& bytes,
                            const std::string& type = "application/octet-stream") {
        std::map<std::string, std::string> headers;
        if (!type.empty()) headers["content-type"] = type;
        return send("POST", "/v0/b/" + bucket + "/o?name=" + encodedName, bytes, headers);
    }
    json metadata(const std::string& bucket, const std::string& encodedName) {
        const auto r = send("GET", "/v0/b/" + bucket + "/o/" + encodedName);
        EXPECT_EQ(r.status, 200) << r.body;
        // With exceptions off, a body that is not JSON gives a discarded value instead of throwing
        // here, after the status check has already printed the body.
        return json::parse(r.body, nullptr, false);
    }
};
INSTANTIATE_TEST_SUITE_P(Records, ObjectRoutesTest, ::testing::ValuesIn(cloudtest::kRecords), cloudtest::recordsName);

TEST_P(ObjectRoutesTest, ListsNamesByPrefixFolderAndPage) {
    // The names are uploaded out of order, so a listing in upload order would fail. "LevelsData0"
    // shares the prefix "LevelsData" but is not in the folder, and as '0' (0x30) follows '/'
    // (0x2F) it sorts directly after the folder's names.
    for (const char* name : {"LevelsData/b.json", "LevelsData/a.json", "LevelsData/sub/x.json", "LevelsData/sub/y.json",
                             "LevelsData0", "images/a.png"})
        ASSERT_EQ(upload("bkt", net::percentEncode(name), "x").status, 200) << name;
    ASSERT_EQ(upload("other", "LevelsData%2Fz.json", "x").status, 200);
    auto list = [&](const std::string& query) {
        const auto r = send("GET", "/v0/b/bkt/o" + query);
        EXPECT_EQ(r.status, 200) << query << ": " << r.body;
        return json::parse(r.body, nullptr, false);
    };
    auto names = [](const json& j) {
        std::vector<std::string> out;
        // The listing is const here, so indexing cannot add a missing key: the reply has to carry
        // "items" even when nothing matches, as with the prefix "nothing" below.
        for (const auto& item : j["items"]) out.push_back(item["name"]);
        return out;
    };
    using V = std::vector<std::string>;
    // Byte order, one bucket only, no download tokens in a listing.
    const json all = list("");
    EXPECT_EQ(names(all), (V{"LevelsData/a.json", "LevelsData/b.json", "LevelsData/sub/x.json", "LevelsData/sub/y.json",
                              "LevelsData0", "images/a.png"}));
    EXPECT_EQ(all.dump().find("downloadTokens"), std::string::npos);
    EXPECT_FALSE(all.contains("nextPageToken"));
    // A prefix, and folders collapsed by the delimiter.
    const json folder = list("?prefix=LevelsData%2F&delimiter=%2F");
    EXPECT_EQ(names(folder), (V{"LevelsData/a.json", "LevelsData/b.json"}));
    EXPECT_EQ(folder["prefixes"], json::array({"LevelsData/sub/"}));
    // Pages of one: the folder counts once, and the next page starts after all its names.
    V paged;
    std::string token;
    // Page one holds the prefix "LevelsData/", which stands for four objects, and a token; page
    // two holds "LevelsData0" and no token, which ends the loop. If the token pointed just past
    // the first name, the folder would be listed again. The bound of ten keeps a token that does
    // not advance from looping forever.
    for (int page = 0; page < 10; ++page) {
        const json j = list("?prefix=LevelsData&delimiter=%2F&maxResults=1" + (token.empty() ? "" : "&pageToken=" + token));
        for (const auto& n : names(j)) paged.push_back(n);
        for (const auto& f : j["prefixes"]) paged.push_back(f);
        if (!j.contains("nextPageToken")) break;
        token = j["nextPageToken"];
    }
    EXPECT_EQ(paged, (V{"LevelsData/", "LevelsData0"}));
    // A delimiter other than "/" and a page size of zero are refused rather than ignored or
    // replaced by a default.
    EXPECT_EQ(send("GET", "/v0/b/bkt/o?delimiter=x").status, 400);
    EXPECT_EQ(send("GET", "/v0/b/bkt/o?maxResults=0").status, 400);
    EXPECT_EQ(names(list("?prefix=nothing")), V{});
}

TEST_P(ObjectRoutesTest, UploadMetadataMediaAndDeleteAcrossBuckets) {
    const std::vector<std::string> buckets = {"plovik-a", "plovik-b", "plovik-c"};
    const std::string name = "LevelsData/town_CustomLevel.json";
    const std::string encoded = net::percentEncode(name);
    // The same name goes into three buckets with a different body in each, so a lookup that left
    // out the bucket would return the wrong text.
    for (const auto& b : buckets) {
        const auto r = upload(b, encoded, "level of " + b, "Data/json");
        ASSERT_EQ(r.status, 200) << r.body;
        const json meta = json::parse(r.body);
        EXPECT_EQ(meta["name"], name);
        EXPECT_EQ(meta["bucket"], b);
    }
    for (const auto& b : buckets) {
        const json meta = metadata(b, encoded);
        EXPECT_EQ(meta["name"], name);
        EXPECT_EQ(meta["bucket"], b);
        // The size is a decimal string, not a JSON number: "level of plovik-a" gives "17".
        EXPECT_EQ(meta["size"], std::to_string(("level of " + b).size()));
        EXPECT_TRUE(meta["updated"].is_string());
        // The token from the metadata is passed back as it came, which ties the metadata route to
        // the media route.
        const auto media = send("GET", "/v0/b/" + b + "/o/" + encoded + "?alt=media&token=" +
                                                    meta["downloadTokens"].get<std::string>());
        EXPECT_EQ(media.status, 200);
        EXPECT_EQ(media.body, "level of " + b);
    }
    // Equal names in different buckets do not share a file, so there is one for each object.
    EXPECT_EQ(objectFiles().size(), 3u);

    EXPECT_EQ(send("DELETE", "/v0/b/plovik-a/o/" + encoded).status, 204);
    EXPECT_EQ(send("GET", "/v0/b/plovik-a/o/" + encoded).status, 404);
    EXPECT_EQ(send("GET", "/v0/b/plovik-a/o/" + encoded + "?alt=media").status, 404);
    // A second delete finds nothing and answers 404, so a repeated delete can be told from the
    // first.
    EXPECT_EQ(send("DELETE", "/v0/b/plovik-a/o/" + encoded).status, 404);
    EXPECT_EQ(send("GET", "/v0/b/plovik-b/o/" + encoded + "?alt=media").body, "level of plovik-b");
    // The deleted object's file is gone at once, without waiting for a sweep.
    EXPECT_EQ(objectFiles().size(), 2u);
}

TEST_P(ObjectRoutesTest, OverwriteReplacesBytesKeepsTokenAndLeavesOneFile) {
    const auto first = json::parse(upload("b", "images%2Ftown.png", "one", "image/png").body);
    const auto second = json::parse(upload("b", "images%2Ftown.png", "second", "image/png").body);
    // Because the token is kept, a media URL made after the first upload goes on working and
    // serves the new bytes.
    EXPECT_EQ(first["downloadTokens"], second["downloadTokens"]);
    // Generations are strings, so they are compared as numbers; as text "10" would come before
    // "9".
    EXPECT_LT(std::stoll(first["generation"].get<std::string>()), std::stoll(second["generation"].get<std::string>()));
    EXPECT_EQ(first["timeCreated"], second["timeCreated"]);
    EXPECT_EQ(send("GET", "/v0/b/b/o/images%2Ftown.png?alt=media").body, "second");
    // The first upload's file is removed by the overwrite itself, not left for the sweeper.
    EXPECT_EQ(objectFiles().size(), 1u);
}

TEST_P(ObjectRoutesTest, ContentTypeIsKeptExactlyAsSent) {
    struct Case {
        std::string sent, kept;
    };
    // "Data/json" must keep its capital and the charset parameter must stay. The empty entry sends
    // no header and gets the default type.
    const std::vector<Case> cases = {{"Data/json", "Data/json"},
                                     {"image/png", "image/png"},
                                     {"text/plain; charset=UTF-8", "text/plain; charset=UTF-8"},
                                     {"", "application/octet-stream"}};
    int i = 0;
    for (const auto& c : cases) {
        const std::string name = "o" + std::to_string(i++);
        ASSERT_EQ(upload("b", name, "x", c.sent).status, 200) << c.sent;
        EXPECT_EQ(metadata("b", name)["contentType"], c.kept);
        // The kept type must reach both places: the metadata field and the Content-Type of the
        // media reply.
        EXPECT_EQ(send("GET", "/v0/b/b/o/" + name + "?alt=media").contentType, c.kept);
    }
}

TEST_P(ObjectRoutesTest, Md5HashIsBase64OfTheBytes) {
    struct Case {
        std::string bytes, md5;
    };
    // Reference digests (RFC 1321 test suite), base64-encoded.
    const std::vector<Case> cases = {{"", "1B2M2Y8AsgTpgAmY7PhCfg=="},
                                     {"abc", "kAFQmDzST7DWlj99KOF/cg=="},
                                     {"message digest", "+WtpfXy3k41SWi8xqvFh0A=="},
                                     {std::string(1000000, 'a'), "dwfWrk4CfHDuoqk1wilvIQ=="}};
    // All cases overwrite the same object "m", so a hash kept from the previous upload would show.
    // The empty body checks that an object of zero bytes is accepted, and the million letters that
    // input far longer than one 64-byte MD5 block is hashed whole.
    for (const auto& c : cases) {
        const auto r = upload("b", "m", c.bytes);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(json::parse(r.body)["md5Hash"], c.md5) << c.bytes.substr(0, 20);
        EXPECT_EQ(metadata("b", "m")["md5Hash"], c.md5);
    }
}

TEST_P(ObjectRoutesTest, MediaTokenRules) {
    const auto meta = json::parse(upload("b", "new2", "pack").body);
    const std::string token = meta["downloadTokens"];
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << token;
    std::string wrong = token;
    // Just the first digit changes, '0' to '1' and anything else to '0', so the wrong token keeps
    // the right length and form and can be told apart by its value alone.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    struct Case {
        std::string query;
        int status;
    };
    // A missing token and an empty one differ: without the parameter the read is open, but once it
    // is present it must match in full. The last case adds a character to the right token, so
    // comparing only the token's own length would let it through.
    const std::vector<Case> cases = {{"alt=media&token=" + token, 200},
                                     {"alt=media", 200},  // reads are open
                                     {"alt=media&token=" + wrong, 403},
                                     {"alt=media&token=", 403},
                                     {"alt=media&token=" + token + "0", 403}};
    for (const auto& c : cases) {
        const auto r = send("GET", "/v0/b/b/o/new2?" + c.query);
        EXPECT_EQ(r.status, c.status) << c.query;
        if (c.status == 200) EXPECT_EQ(r.body, "pack");
        else EXPECT_NE(r.body, "pack");
    }
}

TEST_P(ObjectRoutesTest, HostileNamesAreRefusedAndNothingIsWritten) {
    struct Case {
        std::string bucket, object;  // both as they appear on the wire
    };
    // Names are judged after decoding: "%2E%2E" is refused as ".." and "a%2F%2Fb" for its empty
    // segment. "a%" and "%" are broken escapes, "%FF%FE" is not UTF-8, and 1025 bytes is one over
    // the limit for a whole object name.
    const std::vector<Case> cases = {
        {"b", ".."},         {"b", "a%2F..%2Fb"}, {"b", "%2E%2E"},          {"b", "..%2Fetc%2Fpasswd"},
        {"b", "a%5Cb"},      {"b", "a%00b"},      {"b", "a%0Ab"},           {"b", "a%7Fb"},
        {"b", "%2Flead"},    {"b", "trail%2F"},   {"b", "a%2F%2Fb"},        {"b", ""},
        {"b", "%FF%FE"},     {"b", "a%"},         {"b", std::string(1025, 'x')},
        {"..", "ok"},        {"a%2Fb", "ok"},     {"a%5Cb", "ok"},          {"a%00", "ok"},
        {"%0D%0A", "ok"},    {"%", "ok"},         {std::string(223, 'b'), "ok"}};
    for (const auto& c : cases) {
        // The description is cut to 30 characters a side, since some names run to over a thousand.
        const std::string desc = c.bucket.substr(0, 30) + " / " + c.object.substr(0, 30);
        EXPECT_EQ(upload(c.bucket, c.object, "bytes").status, 400) << desc;
        // The same names in the path of reads and deletes.
        if (!c.object.empty()) {
            // These requests need a name in the path, so the case with an empty object is left to
            // the upload above.
            EXPECT_EQ(send("GET", "/v0/b/" + c.bucket + "/o/" + c.object).status, 400) << desc;
            EXPECT_EQ(send("GET", "/v0/b/" + c.bucket + "/o/" + c.object + "?alt=media").status, 400) << desc;
            EXPECT_EQ(send("DELETE", "/v0/b/" + c.bucket + "/o/" + c.object).status, 400) << desc;
        }
    }
    EXPECT_TRUE(objectFiles().empty());
    // A bad Content-Type (it would be echoed as a header) is refused too.
    EXPECT_EQ(upload("b", "ok", "x", "text/plain\r\nSet-Cookie: a=b").status, 400);
    EXPECT_TRUE(objectFiles().empty());
    // Longest accepted names still work: a 128-byte bucket, and 1024 bytes of 128-byte segments.
    std::string longest;  // decoded: 8 segments of 128 bytes, 7 of them followed by "/"
    // Each round adds 127 letters and one slash, so the decoded name is 7 * 128 + 128 = 1024
    // bytes. On the wire it is 1038, because a slash takes three characters there; the limit
    // therefore counts decoded bytes.
    for (int i = 0; i < 7; ++i) longest += std::string(127, 'x') + "%2F";
    longest += std::string(128, 'x');
    EXPECT_EQ(upload(std::string(128, 'b'), longest, "x").status, 200);
}

// The object routes and the database hold names to the backend's own rule (server/names.h): what
// the backend refuses as a game or file name is refused here as a bucket, segment or key, and the
// names the app writes ("images/N.png", "LevelsData/N_CustomLevel.json", "SavedLevels/N") pass
// for every game name the app lets a person type.
TEST_P(ObjectRoutesTest, NamesFollowTheBackendsRule) {
    const std::string longGame(level::kMaxGameNameBytes, 'g');
    struct Case {
        std::string bucket, object;  // percent-encoded as on the wire
        int status;
    };
    // The limit of 128 bytes holds for each segment, not for the whole name: "LevelsData/" before
    // 129 letters is refused for its second segment. The suffix "_CustomLevel.json" takes 17
    // bytes, so level::kMaxGameNameBytes can be at most 111 for the longest game name to pass.
    // "x.y" shows that a dot inside a segment is fine, while "." alone is not.
    const std::vector<Case> cases = {
        {"b", ".", 400},
        {"b", "a%2F.%2Fb", 400},
        {"b", "images%2F.", 400},
        {"b", "a%C2%85b", 400},  // U+0085, a C1 control
        {"b", std::string(129, 'n'), 400},
        {"b", "LevelsData%2F" + std::string(129, 'n'), 400},
        {"b", std::string(255, 'n'), 400},
        {std::string(129, 'b'), "ok", 400},
        {"b%C2%85", "ok", 400},
        {".", "ok", 400},
        {"b", std::string(128, 'n'), 200},
        {"b", "images%2F" + longGame + ".png", 200},
        {"b", "LevelsData%2F" + longGame + "_CustomLevel.json", 200},
        {"b", "LevelsData%2F" + longGame + ".png", 200},
        {"b", "x.y%2F%C5%BDluto%C4%8Dk%C3%BD", 200},
    };
    for (const auto& c : cases) {
        const std::string desc = c.bucket.substr(0, 20) + " / " + c.object.substr(0, 40);
        EXPECT_EQ(upload(c.bucket, c.object, "bytes").status, c.status) << desc;
        // A read must agree with the upload: 200 for a name that was stored, and 400 rather than
        // 404 for a refused one.
        EXPECT_EQ(send("GET", "/v0/b/" + c.bucket + "/o/" + c.object + "?alt=media").status, c.status == 200 ? 200 : 400)
            << desc;
    }
    // The rule itself: a single name passes the cloud checks exactly when it passes the backend's.
    for (const std::string& name : {std::string("."), std::string(".."), std::string("a\xC2\x85" "b"), std::string(129, 'n'),
                                   std::string(128, 'n'), std::string("ok"), std::string("\xC2\x85")}) {
        // Just acceptance is compared, through bool; the error texts may differ. None of the names
        // has a slash, which an object name may contain as a separator.
        EXPECT_EQ(bool(server::cloud::checkBucketName(name)), bool(server::checkName(name))) << name;
        EXPECT_EQ(bool(server::cloud::checkObjectName(name)), bool(server::checkName(name))) << name;
        EXPECT_EQ(bool(server::cloud::checkDbKey(name)), bool(server::checkName(name))) << name;
    }
}

TEST_P(ObjectRoutesTest, UnknownShapesAnswer404) {
    for (const std::string target : {"/v0/b/", "/v0/b/b", "/v0/b/b/x", "/v0/b/b/ox/name"})  // ".../o" lists
        EXPECT_EQ(send("GET", target).status, 404) << target;
    // An upload names its object in the query, so a POST with the name in the path matches no
    // route. The next one does match the route and fails for the missing parameter, hence 400.
    EXPECT_EQ(send("POST", "/v0/b/b/o/name", "x").status, 404);
    EXPECT_EQ(send("POST", "/v0/b/b/o", "x").status, 400);  // no name
}

TEST_P(ObjectRoutesTest, BodyLimitIsSixteenMebibytes) {
    const server::Route* route = router_.find("POST", "/v0/b/b/o");
    // This has to be an ASSERT, because the route is dereferenced below.
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->maxBody, size_t{16} << 20);
    // Exactly 16 MiB, 16,777,216 bytes, is still accepted; the limit is inclusive.
    EXPECT_EQ(upload("b", "big", std::string(size_t{16} << 20, 'z')).status, 200);
    EXPECT_EQ(metadata("b", "big")["size"], std::to_string(size_t{16} << 20));
    // The handler holds the limit on its own as well.
    server::Request r;
    // The request is built by hand and given straight to the handler, so no check of maxBody on
    // the way can answer for it. The query is filled in as already decoded pairs.
    r.method = "POST";
    r.path = "/v0/b/b/o";
    r.query = {{"name", "bigger"}};
    // One byte over the limit, 16,777,217 in all.
    r.body.assign((size_t{16} << 20) + 1, 'z');
    EXPECT_EQ(route->handler(r).status, 413);
    // The refused upload must leave no record behind.
    EXPECT_EQ(send("GET", "/v0/b/b/o/bigger").status, 404);
}

using ObjectStoreReopen = cloudtest::CloudTest;

TEST_F(ObjectStoreReopen, ObjectsSurviveAndOnlyOldLeftoversAreSwept) {
    open();
    ASSERT_EQ(send("POST", "/v0/b/b/o?name=keep", "kept").status, 200);
    service_.reset();
    const auto objects = dir_.path() / "cloud" / "objects";
    // The list of names is kept, not just its length, so the end of the test can tell that the
    // surviving file is the same one.
    const std::vector<std::string> before = cloudtest::filesBelow(objects);
    ASSERT_EQ(before.size(), 1u);
    // What an interrupted upload leaves: a partial temporary, or a file no row points at. Another
    // instance's upload in progress looks the same, so opening the store sweeps none of it.
    std::ofstream(objects / ".deadbeef.part") << "half";
    std::ofstream(objects / "..fedcba9876543210fedcba9876543210.obj.tmp.4242.0") << "half";
    std::ofstream(objects / "0123456789abcdef0123456789abcdef.obj") << "orphan";

    open();
    EXPECT_EQ(send("GET", "/v0/b/b/o/keep?alt=media").body, "kept");
    // Four files are the kept object and the three leftovers written above.
    EXPECT_EQ(cloudtest::filesBelow(objects).size(), 4u);

    // The periodic sweep, on a clock that moves: within the hour everything stays, after it only
    // the object a row names.
    server::storage::FileBlobs blobs(dir_.path());
    // The clock starts at real time because the files above were just written at real time, and
    // their age is measured against it.
    std::int64_t now = base::unixSeconds();
    server::storage::SweepOptions options;
    // The lambda holds a reference, so each change to the variable below is what the sweeper sees
    // next. The variable is declared before the sweeper and so outlives it.
    options.nowSeconds = [&now] { return now; };
    server::storage::BlobSweeper sweeper(blobs, {service_->objectSweepJob()}, options);
    now += 30 * 60;
    ASSERT_TRUE(sweeper.sweepOnce());
    EXPECT_EQ(cloudtest::filesBelow(objects).size(), 4u);
    // 30 and 31 minutes make 61, just past the hour.
    now += 31 * 60;
    auto swept = sweeper.sweepOnce();
    ASSERT_TRUE(swept) << swept.error().message;
    // The two counts add up to the three leftovers; the kept object is in neither.
    EXPECT_EQ(swept->unfinished, 1u);
    EXPECT_EQ(swept->unreferenced, 2u);
    EXPECT_EQ(cloudtest::filesBelow(objects), before);
    EXPECT_EQ(send("GET", "/v0/b/b/o/keep?alt=media").body, "kept");
}

using CloudServiceOpen = cloudtest::CloudTest;

TEST_F(CloudServiceOpen, RefusesBadOptions) {
    using server::cloud::CloudWrites;
    // The first options ask for signed-in writes but give no verifier to check a token with; the
    // second set no data folder. Both must fail when the service is opened, not at the first
    // request.
    for (const server::cloud::CloudOptions& options :
         {server::cloud::CloudOptions{dir_.path(), CloudWrites::signedIn, nullptr}, server::cloud::CloudOptions{}}) {
        auto opened = server::cloud::CloudService::open(options);
        ASSERT_FALSE(opened);
        EXPECT_FALSE(opened.error().message.empty());
    }
}

}  // namespace
