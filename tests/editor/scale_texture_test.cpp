// The thumbnail's resampling: the save controller's sampling (u = x / width, not pixel centres),
// exact to the last bit against straightforward per-pixel references.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "editor/components/ui_manager.h"
#include "editor/scale_texture.h"
#include "tests/support/reference_scale.h"

namespace {

using engine::Image;

Image randomImage(int w, int h, unsigned seed) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    std::mt19937 rng(seed);
    for (auto& b : img.rgba) b = static_cast<uint8_t>(rng());
    return img;
}

Image fromRows(int w, int h, std::vector<uint8_t> rgba) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba = std::move(rgba);
    return img;
}

// The same sampling in exact rationals, one pixel at a time: for ratios a double cannot hold.
Image rationalReference(const Image& src, int tw, int th) {
    Image out = fromRows(tw, th, std::vector<uint8_t>(static_cast<size_t>(tw) * th * 4));
    auto split = [](int64_t t, int64_t s, int64_t size, int64_t& lo, int64_t& hi, int64_t& frac, int64_t& den) {
        den = 2 * size;
        const int64_t num = 2 * t * s - size;  // position * den
        lo = num >= 0 ? num / den : -1;
        frac = num - lo * den;
        hi = std::min<int64_t>(lo + 1, s - 1);
        lo = std::clamp<int64_t>(lo, 0, s - 1);
    };
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            int64_t x0, x1, ax, dx, y0, y1, ay, dy;
            split(x, src.width, tw, x0, x1, ax, dx);
            split(y, src.height, th, y0, y1, ay, dy);
            for (int c = 0; c < 4; ++c) {
                auto p = [&](int64_t px, int64_t py) {
                    return static_cast<int64_t>(src.rgba[(static_cast<size_t>(py) * src.width + px) * 4 + c]);
                };
                const int64_t v = (p(x0, y0) * (dx - ax) + p(x1, y0) * ax) * (dy - ay) +
                                  (p(x0, y1) * (dx - ax) + p(x1, y1) * ax) * ay;
                const int64_t d = dx * dy;
                out.rgba[(static_cast<size_t>(y) * tw + x) * 4 + c] = static_cast<uint8_t>((2 * v + d) / (2 * d));
            }
        }
    return out;
}

TEST(ScaleTexture, SamplesAtXOverWidthFromTheTopRowAndRoundsHalfUp) {
    // Along x: u = x / 4 over [black, white] gives 0, 0, half way (127.5 rounds up), white.
    const Image row = fromRows(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    const Image wide = UIManager::ScaleTexture(row, 4, 1);
    std::vector<uint8_t> reds;
    for (int x = 0; x < 4; ++x) reds.push_back(wide.rgba[static_cast<size_t>(x) * 4]);
    EXPECT_EQ(reds, (std::vector<uint8_t>{0, 0, 128, 255}));
    EXPECT_EQ(wide.rgba[3], 255);
    // Along y: v = 0 is the first stored row (the top), so red stays on top.
    const Image column = fromRows(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    const Image tall = UIManager::ScaleTexture(column, 1, 4);
    EXPECT_EQ(tall.rgba[0], 255);
    EXPECT_EQ(tall.rgba[2], 0);
    EXPECT_EQ(tall.rgba[12], 0);
    EXPECT_EQ(tall.rgba[14], 255);
}

TEST(ScaleTexture, MatchesTheReferencesBitForBit) {
    const struct {
        int sw, sh, tw, th;
    } sizes[] = {
        {270, 480, 144, 256},  // the phone's 1080 x 1920 to 576 x 1024, a quarter of each side
        {72, 128, 576, 1024},  // enlarged eight times
        {576, 1024, 576, 1024},  // the same size: every pixel half way between four
        {64, 32, 576, 1024},   // the test renderer's screen: ratios of ninths and 32nds
        {333, 177, 57, 91},    // nothing in common
        {1, 1, 5, 3},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.tw << "x" << s.th);
        const Image src = randomImage(s.sw, s.sh, static_cast<unsigned>(s.sw * 31 + s.th));
        const Image fast = UIManager::ScaleTexture(src, s.tw, s.th);
        ASSERT_EQ(fast.width, s.tw);
        ASSERT_EQ(fast.height, s.th);
        EXPECT_TRUE(fast.rgba == rationalReference(src, s.tw, s.th).rgba);
        const bool dyadic = [](int a, int b) {
            const int q = b / std::gcd(a, b);
            return (q & (q - 1)) == 0;
        }(s.sw, s.tw) && [](int a, int b) {
            const int q = b / std::gcd(a, b);
            return (q & (q - 1)) == 0;
        }(s.sh, s.th);
        if (dyadic) {
            EXPECT_TRUE(fast.rgba == testsupport::referenceBilinear(src, s.tw, s.th).rgba);
        }
    }
}

TEST(ScaleTexture, StretchesALandscapeScreenOverTheWholePortraitThumbnail) {
    // Four quadrant colours: each lands in its quadrant of the 576 x 1024 thumbnail.
    Image src = fromRows(200, 100, std::vector<uint8_t>(200 * 100 * 4));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t* p = &src.rgba[(static_cast<size_t>(y) * 200 + x) * 4];
            p[0] = x < 100 ? 200 : 10;
            p[1] = y < 50 ? 200 : 10;
            p[3] = 255;
        }
    const Image t = UIManager::ScaleTexture(src, UIManager::kThumbnailWidth, UIManager::kThumbnailHeight);
    auto px = [&](int x, int y) { return &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4]; };
    EXPECT_EQ(px(10, 10)[0], 200);
    EXPECT_EQ(px(10, 10)[1], 200);
    EXPECT_EQ(px(570, 10)[0], 10);
    EXPECT_EQ(px(10, 1015)[1], 10);
    EXPECT_EQ(px(570, 1015)[0], 10);
    EXPECT_EQ(px(570, 1015)[3], 255);
}

TEST(ScaleTexture, EmptySourcesAndTargets) {
    const Image none = UIManager::ScaleTexture(Image{}, 4, 2);
    EXPECT_EQ(none.width, 4);
    EXPECT_EQ(none.rgba, std::vector<uint8_t>(4 * 2 * 4, 0));
    EXPECT_TRUE(UIManager::ScaleTexture(randomImage(3, 3, 1), 0, 5).rgba.empty());
    Image broken = randomImage(3, 3, 1);
    broken.rgba.resize(7);  // a malformed image is not read past its end
    EXPECT_EQ(UIManager::ScaleTexture(broken, 2, 2).rgba, std::vector<uint8_t>(16, 0));
}

}  // namespace
