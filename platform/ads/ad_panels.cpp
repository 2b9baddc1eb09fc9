/*
 * Builds the widget trees of house adverts and fills them with a game's name and picture. The
 * interstitial is complete as soon as it is built, since its advert is already known. The banner
 * takes two steps: its strip is built hidden with an empty picture and text, and a later fill
 * finds those widgets by object name, sets them and switches the strip on. No state is kept here
 * between calls, so the caller holds on to the returned root object.
 */
#include "platform/ads/ad_panels.h"

#include "platform/engine/ui.h"
#include "platform/engine/ui_kit.h"

namespace platform::ads {
namespace {

namespace ui = engine::ui;
using engine::GameObject;
using engine::Vec4;

constexpr Vec4 kDark{0.07f, 0.08f, 0.11f, 1};
constexpr Vec4 kLight{0.95f, 0.96f, 0.98f, 1};
constexpr Vec4 kMuted{0.70f, 0.72f, 0.76f, 1};

engine::Text& lightLabel(GameObject& parent, const char* name, std::string text, int size, engine::TextAnchor anchor,
                         Vec4 color = kLight) {
    engine::Text& t = ui::label(parent, name, std::move(text), size, anchor);
    t.color = color;
    return t;
}

// The sprite holds the thumbnail through its shared pointer, so the picture stays valid after the
// caller lets go of the advert.
std::shared_ptr<const engine::Sprite> spriteOf(const HouseAdvert& advert) {
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = advert.gameName;
    sprite->texture = advert.thumbnail;
    return sprite;
}

}  // namespace

GameObject& buildInterstitialPanel(engine::Scene& s, const HouseAdvert& advert, std::function<void()> onClose) {
    GameObject& root = ui::canvas(s, kInterstitialPanelName, 1000);
    root.setLevelSave(engine::LevelSave::NotListed);
    // The backdrop shields the screen beneath: a press anywhere but Close does nothing.
    engine::UiImage& backdrop = ui::panel(root, "AdBackdrop", kDark);
    backdrop.cornerRadius = 0;
    ui::rectOf(backdrop).stretch();
    ui::rectOf(lightLabel(root, "AdMarker", "Ad", ui::theme().smallSize, engine::TextAnchor::MiddleLeft, kMuted))
        .place({0, 1}, {0, 1}, {80, 40}, {16, -20});
    ui::rectOf(lightLabel(root, "AdHeadline", "Play a game made with Plovik", ui::theme().titleSize,
                          engine::TextAnchor::MiddleCenter))
        .place({0.5f, 1}, {0.5f, 1}, {540, 56}, {0, -92});
    engine::UiImage& frame = ui::panel(root, "AdThumbnailFrame", {0.3f, 0.32f, 0.36f, 1});
    ui::rectOf(frame).place({0.5f, 0.5f}, {336, 588}, {0, 30});
    engine::UiImage& picture = ui::image(frame.gameObject(), "AdThumbnail", spriteOf(advert));
    // An inset of 6 on each side leaves 324 x 576 of the 336 x 588 frame, a 9:16 portrait picture
    // with an even border.
    ui::rectOf(picture).stretch(6, 6, 6, 6);
    ui::rectOf(lightLabel(root, "AdGameName", advert.gameName, ui::theme().titleSize, engine::TextAnchor::MiddleCenter))
        .place({0.5f, 0}, {0.5f, 0}, {540, 56}, {0, 150});
    engine::Button& close = ui::button(root, kCloseButtonName, "Close");
    ui::rectOf(close).place({1, 1}, {1, 1}, {140, ui::theme().controlHeight}, {-16, -16});
    // Pressing Close only runs onClose; nothing here removes the panel, so the callback has to.
    close.onClick.addListener(std::move(onClose));
    return root;
}

GameObject& buildBannerStrip(engine::Scene& s, BannerPosition position) {
    // 800 against the interstitial's 1000 keeps a banner beneath an open interstitial.
    GameObject& root = ui::canvas(s, kBannerName, 800);
    root.setLevelSave(engine::LevelSave::NotListed);
    const bool top = position == BannerPosition::Top;
    // The strip shields what is beneath it: a press on the banner reaches no control there.
    engine::UiImage& strip = ui::panel(root, "BannerStrip", kDark);
    strip.cornerRadius = 0;
    ui::rectOf(strip).place({0.5f, top ? 1.0f : 0.0f}, {0.5f, top ? 1.0f : 0.0f}, {576, 96}, {0, 0});
    engine::UiImage& picture = ui::image(strip.gameObject(), "BannerThumbnail", nullptr);
    ui::rectOf(picture).place({0, 0.5f}, {0, 0.5f}, {50, 88}, {12, 0});
    // The picture ends at 12 + 50 = 62, so text starting at 76 leaves a gap of 14.
    ui::rectOf(lightLabel(strip.gameObject(), "BannerText", "", ui::theme().bodySize, engine::TextAnchor::MiddleLeft))
        .place({0, 0.5f}, {0, 0.5f}, {480, 40}, {76, 14});
    ui::rectOf(lightLabel(strip.gameObject(), "BannerMarker", "Ad - a game made with Plovik", ui::theme().smallSize,
                          engine::TextAnchor::MiddleLeft, kMuted))
        .place({0, 0.5f}, {0, 0.5f}, {480, 32}, {76, -20});
    root.setActive(false);
    return root;
}

// The child names must match those given in buildBannerStrip: a widget that isn't found is skipped
// silently, yet the strip is still shown. Filling again replaces the earlier picture and text.
void fillBannerStrip(GameObject& root, const HouseAdvert& advert) {
    if (GameObject* strip = root.findChild("BannerStrip")) {
        if (GameObject* image = strip->findChild("BannerThumbnail"))
            if (auto* pic = image->getComponent<engine::UiImage>()) pic->sprite = spriteOf(advert);
        if (GameObject* text = strip->findChild("BannerText"))
            if (auto* t = text->getComponent<engine::Text>()) t->text = "Play " + advert.gameName;
    }
    // Switched on last, so the strip never appears without its advert.
    root.setActive(true);
}

}  // namespace platform::ads
