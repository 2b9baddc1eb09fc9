#include "content/screens/editor_screen.h"

#include "cloud/components/storage_manager.h"
#include "content/screens/editor_publish.h"
#include "content/templates/asset_templates.h"
#include "editor/button_extension.h"
#include "editor/components/in_scene_object_button.h"
#include "editor/components/local_level_save.h"
#include "editor/components/object_in_scene_inventory.h"
#include "editor/components/template_panel_loader.h"
#include "editor/components/template_spawn_point.h"
#include "editor/components/ui_manager.h"
#include "level/components/spawn_manager.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_components.h"
#include "platform/runtime_editor.h"
#include "platform/touch.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
using engine::Scene;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
namespace rte = platform::runtime_editor;

// The camera starts looking at the origin from the front left, far enough that the whole sphere
// on which new primitives appear is in view.
const Vec3 kCameraEuler{30, 30, 0};
constexpr float kCameraDistance = 18.0f;
const Vec4 kEntryBackground{0.93f, 0.93f, 0.9f, 1};
const Vec4 kNoPicture{0.75f, 0.75f, 0.75f, 1};
const Vec4 kModeOn{1.0f, 0.86f, 0.45f, 1};
const Vec4 kModeOff{1, 1, 1, 1};

engine::RectTransform& rect(GameObject& g, Vec2 size, Vec2 position) {
    auto& r = g.addComponent<engine::RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = position;
    return r;
}

engine::Button& labelledButton(Scene& s, GameObject& parent, const std::string& name, const std::string& label,
                               Vec2 size = {160, 48}) {
    GameObject& g = s.createObject(name, &parent);
    rect(g, size, {0, 0});
    g.addComponent<engine::UiImage>();
    auto& button = g.addComponent<engine::Button>();
    GameObject& text = s.createObject("Text", &g);
    rect(text, size, {0, 0});
    text.addComponent<engine::Text>().text = label;
    return button;
}

// Shows which handle mode is on: its toolbar button is tinted.
class HandleModeButtons : public engine::Component {
public:
    const char* typeName() const override { return "HandleModeButtons"; }
    Handle<rte::TransformHandles> handles;
    Handle<engine::UiImage> move, rotate, scale;
    void update() override {
        const rte::TransformHandles* h = handles.get();
        if (!h) return;
        auto tint = [&](const Handle<engine::UiImage>& image, rte::HandleMode mode) {
            if (auto* i = image.get()) i->color = h->mode() == mode ? kModeOn : kModeOff;
        };
        tint(move, rte::HandleMode::Move);
        tint(rotate, rte::HandleMode::Rotate);
        tint(scale, rte::HandleMode::Scale);
    }
};

// A panel entry: background, the picture above, the name below; the spawn point on its root.
TemplateSpawnPoint& templateEntry(Scene& s, GameObject& parent, const std::string& key,
                                  const platform::assets::TemplateCatalogue* templates) {
    GameObject& entry = s.createObject(key + "Template", &parent);
    rect(entry, {136, 100}, {0, 0});
    entry.addComponent<engine::UiImage>().color = kEntryBackground;
    GameObject& picture = s.createObject("Preview", &entry);
    rect(picture, {72, 72}, {0, 12});
    auto& image = picture.addComponent<engine::UiImage>();
    image.color = kNoPicture;
    GameObject& name = s.createObject("Name", &entry);
    rect(name, {136, 24}, {0, -36});
    auto& label = name.addComponent<engine::Text>();
    label.fontSize = 16;
    auto& spawn = entry.addComponent<TemplateSpawnPoint>();
    if (templates) spawn.m_template = Handle<GameObject>(templates->prototype(key));
    spawn.m_preview = Handle<engine::UiImage>(&image);
    spawn.m_templateName = Handle<engine::Text>(&label);
    return spawn;
}

}  // namespace

std::shared_ptr<const GameObject> makeInventoryRowTemplate() {
    auto row = GameObject::create("InSceneObjectRow");
    row->addComponent<engine::RectTransform>().sizeDelta = {200, 40};
    row->addComponent<engine::UiImage>();
    row->addComponent<engine::Button>();
    row->addComponent<InSceneObjectButton>();
    auto label = GameObject::create("Text");
    label->addComponent<engine::RectTransform>().sizeDelta = {200, 40};
    label->addComponent<engine::Text>();
    row->addChild(std::move(label));
    return row;
}

