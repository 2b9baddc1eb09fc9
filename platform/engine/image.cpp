/*
 * Holds pictures as tightly packed 8-bit RGBA rows, four bytes per pixel, and fills, samples,
 * shrinks and converts them to and from PNG through libspng. Scaling goes through float colours in
 * 0 to 1, except for halving, which averages the bytes directly. Both PNG reading functions share
 * one path: a context is set up with the limits, then the header is checked, and only a full
 * decode goes on to allocate pixels. Failures come back as error results with a message.
 */
#include "platform/engine/image.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine {
namespace {

// Lets the smart pointer free the context on each return path, including the early error returns.
struct CtxDeleter {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

// Deflate's largest expansion: one byte of stream can stand for at most this many bytes of data.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Samples stored per pixel in the PNG stream, used to estimate its inflated size. An indexed pixel
// counts as one because the stream holds palette indices, not colours.
uint32_t channelsOf(uint8_t colourType) {
    switch (colourType) {
        case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return 1;  // greyscale, indexed
    }
}

// Clamping first keeps the result within a byte. Rounding is to nearest: 0.5 becomes 127.5 and
// then 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Image Image::filled(int width, int height, Vec4 c) {
    Image img;
    img.width = width;
    img.height = height;
    // The sides are widened before multiplying, so a large picture doesn't overflow int.
    img.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
    for (size_t i = 0; i < img.rgba.size(); i += 4) std::copy(px, px + 4, img.rgba.begin() + static_cast<long>(i));
    return img;
}

// Coordinates outside the picture take the nearest edge pixel: with width 4, x = -1 reads column 0
// and x = 4 reads column 3. The picture must have at least one pixel, since the clamp needs its
// upper bound to be no lower than 0.
Vec4 Image::pixel(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return Vec4(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]) / 255.0f;
}

Vec4 Image::sampleBilinear(float u, float v) const {
    // Pixel centres lie at half positions, hence the shift by 0.5. With width 4, u = 0.5 gives
    // 1.5, an equal blend of columns 1 and 2.
    const float fx = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(width) - 0.5f;
    const float fy = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(height) - 0.5f;
    // Floor, not a plain cast, because the position can be -0.5 at the edge. That gives column -1
    // and weight 0.5, and both neighbours clamp to column 0; truncation would give a negative
    // weight.
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0);
    const float ty = fy - static_cast<float>(y0);
    const Vec4 a = glm::mix(pixel(x0, y0), pixel(x0 + 1, y0), tx);
    const Vec4 b = glm::mix(pixel(x0, y0 + 1), pixel(x0 + 1, y0 + 1), tx);
    return glm::mix(a, b, ty);
}

// Samples at the centre of each target pixel, so an unchanged size maps pixels onto themselves.
// Each result blends at most four source pixels: going from width 8 to 2, the first column blends
// columns 1 and 2 and ignores 0 and 3. Halving first avoids such gaps.
Image Image::resized(int w, int h) const {
    Image out;
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Vec4 c = sampleBilinear((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                                          (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            out.rgba[i] = toByte(c.r);
            out.rgba[i + 1] = toByte(c.g);
            out.rgba[i + 2] = toByte(c.b);
            out.rgba[i + 3] = toByte(c.a);
        }
    }
    return out;
}

Image Image::halvedDownTo(int minWidth, int minHeight) const {
    Image out = *this;
    // Both sides must stay at or above their minimum after the step. From 100 x 60 with minimum 20
    // x 20 it stops at 50 x 30, since 25 x 15 would be too low. The tests against 2 keep a side
    // from reaching zero when the minimum is zero. A picture already too small is returned as a
    // plain copy.
    while (out.width / 2 >= minWidth && out.height / 2 >= minHeight && out.width >= 2 && out.height >= 2) {
        Image half;
        half.width = out.width / 2;
        half.height = out.height / 2;
        half.rgba.resize(static_cast<size_t>(half.width) * static_cast<size_t>(half.height) * 4);
        const size_t srcRow = static_cast<size_t>(out.width) * 4;
        for (int y = 0; y < half.height; ++y) {
            const uint8_t* top = out.rgba.data() + static_cast<size_t>(2 * y) * srcRow;
            const uint8_t* bottom = top + srcRow;
            uint8_t* dst = half.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(half.width) * 4;
            // Each step covers a 2 x 2 block, so the source pointers move two pixels and the
            // target one. The sums are done in int, and adding 2 rounds to nearest: 1, 2, 2, 2
            // gives 9 / 4 = 2. With an odd side, the last column or row is left out.
            for (int x = 0; x < half.width; ++x, top += 8, bottom += 8, dst += 4)
                for (int c = 0; c < 4; ++c)
                    dst[c] = static_cast<uint8_t>((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) / 4);
        }
        out = std::move(half);
    }
    return out;
}

Result<std::string> encodePng(const Image& image, int compressionLevel, PngFilter filter) {
    // The encoder is given the buffer's own length, so the size must match the dimensions exactly.
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return Error{"cannot encode an empty or malformed image"};
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return Error{"out of memory"};
    // Makes the library collect its output in memory, which fetching the buffer below depends on.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, compressionLevel);
    if (filter == PngFilter::None) spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.width);
    ihdr.height = static_cast<uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    int rc = spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (rc != 0) return Error{std::string("PNG encode failed: ") + spng_strerror(rc)};
    size_t size = 0;
    int err = 0;
    // Ownership of the buffer passes to the caller here, so it is copied into the string and then
    // released with free, separately from the context.
    void* buf = spng_get_png_buffer(ctx.get(), &size, &err);
    if (!buf) return Error{std::string("PNG encode failed: ") + spng_strerror(err)};
    std::string out(static_cast<const char*>(buf), size);
    std::free(buf);
    return out;
}

