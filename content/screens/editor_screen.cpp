#include "content/screens/editor_screen.h"

#include <algorithm>
#include <cmath>

#include "catalogue/screen_names.h"
#include "cloud/components/storage_manager.h"
#include "content/screens/confirm_card.h"
#include "content/screens/editor_icons.h"
#include "content/screens/editor_publish.h"
#include "content/screens/editor_runner_play.h"
#include "content/screens/level_view.h"
#include "content/templates/asset_templates.h"
#include "account/components/sign_in.h"
#include "editor/button_extension.h"
#include "editor/components/editor_draft.h"
#include "editor/components/in_scene_object_button.h"
#include "editor/components/inventory_follows_editor.h"
#include "editor/components/local_level_save.h"
#include "editor/components/object_in_scene_inventory.h"
#include "editor/components/saved_level_opener.h"
#include "editor/components/show_hide_ui.h"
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

// The screen's grid at the 576 x 1024 reference: controls 56 tall, 8 apart, 12 from the edges.
//
//     0 .. 80    the top bar: home, scene-name field, save on this device, Save, Delete, account
//    88 .. 144   the toolbar: Move Rotate Scale | Undo Redo | Focus Delete; its right end is free
//                (kToolbarEnd on) for the test-play controls
//   152 .. 776   the 3D view; the inventory's header at its top left, the list unfolding under it,
//                the template panel's toggle in its bottom right corner (720 .. 776)
//   784 .. 840   the primitive buttons
//   848 .. 1024  the template panel: a caption and a row of entries that scrolls sideways
constexpr float kGap = 8;
constexpr float kMargin = 12;
constexpr float kRow = 56;
constexpr float kWidth = 576;
constexpr float kTopBarHeight = kRow + 2 * kMargin;
constexpr float kToolbarTop = kTopBarHeight + kGap;
constexpr float kIconButton = 56;
constexpr float kToolGap = 6;     // between the tools of a group
constexpr float kGroupGap = 18;   // between groups
constexpr float kToolbarEnd = kMargin + 7 * kIconButton + 4 * kToolGap + 2 * kGroupGap;
constexpr float kViewTop = kToolbarTop + kRow + kGap;
// The inventory: its header, and under it the list of rows (seven shown, then it scrolls).
constexpr float kHeaderWidth = 184;
constexpr float kHeaderHeight = 48;
constexpr float kListWidth = 216;
constexpr float kInventoryRow = 48;
constexpr float kListHeight = 7 * kInventoryRow + 6 * 6 + 12;  // at most; it fits its rows
// The template panel: a caption over one row of entries, a picture over a name.
constexpr float kDrawerHeight = 176;
constexpr float kCaptionHeight = 28;
// An entry is wide enough, and its name small enough, that the longest template name (RunnerPlayer)
// shows whole on one line; a narrower entry cut it to "RunnerP...".
constexpr float kEntryWidth = 136;
constexpr int kEntryNameSize = 18;
constexpr float kPicture = 80;
constexpr float kPrimitivesBottom = kDrawerHeight + kGap;

// The camera looks down at the origin from the front left, near enough that what stands there
// reads well, far enough that the whole sphere on which new primitives appear shows between the
// inventory's header and the primitive row (at 270 .. 754 of 1024 at the reference size).
const Vec3 kCameraEuler{30, 30, 0};
constexpr float kCameraDistance = 19.0f;
const Vec4 kNoPicture{0.82f, 0.84f, 0.88f, 1};
const Vec4 kClear{1, 1, 1, 0};

// Shows which handle mode is on (its button is filled with the accent colour), and which tools
// can act now: Undo and Redo when there is something to undo or redo, Focus and Delete when
// something is selected.
class EditorToolbarState : public engine::Component {
public:
    const char* typeName() const override { return "EditorToolbarState"; }
    Handle<rte::TransformHandles> handles;
    Handle<rte::EditorService> editor;
    struct Mode {
        rte::HandleMode mode;
        Handle<engine::UiImage> face, icon;
    };
    std::vector<Mode> modes;
    Handle<engine::Button> undo, redo, focus, remove;

