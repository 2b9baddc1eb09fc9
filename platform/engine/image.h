#pragma once
// RGBA8 images: what the screen reads back as, and PNG encode/decode (libspng). Pure; any thread.
//
// Decoding checks the PNG's header against limits before it allocates anything for the pixels:
// a file that claims more pixels than the limits allow, or far more than its own bytes could
// inflate to (deflate packs at most 1032 bytes into one), fails at once, so neither a bomb nor a
// truncated file that claims a huge size costs more memory than the limits say.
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
    // Halved (each pixel the mean of a 2 x 2 block) as often as the result stays at least
    // minWidth x minHeight; unchanged when already smaller. A picture shown small keeps what can
    // show and gives up memory it cannot use.
    Image halvedDownTo(int minWidth, int minHeight) const;
};

// What a decode may allocate: the largest width, height and pixel count it accepts.
struct ImageLimits {
    int maxWidth;
    int maxHeight;
    std::uint64_t maxPixels;
};
// Screens, captures and test pictures: up to 8192 on a side.
inline constexpr ImageLimits kDefaultImageLimits{8192, 8192, 8192ull * 8192ull};
// Game thumbnails are 576 x 1024 screenshots; this allows a few times that in either orientation
// (at most 9.4 MB of RGBA pixels per picture).
inline constexpr ImageLimits kThumbnailImageLimits{4096, 4096, 4ull * 576 * 1024};

// The row filter the PNG encoder applies before compressing: Adaptive tries every filter on each
// row and keeps the best guess (libspng's default; most of the encoding time), None stores the
// rows as they are (for flat-shaded renders about as small, in a fraction of the time).
enum class PngFilter { Adaptive, None };

// Compression level 0..9 of zlib; 6 unless a benchmark says otherwise.
Result<std::string> encodePng(const Image& image, int compressionLevel = 6, PngFilter filter = PngFilter::Adaptive);
// Fails with a one-line reason for bytes that are not a PNG, a header beyond limits, a header that
// claims more pixels than the bytes can hold, or a picture that is cut short or corrupt.
Result<Image> decodePng(std::string_view bytes, const ImageLimits& limits = kDefaultImageLimits);

struct ImageSize {
    int width = 0;
    int height = 0;
};
// What decodePng would say of a file from its first bytes (the signature and header, 33 bytes
// are enough) and its whole size, without decoding it: the same refusals for bytes that are not a
// PNG, a header beyond limits, or a header that claims more pixels than fileBytes can hold. A file
// it accepts can still be corrupt further on.
Result<ImageSize> checkPngHeader(std::string_view head, std::uint64_t fileBytes,
                                 const ImageLimits& limits = kDefaultImageLimits);

}  // namespace engine
