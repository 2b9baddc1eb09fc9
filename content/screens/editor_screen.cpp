#include "content/screens/editor_screen.h"

#include "cloud/components/storage_manager.h"
#include "content/templates/asset_templates.h"
#include "editor/button_extension.h"
#include "editor/components/in_scene_object_button.h"
#include "editor/components/object_in_scene_inventory.h"
#include "editor/components/template_panel_loader.h"
#include "editor/components/ui_manager.h"
#include "level/components/placeable_manager.h"
#include "level/components/spawn_manager.h"
#include "platform/engine/render_components.h"
#include "platform/touch.h"

namespace content {

namespace {

using engine::GameObject;
using engine::Handle;
using engine::Scene;

namespace ui = engine::ui;

// Rows of the panels and bars: controls a finger can hit, 8 apart, 12 from the screen's edges.
constexpr float kGap = 8;
constexpr float kMargin = 12;
constexpr float kRow = 56;
constexpr float kPanelHeight = 2 * kRow + kGap + 2 * kMargin;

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

void PlaceTemplateButton::awake() {
    if (auto* b = gameObject().getComponent<engine::Button>())
        ButtonExtension::AddEventListener(*b, Handle<PlaceTemplateButton>(this),
                                          [](const Handle<PlaceTemplateButton>& h) {
                                              if (auto* p = h.get()) p->place();
                                          });
}

void PlaceTemplateButton::place() {
    if (!assets) {
        log().error("no asset catalogue is wired into the template panel");
        return;
    }
    LevelData::InSceneObject entry;
    entry.name = key;
    entry.transform.localScale = {1, 1, 1};
    startTask(PlaceableManager::CreateObjectAndWaitUntilCompleted(entry, *assets));
}

void buildEditorScreen(Scene& s, AppServices& services) {
    GameObject& cameraObject = s.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.transform().setPosition({0, 6, -10});
    cameraObject.transform().setEulerAngles({25, 0, 0});
    cameraObject.addComponent<engine::Camera>().clearFlags = engine::Camera::ClearFlags::Skybox;

    GameObject& light = s.createObject("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<engine::Light>();

    GameObject& canvas = ui::canvas(s);

    // The scene-name field at the top.
    engine::InputField& field = ui::inputField(canvas, "SceneName", "Scene name");
    ui::rectOf(field).place({0.5f, 1}, {0.5f, 1}, {360, kRow}, {0, -kMargin});

    // The inventory: a scrolling list down the left side whose content holds the rows.
    engine::ScrollRect& list = ui::scrollView(canvas, "ObjectsList", ui::ScrollAxis::Vertical, 6);
    ui::rectOf(list).place({0, 1}, {0, 1}, {200, 540}, {kMargin, -(2 * kMargin + kRow)});
    GameObject& rows = *list.content;
    rows.addComponent<ObjectInSceneInventory>().InSceneObjectTemplate = makeInventoryRowTemplate();

    // The template panel along the bottom, filled by its loader from the entries authored beside it.
    auto& panelFace = ui::panel(canvas, "TemplatesPanel");
    GameObject& panel = panelFace.gameObject();
    panelFace.cornerRadius = 0;
    auto& panelRect = ui::rectOf(panel);
    panelRect.place({0.5f, 0}, {0.5f, 0}, {0, kPanelHeight}, {0, 0});
    panelRect.anchorMin = {0, 0};  // the whole width
    panelRect.anchorMax = {1, 0};
    auto& grid = panel.addComponent<engine::GridLayoutGroup>();
    grid.cellSize = {(576 - 2 * kMargin - 3 * kGap) / 4, kRow};
    grid.spacing = {kGap, kGap};
    grid.padding = engine::RectOffset{kMargin, kMargin, kMargin, kMargin};
    grid.constraintCount = 4;
    grid.childAlignment = engine::TextAnchor::UpperCenter;
    GameObject& entries = ui::object(canvas, "TemplateEntries");
    auto& loader = panel.addComponent<templatePanelLoader>();
    loader.templatesPanel = Handle<GameObject>(&panel);
    for (const auto& key : placeableTemplateKeys()) {
        auto& b = ui::button(entries, key + "Template", key);
        b.gameObject().getComponentInChildren<engine::Text>()->fontSize = ui::theme().smallSize;
        auto& place = b.gameObject().addComponent<PlaceTemplateButton>();
        place.key = key;
        place.assets = services.assets;
        loader.templatesSpawnPoint.emplace_back(&b.gameObject());
    }

    GameObject& eventSystem = s.createObject("EventSystem");
    (void)eventSystem;
    s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
    s.createObject("Tap To Select").addComponent<platform::touch::SelectByFinger>();

    auto& spawner = s.createObject("SpawnManager").addComponent<SpawnManager>();
    spawner.distanceOffset = kEditorDistanceOffset;
    spawner.assets = services.assets;

    // The primitive buttons in a row above the panel, each bound to the spawner with its kind's name.
    GameObject& bar = ui::object(canvas, "PrimitivesBar");
    ui::rectOf(bar).place({0.5f, 0}, {0.5f, 0}, {576 - 2 * kMargin, kRow}, {0, kPanelHeight + kGap});
    auto& row = bar.addComponent<engine::HorizontalLayoutGroup>();
    row.spacing = kGap;
    row.childForceExpandWidth = true;
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
        auto& b = ui::button(bar, std::string(kind) + "Button", kind);
        ui::rectOf(b).sizeDelta = {0, kRow};
        b.gameObject().getComponentInChildren<engine::Text>()->fontSize = ui::theme().smallSize;
        ButtonExtension::AddEventListener(b, std::make_pair(Handle<SpawnManager>(&spawner), std::string(kind)),
                                          [](const std::pair<Handle<SpawnManager>, std::string>& arg) {
                                              if (auto* sp = arg.first.get()) sp->spawnerEvent(arg.second);
                                          });
    }

    s.createObject("StorageManager").addComponent<StorageManager>().cloud = services.cloud;

    auto& ui = s.createObject("UIManager").addComponent<UIManager>();
    ui.SceneNameInputFiled = Handle<engine::InputField>(&field);
}

}  // namespace content
