/*
 * Runs the form parser over hand-written bodies, one after another: a well-formed form, binary
 * data, malformed bodies and random damage. The tests call parseMultipart with a boundary given
 * directly; multipartBoundary, which extracts one from a Content-Type value, is tested by itself.
 * A result is checked for success before its parts are read, and a refusal must carry a message in
 * the table of malformed bodies. The well-formed sample also serves as the starting point of the
 * random edits, so changing it changes both tests.
 */
#include <gtest/gtest.h>

#include <random>

#include "server/forms/multipart.h"

namespace server::forms {
namespace {

// The inner line "--XyNotTheBoundary" follows a CRLF and shares "--Xy" with the real delimiter, so
// a parser that stops at a partial match would cut the file short. The second part has a
// lower-case header name and an escaped quote in its file name.
const std::string kForm =
    "preamble to ignore\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"action\"\r\n\r\n"
    "level upload\r\n"
    "--XyZ\r\n"
    "content-disposition: form-data; name=\"file\"; filename=\"AB\\\"C.xml\"\r\n"
    "Content-Type: text/xml\r\n\r\n"
    "<level>\r\n--XyNotTheBoundary</level>\r\n"
    "--XyZ--\r\nepilogue";

TEST(Multipart, ReadsFieldsAndFileParts) {
    auto r = parseMultipart(kForm, "XyZ");
    ASSERT_TRUE(r) << r.error().message;
    const auto& parts = *r;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "action");
    EXPECT_FALSE(parts[0].fileName);
    EXPECT_EQ(parts[0].data, "level upload");
    EXPECT_EQ(parts[1].name, "file");
    EXPECT_EQ(parts[1].fileName, "AB\"C.xml");
    EXPECT_EQ(parts[1].contentType, "text/xml");
    // The CRLF inside the data stays, while the one just before "--XyZ--" belongs to the delimiter
    // and is dropped.
    EXPECT_EQ(parts[1].data, "<level>\r\n--XyNotTheBoundary</level>");
}

TEST(Multipart, KeepsBinaryDataExactly) {
    // The explicit length keeps the two NULs: 8 signature bytes, 2 NULs and the 4 bytes "\r\n--"
    // make 14. That ending looks like the start of a delimiter and is followed at once by the real
    // one.
    const std::string data("\x89PNG\r\n\x1a\n\0\0\r\n--", 14);
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"g.png\"\r\n\r\n" + data +
                             "\r\n--b--\r\n";
    auto r = parseMultipart(body, "b");
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].data, data);
}

TEST(Multipart, BoundaryFromContentType) {
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(multipartBoundary("Multipart/Form-Data; charset=utf-8; boundary=\"a b:c\""), "a b:c");
    EXPECT_EQ(multipartBoundary("multipart/form-data"), std::nullopt);
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary="), std::nullopt);
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=\"unclosed"), std::nullopt);
    // RFC 2046 allows at most 70 characters in a boundary, so 71 is the shortest length to refuse.
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=" + std::string(71, 'b')), std::nullopt);
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=a\x01z"), std::nullopt);
    EXPECT_EQ(multipartBoundary("application/x-www-form-urlencoded; boundary=abc"), std::nullopt);
}

TEST(Multipart, RefusesMalformedBodies) {
    // Opens a valid part up to its data. Its first 5 characters are "--b\r\n", which the "junk
    // after boundary" case cuts off with substr(5) to put "--bjunk\r\n" in their place.
    const std::string head = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"no boundary", "just text"},
        {"never closed", head + "data without an end"},
        {"headers never end", "--b\r\nContent-Disposition: form-data; name=\"f\""},
        {"no disposition", "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--"},
        {"no name", "--b\r\nContent-Disposition: form-data; filename=\"x\"\r\n\r\nx\r\n--b--"},
        {"not form-data", "--b\r\nContent-Disposition: attachment; name=\"f\"\r\n\r\nx\r\n--b--"},
        {"unclosed quote", "--b\r\nContent-Disposition: form-data; name=\"f\r\n\r\nx\r\n--b--"},
        {"header without colon", "--b\r\nContent-Disposition form-data\r\n\r\nx\r\n--b--"},
        {"junk after boundary", "--bjunk\r\n" + head.substr(5) + "x\r\n--b--"},
        {"huge part header", "--b\r\nX: " + std::string(kMaxPartHeaderBytes + 10, 'h') + "\r\n\r\nx\r\n--b--"},
    };
    for (const auto& [what, body] : cases) {
        auto r = parseMultipart(body, "b");
        ASSERT_FALSE(r) << what;
        EXPECT_FALSE(r.error().message.empty()) << what;
    }
    std::string many;
    // The <= makes kMaxParts + 1 parts, each valid alone, so the count is what must cause the
    // refusal.
    for (std::size_t i = 0; i <= kMaxParts; ++i) many += head + "x\r\n";
    many += "--b--";
    EXPECT_FALSE(parseMultipart(many, "b"));
}

// Mutated and truncated forms must never crash or read outside the body (run under ASan).
TEST(Multipart, SurvivesMutatedInput) {
    std::mt19937 rng(12345);
    const std::string alphabet("-\r\n\"\\;=:bXyZ \x00\xff", 15);  // with its NUL
    for (int round = 0; round < 3000; ++round) {
        std::string body = kForm;
        const int edits = 1 + static_cast<int>(rng() % 8);
        // An erase can empty the body, and the next rng() % body.size() would then divide by zero.
        for (int e = 0; e < edits && !body.empty(); ++e) {
            const std::size_t at = rng() % body.size();
            switch (rng() % 3) {
                case 0: body[at] = alphabet[rng() % alphabet.size()]; break;
                case 1: body.erase(at, 1 + rng() % 6); break;
                default: body.insert(at, std::string(1 + rng() % 4, alphabet[rng() % alphabet.size()]));
            }
        }
        // The new length runs from 0 to the full size inclusive, so a round may end with an empty,
        // cut or uncut body.
        body.resize(rng() % (body.size() + 1));
        auto r = parseMultipart(body, "XyZ");
        // Refusal is an accepted outcome and gives an empty loop. On success the parts are copied
        // into a temporary vector, yet their data must still point into body, even when a part is
        // empty.
        for (const auto& p : r ? *r : std::vector<Part>{}) {
            EXPECT_GE(p.data.data(), body.data());
            EXPECT_LE(p.data.data() + p.data.size(), body.data() + body.size());
        }
    }
}

}  // namespace
}  // namespace server::forms
