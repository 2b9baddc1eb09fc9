/*
 * Feeds compressed bodies to decodeContent(), which replaces the string it is given, and checks
 * the status for intact, oversized, unknown and damaged input.
 */
#include <gtest/gtest.h>

#include <random>

#include "server/content_decoding.h"
#include "tests/server/server_fixture.h"

namespace server {
namespace {

TEST(ContentDecoding, DecodesGzipAndDeflateWithinTheLimit) {
    const std::string text = "name=Castle_CustomLevel&data=" + std::string(5000, 'z') + "end";
    for (const auto& [encoding, body] : {std::pair{"gzip", test::gzip(text)}, std::pair{"Deflate", test::zlibDeflate(text)},
                                         std::pair{"identity", text}, std::pair{"", text}}) {
        std::string b = body;
        // The limit equals the decoded size exactly, which is still allowed.
        EXPECT_EQ(decodeContent(encoding, b, text.size()), DecodeStatus::ok) << encoding;
        EXPECT_EQ(b, text) << encoding;
        b = body;
        if (std::string(encoding) == "gzip" || std::string(encoding) == "Deflate") {
            // One byte less is too much, and the body must then stay compressed as it was.
            EXPECT_EQ(decodeContent(encoding, b, text.size() - 1), DecodeStatus::tooLarge) << encoding;
            EXPECT_EQ(b, body);
        }
    }
    std::string b = "x";
    EXPECT_EQ(decodeContent("br", b, 100), DecodeStatus::unsupported);
}

TEST(ContentDecoding, RefusesDamagedStreams) {
    const std::string good = test::gzip(std::string(3000, 'q') + "tail");
    std::string crcBroken = good;
    // A gzip stream ends in four CRC bytes and four length bytes, so the sixth byte from the end
    // lies in the checksum while the data stays intact.
    crcBroken[crcBroken.size() - 6] ^= 1;
    const std::vector<std::string> bad = {"", "\x1f\x8b", good.substr(0, good.size() / 2), good.substr(0, good.size() - 1),
                                          good + "extra", crcBroken, "plain text, not gzip"};
    for (const auto& body : bad) {
        std::string b = body;
        EXPECT_EQ(decodeContent("gzip", b, 1 << 20), DecodeStatus::malformed) << body.size();
    }
    // Random damage must end (no hang) and never read out of bounds (run under ASan).
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        std::string b = good;
        // Damage starts after the ten bytes of the fixed gzip header, so that it reaches the
        // compressed data instead of failing at once.
        for (int e = 0; e < 4; ++e) b[10 + rng() % (b.size() - 10)] = static_cast<char>(rng());
        b.resize(rng() % (b.size() + 1));
        const DecodeStatus s = decodeContent(rng() % 2 ? "gzip" : "deflate", b, 1 << 16);
        // Both encodings are known, so whatever the damage, only this status is ruled out.
        EXPECT_NE(s, DecodeStatus::unsupported);
    }
}

}  // namespace
}  // namespace server
