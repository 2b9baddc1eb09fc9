#pragma once
// How a screen's 3D view is lit and hazed: ambient light, the sky that cameras clearing to the sky
// show, and fog. Each screen has its own (Scene::renderSettings), starting from these defaults
// when it is built; app components may change them while it runs. Frame-loop thread only.
#include "platform/engine/math.h"

namespace engine {

struct RenderSettings {
    enum class FogMode { Linear, Exponential, ExponentialSquared };

    // Fog blends what is drawn towards fogColor with the distance from the camera: Linear from
    // fogStartDistance (none) to fogEndDistance (all fog); Exponential keeps exp(-density * d)
    // of the colour, ExponentialSquared exp(-(density * d)^2). The sky is not fogged.
    bool fog = false;
    Vec4 fogColor{0.5f, 0.5f, 0.5f, 1};
    FogMode fogMode = FogMode::Linear;
    float fogDensity = 0.01f;
    float fogStartDistance = 0;
    float fogEndDistance = 300;

    // Light that comes from everywhere: surfaces facing up get the sky colour, facing down the
    // ground colour, blended between; scaled by ambientIntensity and added to the lights.
    Vec4 ambientSkyColor{0.62f, 0.68f, 0.78f, 1};
    Vec4 ambientGroundColor{0.48f, 0.45f, 0.42f, 1};
    float ambientIntensity = 0.55f;

    // The sky: a gradient from the zenith to the horizon, and below the horizon the ground haze.
    Vec4 skyTopColor{0.22f, 0.46f, 0.82f, 1};
    Vec4 skyHorizonColor{0.78f, 0.87f, 0.96f, 1};
    Vec4 skyGroundColor{0.46f, 0.48f, 0.50f, 1};

    // Whether the 3D view is drawn multisampled, when the renderer was made with more than one
    // sample per pixel. Off, edges are stepped, and a software rasteriser (llvmpipe) draws a
    // frame in well under half the time. Snapshots (previews) are multisampled either way.
    bool multisampling = true;
};

}  // namespace engine
