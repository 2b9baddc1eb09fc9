#include "platform/ads/ad_panels.h"

#include "platform/engine/ui.h"

namespace platform::ads {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec4;

constexpr Vec2 kScreen{576, 1024};
constexpr Vec4 kLight{0.95f, 0.96f, 0.98f, 1};

GameObject& widget(engine::Scene& s, const char* name, GameObject& parent, Vec2 size, Vec2 at) {
    GameObject& g = s.createObject(name, &parent);
    auto& r = g.addComponent<engine::RectTransform>();
    r.sizeDelta = size;
    r.anchoredPosition = at;
    return g;
}

engine::Text& label(engine::Scene& s, const char* name, GameObject& parent, Vec2 size, Vec2 at, const std::string& text,
                    int fontSize, Vec4 color) {
    auto& t = widget(s, name, parent, size, at).addComponent<engine::Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    return t;
}

std::shared_ptr<const engine::Sprite> spriteOf(const HouseAdvert& advert) {
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = advert.gameName;
    sprite->texture = advert.thumbnail;
    return sprite;
}

}  // namespace

GameObject& buildInterstitialPanel(engine::Scene& s, const HouseAdvert& advert, std::function<void()> onClose) {
    GameObject& root = s.createObject(kInterstitialPanelName);
    root.addComponent<engine::Canvas>().sortingOrder = 1000;
    root.addComponent<engine::RectTransform>().sizeDelta = kScreen;
    GameObject& backdrop = widget(s, "AdBackdrop", root, kScreen, {0, 0});
    backdrop.addComponent<engine::UiImage>().color = {0.07f, 0.08f, 0.11f, 1};
    backdrop.addComponent<engine::Button>();  // takes the presses meant for the screen beneath
    label(s, "AdMarker", root, {60, 32}, {-248, 480}, "Ad", 16, {0.7f, 0.72f, 0.76f, 1});
    label(s, "AdHeadline", root, {500, 60}, {0, 400}, "Play a game made with Plovik", 26, kLight);
    GameObject& frame = widget(s, "AdThumbnailFrame", root, {336, 588}, {0, 50});
    frame.addComponent<engine::UiImage>().color = {0.3f, 0.32f, 0.36f, 1};
    widget(s, "AdThumbnail", frame, {324, 576}, {0, 0}).addComponent<engine::UiImage>().sprite = spriteOf(advert);
    label(s, "AdGameName", root, {500, 56}, {0, -290}, advert.gameName, 30, kLight);
    GameObject& close = widget(s, kCloseButtonName, root, {110, 48}, {213, 476});
    close.addComponent<engine::UiImage>().color = {0.85f, 0.87f, 0.9f, 1};
    close.addComponent<engine::Button>().onClick.addListener(std::move(onClose));
    label(s, "Text", close, {110, 48}, {0, 0}, "Close", 18, {0.1f, 0.1f, 0.12f, 1});
    return root;
}

GameObject& buildBannerStrip(engine::Scene& s, BannerPosition position) {
    GameObject& root = s.createObject(kBannerName);
    root.addComponent<engine::Canvas>().sortingOrder = 800;
    root.addComponent<engine::RectTransform>().sizeDelta = kScreen;
    const float y = position == BannerPosition::Top ? 464.0f : -464.0f;
    GameObject& strip = widget(s, "BannerStrip", root, {576, 96}, {0, y});
    strip.addComponent<engine::UiImage>().color = {0.07f, 0.08f, 0.11f, 1};
    strip.addComponent<engine::Button>();  // a press on the banner does not reach the screen beneath
    widget(s, "BannerThumbnail", strip, {50, 88}, {-250, 0}).addComponent<engine::UiImage>();
    label(s, "BannerText", strip, {420, 40}, {20, 12}, "", 20, kLight);
    label(s, "BannerMarker", strip, {420, 28}, {20, -22}, "Ad - a game made with Plovik", 14, {0.7f, 0.72f, 0.76f, 1});
    root.setActive(false);
    return root;
}

void fillBannerStrip(GameObject& root, const HouseAdvert& advert) {
    if (GameObject* strip = root.findChild("BannerStrip")) {
        if (GameObject* image = strip->findChild("BannerThumbnail"))
            if (auto* ui = image->getComponent<engine::UiImage>()) ui->sprite = spriteOf(advert);
        if (GameObject* text = strip->findChild("BannerText"))
            if (auto* t = text->getComponent<engine::Text>()) t->text = "Play " + advert.gameName;
    }
    root.setActive(true);
}

}  // namespace platform::ads
