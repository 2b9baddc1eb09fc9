/*
 * Folds the state a frame is drawn from into one 64-bit number, so that two frames can be compared
 * without drawing either. The entry point at the end feeds a single running hash with the screen
 * size and render settings, then walks the object tree depth first, then adds the labels and
 * overlay items. Objects and components go in by address as well as by their fields. The hash
 * depends on order, so moving a sibling changes the result even when no field does.
 */
#include "platform/engine/frame_signature.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "platform/engine/overlay.h"
#include "platform/engine/render.h"
#include "platform/engine/render_components.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace engine {

namespace {

// FNV-1a over the bytes of plain values; strings by their characters and length.
class Hasher {
public:
    // Each byte is XORed in before the multiply, which carries it into the higher bits. The
    // product wraps modulo 2^64, as unsigned arithmetic defines, and the order of the bytes
    // matters.
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 1099511628211ull;
        }
    }
    // Takes the object's own bytes, so a pointer counts by its address and not by what it points
    // to. The assertion stops types that own heap data, such as vectors, from compiling here.
    template <class T>
    Hasher& operator<<(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
        return *this;
    }
    // The length goes first to mark where each string ends: "ab" then "c" feeds 2, a, b, 1, c,
    // while "a" then "bc" feeds 1, a, 2, b, c. Without it both would feed a, b, c.
    Hasher& operator<<(const std::string& s) {
        *this << s.size();
        bytes(s.data(), s.size());
        return *this;
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 14695981039346656037ull;
};

void hashRect(Hasher& h, const RectOffset& r) { h << r.left << r.right << r.top << r.bottom; }

void hashColors(Hasher& h, const ColorBlock& c) { h << c.normalColor << c.highlightedColor << c.pressedColor << c.disabledColor; }

// The first cast that succeeds picks the fields, and the remaining branches are skipped. A
// component of no listed kind still adds its address and enabled flag, so adding, removing or
// toggling one changes the signature. A drawn field that is left out here would let a changed
// frame pass as unchanged.
void hashComponent(Hasher& h, const Component& c, double now) {
    h << &c << c.enabled();
    if (auto* r = dynamic_cast<const RectTransform*>(&c)) {
        h << r->anchorMin << r->anchorMax << r->pivot << r->anchoredPosition << r->sizeDelta << r->overlay;
    } else if (auto* t = dynamic_cast<const Text*>(&c)) {
        h << t->text << t->fontSize << t->color << t->fontStyle << t->alignment << t->horizontalOverflow
          << t->verticalOverflow << t->lineSpacing;
    } else if (auto* i = dynamic_cast<const UiImage*>(&c)) {
        // The sprite may be null, so its texture is read only behind the test; a null pointer is
        // hashed in its place.
        h << i->sprite.get() << (i->sprite ? i->sprite->texture.get() : nullptr) << i->color << i->fillAmount
          << i->fillMethod << i->fillOrigin << i->fillClockwise << i->preserveAspect << i->cornerRadius
          << i->borderWidth << i->borderColor;
    } else if (auto* ctl = dynamic_cast<const UiControl*>(&c)) {
        // These fields are shared by the controls; the nested casts below add what each particular
        // kind needs on top.
        h << ctl->interactable << ctl->transition << ctl->state() << ctl->targetGraphic.get();
        hashColors(h, ctl->colors);
        if (auto* s = dynamic_cast<const Slider*>(ctl)) {
            h << s->value() << s->minValue << s->maxValue << s->wholeNumbers << s->direction;
        } else if (auto* f = dynamic_cast<const InputField*>(ctl)) {
            // The time enters the signature only through the caret of a focused field. An
            // unfocused field gives false whatever the clock says, so time passing alone doesn't
            // change its hash.
            h << f->text() << f->caretCodePoints() << f->isFocused() << (f->isFocused() && f->caretVisible(now))
              << f->textComponent.get() << f->placeholder.get();
        } else if (auto* d = dynamic_cast<const Dropdown*>(ctl)) {
            h << d->value() << d->isExpanded() << d->options.size() << d->itemHeight << d->maxVisibleItems;
            for (const auto& o : d->options) h << o;
        }
    } else if (auto* g = dynamic_cast<const HorizontalOrVerticalLayoutGroup*>(&c)) {
        hashRect(h, g->padding);
        h << g->spacing << g->childAlignment << g->childForceExpandWidth << g->childForceExpandHeight;
    } else if (auto* gg = dynamic_cast<const GridLayoutGroup*>(&c)) {
        hashRect(h, gg->padding);
        h << gg->cellSize << gg->spacing << gg->childAlignment << gg->constraintCount;
    } else if (auto* le = dynamic_cast<const LayoutElement*>(&c)) {
        h << le->preferredWidth << le->preferredHeight << le->ignoreLayout;
    } else if (auto* f = dynamic_cast<const ContentSizeFitter*>(&c)) {
        h << f->horizontalFit << f->verticalFit;
    } else if (auto* s = dynamic_cast<const ScrollRect*>(&c)) {
        h << s->normalizedPosition << s->horizontal << s->vertical << s->content.get() << s->viewport.get();
    } else if (auto* cv = dynamic_cast<const Canvas*>(&c)) {
        h << cv->sortingOrder << cv->overrideSorting;
    } else if (auto* cs = dynamic_cast<const CanvasScaler*>(&c)) {
        h << cs->uiScaleMode << cs->referenceResolution << cs->screenMatchMode << cs->matchWidthOrHeight
          << cs->scaleFactor;
    } else if (auto* mf = dynamic_cast<const MeshFilter*>(&c)) {
        h << mf->sharedMesh.get();
    } else if (auto* mr = dynamic_cast<const MeshRenderer*>(&c)) {
        h << mr->material.color;
    } else if (auto* cam = dynamic_cast<const Camera*>(&c)) {
        h << cam->clearFlags << cam->fieldOfView << cam->nearClipPlane << cam->farClipPlane << cam->orthographic
          << cam->orthographicSize << cam->backgroundColor;
    } else if (auto* l = dynamic_cast<const Light*>(&c)) {
        h << l->type << l->color << l->intensity << l->range;
    } else if (auto* gr = dynamic_cast<const GroundGrid*>(&c)) {
        h << gr->extent << gr->cellSize << gr->majorEvery << gr->planeColor << gr->lineColor << gr->majorLineColor;
    }
}

