// The 3D look: the sky, fog, the ground grid over what is below it, translucency, anti-aliased
// edges, and many objects drawn in batches each at its own place.
#include "tests/platform_render/render_fixture.h"

using namespace engine;
using namespace render_test;

namespace {

float luminance(const Vec4& p) { return 0.3f * p.r + 0.59f * p.g + 0.11f * p.b; }

}  // namespace

TEST(WorldRender, TheSkyRunsFromTheZenithToTheGroundHaze) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s).clearFlags = Camera::ClearFlags::Skybox;
        s.find("Main Camera")->transform().setEulerAngles({0, 0, 0});  // looking at the horizon
    });
    const RenderSettings defaults;
    const Image img = fx.shot();
    const Vec4 top = img.pixel(32, 0), middle = img.pixel(32, 32), bottom = img.pixel(32, 63);
    EXPECT_TRUE(near(middle, defaults.skyHorizonColor, 0.06f)) << "the horizon across the middle";
    EXPECT_GT(top.b - top.r, middle.b - middle.r) << "bluer upwards";
    EXPECT_LT(std::fabs(bottom.r - bottom.b), std::fabs(top.r - top.b)) << "greyer downwards";
    EXPECT_TRUE(near(img.pixel(0, 32), img.pixel(63, 32), 2.0f / 255)) << "level from side to side";
}

TEST(WorldRender, FogBlendsDistantObjectsIntoItsColour) {
    struct Case {
        const char* what;
        bool on;
        RenderSettings::FogMode mode;
    };
    using F = RenderSettings::FogMode;
    const Case cases[] = {{"off", false, F::Linear},
                          {"linear", true, F::Linear},
                          {"exponential", true, F::Exponential},
                          {"exponential squared", true, F::ExponentialSquared}};
    for (const Case& c : cases) {
        RenderFixture fx;
        START_OR_SKIP(fx, [&](Scene& s) {
            addCamera(s);
            // Unlit (no light), so the colour is the fog's doing alone.
            addCube(s, Vec3(0, 0, 35), Vec4(1, 0, 0, 1)).transform().setLocalScale(Vec3(12));
            RenderSettings& rs = s.renderSettings();
            rs.fog = c.on;
            rs.fogMode = c.mode;
            rs.fogColor = Vec4(0, 0, 1, 1);
            rs.fogStartDistance = 0;
            rs.fogEndDistance = 60;
            rs.fogDensity = 0.03f;
        });
        const Vec4 p = fx.shot().pixel(kW / 2, kH / 2);
        if (!c.on) {
            EXPECT_TRUE(redDominant(p)) << c.what;
            continue;
        }
        EXPECT_GT(p.b, 0.25f) << c.what;
        EXPECT_GT(p.r, 0.05f) << c.what << ": some of the object still shows";
        EXPECT_LT(p.g, 0.02f) << c.what;
    }
}

