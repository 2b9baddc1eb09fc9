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
namespace ui = engine::ui;

// Rows of the bars and panels: controls a finger can hit, 8 apart, 12 from the screen's edges.
constexpr float kGap = 8;
constexpr float kMargin = 12;
constexpr float kRow = 56;
constexpr float kWidth = 576;
// The template panel: two rows of four entries, a picture over a name.
constexpr float kEntryHeight = 88;
constexpr float kPicture = 56;
constexpr float kPanelHeight = 2 * kEntryHeight + kGap + 2 * kMargin;
// The inventory down the left, under the toolbar: a header that unfolds it, four rows shown.
constexpr float kInventoryWidth = 184;
constexpr float kInventoryHeight = 4 * 48 + 3 * 6 + 12;

// The camera looks at the origin from the front left and above, far enough that the whole sphere
// on which new primitives appear lies in the view between the toolbar and the primitive row.
const Vec3 kCameraEuler{30, 30, 0};
constexpr float kCameraDistance = 20.0f;
const Vec4 kNoPicture{0.82f, 0.84f, 0.88f, 1};
const Vec4 kModeOn{0.78f, 0.86f, 1.0f, 1};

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
            if (auto* i = image.get()) i->color = h->mode() == mode ? kModeOn : ui::theme().face;
        };
        tint(move, rte::HandleMode::Move);
        tint(rotate, rte::HandleMode::Rotate);
        tint(scale, rte::HandleMode::Scale);
    }
};

// The inventory's header: a click shows or hides the list under it. The list is folded away
// only once everything has woken (start), so what it holds is alive while hidden.
class CollapsePanel : public engine::Component {
public:
    const char* typeName() const override { return "CollapsePanel"; }
    Handle<GameObject> body;
    Handle<engine::Text> caption;
    std::string title;
    bool startCollapsed = false;
    void awake() override {
        if (auto* b = gameObject().getComponent<engine::Button>())
            ButtonExtension::AddEventListener(*b, Handle<CollapsePanel>(this), [](const Handle<CollapsePanel>& h) {
                if (auto* p = h.get()) p->toggle();
            });
        show();
    }
    void start() override {
        if (GameObject* g = body.get(); g && startCollapsed) g->setActive(false);
        show();
    }
    void toggle() {
        if (GameObject* g = body.get()) g->setActive(!g->activeSelf());
        show();
    }

private:
    void show() {
        const GameObject* g = body.get();
        if (auto* t = caption.get()) t->text = title + (g && g->activeSelf() ? "  -" : "  +");
    }
};

engine::Button& smallButton(GameObject& parent, const std::string& name, const std::string& caption) {
    engine::Button& b = ui::button(parent, name, caption);
    b.gameObject().getComponentInChildren<engine::Text>()->fontSize = ui::theme().smallSize;
    return b;
}

// A panel entry: a face, the template's picture above, its name below; the spawn point on its
// root makes it a drag source.
TemplateSpawnPoint& templateEntry(GameObject& parent, const std::string& key,
                                  const platform::assets::TemplateCatalogue* templates) {
    const ui::Theme& th = ui::theme();
    engine::UiImage& face = ui::panel(parent, key + "Template", th.face);
    face.borderWidth = th.borderWidth;
    face.borderColor = th.border;
    GameObject& entry = face.gameObject();
    engine::UiImage& picture = ui::image(entry, "Preview", nullptr, kNoPicture);
    picture.raycastTarget = false;  // the entry takes the press
    ui::rectOf(picture).place({0.5f, 1}, {0.5f, 1}, {kPicture, kPicture}, {0, -4});
    engine::Text& name = ui::label(entry, "Name", "", th.smallSize, engine::TextAnchor::MiddleCenter);
    name.horizontalOverflow = engine::Text::HorizontalOverflow::Ellipsis;
    ui::rectOf(name).place({0.5f, 0}, {0.5f, 0}, {0, 26}, {0, 2});
    ui::rectOf(name).anchorMin = {0, 0};
    ui::rectOf(name).anchorMax = {1, 0};
    auto& spawn = entry.addComponent<TemplateSpawnPoint>();
    if (templates) spawn.m_template = Handle<GameObject>(templates->prototype(key));
    spawn.m_preview = Handle<engine::UiImage>(&picture);
    spawn.m_templateName = Handle<engine::Text>(&name);
    return spawn;
}

}  // namespace

