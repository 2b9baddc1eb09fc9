#include "editor/scale_texture.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace editor {
namespace {

__extension__ typedef unsigned __int128 Uint128;  // GCC's and Clang's; one multiply instruction on x86-64

// One axis of the sampling: for each target position, the two source indices (already clamped)
// and their integer weights, which sum to `denominator`.
//
// Source position of target index t: s = t * S / T - 0.5 = (2tS - T) / (2T). Reduced by
// g = gcd(2S, T), which divides both 2tS - T and 2T, the fraction's denominator is 2T / g.
struct Axis {
    std::vector<std::uint32_t> first;   // source index of the lower sample
    std::vector<std::uint32_t> second;  // source index of the upper sample
    std::vector<std::uint32_t> w1;      // weight of the upper sample; the lower one has denominator - w1
    std::uint32_t denominator = 1;

    Axis(int sourceSize, int targetSize) {
        const std::int64_t s = sourceSize;
        const std::int64_t t = targetSize;
        const std::int64_t g = std::gcd(2 * s, t);
        const std::int64_t den = 2 * t / g;
        denominator = static_cast<std::uint32_t>(den);
        first.resize(static_cast<size_t>(targetSize));
        second.resize(static_cast<size_t>(targetSize));
        w1.resize(static_cast<size_t>(targetSize));
        for (std::int64_t i = 0; i < t; ++i) {
            const std::int64_t num = (2 * i * s - t) / g;  // position * den
            // floor division for a numerator that may be negative (only at the first position)
            const std::int64_t lower = num >= 0 ? num / den : -((-num + den - 1) / den);
            const std::int64_t frac = num - lower * den;
            const auto clampIndex = [&](std::int64_t k) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(k, 0, s - 1)); };
            first[static_cast<size_t>(i)] = clampIndex(lower);
            second[static_cast<size_t>(i)] = clampIndex(lower + 1);
            w1[static_cast<size_t>(i)] = static_cast<std::uint32_t>(frac);
        }
    }
};

// Exact floor(n / d) for every 32-bit n, by one multiplication (Lemire, Kaser and Kurz, "Faster
// remainder by direct computation", 2019): c = ceil(2^64 / d).
struct Divider {
    std::uint64_t c = 0;
    int shift = -1;  // d a power of two: a shift instead
    explicit Divider(std::uint64_t d) {
        if ((d & (d - 1)) == 0) {
            shift = 0;
            while ((std::uint64_t{1} << shift) < d) ++shift;
        } else {
            c = UINT64_C(0xFFFFFFFFFFFFFFFF) / d + 1;
        }
    }
    std::uint32_t operator()(std::uint32_t n) const {
        if (shift >= 0) return n >> shift;
        return static_cast<std::uint32_t>((static_cast<Uint128>(c) * n) >> 64);
    }
};

// Blends source row `row` horizontally into out (4 channels a target pixel, scale x.denominator).
void blendRow(const engine::Image& src, std::uint32_t row, const Axis& x, std::vector<std::uint32_t>& out) {
    const std::uint8_t* line = src.rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(src.width) * 4;
    const std::uint32_t den = x.denominator;
    const size_t n = x.first.size();
    std::uint32_t* o = out.data();
    for (size_t i = 0; i < n; ++i) {
        const std::uint8_t* a = line + static_cast<size_t>(x.first[i]) * 4;
        const std::uint8_t* b = line + static_cast<size_t>(x.second[i]) * 4;
        const std::uint32_t wb = x.w1[i];
        const std::uint32_t wa = den - wb;
        o[0] = a[0] * wa + b[0] * wb;
        o[1] = a[1] * wa + b[1] * wb;
        o[2] = a[2] * wa + b[2] * wb;
        o[3] = a[3] * wa + b[3] * wb;
        o += 4;
    }
}

}  // namespace

engine::Image scaleTexture(const engine::Image& source, int targetWidth, int targetHeight) {
    engine::Image out;
    out.width = std::max(targetWidth, 0);
    out.height = std::max(targetHeight, 0);
    out.rgba.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
    if (out.rgba.empty() || source.empty() ||
        source.rgba.size() != static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 4)
        return out;

    const Axis x(source.width, targetWidth);
    const Axis y(source.height, targetHeight);
    const std::uint64_t den = std::uint64_t{x.denominator} * y.denominator;
    const size_t rowValues = static_cast<size_t>(targetWidth) * 4;
    // The blended source rows of the current target row, lower and upper. Target rows walk the
    // source downwards, so a row is blended once: the upper row of one target row is often the
    // lower (or again the upper) row of the next.
    std::vector<std::uint32_t> lowerRow(rowValues), upperRow(rowValues);
    std::int64_t lowerHas = -1, upperHas = -1;

    // A value v = H0 * (dy - w) + H1 * w lies in [0, 255 * den]; the pixel is floor((2v + den) / (2den)).
    const bool fits32 = 511 * den < (std::uint64_t{1} << 32);
    const Divider divide(2 * den);
    std::uint8_t* o = out.rgba.data();
    for (int ty = 0; ty < targetHeight; ++ty) {
        const std::int64_t r0 = y.first[static_cast<size_t>(ty)];
        const std::int64_t r1 = y.second[static_cast<size_t>(ty)];
        const std::uint32_t wb = y.w1[static_cast<size_t>(ty)];
        const std::uint32_t wa = y.denominator - wb;
        if (lowerHas != r0 && upperHas == r0) {
            std::swap(lowerRow, upperRow);
            std::swap(lowerHas, upperHas);
        }
        if (lowerHas != r0) {
            blendRow(source, static_cast<std::uint32_t>(r0), x, lowerRow);
            lowerHas = r0;
        }
        if (r1 != r0 && upperHas != r1) {
            blendRow(source, static_cast<std::uint32_t>(r1), x, upperRow);
            upperHas = r1;
        }
        const std::vector<std::uint32_t>* lower = &lowerRow;
        const std::vector<std::uint32_t>* upper = r1 == r0 ? &lowerRow : &upperRow;
        const std::uint32_t* h0 = lower->data();
        const std::uint32_t* h1 = upper->data();
        if (fits32) {
            const std::uint32_t bias = static_cast<std::uint32_t>(den);
            for (size_t i = 0; i < rowValues; ++i)
                o[i] = static_cast<std::uint8_t>(divide(2 * (h0[i] * wa + h1[i] * wb) + bias));
        } else {
            const std::uint64_t twoDen = 2 * den;
            for (size_t i = 0; i < rowValues; ++i)
                o[i] = static_cast<std::uint8_t>((2 * (std::uint64_t{h0[i]} * wa + std::uint64_t{h1[i]} * wb) + den) /
                                                 twoDen);
        }
        o += rowValues;
    }
    return out;
}

}  // namespace editor