    void awake() override { refresh(); }
    void lateUpdate() override { refresh(); }
    void refresh() {
        const ui::Theme& th = ui::theme();
        if (const rte::TransformHandles* h = handles.get())
            for (const Mode& m : modes) {
                const bool on = h->mode() == m.mode;
                if (auto* f = m.face.get()) f->color = on ? th.accent : th.face;
                if (auto* i = m.icon.get()) i->color = on ? th.accentText : th.text;
            }
        rte::EditorService* e = editor.get();
        const bool selected = e && e->activeObject();
        set(undo, e && e->undo().canUndo());
        set(redo, e && e->undo().canRedo());
        set(focus, selected);
        set(remove, selected);
    }

private:
    static void set(const Handle<engine::Button>& b, bool on) {
        if (auto* button = b.get()) button->interactable = on;
    }
};

// The inventory's header: a click folds the list under it away or unfolds it, and its chevron
// shows which way it is. The list is as tall as its rows (at most maxRows, then it scrolls); with
// none it shows a hint of what it lists instead. The list is folded only once everything has
// woken (start), so what it holds is alive while hidden.
class CollapsePanel : public engine::Component {
public:
    const char* typeName() const override { return "CollapsePanel"; }
    Handle<GameObject> body;
    Handle<GameObject> rows;  // the list's content: the rows
    Handle<GameObject> emptyHint;
    Handle<engine::UiImage> chevron;
    float rowHeight = 48, spacing = 6, padding = 12;
    int maxRows = 7;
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
    void lateUpdate() override { show(); }
    void toggle() {
        if (GameObject* g = body.get()) g->setActive(!g->activeSelf());
        show();
    }

private:
    void show() {
        GameObject* g = body.get();
        const bool open = g && g->activeSelf();
        if (auto* c = chevron.get()) c->sprite = editorIcon(open ? EditorIcon::ChevronDown : EditorIcon::ChevronRight);
        int count = 0;
        if (const GameObject* r = rows.get())
            for (const GameObject* row : r->children()) count += row->activeSelf() ? 1 : 0;
        if (GameObject* hint = emptyHint.get(); hint && hint->activeSelf() != (count == 0)) hint->setActive(count == 0);
        const float shown = static_cast<float>(std::clamp(count, 2, maxRows));  // the hint takes two rows
        if (g) ui::rectOf(*g).sizeDelta.y = padding + shown * rowHeight + (shown - 1) * spacing;
    }
};

// While the editing look is away (the save pipeline hides the editor's panel for its thumbnail),
// the 3D view is drawn multisampled, so the picture has smooth edges; while editing it is not
// (on a software rasteriser that halves the time of a frame).
class CaptureLook : public engine::Component {
public:
    const char* typeName() const override { return "CaptureLook"; }
    Handle<rte::EditorService> editor;
    void awake() override { lateUpdate(); }
    void lateUpdate() override {
        const rte::EditorService* e = editor.get();
        scene().renderSettings().multisampling = e && !e->editingShown();
    }
};

engine::Text& captionOf(engine::Button& b) { return *b.gameObject().getComponentInChildren<engine::Text>(); }

engine::Button& textButton(GameObject& parent, const std::string& name, const std::string& caption,
                           ui::ButtonStyle style = ui::ButtonStyle::Plain) {
    engine::Button& b = ui::button(parent, name, caption, style);
    if (style == ui::ButtonStyle::Plain) captionOf(b).fontSize = ui::theme().smallSize;
    return b;
}

// The editor's icon buttons (no caption; the icon lets the pointer through), one toolbar cell each.
engine::Button& editorIconButton(GameObject& parent, const std::string& name, EditorIcon icon,
                                 Vec4 tint = ui::theme().text) {
    engine::Button& b = iconButton(parent, name, icon, tint);
    ui::rectOf(b).sizeDelta = {kIconButton, kRow};
    return b;
}

engine::UiImage& iconOf(engine::Button& b) { return *b.gameObject().findChild("Icon")->getComponent<engine::UiImage>(); }

