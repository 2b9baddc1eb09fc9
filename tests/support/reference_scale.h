#pragma once
// The thumbnail's resampling read straight off its definition, for checking the fast one against:
// target pixel (x, y) samples the source bilinearly at u = x / width, v = y / height (not at pixel
// centres), v = 0 the first stored row, edges clamped, each channel rounded half up. Computed in
// double precision, so it is exact whenever the source to target ratio is a dyadic fraction (as
// 1080 / 576 and 1920 / 1024 are).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/engine/image.h"

namespace testsupport {

inline engine::Image referenceBilinear(const engine::Image& src, int tw, int th) {
    engine::Image out;
    out.width = tw;
    out.height = th;
    out.rgba.resize(static_cast<size_t>(tw) * th * 4);
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, src.width - 1);
        y = std::clamp(y, 0, src.height - 1);
        return static_cast<double>(src.rgba[(static_cast<size_t>(y) * src.width + x) * 4 + c]);
    };
    for (int i = 0; i < tw * th; ++i) {
        const int x = i % tw, y = i / tw;
        const double u = static_cast<double>(x) / tw, v = static_cast<double>(y) / th;
        const double fx = u * src.width - 0.5, fy = v * src.height - 0.5;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const double tx = fx - x0, ty = fy - y0;
        for (int c = 0; c < 4; ++c) {
            const double top = at(x0, y0, c) * (1 - tx) + at(x0 + 1, y0, c) * tx;
            const double bottom = at(x0, y0 + 1, c) * (1 - tx) + at(x0 + 1, y0 + 1, c) * tx;
            out.rgba[static_cast<size_t>(i) * 4 + c] =
                static_cast<uint8_t>(std::floor(top * (1 - ty) + bottom * ty + 0.5));
        }
    }
    return out;
}

}  // namespace testsupport