void buildEditorScreen(Scene& s, AppServices& services) {
    GameObject& cameraObject = s.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    const engine::Quat view = engine::quatFromEuler(kCameraEuler);
    cameraObject.transform().setRotation(view);
    cameraObject.transform().setPosition(-(view * engine::kForward) * kCameraDistance);
    auto& camera = cameraObject.addComponent<engine::Camera>();

    GameObject& light = s.createObject("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<engine::Light>();

    // The ground: a collider with its top at y = 0, so templates dragged onto it stand on it. It
    // shows nothing, so primitives placed below it stay in view.
    auto& ground = s.createObject("Ground").addComponent<engine::BoxCollider>();
    ground.center = {0, -0.5f, 0};
    ground.size = {400, 1, 400};

    GameObject& canvas = s.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    rect(canvas, {576, 1024}, {0, 0});

    // The inventory: a scrolling list whose content object holds the rows.
    GameObject& list = s.createObject("ObjectsList", &canvas);
    rect(list, {220, 600}, {-170, 150});
    auto& scroll = list.addComponent<engine::ScrollRect>();
    GameObject& rows = s.createObject("Content", &list);
    rect(rows, {220, 600}, {0, 0});
    rows.addComponent<engine::VerticalLayoutGroup>().spacing = 4;
    rows.addComponent<ObjectInSceneInventory>().InSceneObjectTemplate = makeInventoryRowTemplate();
    scroll.content = Handle<GameObject>(&rows);

    // The template panel along the bottom, filled by its loader from the entries authored beside it.
    GameObject& panel = s.createObject("TemplatesPanel", &canvas);
    rect(panel, {576, 212}, {0, -406});
    auto& cells = panel.addComponent<engine::GridLayoutGroup>();
    cells.cellSize = {136, 100};
    cells.spacing = {6, 6};
    GameObject& entries = s.createObject("TemplateEntries", &canvas);
    auto& loader = panel.addComponent<templatePanelLoader>();
    loader.templatesPanel = Handle<GameObject>(&panel);
    for (const auto& key : placeableTemplateKeys())
        loader.templatesSpawnPoint.emplace_back(&templateEntry(s, entries, key, services.templates).gameObject());

    GameObject& fieldObject = s.createObject("SceneName", &canvas);
    rect(fieldObject, {300, 48}, {0, 460});
    auto& field = fieldObject.addComponent<engine::InputField>();

    GameObject& eventSystem = s.createObject("EventSystem");
    (void)eventSystem;
    s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
    s.createObject("Tap To Select").addComponent<platform::touch::SelectByFinger>();

    // The runtime editor kit: its service finds the scene view, the handles and the tap-select.
    GameObject& kit = s.createObject("RuntimeEditor");
    kit.addComponent<rte::SceneView>().camera = Handle<engine::Camera>(&camera);
    auto& editor = kit.addComponent<rte::EditorService>();
    auto& handles = kit.addComponent<rte::TransformHandles>();
    handles.editor = Handle<rte::EditorService>(&editor);

    auto& spawner = s.createObject("SpawnManager").addComponent<SpawnManager>();
    spawner.distanceOffset = kEditorDistanceOffset;
    spawner.assets = services.assets;

    // The primitive buttons, in a row above the panel, each bound to the spawner with its kind.
    GameObject& bar = s.createObject("PrimitivesBar", &canvas);
    rect(bar, {576, 40}, {0, -276});
    auto& barCells = bar.addComponent<engine::GridLayoutGroup>();
    barCells.cellSize = {108, 40};
    barCells.spacing = {9, 0};
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
        auto& b = labelledButton(s, bar, std::string(kind) + "Button", kind, {108, 40});
        ButtonExtension::AddEventListener(b, std::make_pair(Handle<SpawnManager>(&spawner), std::string(kind)),
                                          [](const std::pair<Handle<SpawnManager>, std::string>& arg) {
                                              if (auto* sp = arg.first.get()) sp->spawnerEvent(arg.second);
                                          });
    }

    s.createObject("StorageManager").addComponent<StorageManager>().cloud = services.cloud;

    GameObject& saveController = s.createObject("UIManager");
    auto& ui = saveController.addComponent<UIManager>();
    ui.SceneNameInputFiled = Handle<engine::InputField>(&field);
    auto& localSave = saveController.addComponent<LocalLevelSave>();

    // The editing toolbar: handle modes, undo, redo, focus, and the local save.
    GameObject& toolbar = s.createObject("Toolbar", &canvas);
    rect(toolbar, {576, 44}, {0, -222});
    auto& toolCells = toolbar.addComponent<engine::GridLayoutGroup>();
    toolCells.cellSize = {76, 44};
    toolCells.spacing = {7, 0};
    const Handle<rte::TransformHandles> h(&handles);
    const Handle<rte::EditorService> e(&editor);
    auto tool = [&](const char* name, const char* label, auto action) {
        auto& b = labelledButton(s, toolbar, name, label, {76, 44});
        b.onClick.addListener(std::move(action));
        return Handle<engine::UiImage>(b.gameObject().getComponent<engine::UiImage>());
    };
    auto& modes = toolbar.addComponent<HandleModeButtons>();
    modes.handles = h;
    modes.move = tool("MoveButton", "Move", [h] { if (auto* t = h.get()) t->setMode(rte::HandleMode::Move); });
    modes.rotate = tool("RotateButton", "Rotate", [h] { if (auto* t = h.get()) t->setMode(rte::HandleMode::Rotate); });
    modes.scale = tool("ScaleButton", "Scale", [h] { if (auto* t = h.get()) t->setMode(rte::HandleMode::Scale); });
    tool("UndoButton", "Undo", [e] { if (auto* x = e.get()) (void)x->undo().undo(); });
    tool("RedoButton", "Redo", [e] { if (auto* x = e.get()) (void)x->undo().redo(); });
    tool("FocusButton", "Focus", [e] {
        auto* x = e.get();
        rte::SceneView* v = x ? x->sceneView() : nullptr;
        if (engine::GameObject* g = x ? x->activeObject() : nullptr; g && v) v->focus(*g);
    });
    const Handle<LocalLevelSave> save(&localSave);
    tool("SaveLocalButton", "Save", [save] { if (auto* l = save.get()) l->save(); });

    // Publish, Delete and Account; the progress line and the completion panel (editor_publish.cpp).
    addPublishControls(s, services, canvas, ui);
}

}  // namespace content