// A panel entry: a face, the template's picture above, its name below; the spawn point on its
// root makes it a drag source.
TemplateSpawnPoint& templateEntry(GameObject& parent, const std::string& key,
                                  const platform::assets::TemplateCatalogue* templates) {
    const ui::Theme& th = ui::theme();
    engine::UiImage& face = ui::panel(parent, key + "Template", th.face);
    face.borderWidth = th.borderWidth;
    face.borderColor = th.border;
    ui::rectOf(face).sizeDelta = {kEntryWidth, 0};
    face.gameObject().addComponent<engine::LayoutElement>().preferredWidth = kEntryWidth;
    GameObject& entry = face.gameObject();
    engine::UiImage& picture = ui::image(entry, "Preview", nullptr, kNoPicture);
    picture.raycastTarget = false;  // the entry takes the press
    ui::rectOf(picture).place({0.5f, 1}, {0.5f, 1}, {kPicture, kPicture}, {0, -4});
    engine::Text& name = ui::label(entry, "Name", "", kEntryNameSize, engine::TextAnchor::MiddleCenter);
    name.horizontalOverflow = engine::Text::HorizontalOverflow::Ellipsis;
    ui::rectOf(name).place({0.5f, 0}, {0.5f, 0}, {0, 28}, {0, 4});
    ui::rectOf(name).anchorMin = {0, 0};
    ui::rectOf(name).anchorMax = {1, 0};
    ui::rectOf(name).sizeDelta = {-8, 28};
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
    row->addComponent<engine::RectTransform>().sizeDelta = {0, kInventoryRow};
    auto& face = row->addComponent<engine::UiImage>();
    face.color = th.face;
    face.cornerRadius = th.cornerRadius;
    row->addComponent<engine::Button>();
    row->addComponent<InSceneObjectButton>();
    // The name first (the inventory labels the first text it finds), then the bin that says what
    // a press does.
    auto label = GameObject::create("Text");
    label->addComponent<engine::RectTransform>().stretch(th.textInset, 0, th.textInset + 36, 0);
    auto& text = label->addComponent<engine::Text>();
    text.fontSize = th.smallSize;
    text.color = th.text;
    text.alignment = engine::TextAnchor::MiddleLeft;
    text.horizontalOverflow = engine::Text::HorizontalOverflow::Ellipsis;
    row->addChild(std::move(label));
    auto bin = GameObject::create("Bin");
    bin->addComponent<engine::RectTransform>().place({1, 0.5f}, {1, 0.5f}, {24, 24}, {-12, 0});
    auto& picture = bin->addComponent<engine::UiImage>();
    picture.sprite = editorIcon(EditorIcon::Trash);
    picture.color = ui::theme().danger;
    picture.preserveAspect = true;
    picture.raycastTarget = false;
    row->addChild(std::move(bin));
    return row;
}

