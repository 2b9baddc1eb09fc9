/*
 * Fills a scene with a small lit world and, over it, a canvas of sample widgets at fixed places.
 * The world comes first, then the widgets from top to bottom, all in canvas units measured from
 * the top left corner, so y offsets are negative. Sizes and offsets are set by hand to keep
 * neighbours apart, which the gallery test checks. That test also finds widgets by the names given
 * here, so a renamed one has to be renamed there too.
 */
#include "tests/platform_render/widget_gallery.h"

#include "platform/engine/primitives.h"

namespace render_test {

using namespace engine;

namespace {

std::shared_ptr<const Sprite> checkerSprite() {
    Image img = Image::filled(64, 32, Vec4(1));
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (((x / 8) + (y / 8)) % 2) {
                // The 64 is the row length and has to follow the width given to filled(). Squares
                // are 8 pixels wide: x = 0 to 7 in the top row gives 0 and stays white, x = 8
                // gives 1 and turns blue. Alpha keeps its filled value.
                uint8_t* p = &img.rgba[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
                p[0] = 40;
                p[1] = 120;
                p[2] = 200;
            }
    auto s = std::make_shared<Sprite>();
    s->name = "Checker";
    s->texture = std::make_shared<const Image>(std::move(img));
    return s;
}

void world(Scene& s) {
    GameObject& cam = s.createObject("Main Camera");
    cam.setTag("MainCamera");
    // From height 5 and pitched down 22 degrees, the middle of the view meets the ground near z =
    // 3.4, among the shapes at z = 1 to 6.
    cam.transform().setPosition({0, 5, -9});
    cam.transform().setEulerAngles({22, 0, 0});
    cam.addComponent<Camera>().clearFlags = Camera::ClearFlags::Skybox;
    GameObject& light = s.createObject("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<Light>();
    s.createObject("Ground").addComponent<GroundGrid>();
    const struct {
        PrimitiveType type;
        Vec3 at;
        Vec4 colour;
    } things[] = {
        {PrimitiveType::Cube, {-2, 0.5f, 2}, {0.9f, 0.35f, 0.3f, 1}},
        {PrimitiveType::Sphere, {0, 0.5f, 1}, {0.3f, 0.7f, 0.4f, 1}},
        {PrimitiveType::Capsule, {2, 1, 3}, {0.35f, 0.5f, 0.9f, 1}},
        {PrimitiveType::Cylinder, {4, -0.5f, 6}, {0.9f, 0.8f, 0.3f, 1}},  // half under the ground
    };
    for (const auto& t : things) {
        GameObject& g = createPrimitive(s, t.type);
        g.transform().setPosition(t.at);
        g.getComponent<MeshRenderer>()->setColor(t.colour);
    }
    RenderSettings& rs = s.renderSettings();
    rs.fog = true;
    rs.fogMode = RenderSettings::FogMode::Linear;
    // Fog in the horizon's colour lets the far ground fade into the sky. It is assigned once, so a
    // horizon colour changed later needs this line again. Linear fog from 15 to 70 is half
    // strength at 42.5; the nearer three shapes, 11 to 13 units from the camera, stay clear of it.
    rs.fogColor = rs.skyHorizonColor;
    rs.fogStartDistance = 15;
    rs.fogEndDistance = 70;
}

}  // namespace

void buildWidgetGallery(Scene& s) {
    world(s);
    GameObject& c = ui::canvas(s);
    const ui::Theme& th = ui::theme();
    // 16 + 544 leaves an equal margin of 16 at the reference width of 576. Two columns of 264 with
    // a gap of 16 fill the 544. A controlHeight above 68 would push the filled field into the
    // drop-down below it.
    constexpr float kLeft = 16, kWidth = 544;

    // A column of samples down the left, a list and a row on the right.
    Text& title = ui::label(c, "Title", "Widgets", th.titleSize, TextAnchor::UpperLeft);
    title.fontStyle = FontStyle::Bold;
    ui::rectOf(title).place({0, 1}, {0, 1}, {kWidth, 44}, {kLeft, -12});

    UiImage& card = ui::panel(c, "Card");
    ui::rectOf(card).place({0, 1}, {0, 1}, {kWidth, 132}, {kLeft, -60});
    Text& body = ui::label(card.gameObject(), "Body",
                           "Body text wraps inside its rectangle at the reference size, and what does not fit is cut "
                           "with an ellipsis instead of spilling over the widgets below it, however long it runs on.",
                           th.bodySize, TextAnchor::UpperLeft);
    ui::rectOf(body).stretch(12, 12, 12, 10);

    Text& cut = ui::label(c, "OneLine", "A single line that is far too long for its box ends in dots", th.smallSize);
    cut.horizontalOverflow = Text::HorizontalOverflow::Ellipsis;
    ui::rectOf(cut).place({0, 1}, {0, 1}, {300, 32}, {kLeft, -200});

    Button& plain = ui::button(c, "PlainButton", "Plain");
    ui::rectOf(plain).place({0, 1}, {0, 1}, {160, th.controlHeight}, {kLeft, -240});
    Button& accent = ui::button(c, "AccentButton", "Accent", ui::ButtonStyle::Accent);
    ui::rectOf(accent).place({0, 1}, {0, 1}, {160, th.controlHeight}, {kLeft + 176, -240});
    Button& off = ui::button(c, "DisabledButton", "Disabled");
    off.interactable = false;
    ui::rectOf(off).place({0, 1}, {0, 1}, {160, th.controlHeight}, {kLeft + 352, -240});

    InputField& empty = ui::inputField(c, "EmptyField", "Scene name");
    // Has to start empty: the gallery test types into it and expects exactly the typed text.
    ui::rectOf(empty).place({0, 1}, {0, 1}, {264, th.controlHeight}, {kLeft, -312});
    InputField& filled = ui::inputField(c, "FilledField", "Scene name");
    filled.setText("my town");
    ui::rectOf(filled).place({0, 1}, {0, 1}, {264, th.controlHeight}, {kLeft + 280, -312});

    // The gallery test presses at 0.35 of the slide area, where a value of 35 out of 0 to 100 puts
    // the handle.
    Slider& slider = ui::slider(c, "Slider", 0, 100, 35);
    ui::rectOf(slider).place({0, 1}, {0, 1}, {264, 44}, {kLeft, -386});
    Dropdown& dropdown = ui::dropdown(c, "Dropdown", {"Lane runner", "Platform runner", "Vehicle", "Fighter"});
    ui::rectOf(dropdown).place({0, 1}, {0, 1}, {264, th.controlHeight}, {kLeft + 280, -380});

    UiImage& ring = ui::progressRing(c, "ProgressRing");
    ring.fillAmount = 0.7f;
    ui::rectOf(ring).place({0, 1}, {0, 1}, {72, 72}, {kLeft, -454});
    // Shares the ring's rectangle, so the text sits in its middle, and comes after the ring
    // because later widgets draw on top.
    Text& percent = ui::label(c, "Percent", "70%", th.smallSize, TextAnchor::MiddleCenter);
    ui::rectOf(percent).place({0, 1}, {0, 1}, {72, 72}, {kLeft, -454});
    UiImage& track = ui::panel(c, "ProgressTrack", th.track);
    track.cornerRadius = 8;
    ui::rectOf(track).place({0, 1}, {0, 1}, {180, 16}, {kLeft + 88, -482});
    UiImage& bar = ui::panel(track.gameObject(), "ProgressFill", th.accent);
    bar.cornerRadius = 8;
    bar.fillAmount = 0.4f;
    ui::rectOf(bar).stretch();
    UiImage& picture = ui::image(c, "Picture", checkerSprite());
    picture.cornerRadius = 10;
    ui::rectOf(picture).place({0, 1}, {0, 1}, {240, 72}, {kLeft + 304, -454});

    ScrollRect& list = ui::scrollView(c, "List", ui::ScrollAxis::Vertical, 6);
    ui::rectOf(list).place({0, 1}, {0, 1}, {264, 280}, {kLeft, -542});
    // The rows add up to at least 12 x 48 = 576 in a view 280 high, and the tiles below to 8 x 96
    // = 768 in one 264 wide. Without that surplus the gallery test's wheel and drag would have
    // nothing to scroll.
    for (int i = 0; i < 12; ++i) {
        Button& row = ui::button(*list.content, "Row" + std::to_string(i), "Row " + std::to_string(i + 1));
        ui::rectOf(row).sizeDelta = {0, 48};
    }
    ScrollRect& strip = ui::scrollView(c, "Strip", ui::ScrollAxis::Horizontal, 8);
    ui::rectOf(strip).place({0, 1}, {0, 1}, {264, 120}, {kLeft + 280, -542});
    for (int i = 0; i < 8; ++i) {
        Button& tile = ui::button(*strip.content, "Tile" + std::to_string(i), std::to_string(i + 1));
        ui::rectOf(tile).sizeDelta = {96, 0};
    }
}

}  // namespace render_test
