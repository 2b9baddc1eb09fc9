#include "content/screens/endless_screen.h"

#include "content/screens/level_view.h"
#include "content/screens/modes_screen.h"
#include "content/screens/screen_kit.h"
#include "play/components/endless_player.h"
#include "play/components/sc_ground_generator.h"
#include "platform/engine/physics.h"
#include "platform/engine/primitives.h"
#include "platform/engine/render_components.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;
using engine::Vec4;

// The player's spot, and the camera behind and above it looking down the track: the player stands
// in the lower third of the screen, under the middle where the messages are drawn, even at the
// top of a jump.
const Vec3 kPlayerSpot{0, 0.05f, 0};
const Vec3 kCameraAt{0, 5, -6.5f};
const Vec3 kCameraTurn{16, 0, 0};
// Where the chain begins: behind the camera, so the track runs from under it.
const Vec3 kChainStart{0, 0, -10};

GameObject& player(engine::Scene& s) {
    GameObject& g = s.createObject("Player");
    g.setTag("Player");
    g.transform().setPosition(kPlayerSpot);
    GameObject& shape = s.createObject("Body", &g);
    shape.addComponent<engine::MeshFilter>().sharedMesh = engine::primitiveMesh(engine::PrimitiveType::Capsule);
    shape.addComponent<engine::MeshRenderer>().setColor({0.15f, 0.35f, 0.9f, 1});
    shape.transform().setLocalPosition({0, 0.8f, 0});
    shape.transform().setLocalScale({0.8f, 0.8f, 0.8f});
    auto& c = g.addComponent<engine::CapsuleCollider>();
    c.center = {0, 0.8f, 0};
    c.radius = 0.4f;
    c.height = 1.6f;
    auto& body = g.addComponent<engine::RigidBody>();
    body.setFreezeRotation(true);
    g.addComponent<EndlessPlayer>();
    return g;
}

}  // namespace

void buildEndlessScreen(engine::Scene& s, AppServices& services) {
    GameObject& cam = level_view::cameraAt(s, kCameraAt, kCameraTurn);
    level_view::light(s);
    engine::RenderSettings& rs = s.renderSettings();
    // A deep sky at the top, where the green score is drawn.
    rs.skyTopColor = {0.07f, 0.11f, 0.28f, 1};
    rs.skyHorizonColor = {0.55f, 0.64f, 0.84f, 1};
    // The far end of the chain fades into the horizon instead of stopping in mid-air.
    rs.fog = true;
    rs.fogColor = rs.skyHorizonColor;
    rs.fogStartDistance = 60;
    rs.fogEndDistance = 175;

    // Before the generator: its update reads the run's state before the generator's keys change
    // it, so the press that starts a run does not also jump.
    player(s);

    GameObject& start = s.createObject("StartPoint");
    start.transform().setPosition(kChainStart);
    GameObject& generatorObject = s.createObject("GroundGenerator");
    auto& generator = generatorObject.addComponent<SC_GroundGenerator>();
    generator.mainCamera = Handle<engine::Camera>(cam.getComponent<engine::Camera>());
    generator.startPoint = Handle<GameObject>(&start);
    if (services.templates)
        if (const GameObject* tile = services.templates->prototype("PlatformTile"))
            generator.tileTemplate = Handle<SC_PlatformTile>(tile->getComponent<SC_PlatformTile>());

    GameObject& canvas = kit::canvas(s);
    auto& exit = kit::screenButton(canvas, "BackButton", "Exit", kModesScreen);
    kit::place(exit.gameObject(), {1, 1}, {120, kit::kControlHeight}, {-12, -12});
    engine::UiImage& help = kit::panel(canvas, "HintPanel", {1, 1, 1, 0.8f});
    help.raycastTarget = false;  // a tap there is a tap on the track
    kit::place(help.gameObject(), {0.5f, 0}, {552, 56}, {0, 16});
    kit::stretch(kit::label(help.gameObject(), "Hint", "Space or a tap: start, jump, and restart after a crash",
                            kit::kSmallSize)
                     .gameObject(),
                 12, 4, 12, 4);
}

}  // namespace content