void buildEditorScreen(Scene& s, AppServices& services) {
    const ui::Theme& th = ui::theme();
    // The editing frame is drawn without multisampling (CaptureLook turns it on for captures).
    s.renderSettings().multisampling = false;
    // The fog test play turns on (HideObjects colours it): clear near the runner, thick where the
    // track meets the horizon.
    s.renderSettings().fogMode = engine::RenderSettings::FogMode::Linear;
    s.renderSettings().fogStartDistance = 20;
    s.renderSettings().fogEndDistance = 110;

    GameObject& cameraObject = level_view::camera(s, kCameraEuler, {0, 0, 0}, kCameraDistance);
    auto& camera = *cameraObject.getComponent<engine::Camera>();
    level_view::light(s);

    // The ground: a collider with its top at y = 0, so templates dragged onto it stand on it, and
    // a see-through grid there, so primitives placed below it stay in view (and can be tapped).
    GameObject& groundObject = s.createObject("Ground");
    auto& ground = groundObject.addComponent<engine::BoxCollider>();
    ground.center = {0, -0.5f, 0};
    ground.size = {400, 1, 400};
    groundObject.addComponent<engine::GroundGrid>();

    GameObject& canvas = ui::canvas(s);

    // The top bar: the scene-name field, then what is done with the level it names.
    engine::UiImage& topBar = ui::panel(canvas, "TopBar");
    topBar.cornerRadius = 0;
    ui::rectOf(topBar).place({0.5f, 1}, {0.5f, 1}, {0, kTopBarHeight}, {0, 0});
    ui::rectOf(topBar).anchorMin = {0, 1};
    ui::rectOf(topBar).anchorMax = {1, 1};
    GameObject& bar = topBar.gameObject();
    // Home at the left edge, the buttons keep to the right edge, the field takes the rest of the
    // width (160 at the reference size, more in a wider window).
    constexpr float kPublishWidth = 92;
    PublishSlots slots;
    slots.account = {kMargin, kIconButton};
    slots.cardTop = kTopBarHeight + kGap;
    slots.remove = {slots.account.fromRight + kIconButton + kGap, kPublishWidth};
    slots.save = {slots.remove.fromRight + kPublishWidth + kGap, kPublishWidth};
    const float saveLocalFromRight = slots.save.fromRight + kPublishWidth + kGap;
    engine::Button& saveLocal = editorIconButton(bar, "SaveLocalButton", EditorIcon::SaveDevice);
    ui::rectOf(saveLocal).place({1, 0.5f}, {1, 0.5f}, {kIconButton, kRow}, {-saveLocalFromRight, 0});
    // Home leads back to the games (wired at the end, with the card that asks first).
    engine::Button& home = editorIconButton(bar, "HomeButton", EditorIcon::Home);
    ui::rectOf(home).place({0, 0.5f}, {0, 0.5f}, {kIconButton, kRow}, {kMargin, 0});
    constexpr float kFieldLeft = kMargin + kIconButton + kGap;
    engine::InputField& field = ui::inputField(bar, "SceneName", "Title");
    auto& fieldRect = ui::rectOf(field);
    fieldRect.anchorMin = {0, 0.5f};
    fieldRect.anchorMax = {1, 0.5f};
    fieldRect.pivot = {0, 0.5f};
    fieldRect.anchoredPosition = {kFieldLeft, 0};
    fieldRect.sizeDelta = {-(kFieldLeft + saveLocalFromRight + kIconButton + kGap), kRow};

    // The editing toolbar, in groups: handle modes; undo, redo; focus, delete the selection.
    GameObject& toolbar = ui::object(canvas, "Toolbar");
    ui::rectOf(toolbar).place({0, 1}, {0, 1}, {kToolbarEnd - kMargin, kRow}, {kMargin, -kToolbarTop});
    float x = 0;
    auto tool = [&](const char* name, EditorIcon icon, Vec4 tint = ui::theme().text) -> engine::Button& {
        engine::Button& b = editorIconButton(toolbar, name, icon, tint);
        ui::rectOf(b).place({0, 0.5f}, {0, 0.5f}, {kIconButton, kRow}, {x, 0});
        x += kIconButton + kToolGap;
        return b;
    };
    auto group = [&] { x += kGroupGap - kToolGap; };

    // The inventory: a header that folds it, and a scrolling list whose content holds the rows.
    engine::Button& header = ui::button(canvas, "ObjectsHeader", "Objects");
    ui::rectOf(header).place({0, 1}, {0, 1}, {kHeaderWidth, kHeaderHeight}, {kMargin, -kViewTop});
    header.gameObject().getComponent<engine::UiImage>()->cornerRadius = th.cornerRadius;
    engine::Text& headerCaption = captionOf(header);
    headerCaption.fontSize = th.smallSize;
    headerCaption.alignment = engine::TextAnchor::MiddleLeft;
    ui::rectOf(headerCaption).stretch(48, 0, 40, 0);
    engine::UiImage& listIcon = ui::image(header.gameObject(), "Icon", editorIcon(EditorIcon::List), th.text);
    listIcon.raycastTarget = false;
    ui::rectOf(listIcon).place({0, 0.5f}, {0, 0.5f}, {24, 24}, {14, 0});
    engine::UiImage& chevron = ui::image(header.gameObject(), "Chevron", editorIcon(EditorIcon::ChevronRight), th.mutedText);
    chevron.raycastTarget = false;
    ui::rectOf(chevron).place({1, 0.5f}, {1, 0.5f}, {20, 20}, {-14, 0});
    engine::ScrollRect& list = ui::scrollView(canvas, "ObjectsList", ui::ScrollAxis::Vertical, 6);
    ui::rectOf(list).place({0, 1}, {0, 1}, {kListWidth, kListHeight}, {kMargin, -(kViewTop + kHeaderHeight + 6)});
    GameObject& rows = *list.content;
    rows.addComponent<ObjectInSceneInventory>().InSceneObjectTemplate = makeInventoryRowTemplate();
    // Beside the rows (not among them: the inventory owns its content's children).
    engine::Text& emptyHint = ui::label(*list.viewport, "ObjectsEmptyHint",
                                        "Shapes you add are listed here",
                                        th.smallSize, engine::TextAnchor::MiddleCenter);
    emptyHint.color = th.mutedText;
    emptyHint.horizontalOverflow = engine::Text::HorizontalOverflow::Wrap;
    ui::rectOf(emptyHint).stretch(8, 0, 8, 0);
    auto& collapse = header.gameObject().addComponent<CollapsePanel>();
    collapse.body = Handle<GameObject>(&list.gameObject());
    collapse.rows = Handle<GameObject>(&rows);
    collapse.emptyHint = Handle<GameObject>(&emptyHint.gameObject());
    collapse.chevron = Handle<engine::UiImage>(&chevron);
    collapse.rowHeight = kInventoryRow;
    // Folded at the start, so the whole view is free (the spawner's sphere lies partly behind it).
    collapse.startCollapsed = true;

    // The template panel along the bottom: a caption, and the entries in a row that scrolls
    // sideways (a sideways drag or the wheel scrolls it, a drag up out of it places a template),
    // filled by its loader from the entries authored beside it.
    engine::UiImage& drawer = ui::panel(canvas, "TemplatesDrawer");
    drawer.cornerRadius = 0;
    ui::rectOf(drawer).place({0.5f, 0}, {0.5f, 0}, {0, kDrawerHeight}, {0, 0});
    ui::rectOf(drawer).anchorMin = {0, 0};
    ui::rectOf(drawer).anchorMax = {1, 0};
    engine::Text& hint = ui::label(drawer.gameObject(), "TemplatesCaption", "Drag a template up into the scene",
                                   th.smallSize, engine::TextAnchor::MiddleLeft);
    hint.color = th.mutedText;
    ui::rectOf(hint).place({0, 1}, {0, 1}, {kWidth - 2 * kMargin, kCaptionHeight}, {kMargin, -4});
    engine::ScrollRect& scroller = ui::scrollView(drawer.gameObject(), "TemplatesScroll", ui::ScrollAxis::Horizontal, kGap);
    scroller.gameObject().getComponent<engine::UiImage>()->color = kClear;  // the drawer is its face
    ui::rectOf(scroller).stretch(kMargin - 6, kMargin - 6, kMargin - 6, kCaptionHeight + 4);
    GameObject& panel = *scroller.content;
    panel.setName("TemplatesPanel");
    GameObject& entries = ui::object(canvas, "TemplateEntries");
    auto& loader = drawer.gameObject().addComponent<templatePanelLoader>();
    loader.templatesPanel = Handle<GameObject>(&panel);
    for (const auto& key : placeableTemplateKeys())
        loader.templatesSpawnPoint.emplace_back(&templateEntry(entries, key, services.templates).gameObject());

    GameObject& eventSystem = s.createObject("EventSystem");
    (void)eventSystem;
    s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
    GameObject& tapToSelect = s.createObject("Tap To Select");
    tapToSelect.addComponent<platform::touch::SelectByFinger>();

    // The runtime editor kit: its service finds the scene view, the handles and the tap-select.
    // Its editing look goes with the editor's canvas (hidden for a thumbnail).
    GameObject& kit = s.createObject("RuntimeEditor");
    kit.addComponent<rte::SceneView>().camera = Handle<engine::Camera>(&camera);
    auto& editor = kit.addComponent<rte::EditorService>();
    editor.shownWith = Handle<GameObject>(&canvas);
    auto& handles = kit.addComponent<rte::TransformHandles>();
    handles.editor = Handle<rte::EditorService>(&editor);
    kit.addComponent<CaptureLook>().editor = Handle<rte::EditorService>(&editor);

    auto& spawner = s.createObject("SpawnManager").addComponent<SpawnManager>();
    spawner.distanceOffset = kEditorDistanceOffset;
    spawner.assets = services.assets;
    kit.addComponent<InventoryFollowsEditor>().editor = Handle<rte::EditorService>(&editor);

    // The template panel's toggle in the 3D view's bottom right corner, over the primitives' row.
    // The panel is tagged to stay shown at the start; the toggle believes it hidden, so the first
    // press changes nothing to see and the second puts it away (ShowHideUI).
    drawer.gameObject().setTag(ShowHideUI::kKeepShownTag);
    engine::Button& drawerToggle = editorIconButton(canvas, "btnBottom", EditorIcon::ChevronDown);
    ui::rectOf(drawerToggle).place({1, 0}, {1, 0}, {kIconButton, kRow}, {-kMargin, kPrimitivesBottom + kRow + kGap});
    auto& toggle = drawerToggle.gameObject().addComponent<ShowHideUI>();
    toggle.scrollView = Handle<GameObject>(&drawer.gameObject());
    drawerToggle.onClick.addListener([t = Handle<ShowHideUI>(&toggle)] { if (auto* panelToggle = t.get()) panelToggle->showUI(); });

    // The primitive buttons in a row above the panel, each bound to the spawner with its kind's name.
    GameObject& primitives = ui::object(canvas, "PrimitivesBar");
    ui::rectOf(primitives).place({0.5f, 0}, {0.5f, 0}, {kWidth - 2 * kMargin, kRow}, {0, kPrimitivesBottom});
    auto& row = primitives.addComponent<engine::HorizontalLayoutGroup>();
    row.spacing = kGap;
    row.childForceExpandWidth = true;
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
        auto& b = textButton(primitives, std::string(kind) + "Button", kind);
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
    localSave.toasts = services.toasts;
    localSave.hiddenForCapture = Handle<GameObject>(&canvas);
    saveController.addComponent<SavedLevelOpener>().toasts = services.toasts;
    const Handle<LocalLevelSave> save(&localSave);
    saveLocal.onClick.addListener([save] { if (auto* l = save.get()) l->save(); });

    const Handle<rte::TransformHandles> h(&handles);
    const Handle<rte::EditorService> e(&editor);
    auto& state = toolbar.addComponent<EditorToolbarState>();
    state.handles = h;
    state.editor = e;
    for (const auto& [name, mode, icon] : {std::tuple{"MoveButton", rte::HandleMode::Move, EditorIcon::Move},
                                           std::tuple{"RotateButton", rte::HandleMode::Rotate, EditorIcon::Rotate},
                                           std::tuple{"ScaleButton", rte::HandleMode::Scale, EditorIcon::Scale}}) {
        engine::Button& b = tool(name, icon);
        b.onClick.addListener([h, m = mode] { if (auto* t = h.get()) t->setMode(m); });
        state.modes.push_back({mode, Handle<engine::UiImage>(b.gameObject().getComponent<engine::UiImage>()),
                               Handle<engine::UiImage>(&iconOf(b))});
    }
    group();
    engine::Button& undo = tool("UndoButton", EditorIcon::Undo);
    undo.onClick.addListener([e] { if (auto* k = e.get()) (void)k->undo().undo(); });
    engine::Button& redo = tool("RedoButton", EditorIcon::Redo);
    redo.onClick.addListener([e] { if (auto* k = e.get()) (void)k->undo().redo(); });
    group();
    engine::Button& focus = tool("FocusButton", EditorIcon::Focus);
    focus.onClick.addListener([e] {
        auto* k = e.get();
        rte::SceneView* v = k ? k->sceneView() : nullptr;
        if (engine::GameObject* g = k ? k->activeObject() : nullptr; g && v) v->focus(*g);
    });
    engine::Button& remove = tool("DeleteSelectionButton", EditorIcon::Trash, ui::theme().danger);
    remove.onClick.addListener([e] { if (auto* k = e.get()) (void)k->deleteSelection(); });
    state.undo = Handle<engine::Button>(&undo);
    state.redo = Handle<engine::Button>(&redo);
    state.focus = Handle<engine::Button>(&focus);
    state.remove = Handle<engine::Button>(&remove);

    // Save (publishing), Delete and the account at the right of the top bar; the progress line and the
    // completion panel over the editor (editor_publish.cpp).
    addPublishControls(s, services, canvas, bar, slots, uiManager);

    // The lane runner's test play: Play, the play camera with its HUD, the switch on "GameStart"
    // (editor_runner_play.h). The editor's canvas is the panel that test play hides.
    addRunnerTestPlay(s, services,
                      EditorRunnerWiring{canvas, panel, cameraObject, &localSave, {&kit, &tapToSelect}, &drawerToggle.gameObject()});

    // What is placed lives only as long as the screen: once anything was done here, every way out
    // (Home, the account's sign-in and profile) asks first, and the draft (editor_draft.h) keeps
    // the level for the next visit all the same; it is written as the editor is left.
    auto& draft = saveController.addComponent<EditorDraft>();
    const Handle<EditorDraft> d(&draft);
    auto leaveFor = [d, &s](auto go) {
        return [d, go, &s] {
            if (EditorDraft* k = d.get()) k->write();
            go(s);
        };
    };
    GameObject& askCanvas = ui::canvas(s, "LeaveCanvas", 11);
    const ConfirmCard leave = confirmCard(
        askCanvas, {"LeaveCard", "What is placed here and not saved stays behind.", "Stay", "Leave", false},
        slots.cardTop, leaveFor([](Scene& sc) { sc.engine().loadScreen(catalogue::kHubScreen); }));
    GameObject* accountObject = bar.findChild("AccountButton");
    auto* account = accountObject ? accountObject->getComponent<engine::Button>() : nullptr;
    auto* signIn = accountObject ? accountObject->getComponent<SignIn>() : nullptr;
    const Handle<SignIn> login(signIn);
    const ConfirmCard leaveForAccount = confirmCard(
        askCanvas,
        {"AccountLeaveCard", "Your level is kept as a draft and offered back when you return.", "Stay", "Go on", false},
        slots.cardTop, leaveFor([login](Scene&) { if (SignIn* c = login.get()) c->login(); }));
    // Something was done and not saved since: a step to undo or redo (templates, handle drags), or
    // a row in the inventory (primitives and rebuilt objects, which make no undo step), in a level
    // that differs from what was last saved.
    auto touched = [e, d] {
        if (const EditorDraft* k = d.get(); k && !k->unsaved()) return false;
        rte::EditorService* service = e.get();
        bool done = service && (service->undo().canUndo() || service->undo().canRedo());
        if (const ObjectInSceneInventory* inventory = ObjectInSceneInventory::_instance.get())
            for (size_t i = 0; !done && i < inventory->gameObject().childCount(); ++i)
                done = inventory->gameObject().child(i).activeSelf();
        return done;
    };
    home.onClick.addListener([leave, touched, &s] {
        if (touched()) leave.ask("Leave the editor?");
        else s.engine().loadScreen(catalogue::kHubScreen);
    });
    if (account) {
        // The account's sign-in and profile are another screen: the same question first.
        account->onClick.removeAllListeners();
        account->onClick.addListener([leaveForAccount, touched, login] {
            if (touched()) leaveForAccount.ask("Leave the editor for your account?");
            else if (SignIn* c = login.get()) c->login();
        });
    }

    // A draft left by an earlier visit (or a crash) is offered back first.
    const ConfirmCard restore = confirmCard(
        askCanvas, {"RestoreCard", "It was kept as a draft when the editor closed.", "Discard", "Restore", false},
        slots.cardTop, [d] { if (EditorDraft* k = d.get()) k->restore(); },
        [d] { if (EditorDraft* k = d.get()) k->discard(); });
    draft.onDraftFound = [restore] { restore.ask("Restore the level you were making?"); };
}

}  // namespace content