TEST(WorldRender, TheGroundGridShowsLinesAndLetsWhatIsBelowItShowThrough) {
    auto build = [](bool grid) {
        return [grid](Scene& s) {
            Camera& cam = addCamera(s);
            cam.transform().setPosition({0, 6, -6});
            cam.transform().setEulerAngles({45, 0, 0});
            addLight(s);
            addCube(s, Vec3(-1.5f, -1.2f, 0), Vec4(1, 0, 0, 1));   // under the ground
            addCube(s, Vec3(1.5f, 0.6f, 0), Vec4(0, 1, 0, 1));     // standing on it
            if (grid) s.createObject("Ground").addComponent<GroundGrid>();
        };
    };
    RenderFixture plain, gridded;
    plain.width = gridded.width = 128;
    plain.height = gridded.height = 128;
    START_OR_SKIP(plain, build(false));
    START_OR_SKIP(gridded, build(true));
    Camera* cam = Camera::main(gridded.scene());
    const Vec3 below = cam->worldToScreenPoint(Vec3(-1.5f, -0.7f, 0));
    const Vec3 above = cam->worldToScreenPoint(Vec3(1.5f, 1.1f, 0));
    const Image a = plain.shot(), b = gridded.shot();
    const Vec4 under = at(b, below.x, below.y);
    EXPECT_GT(under.r, under.g + 0.1f) << "the buried cube still shows red through the ground";
    EXPECT_TRUE(near(at(a, above.x, above.y), at(b, above.x, above.y), 2.0f / 255)) << "a cube on the ground hides it";
    // Lines: brightness changes along a row of ground in front of the cubes.
    const Vec3 rowStart = cam->worldToScreenPoint(Vec3(-3, 0, -2.5f));
    const Vec3 rowEnd = cam->worldToScreenPoint(Vec3(3, 0, -2.5f));
    float lo = 1, hi = 0;
    for (float x = rowStart.x; x < rowEnd.x; x += 1) {
        const float l = luminance(at(b, x, rowStart.y));
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    EXPECT_GT(hi - lo, 0.08f) << "grid lines stand out from the plane";
}

TEST(WorldRender, TranslucentObjectsBlendOverWhatIsBehind) {
    RenderFixture fx;
    START_OR_SKIP(fx, [](Scene& s) {
        addCamera(s);
        addCube(s, Vec3(0, 0, 0.5f), Vec4(1, 0, 0, 1));
        addCube(s, Vec3(0, 0, -1.5f), Vec4(0, 1, 0, 0.5f));  // nearer, half see-through
    });
    const Vec4 p = fx.shot().pixel(kW / 2, kH / 2);
    EXPECT_NEAR(p.r, 0.5f, 0.05f);
    EXPECT_NEAR(p.g, 0.5f, 0.05f);
}

TEST(WorldRender, EdgesAreSmoothedAcrossPixelsUnlessTheScreenTurnsMultisamplingOff) {
    for (const bool multisampling : {true, false}) {
        SCOPED_TRACE(multisampling ? "multisampled" : "multisampling off");
        RenderFixture fx;
        START_OR_SKIP(fx, [multisampling](Scene& s) {
            s.renderSettings().multisampling = multisampling;
            addCamera(s);
            addCube(s, Vec3(0), Vec4(1, 0, 0, 1)).transform().setEulerAngles({0, 0, 30});
        });
        const Image img = fx.shot();
        int between = 0, red = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Vec4 p = img.pixel(x, y);
                if (near(p, Vec4(1, 0, 0, 1), 4.0f / 255)) ++red;
                else if (!near(p, kSky, 4.0f / 255)) ++between;
            }
        EXPECT_GT(red, 100) << "the cube shows either way";
        if (multisampling) {
            EXPECT_GT(between, 20) << "pixels on a slanted edge mix the two colours";
        } else {
            EXPECT_EQ(between, 0) << "each pixel is the cube's or the sky's";
        }
    }
}

TEST(WorldRender, RoundShapesDrawnSmallWithFewerTrianglesKeepTheirOutlineWithinAPixel) {
    // The same row of spheres, capsules and cylinders twice: with the built-in meshes (drawn at
    // the level their size on the screen picks) and with copies of the full meshes (which the
    // renderer does not know, so never coarsens). Sizes from 20 to 120 pixels cross every level;
    // an orthographic camera shows 4 pixels a unit.
    const PrimitiveType types[] = {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder};
    const float diameters[] = {5, 8, 12, 18, 30};
    auto shoot = [&](bool full) {
        RenderFixture fx;
        fx.width = 1024;
        fx.height = 160;
        Image img;
        const bool started = fx.start([&](Scene& s) {
            s.renderSettings().multisampling = false;
            Camera& cam = addCamera(s, true);
            cam.orthographicSize = 20;
            // Looking down 30 degrees at the row, so the round ends show as ellipses.
            cam.transform().setEulerAngles({30, 0, 0});
            cam.transform().setPosition(-cam.transform().forward() * 50.0f);
            addLight(s);
            float x = -124;
            for (float d : diameters)
                for (PrimitiveType t : types) {
                    GameObject& g = createPrimitive(s, t);
                    if (full) g.getComponent<MeshFilter>()->sharedMesh = std::make_shared<const Mesh>(*primitiveMesh(t));
                    g.transform().setLocalScale(Vec3(d, t == PrimitiveType::Sphere ? d : d * 0.5f, d));
                    g.transform().setPosition({x + d * 0.5f, 0, 0});
                    x += d + 1.5f;
                }
        });
        if (started) img = fx.shot();
        return img;
    };
    const Image coarse = shoot(false);
    if (coarse.width == 0) GTEST_SKIP() << "no headless OpenGL";
    const Image full = shoot(true);
    if (const char* dir = std::getenv("PLOVIK_SHOT_DIR")) {
        (void)files::writeFileAtomic(std::filesystem::path(dir) / "round-shapes-coarse.png", *encodePng(coarse));
        (void)files::writeFileAtomic(std::filesystem::path(dir) / "round-shapes-full.png", *encodePng(full));
    }
    auto covered = [](const Image& img, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width && y < img.height && !near(img.pixel(x, y), kSky, 4.0f / 255);
    };
    // Every pixel that one drawing covers and the other does not touches a pixel the other covers:
    // the outlines are nowhere more than about a pixel apart (how far each level strays at most is
    // checked on the meshes themselves, tests/platform_engine/primitives_test.cpp).
    int differ = 0, far = 0, shown = 0;
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x) {
            const bool a = covered(full, x, y), b = covered(coarse, x, y);
            shown += a;
            if (a == b) continue;
            ++differ;
            const Image& other = a ? coarse : full;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || covered(other, x + dx, y + dy);
            if (!near) ++far;
        }
    EXPECT_GT(shown, 20000) << "the shapes show";
    EXPECT_EQ(far, 0) << "of " << differ << " pixels that differ";
}

