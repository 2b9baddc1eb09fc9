#pragma once
// A real PNG whose header is rewritten to claim w x h (its CRC made good), its pixel data
// unchanged: what a decoder must judge by its limits before it trusts the header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

inline uint32_t pngCrc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string withClaimedSize(const std::string& png, uint32_t w, uint32_t h) {
    auto put = [](std::string& s, size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    std::string s = png;
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, CRC.
    put(s, 16, w);
    put(s, 20, h);
    put(s, 29, pngCrc32(std::string_view(s).substr(12, 17)));
    return s;
}

}  // namespace testsupport
