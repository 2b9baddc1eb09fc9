#pragma once
// RGBA8 images: what the screen reads back as, and PNG encode/decode (libspng). Pure; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/result.h"

namespace engine {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

    static Image filled(int width, int height, Vec4 colour);
    bool empty() const { return width == 0 || height == 0; }
    Vec4 pixel(int x, int y) const;
    // Bilinear sample at normalised coordinates u, v in [0, 1] (clamped), v = 0 at the top.
    Vec4 sampleBilinear(float u, float v) const;
    // A new image of the given size, each pixel sampled bilinearly.
    Image resized(int width, int height) const;
};

// The row filter the PNG encoder applies before compressing: Adaptive tries every filter on each
// row and keeps the best guess (libspng's default; most of the encoding time), None stores the
// rows as they are (for flat-shaded renders about as small, in a fraction of the time).
enum class PngFilter { Adaptive, None };

// Compression level 0..9 of zlib; 6 unless a benchmark says otherwise.
Result<std::string> encodePng(const Image& image, int compressionLevel = 6, PngFilter filter = PngFilter::Adaptive);
// Refuses images wider or taller than maxSide pixels (decompression bombs).
Result<Image> decodePng(std::string_view bytes, int maxSide = 8192);

}  // namespace engine
