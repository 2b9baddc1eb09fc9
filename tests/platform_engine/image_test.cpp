// PNG decoding within limits, and decoding off the frame loop.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/forged_png.h"

using namespace engine;

namespace {

// A failed encode is recorded as a non-fatal failure and gives an empty string: gtest's ASSERT
// macros return without a value, so they cannot be used in a function that returns one.
std::string pngOf(int w, int h, Vec4 colour = Vec4(0.2f, 0.5f, 0.8f, 1)) {
    auto png = encodePng(Image::filled(w, h, colour));
    EXPECT_TRUE(png);
    return png ? *png : std::string();
}

// A picture that does not compress: cutting its file short leaves data the decoder must reject itself.
std::string noisyPng(int w, int h) {
    Image img = Image::filled(w, h, Vec4(0));
    uint32_t x = 12345;
    for (auto& b : img.rgba) {
        // The unsigned arithmetic wraps modulo 2^32 by definition and the seed is fixed, so every
        // run gets the same picture. The top byte is taken because the low bits of such a
        // generator repeat after short cycles, which would let the data compress.
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    auto png = encodePng(img);
    EXPECT_TRUE(png);
    return png ? *png : std::string();
}

TEST(DecodePng, KeepsWithinItsLimits) {
    const std::string thumbnail = pngOf(576, 1024);
    const std::string noisy = noisyPng(576, 1024);
    struct Case {
        const char* name;
        std::string bytes;
        ImageLimits limits;
        // Otherwise the beginning of the expected message; whatever the decoder adds after it is
        // not compared.
        std::string error;  // empty: decodes
    };
    // The forged sizes each aim at one check. 5000 x 100 is only 500,000 pixels, fewer than the
    // accepted thumbnail's 589,824, so its width alone must be what rejects it. 4096 x 4096 keeps
    // to the side limit but holds 16,777,216 pixels, against the 2,097,152 of the landscape
    // picture that passes. 8192 x 8192 runs under the default limits, so it gets as far as the
    // comparison with the data's length.
    const Case cases[] = {
        {"a thumbnail", thumbnail, kThumbnailImageLimits, ""},
        {"landscape within the pixel budget", pngOf(2048, 1024), kThumbnailImageLimits, ""},
        {"not a PNG", "<html>not found</html>", kThumbnailImageLimits, "not a PNG image"},
        {"empty", "", kThumbnailImageLimits, "not a PNG image"},
        {"wider than allowed", testsupport::withClaimedSize(thumbnail, 5000, 100), kThumbnailImageLimits,
         "PNG image too large: over 4096 x 4096 pixels"},
        {"more pixels than allowed", testsupport::withClaimedSize(thumbnail, 4096, 4096), kThumbnailImageLimits,
         "PNG image too large: 4096 x 4096 pixels"},
        // What a 397-byte bomb looked like: a small file claiming the old 8192 x 8192 limit.
        {"claims far more than its bytes hold", testsupport::withClaimedSize(pngOf(4, 4), 8192, 8192), kDefaultImageLimits,
         "PNG image data too short for 8192 x 8192 pixels"},
        {"cut short", noisy.substr(0, noisy.size() / 2), kThumbnailImageLimits, "PNG decode failed"},
        {"cut to almost nothing", thumbnail.substr(0, 300), kThumbnailImageLimits, "PNG image data too short"},
    };
    for (const auto& c : cases) {
        auto decoded = decodePng(c.bytes, c.limits);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message;
            EXPECT_FALSE(decoded->empty()) << c.name;
        } else {
            ASSERT_FALSE(decoded) << c.name;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            EXPECT_EQ(decoded.error().message.rfind(c.error, 0), 0u) << c.name << ": " << decoded.error().message;
        }
    }
    auto exact = decodePng(thumbnail, kThumbnailImageLimits);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->width, 576);
    EXPECT_EQ(exact->height, 1024);
    // The blue of 0.8 is stored as 204 of 255; the tolerance leaves room for a rounding step of
    // about 0.004.
    EXPECT_NEAR(exact->pixel(10, 10).b, 0.8f, 0.01f);
}

TEST(Image, HalvesAsOftenAsItStaysLargeEnoughAveragingEachBlock) {
    Image img = Image::filled(576, 1024, Vec4(0, 0, 0, 1));
    // One 2 x 2 block of four different greys at the top left.
    const uint8_t greys[4] = {0, 100, 200, 255};
    for (int i = 0; i < 4; ++i) {
        // Pixel i sits at row i / 2, column i % 2, four bytes a pixel: i = 3 gives (576 + 1) * 4 =
        // 2308. Only the three colour bytes are written, so alpha stays 255.
        const size_t at = (static_cast<size_t>(i / 2) * 576 + static_cast<size_t>(i % 2)) * 4;
        img.rgba[at] = img.rgba[at + 1] = img.rgba[at + 2] = greys[i];
    }
    // Halving stops before either side would fall below its minimum. For 100 x 100 the sizes go
    // 576 x 1024, 288 x 512, 144 x 256, and the next width, 72, is too small. For 300 x 600 the
    // first halving would already give 288, so the picture keeps its size.
    const struct {
        int minWidth, minHeight, width, height;
    } cases[] = {{264, 469, 288, 512}, {100, 100, 144, 256}, {300, 600, 576, 1024}, {576, 1024, 576, 1024}};
    for (const auto& c : cases) {
        const Image half = img.halvedDownTo(c.minWidth, c.minHeight);
        EXPECT_EQ(half.width, c.width) << c.minWidth;
        EXPECT_EQ(half.height, c.height) << c.minWidth;
        EXPECT_EQ(half.rgba.size(), static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 4);
    }
    const Image half = img.halvedDownTo(288, 512);
    // The added 2 rounds to nearest: 557 / 4 gives 139, where 555 / 4 would be cut down to 138.
    EXPECT_EQ(half.rgba[0], (0 + 100 + 200 + 255 + 2) / 4);
    EXPECT_EQ(half.rgba[3], 255);
}