TEST(WorldRender, ManyObjectsOfSeveralMeshesEachShowWhereTheyStand) {
    RenderFixture fx;
    fx.width = 256;
    fx.height = 256;
    std::vector<Vec3> positions;
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j) positions.emplace_back(static_cast<float>(i - 7) * 0.9f, static_cast<float>(j - 7) * 0.9f, 8);
    START_OR_SKIP(fx, [&](Scene& s) {
        addCamera(s);
        for (size_t k = 0; k < positions.size(); ++k) {
            // Cubes and spheres interleaved, red and green by row.
            GameObject& g = createPrimitive(s, k % 2 ? PrimitiveType::Sphere : PrimitiveType::Cube);
            g.transform().setPosition(positions[k]);
            g.transform().setLocalScale(Vec3(0.4f));
            g.getComponent<MeshRenderer>()->setColor((k / 15) % 2 ? Vec4(1, 0, 0, 1) : Vec4(0, 1, 0, 1));
        }
    });
    const Image img = fx.shot();
    Camera* cam = Camera::main(fx.scene());
    int wrong = 0;
    for (size_t k = 0; k < positions.size(); ++k) {
        const Vec3 p = cam->worldToScreenPoint(positions[k]);
        const Vec4 c = at(img, p.x, p.y);
        if (!((k / 15) % 2 ? redDominant(c) : greenDominant(c))) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(WorldRender, SolidsShowTheirOutsideFacesMirroredOrNot) {
    for (const float mirror : {1.0f, -1.0f}) {
        RenderFixture fx;
        START_OR_SKIP(fx, [&](Scene& s) {
            addCamera(s);
            // The light shines the way the camera looks: faces towards the camera are lit,
            // faces turned away (the inside of the far side) get only the ambient light.
            s.createObject("Light").addComponent<Light>().color = Vec4(1);
            addCube(s, Vec3(0), Vec4(1, 0, 0, 1)).transform().setLocalScale(Vec3(mirror, 1, 1));
            GameObject& sphere = createPrimitive(s, PrimitiveType::Sphere);
            sphere.transform().setPosition(Vec3(0, 1.8f, 0));
            sphere.transform().setLocalScale(Vec3(1, 1, mirror));
            sphere.getComponent<MeshRenderer>()->setColor(Vec4(0, 1, 0, 1));
        });
        const Image img = fx.shot();
        const Vec4 cube = img.pixel(kW / 2, kH / 2);
        EXPECT_GT(cube.r, 0.8f) << "mirror " << mirror;
        const Vec3 top = Camera::main(fx.scene())->worldToScreenPoint(Vec3(0, 1.8f, -0.5f));
        EXPECT_GT(at(img, top.x, top.y).g, 0.8f) << "mirror " << mirror;
    }
}
