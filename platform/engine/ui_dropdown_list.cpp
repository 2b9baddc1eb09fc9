// The list a Dropdown opens: a layer of its own (a canvas overriding the sorting) under the
// caption, one button per option in a scrolling column, registered with the event system as a
// pop-up so that a press beside it closes it.
#include <algorithm>

#include "platform/engine/event_system.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_kit.h"

namespace engine {

namespace {

constexpr int kListSortingOrder = 30000;
constexpr float kGap = 4;

}  // namespace

void Dropdown::show() {
    if (isExpanded() || !isActiveAndEnabled() || !gameObject().scene()) return;
    const ui::Theme& th = ui::theme();
    const int count = static_cast<int>(options.size());
    const int visible = std::clamp(count, 1, std::max(1, maxVisibleItems));
    const float height = static_cast<float>(visible) * itemHeight + 12;

    GameObject& list = gameObject().scene()->createObject("Dropdown List", &gameObject());
    auto& rt = list.addComponent<RectTransform>();
    // Below the caption, unless the screen ends first and there is more room above.
    const auto* own = gameObject().getComponent<RectTransform>();
    bool above = false;
    if (own && own->canvasScale() > 0) {
        const UiRect r = own->screenRect();
        const float needed = (height + kGap) * own->canvasScale();
        const float screenTop = static_cast<float>(engine().renderer().height());
        above = r.min.y < needed && screenTop - r.max.y > r.min.y;
    }
    rt.anchorMin = Vec2(0, above ? 1.0f : 0.0f);
    rt.anchorMax = Vec2(1, above ? 1.0f : 0.0f);
    rt.pivot = Vec2(0.5f, above ? 0.0f : 1.0f);
    rt.sizeDelta = Vec2(0, height);
    rt.anchoredPosition = Vec2(0, above ? kGap : -kGap);
    auto& layer = list.addComponent<Canvas>();
    layer.overrideSorting = true;
    layer.sortingOrder = kListSortingOrder;
    auto& bg = list.addComponent<UiImage>();
    bg.color = th.face;
    bg.cornerRadius = th.cornerRadius;
    bg.borderWidth = th.borderWidth;
    bg.borderColor = th.border;

    auto& scroll = list.addComponent<ScrollRect>();
    GameObject& viewport = ui::object(list, "Viewport");
    ui::rectOf(viewport).stretch(6, 6, 6, 6);
    viewport.addComponent<RectMask>();
    GameObject& content = ui::object(viewport, "Content");
    auto& crt = ui::rectOf(content);
    crt.anchorMin = Vec2(0, 1);
    crt.anchorMax = Vec2(1, 1);
    crt.pivot = Vec2(0.5f, 1);
    crt.sizeDelta = Vec2(0, 0);  // as wide as the viewport; the fitter sets the height
    content.addComponent<VerticalLayoutGroup>();
    content.addComponent<ContentSizeFitter>().verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    scroll.viewport = Handle<GameObject>(&viewport);
    scroll.content = Handle<GameObject>(&content);
    scroll.vertical = true;
    scroll.horizontal = false;

    const Handle<Dropdown> self(this);
    for (int i = 0; i < count; ++i) {
        Button& item = ui::button(content, "Item " + std::to_string(i) + ": " + options[static_cast<size_t>(i)],
                                  options[static_cast<size_t>(i)]);
        ui::rectOf(item).sizeDelta = Vec2(0, itemHeight);
        auto* face = item.gameObject().getComponent<UiImage>();
        face->borderWidth = 0;
        face->cornerRadius = th.cornerRadius * 0.6f;
        if (i == value_) face->color = Vec4(0.88f, 0.93f, 1.0f, 1);
        if (auto* t = item.gameObject().getComponentInChildren<Text>()) {
            t->alignment = TextAnchor::MiddleLeft;
            ui::rectOf(*t).stretch(th.textInset, 0, th.textInset, 0);
        }
        item.onClick.addListener([self, i] {
            if (Dropdown* d = self.get()) {
                d->hide();
                d->setValue(i);
            }
        });
    }
    // The chosen entry in view.
    if (count > visible)
        scroll.normalizedPosition.y = 1 - std::clamp(static_cast<float>(value_) / static_cast<float>(count - visible), 0.0f, 1.0f);
    list_ = Handle<GameObject>(&list);
    engine().eventSystem().openPopup(list, [self] {
        if (Dropdown* d = self.get()) d->hide();
    });
}

void Dropdown::hide() {
    GameObject* list = list_.get();
    list_.reset();
    if (!list) return;
    if (gameObject().scene()) engine().eventSystem().closePopup(*list);
    // Out of sight and out of the pointer's way now (unless its drop-down is being switched off
    // itself); gone at the end of the frame.
    if (list->activeInHierarchy() && gameObject().activeInHierarchy()) list->setActive(false);
    if (Scene* s = list->scene()) s->destroy(*list);
}

}  // namespace engine
