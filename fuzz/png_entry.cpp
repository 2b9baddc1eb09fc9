#include <array>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "platform/engine/image.h"

namespace fuzz {
namespace {

std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t readBigEndian(const std::vector<char>& s, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(s[at + 3])};
}

// The bytes with every whole chunk's CRC made right: a mutation would otherwise almost always
// stop at the first CRC check, and the decoder behind it would never be reached. A vector of the
// exact size, so that AddressSanitizer sees a read past the end.
std::vector<char> withChunkCrcs(std::string_view input) {
    std::vector<char> png(input.begin(), input.end());
    std::size_t at = 8;  // past the signature
    while (at + 12 <= png.size()) {
        const std::uint64_t length = readBigEndian(png, at);
        if (length > png.size() - at - 12) break;
        const std::uint32_t crc = crc32(std::string_view(png.data() + at + 4, 4 + length));
        const std::size_t crcAt = at + 8 + length;
        for (int i = 0; i < 4; ++i) png[crcAt + i] = static_cast<char>(crc >> (24 - 8 * i));
        at = crcAt + 4;
    }
    return png;
}

}  // namespace

// A thumbnail as the hub gets it from the backend: the header check against the thumbnail limits,
// then the decode.
int fuzzPng(const std::uint8_t* data, std::size_t size) {
    const std::vector<char> png = withChunkCrcs(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view bytes(png.data(), png.size());
    const engine::ImageLimits& limits = engine::kThumbnailImageLimits;
    auto image = engine::decodePng(bytes, limits);
    if (!image.ok()) {
        fuzzCheck(!image.error().message.empty(), "a refused picture says why");
        return 0;
    }
    const auto w = static_cast<std::uint64_t>(image->width), h = static_cast<std::uint64_t>(image->height);
    fuzzCheck(image->width > 0 && image->height > 0, "a decoded picture has pixels");
    fuzzCheck(image->width <= limits.maxWidth && image->height <= limits.maxHeight, "within the side limits");
    fuzzCheck(w * h <= limits.maxPixels, "within the pixel limit");
    fuzzCheck(image->rgba.size() == w * h * 4, "four bytes a pixel");
    // Small pictures also go through the encoder and back unchanged.
    if (w * h <= 64 * 64) {
        auto encoded = engine::encodePng(*image, 1, engine::PngFilter::None);
        fuzzCheck(encoded.ok(), "a decoded picture encodes");
        auto again = engine::decodePng(*encoded, limits);
        fuzzCheck(again.ok() && again->width == image->width && again->height == image->height &&
                      again->rgba == image->rgba,
                  "an encoded picture decodes to the same pixels");
    }
    return 0;
}

}  // namespace fuzz