// Depth tells nesting from sibling order: a child and a following sibling would otherwise be
// visited in the same sequence. An inactive object adds just its address, depth, flag and tag, so
// edits below it leave the signature alone until it is activated.
void hashObject(Hasher& h, const GameObject& g, uint32_t depth, double now) {
    h << &g << depth << g.activeSelf() << g.tag();  // the tag picks the main camera
    if (!g.activeSelf()) return;  // nothing under it shows
    const Transform& t = g.transform();
    h << t.localPosition() << t.localRotation() << t.localScale() << g.componentCount();
    for (size_t i = 0; i < g.componentCount(); ++i) hashComponent(h, g.componentAt(i), now);
    h << g.childCount();
    for (size_t i = 0; i < g.childCount(); ++i) hashObject(h, g.child(i), depth + 1, now);
}

}  // namespace

uint64_t frameSignature(const Scene& scene, const Gui& gui, const Overlay& overlay, Vec2 screenSize,
                        double unscaledNow) {
    Hasher h;
    h << screenSize;
    const RenderSettings& rs = scene.renderSettings();
    h << rs.fog << rs.fogColor << rs.fogMode << rs.fogDensity << rs.fogStartDistance << rs.fogEndDistance
      << rs.ambientSkyColor << rs.ambientGroundColor << rs.ambientIntensity << rs.skyTopColor << rs.skyHorizonColor
      << rs.skyGroundColor << rs.multisampling;
    for (const GameObject* root : scene.rootObjects()) hashObject(h, *root, 0, unscaledNow);
    // The count goes in before the entries, here and for the overlay, to keep the two lists apart
    // in the byte stream.
    h << gui.labels().size();
    for (const Gui::Label& l : gui.labels()) h << l.rect << l.text << l.colour;
    h << overlay.items().size();
    for (const OverlayItem& o : overlay.items()) h << o.mesh.get() << o.worldFromLocal << o.colour;
    return h.value();
}

}  // namespace engine
