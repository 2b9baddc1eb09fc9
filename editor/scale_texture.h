#pragma once
// The thumbnail's resampling, as the save controller defines it: target pixel i, at x = i mod
// targetWidth and y = i / targetWidth, is the bilinear sample of the source at the normalised
// coordinates u = x / targetWidth and v = y / targetHeight, with v = 0 at the first stored row (the
// top, as Image stores rows), texel centres at (k + 0.5) / size, and samples beyond the edge taking
// the edge pixel (clamp wrap mode). The source is stretched to the target whatever its aspect
// ratio.
//
// The blend is exact: the weights are the rational fractions that u and v give, every channel is
// blended in integers and rounded half up, so the result is the one exact real arithmetic gives
// (no float error, the same on every machine). Column positions and weights are computed once per
// image, each source row's horizontal blend once per row, and nothing is clamped inside the loops.
// Pure; any thread.
#include "platform/engine/image.h"

namespace editor {

// A new image of targetWidth × targetHeight in the source's format (RGBA8). An empty source or a
// target side below 1 gives an empty image of that size (no pixels when a side is below 1).
engine::Image scaleTexture(const engine::Image& source, int targetWidth, int targetHeight);

}  // namespace editor