namespace {

// Reads the header into ihdr and applies every refusal decodePng makes before it decodes.
Result<void> readHeader(spng_ctx* ctx, const ImageLimits& limits, std::uint64_t fileBytes, spng_ihdr& ihdr) {
    int rc = spng_get_ihdr(ctx, &ihdr);
    // These two codes result from the side limits set on the context, and get their own message so
    // that an oversized picture isn't reported as not being a PNG.
    if (rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT)
        return Error{"PNG image too large: over " + std::to_string(limits.maxWidth) + " x " +
                     std::to_string(limits.maxHeight) + " pixels"};
    if (rc != 0) return Error{std::string("not a PNG image: ") + spng_strerror(rc)};
    // Widened to 64 bits, as 65536 x 65536 would wrap to 0 in 32. Each side can be within its
    // limit while the product is not.
    const std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
    if (pixels > limits.maxPixels)
        return Error{"PNG image too large: " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
                     " pixels"};
    // The pixel data inflates to at least width x height x bits per pixel; deflate cannot make
    // more than 1032 bytes of one byte, so a file claiming more than that is cut short or forged.
    const std::uint64_t bitsPerPixel = std::uint64_t{channelsOf(ihdr.color_type)} * ihdr.bit_depth;
    const std::uint64_t leastInflated = pixels * bitsPerPixel / 8;
    // For example, 1000 x 1000 in 8-bit RGBA needs 4,000,000 bytes. A 1000-byte file allows
    // 1,033,024 and is refused; a 4000-byte file allows 4,129,024 and passes.
    if (leastInflated > std::uint64_t{kMaxDeflateRatio} * fileBytes + 1024)
        return Error{"PNG image data too short for " + std::to_string(ihdr.width) + " x " +
                     std::to_string(ihdr.height) + " pixels"};
    return {};
}

// Returns a null context when allocation fails, which callers test for. The library reads from the
// given bytes in place, so they must outlive the context.
Ctx decoderFor(std::string_view bytes, const ImageLimits& limits) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return ctx;
    spng_set_image_limits(ctx.get(), static_cast<uint32_t>(limits.maxWidth), static_cast<uint32_t>(limits.maxHeight));
    spng_set_chunk_limits(ctx.get(), 1u << 24, 1u << 26);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    return ctx;
}

}  // namespace

// The head can be just the start of a file, while fileBytes is the length of the whole, which the
// compression ratio test needs. No pixels are decoded.
Result<ImageSize> checkPngHeader(std::string_view head, std::uint64_t fileBytes, const ImageLimits& limits) {
    Ctx ctx = decoderFor(head, limits);
    if (!ctx) return Error{"out of memory"};
    spng_ihdr ihdr{};
    if (auto ok = readHeader(ctx.get(), limits, fileBytes, ihdr); !ok) return ok.error();
    return ImageSize{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
}

Result<Image> decodePng(std::string_view bytes, const ImageLimits& limits) {
    Ctx ctx = decoderFor(bytes, limits);
    if (!ctx) return Error{"out of memory"};
    spng_ihdr ihdr{};
    // Must come before the resize below, so that a header claiming a huge picture is refused
    // before memory is reserved for it.
    if (auto ok = readHeader(ctx.get(), limits, bytes.size(), ihdr); !ok) return ok.error();
    size_t size = 0;
    // Asks for the size in RGBA8, the layout decoded into whatever colour type the file uses.
    int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    if (rc != 0) return Error{std::string("PNG decode failed: ") + spng_strerror(rc)};
    Image img;
    img.width = static_cast<int>(ihdr.width);
    img.height = static_cast<int>(ihdr.height);
    img.rgba.resize(size);
    rc = spng_decode_image(ctx.get(), img.rgba.data(), size, SPNG_FMT_RGBA8, 0);
    if (rc != 0) return Error{std::string("PNG decode failed: ") + spng_strerror(rc)};
    return img;
}

}  // namespace engine
