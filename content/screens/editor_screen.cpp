#include "content/screens/editor_screen.h"

#include "cloud/components/storage_manager.h"
#include "content/screens/editor_publish.h"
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

engine::RectTransform& rect(GameObject& g, engine::Vec2 size, engine::Vec2 position) {
    auto& r = g.addComponent<engine::RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = position;
    return r;
}

engine::Button& labelledButton(Scene& s, GameObject& parent, const std::string& name, const std::string& label) {
    GameObject& g = s.createObject(name, &parent);
    rect(g, {160, 48}, {0, 0});
    g.addComponent<engine::UiImage>();
    auto& button = g.addComponent<engine::Button>();
    GameObject& text = s.createObject("Text", &g);
    rect(text, {160, 48}, {0, 0});
    text.addComponent<engine::Text>().text = label;
    return button;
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
    cameraObject.addComponent<engine::Camera>();

    GameObject& light = s.createObject("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<engine::Light>();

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

    // The template panel, filled by its loader from the entries authored beside it.
    GameObject& panel = s.createObject("TemplatesPanel", &canvas);
    rect(panel, {576, 200}, {0, -400});
    panel.addComponent<engine::GridLayoutGroup>().cellSize = {130, 48};
    GameObject& entries = s.createObject("TemplateEntries", &canvas);
    auto& loader = panel.addComponent<templatePanelLoader>();
    loader.templatesPanel = Handle<GameObject>(&panel);
    for (const auto& key : placeableTemplateKeys()) {
        auto& b = labelledButton(s, entries, key + "Template", key);
        auto& place = b.gameObject().addComponent<PlaceTemplateButton>();
        place.key = key;
        place.assets = services.assets;
        loader.templatesSpawnPoint.emplace_back(&b.gameObject());
    }

    GameObject& fieldObject = s.createObject("SceneName", &canvas);
    rect(fieldObject, {300, 48}, {0, 460});
    auto& field = fieldObject.addComponent<engine::InputField>();

    GameObject& eventSystem = s.createObject("EventSystem");
    (void)eventSystem;
    s.createObject("TouchInput").addComponent<platform::touch::TouchInput>();
    s.createObject("Tap To Select").addComponent<platform::touch::SelectByFinger>();

    auto& spawner = s.createObject("SpawnManager").addComponent<SpawnManager>();
    spawner.distanceOffset = kEditorDistanceOffset;
    spawner.assets = services.assets;

    // The primitive buttons, each bound to the spawner with its kind's name.
    GameObject& bar = s.createObject("PrimitivesBar", &canvas);
    rect(bar, {576, 48}, {0, -300});
    for (const char* kind : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
        auto& b = labelledButton(s, bar, std::string(kind) + "Button", kind);
        ButtonExtension::AddEventListener(b, std::make_pair(Handle<SpawnManager>(&spawner), std::string(kind)),
                                          [](const std::pair<Handle<SpawnManager>, std::string>& arg) {
                                              if (auto* sp = arg.first.get()) sp->spawnerEvent(arg.second);
                                          });
    }

    s.createObject("StorageManager").addComponent<StorageManager>().cloud = services.cloud;

    auto& ui = s.createObject("UIManager").addComponent<UIManager>();
    ui.SceneNameInputFiled = Handle<engine::InputField>(&field);
    // Save, Delete and Account; the progress line and the completion panel (editor_publish.cpp).
    addPublishControls(s, services, canvas, ui);
}

}  // namespace content
