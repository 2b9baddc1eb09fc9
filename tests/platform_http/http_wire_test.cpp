// What the HTTP client puts on the wire: methods, bodies, content types, form encoding and
// multipart layout, extra headers.
#include <fstream>

#include "platform/engine/files.h"
#include "tests/platform_http/http_test_fixture.h"

namespace test_http {
namespace {

using engine::HttpOutcome;
using engine::HttpRequest;

// Runs each request against a server that always answers 200, so the tests can concentrate on what
// was received. TearDown destroys the client before this server member goes away.
class WireFixture : public HttpFixture {
protected:
    LoopbackServer server{[](const RecordedRequest&) { return ServerAction::reply(200, "OK", "done"); }};

    // Returns the last recorded request. run() waits for the reply, and the server records a
    // request before answering it, so the last entry is the one just sent. An empty list fails the
    // test and yields a blank request, as back() needs at least one element.
    RecordedRequest send(HttpRequest rq) {
        const auto r = run(std::move(rq));
        EXPECT_EQ(r.outcome, HttpOutcome::Success) << r.error;
        const auto all = server.requests();
        EXPECT_FALSE(all.empty());
        return all.empty() ? RecordedRequest{} : all.back();
    }
};

TEST_F(WireFixture, UrlEncodedFormKeepsFieldOrderAndEncodesValues) {
    // The value holds characters that would break the form if sent raw: "&" and "=" would start
    // new fields and "+" would read as a space. They become %26, %3D and %2B, the space becomes
    // %20, and the empty field still appears as "empty=".
    const net::Fields fields = {{"name", "town_CustomLevel"}, {"data", "{\"a\":1} &=x+y"}, {"empty", ""}};
    const auto rq = send(HttpRequest::postForm(server.url("/upload.php"), fields));
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.target, "/upload.php");
    EXPECT_EQ(rq.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(rq.body, "name=town_CustomLevel&data=%7B%22a%22%3A1%7D%20%26%3Dx%2By&empty=");
    EXPECT_EQ(rq.header("content-length"), std::to_string(rq.body.size()));
    EXPECT_FALSE(rq.header("expect")) << "no 100-continue round trip";
}

TEST_F(WireFixture, LargeFormIsSentWithoutWaitingForContinue) {
    const std::string big(1'200'000, 'z');  // above the size at which curl would ask for 100-continue
    const auto rq = send(HttpRequest::postForm(server.url("/upload.php"), {{"data", big}}));
    EXPECT_EQ(rq.body, "data=" + big);
    EXPECT_FALSE(rq.header("expect"));
    // The length is known before sending, so the body goes out with a Content-Length and is not
    // chunked. The server drops chunked requests unanswered.
    EXPECT_FALSE(rq.header("transfer-encoding"));
}

TEST_F(WireFixture, EmptyFormSendsNoBody) {
    // Three ways to ask for a POST without content must look the same on the wire: length 0, no
    // content type, and the query string left in the URL.
    for (const auto& request : {HttpRequest::postEmpty(server.url("/api/addscore?username=town&score=1")),
                                HttpRequest::postForm(server.url("/api/addscore?username=town&score=1"), {}),
                                HttpRequest::postMultipart(server.url("/api/addscore?username=town&score=1"), {})}) {
        const auto rq = send(request);
        EXPECT_EQ(rq.method, "POST");
        EXPECT_EQ(rq.target, "/api/addscore?username=town&score=1");
        EXPECT_EQ(rq.header("content-length"), "0");
        EXPECT_FALSE(rq.header("content-type"));
        EXPECT_EQ(rq.body, "");
    }
}

// Splits a multipart body at its boundary into the raw parts (headers and content).
std::vector<std::string> multipartParts(const std::string& body, const std::string& boundary) {
    // For boundary X and body "--X\r\nA\r\n--X--", the search starts at 0, skips to 5, finds the
    // next delimiter's CRLF at 6 and stores "A". It then resumes at 8, sees "--" at 11 and stops.
    std::vector<std::string> parts;
    const std::string delim = "--" + boundary;
    size_t pos = body.find(delim);
    while (pos != std::string::npos) {
        pos += delim.size();
        // Two dashes right after the boundary mark the end of the whole body.
        if (body.compare(pos, 2, "--") == 0) break;
        pos += 2;  // CRLF after the delimiter
        // The CRLF before a delimiter belongs to the delimiter, so it is searched for together
        // with it and stays out of the part's content.
        const size_t next = body.find("\r\n" + delim, pos);
        // A part with no delimiter after it is dropped, so a body cut short shows up as a wrong
        // number of parts.
        if (next == std::string::npos) break;
        parts.push_back(body.substr(pos, next - pos));
        pos = next + 2;
    }
    return parts;
}

TEST_F(WireFixture, MultipartSendsTextFieldThenFilePartInOrder) {
    // Ten bytes including a CRLF, a NUL and values above 127, to show that file content passes
    // through unaltered. The length is given because of the NUL.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    const auto rq = send(HttpRequest::postMultipart(
        server.url("/uploadimage.php"),
        {HttpRequest::textPart("frameCount", "1234"), HttpRequest::filePart("file", png, "town.png", "image/png")}));
    const auto type = rq.header("content-type").value_or("");
    const std::string prefix = "multipart/form-data; boundary=";
    // Has to hold before going on, since the boundary is cut out of the header at this prefix's
    // length.
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    const auto parts = multipartParts(rq.body, type.substr(prefix.size()));
    ASSERT_EQ(parts.size(), 2u) << rq.body;
    EXPECT_EQ(parts[0], "Content-Disposition: form-data; name=\"frameCount\"\r\n\r\n1234");
    EXPECT_EQ(parts[1], "Content-Disposition: form-data; name=\"file\"; filename=\"town.png\"\r\n"
                        "Content-Type: image/png\r\n\r\n" + png);
    EXPECT_FALSE(rq.header("transfer-encoding"));
}