std::shared_ptr<const GameObject> makeInventoryRowTemplate() {
    const ui::Theme& th = ui::theme();
    auto row = GameObject::create("InSceneObjectRow");
    row->addComponent<engine::RectTransform>().sizeDelta = {0, 48};
    auto& face = row->addComponent<engine::UiImage>();
    face.color = th.face;
    face.cornerRadius = th.cornerRadius;
    row->addComponent<engine::Button>();
    row->addComponent<InSceneObjectButton>();
    auto label = GameObject::create("Text");
    label->addComponent<engine::RectTransform>().stretch(th.textInset, 0, th.textInset, 0);
    auto& text = label->addComponent<engine::Text>();
    text.fontSize = th.smallSize;
    text.color = th.text;
    text.alignment = engine::TextAnchor::MiddleLeft;
    text.horizontalOverflow = engine::Text::HorizontalOverflow::Ellipsis;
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
    camera.clearFlags = engine::Camera::ClearFlags::Skybox;

    GameObject& light = s.createObject("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<engine::Light>();

    // The ground: a collider with its top at y = 0, so templates dragged onto it stand on it, and
    // a see-through grid there, so primitives placed below it stay in view.
    GameObject& groundObject = s.createObject("Ground");
    auto& ground = groundObject.addComponent<engine::BoxCollider>();
    ground.center = {0, -0.5f, 0};
    ground.size = {400, 1, 400};
    groundObject.addComponent<engine::GroundGrid>();

    GameObject& canvas = ui::canvas(s);
    const float top = -kMargin;                  // the top bar's offset from the top edge
    const float toolbarTop = top - kRow - kGap;  // the toolbar's

    // The top bar: the scene-name field and the local save.
    engine::InputField& field = ui::inputField(canvas, "SceneName", "Scene name");
    ui::rectOf(field).place({0, 1}, {0, 1}, {kWidth - 2 * kMargin - kGap - 120, kRow}, {kMargin, top});
    engine::Button& saveButton = ui::button(canvas, "SaveLocalButton", "Save", ui::ButtonStyle::Accent);
    ui::rectOf(saveButton).place({1, 1}, {1, 1}, {120, kRow}, {-kMargin, top});

    // The editing toolbar: handle modes, undo, redo, focus.
    GameObject& toolbar = ui::object(canvas, "Toolbar");
    ui::rectOf(toolbar).place({0.5f, 1}, {0.5f, 1}, {kWidth - 2 * kMargin, kRow}, {0, toolbarTop});
    auto& tools = toolbar.addComponent<engine::HorizontalLayoutGroup>();
    tools.spacing = kGap;
    tools.childForceExpandWidth = true;

    // The inventory: a header that collapses it, and a scrolling list whose content holds the rows.
    const float inventoryTop = toolbarTop - kRow - kGap;
    engine::Button& header = smallButton(canvas, "ObjectsHeader", "Objects");
    ui::rectOf(header).place({0, 1}, {0, 1}, {kInventoryWidth, kRow}, {kMargin, inventoryTop});
    engine::ScrollRect& list = ui::scrollView(canvas, "ObjectsList", ui::ScrollAxis::Vertical, 6);
    ui::rectOf(list).place({0, 1}, {0, 1}, {kInventoryWidth, kInventoryHeight}, {kMargin, inventoryTop - kRow - 4});
    GameObject& rows = *list.content;
    rows.addComponent<ObjectInSceneInventory>().InSceneObjectTemplate = makeInventoryRowTemplate();
    auto& collapse = header.gameObject().addComponent<CollapsePanel>();
    collapse.body = Handle<GameObject>(&list.gameObject());
    collapse.caption = Handle<engine::Text>(header.gameObject().getComponentInChildren<engine::Text>());
    collapse.title = "Objects";
    // Folded at the start, so the whole view is free (the spawner's sphere lies partly behind it).
    collapse.startCollapsed = true;

    // The template panel along the bottom, filled by its loader from the entries authored beside it.
    auto& panelFace = ui::panel(canvas, "TemplatesPanel");
    GameObject& panel = panelFace.gameObject();
    panelFace.cornerRadius = 0;
    auto& panelRect = ui::rectOf(panel);
    panelRect.place({0.5f, 0}, {0.5f, 0}, {0, kPanelHeight}, {0, 0});
    panelRect.anchorMin = {0, 0};  // the whole width
    panelRect.anchorMax = {1, 0};
    auto& grid = panel.addComponent<engine::GridLayoutGroup>();
    grid.cellSize = {(kWidth - 2 * kMargin - 3 * kGap) / 4, kEntryHeight};
    grid.spacing = {kGap, kGap};
    grid.padding = engine::RectOffset{kMargin, kMargin, kMargin, kMargin};
    grid.constraintCount = 4;
    grid.childAlignment = engine::TextAnchor::UpperCenter;
    GameObject& entries = ui::object(canvas, "TemplateEntries");
    auto& loader = panel.addComponent<templatePanelLoader>();
    loader.templatesPanel = Handle<GameObject>(&panel);
    for (const auto& key : placeableTemplateKeys())
        loader.templatesSpawnPoint.emplace_back(&templateEntry(entries, key, services.templates).gameObject());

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

    // The primitive buttons in a row above the panel, each bound to the spawner with its kind's name.
    GameObject& bar = ui::object(canvas, "PrimitivesBar");
    ui::rectOf(bar).place({0.5f, 0}, {0.5f, 0}, {kWidth - 2 * kMargin, kRow}, {0, kPanelHeight + kGap});
    auto& row = bar.addComponent<engine::HorizontalLayoutGroup>();
    row.spacing = kGap;
    row.childForceExpandWidth = true;
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
        auto& b = smallButton(bar, std::string(kind) + "Button", kind);
        ui::rectOf(b).sizeDelta = {0, kRow};
        ButtonExtension::AddEventListener(b, std::make_pair(Handle<SpawnManager>(&spawner), std::string(kind)),
                                          [](const std::pair<Handle<SpawnManager>, std::string>& arg) {
                                              if (auto* sp = arg.first.get()) sp->spawnerEvent(arg.second);
                                          });
    }

    s.createObject("StorageManager").addComponent<StorageManager>().cloud = services.cloud;

    GameObject& saveController = s.createObject("UIManager");
    auto& uiManager = saveController.addComponent<UIManager>();
    uiManager.SceneNameInputFiled = Handle<engine::InputField>(&field);
    auto& localSave = saveController.addComponent<LocalLevelSave>();
    const Handle<LocalLevelSave> save(&localSave);
    saveButton.onClick.addListener([save] { if (auto* l = save.get()) l->save(); });

    const Handle<rte::TransformHandles> h(&handles);
    const Handle<rte::EditorService> e(&editor);
    auto tool = [&](const char* name, const char* label, auto action) {
        engine::Button& b = smallButton(toolbar, name, label);
        ui::rectOf(b).sizeDelta = {0, kRow};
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

    // Publish, Delete and Account; the progress line and the completion panel (editor_publish.cpp).
    addPublishControls(s, services, canvas, uiManager);
}

}  // namespace content