// A component that waits for one picture and keeps what came back.
class PictureWaiter : public Component {
public:
    const char* typeName() const override { return "PictureWaiter"; }
    bool done = false;
    std::string error;
    int width = 0;
    bool onFrameLoop = false;
    // Both parameters are taken by value because a coroutine keeps its own copies across the
    // suspension; references to the caller's temporaries would dangle by the time the result
    // arrives.
    Task wait(AsyncOperation<Result<Image>> op, std::thread::id frameLoop) {
        Result<Image> r = co_await op;
        done = true;
        // Read after the co_await, so it tells which thread resumed the task, not which one
        // started it.
        onFrameLoop = std::this_thread::get_id() == frameLoop;
        if (r) width = r->width;
        else error = r.error().message;
    }
};

TEST(ImageLoader, DecodesFilesOnWorkersAndHandsThePicturesToTheFrameLoop) {
    testsupport::EngineFixture fx;
    fx.screens.add("main", [](Scene& s) { s.createObject("Waiters"); });
    fx.start("main");
    // Declared after the fixture, so it is destroyed first, while the engine's queue it was given
    // still exists.
    ImageLoader loader(fx.engine->mainThread(), 2);
    const auto good = fx.dataDir / "good.png";
    ASSERT_TRUE(files::writeFileAtomic(good, pngOf(576, 1024)));
    const auto bad = fx.dataDir / "bad.png";
    // This file exists and can be read, so its error has to come from the decoder; the missing
    // file below fails without any bytes to decode.
    ASSERT_TRUE(files::writeFileAtomic(bad, "GIF89a"));

    GameObject& holder = *fx.scene().find("Waiters");
    auto& fromFile = holder.addComponent<PictureWaiter>();
    auto& fromBytes = holder.addComponent<PictureWaiter>();
    auto& notPng = holder.addComponent<PictureWaiter>();
    auto& missing = holder.addComponent<PictureWaiter>();
    // The test's own thread drives the frames, so its id is the one each task should resume on.
    const auto self = std::this_thread::get_id();
    ASSERT_TRUE(fromFile.startTask(fromFile.wait(loader.loadPng(good, kThumbnailImageLimits), self)));
    auto& shownSmall = holder.addComponent<PictureWaiter>();
    ASSERT_TRUE(shownSmall.startTask(shownSmall.wait(loader.loadPng(good, kThumbnailImageLimits, {264, 469}), self)));
    ASSERT_TRUE(fromBytes.startTask(fromBytes.wait(loader.decodePng(pngOf(8, 4), kThumbnailImageLimits), self)));
    ASSERT_TRUE(notPng.startTask(notPng.wait(loader.loadPng(bad, kThumbnailImageLimits), self)));
    ASSERT_TRUE(missing.startTask(missing.wait(loader.loadPng(fx.dataDir / "none.png", kThumbnailImageLimits), self)));
    // The manual clock settles: one frame sees every decode through.
    fx.frames(2);
    EXPECT_TRUE(fromFile.done && fromFile.onFrameLoop);
    EXPECT_EQ(fromFile.width, 576);
    EXPECT_EQ(shownSmall.width, 288);  // halved on the worker, still as large as it shows
    EXPECT_EQ(fromBytes.width, 8);
    EXPECT_EQ(notPng.error.rfind("not a PNG image", 0), 0u) << notPng.error;
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ(fx.engine->mainThread().inFlight(), 0);
}

TEST(ImageLoader, JobsLeftAtDestructionCompleteAsFailures) {
    // The queue and the operations are declared outside the block so that they outlive the loader,
    // whose destructor runs at the closing brace with jobs still waiting.
    MainThreadQueue queue;
    std::vector<AsyncOperation<Result<Image>>> ops;
    {
        ImageLoader loader(queue, 1);
        const std::string png = pngOf(576, 1024);
        for (int i = 0; i < 50; ++i) ops.push_back(loader.decodePng(png, kThumbnailImageLimits));
    }
    // Results are looked at only after the queue has settled; the time limit turns a job that
    // never completes into a failure instead of a hang.
    ASSERT_TRUE(queue.settle(std::chrono::seconds(10)));
    int stopped = 0;
    for (const auto& op : ops) {
        // Every operation must be done, but either outcome is accepted: those decoded before the
        // stop hold a picture, the rest must carry exactly the stop message.
        ASSERT_TRUE(op.isDone());
        if (!op.result()) {
            EXPECT_EQ(op.result().error().message, "image loading stopped");
            ++stopped;
        }
    }
    EXPECT_GT(stopped, 0);  // one worker cannot have decoded all fifty before it was stopped
    EXPECT_EQ(queue.inFlight(), 0);
}

}  // namespace