TEST_F(WireFixture, RawBodiesMethodsAndHeaders) {
    const auto file = tempDir() / "upload.bin";
    ASSERT_TRUE(engine::files::writeFileAtomic(file, std::string("raw\0file", 8)));
    struct Case {
        HttpRequest request;
        std::string method;
        std::string body;
        // nullopt requires that no Content-Type header is sent. The "no type" case passes an empty
        // type and expects just that.
        std::optional<std::string> contentType;
    };
    Case cases[] = {
        {HttpRequest::postBytes(server.url("/b"), "<level></level>", "text/xml"), "POST", "<level></level>", "text/xml"},
        {HttpRequest::postBytes(server.url("/b"), "no type", ""), "POST", "no type", std::nullopt},
        {HttpRequest::postFile(server.url("/uploadfile.php"), file, "application/octet-stream"), "POST",
         std::string("raw\0file", 8), "application/octet-stream"},
        {HttpRequest::put(server.url("/o"), "{\"k\":1}", "application/json"), "PUT", "{\"k\":1}", "application/json"},
        {HttpRequest::del(server.url("/o")), "DELETE", "", std::nullopt},
        {HttpRequest::get(server.url("/g")), "GET", "", std::nullopt},
    };
    for (auto& c : cases) {
        // Added to each method in turn, which is why the array is not const. The headers must go
        // out beside the content type without replacing it.
        c.request.header("Authorization", "Bearer t0k3n").header("X-Second", "2");
        const auto rq = send(c.request);
        EXPECT_EQ(rq.method, c.method);
        EXPECT_EQ(rq.body, c.body) << c.method;
        EXPECT_EQ(rq.header("content-type"), c.contentType) << c.method;
        EXPECT_EQ(rq.header("authorization"), "Bearer t0k3n") << c.method;
        EXPECT_EQ(rq.header("x-second"), "2") << c.method;
    }
}

TEST_F(WireFixture, UnreadableUploadFileFailsWithoutSending) {
    // The file is never created. run() is used directly because send() expects success, and the
    // empty request list shows that the file is read before anything is sent.
    const auto r = run(HttpRequest::postFile(server.url("/uploadfile.php"), tempDir() / "missing.bin", ""));
    EXPECT_EQ(r.outcome, HttpOutcome::DataProcessingFailure);
    EXPECT_EQ(r.error, engine::http_errors::kCannotReadFile);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WireFixture, HeaderWithLineBreakIsRefused) {
    auto request = HttpRequest::get(server.url("/g"));
    // Sent as it is, the CRLF would end the Authorization line and turn the rest into a second
    // header. The whole request must fail, with nothing reaching the server.
    request.header("Authorization", "Bearer x\r\nX-Injected: 1");
    const auto r = run(request);
    EXPECT_EQ(r.outcome, HttpOutcome::ConnectionFailure);
    EXPECT_EQ(r.error, engine::http_errors::kInvalidHeader);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WireFixture, PercentEncodedQueryArrivesUnchanged) {
    const auto rq = send(HttpRequest::get(server.url("/api/checkscorepergame?gamename=" + net::percentEncode("a/b c&d"))));
    // The server records the target without decoding it, so this also shows that the client does
    // not encode the URL a second time, which would turn %2F into %252F.
    EXPECT_EQ(rq.target, "/api/checkscorepergame?gamename=a%2Fb%20c%26d");
}

}  // namespace
}  // namespace test_http
