/*
 * Plays a parsed list of steps against the running engine, as a state machine that afterFrame()
 * advances. It takes steps in order through run(), which either completes one or returns false to
 * be called again with the same step next time. What a step must remember between calls lives in
 * waiting_, waitUntil_, switchFrame_ and drag_, so one step is in progress at a time. Failures go
 * through fail(), which ends the list. scriptPoint() turns the ends of a drag into screen points
 * and can be used without a script.
 */
#include "app/automation_script.h"

#include <charconv>

#include "platform/engine/event_system.h"
#include "platform/runtime_editor.h"

namespace app {
namespace {

constexpr double kExpectLogTimeout = 10.0;
constexpr double kSignInAskTimeout = 10.0;

constexpr double kDefaultDragSeconds = 0.5;

}  // namespace

// run() indexes the arguments and dereferences the parsed numbers and keys without checking them,
// so parseScriptSteps must have refused any step where they are missing or malformed.
base::Result<AutomationScript> AutomationScript::parse(std::string_view text) {
    auto steps = parseScriptSteps(text);
    if (!steps) return steps.error();
    AutomationScript script;
    script.steps_ = std::move(*steps);
    return script;
}

// A drag step in progress, pressed through the engine's event system; points are engine screen
// points.
struct AutomationScript::Drag {
    int button = 0;
    engine::Vec2 from{0, 0};
    engine::Vec2 to{0, 0};
    double start = 0;
    double seconds = 0;
};

// These three are defined here because Drag is incomplete in the header, and destroying or
// replacing a unique_ptr<Drag> needs the whole type.
AutomationScript::~AutomationScript() = default;
AutomationScript::AutomationScript(AutomationScript&&) noexcept = default;
AutomationScript& AutomationScript::operator=(AutomationScript&&) noexcept = default;

void AutomationScript::attach(engine::Log& log) {
    log_ = &log;
    capture_ = std::make_unique<engine::LogCapture>(log);
}

// Moving next_ to the end makes finished() true, so no later step runs. The result is true so that
// run() and runDrag() can end with "return fail(...)"; afterFrame() then tests failed_ before it
// would advance next_.
bool AutomationScript::fail(engine::Engine& engine, const ScriptStep& step, const std::string& reason) {
    engine.log().error("script line " + std::to_string(step.line) + ": " + reason);
    failed_ = true;
    next_ = steps_.size();
    engine.quit();
    return true;
}

// Keys pressed by the previous call are let go before any new step runs, so exactly one frame has
// seen them held.
void AutomationScript::afterFrame(engine::Engine& engine) {
    if (releaseKey_ != engine::Key::None) {
        engine.input().setKey(releaseKey_, false);
        releaseKey_ = engine::Key::None;
    }
    // Released in the reverse of the order they were pressed, as a hand lets go of a combination.
    for (auto it = releaseCombo_.rbegin(); it != releaseCombo_.rend(); ++it) engine.input().setKey(*it, false);
    releaseCombo_.clear();
    while (!finished()) {
        const ScriptStep& step = steps_[next_];
        // The step is not done: next_ stays, and the next call enters the same step again.
        if (!run(step, engine)) return;
        if (failed_) return;
        if (step.verb == "quit") {  // the run ends here, whatever steps follow
            next_ = steps_.size();
            return;
        }
        ++next_;
        // What a step changes is seen by one frame (drawn, and its updates run) before the next
        // step looks: a screenshot after a tap shows the tap's effect.
        if (step.verb == "tap" || step.verb == "type" || step.verb == "choose" || step.verb == "key" ||
            step.verb == "drag" || step.verb == "scroll")
            return;
    }
}

// waiting_ tells a step's first visit from its later ones. A step that sets it must clear it
// before it completes, or the next waiting step would take over the old deadline.
bool AutomationScript::run(const ScriptStep& step, engine::Engine& engine) {
    engine::Scene* scene = engine.activeScene();
    // Reports a missing object itself, so a caller that gets null just returns true.
    auto target = [&](const std::string& name) -> engine::GameObject* {
        engine::GameObject* g = scene ? scene->find(name) : nullptr;
        if (!g) fail(engine, step, "no active object named '" + name + "'");
        return g;
    };
    const auto& a = step.args;
    if (step.verb == "tap") {
        engine::GameObject* g = target(a[0]);
        if (!g) return true;
        if (auto* button = g->getComponent<engine::Button>(); button && !button->interactable)
            return fail(engine, step, "the button '" + a[0] + "' is not interactable");
        // The same path as a mouse click, aimed where the object shows.
        if (auto tapped = engine.eventSystem().tap(*g); !tapped) return fail(engine, step, tapped.error().message);
    } else if (step.verb == "scroll") {
        engine::GameObject* g = target(a[0]);
        if (!g) return true;
        auto at = engine.eventSystem().tapPoint(*g);
        if (!at) return fail(engine, step, at.error().message);
        engine.eventSystem().wheel(*at, engine::Vec2(0, static_cast<float>(*scriptSignedNumber(a[1]))));
    } else if (step.verb == "type") {
        engine::GameObject* g = target(a[0]);
        if (!g) return true;
        auto* field = g->getComponent<engine::InputField>();
        if (!field) return fail(engine, step, "'" + a[0] + "' has no text field");
        field->type(a[1]);
        field->submit();
    } else if (step.verb == "choose") {
        engine::GameObject* g = target(a[0]);
        if (!g) return true;
        auto* dropdown = g->getComponent<engine::Dropdown>();
        if (!dropdown) return fail(engine, step, "'" + a[0] + "' has no drop-down");
        int index = -1;
        // Text is tried before index: an entry reading "2" is chosen by "2" even if it is not at
        // index 2. Among entries with equal text the last one wins.
        for (size_t i = 0; i < dropdown->options.size(); ++i)
            if (dropdown->options[i] == a[1]) index = static_cast<int>(i);
        if (index < 0) {
            // The whole argument has to be a number within the list: with three entries "2" is
            // accepted, while "3", "-1" and "2x" fail the step.
            auto [p, ec] = std::from_chars(a[1].data(), a[1].data() + a[1].size(), index);
            if (ec != std::errc() || p != a[1].data() + a[1].size() || index < 0 ||
                index >= static_cast<int>(dropdown->options.size()))
                return fail(engine, step, "no entry '" + a[1] + "' in '" + a[0] + "'");
        }
        dropdown->setValue(index);
    } else if (step.verb == "key") {
        std::vector<engine::Key> keys = *scriptKeys(a[0]);
        // As from a keyboard: a key that the focused text field takes never reaches Input.
        if (a.size() == 1 || a[1] == "down")
            std::erase_if(keys, [&](engine::Key k) { return engine.eventSystem().keyDown(k); });
        if (keys.empty()) {
            // The field took the key.
        } else if (a.size() == 2) {
            for (engine::Key k : keys) engine.input().setKey(k, a[1] == "down");
        } else if (keys.size() == 1) {
            engine.input().setKey(keys[0], true);
            releaseKey_ = keys[0];
        } else {
            for (engine::Key k : keys) engine.input().setKey(k, true);
            releaseCombo_ = keys;
        }
    } else if (step.verb == "drag") {
        return runDrag(step, engine);
    } else if (step.verb == "wait") {
        if (!waiting_) {
            waiting_ = true;
            waitUntil_ = engine.time().unscaledTime() + *scriptNumber(a[0]);
        }
        // The tolerance absorbs rounding in summed frame times: ten steps of 0.1 add up to
        // slightly less than 1.0, which would cost "wait 1" an extra frame.
        if (engine.time().unscaledTime() + 1e-9 < waitUntil_) return false;
        waiting_ = false;
    } else if (step.verb == "screenshot") {
        auto png = engine::encodePng(engine.readScreen());
        if (!png) return fail(engine, step, png.error().message);
        if (auto r = engine::files::writeFileAtomic(a[0], *png); !r) return fail(engine, step, r.error().message);
    } else if (step.verb == "expect-log") {
        if (!waiting_) {
            waiting_ = true;
            waitUntil_ = engine.time().unscaledTime() + kExpectLogTimeout;
        }
        // The log is looked at before the deadline, so a line that arrives in the last frame still
        // counts, and one already recorded ends the step at once.
        if (!capture_ || !capture_->contains(a[0])) {
            if (engine.time().unscaledTime() < waitUntil_) return false;
            waiting_ = false;
            return fail(engine, step, "expected log line not seen: " + a[0]);
        }
        waiting_ = false;
    } else if (step.verb == "screen") {
        // The switch happens at the end of the next frame; the step ends once the screen runs.
        if (!waiting_) {
            if (!engine.loadScreen(a[0])) return fail(engine, step, "no screen named '" + a[0] + "'");
            waiting_ = true;
            switchFrame_ = engine.time().frameCount();
            return false;
        }
        engine::Scene* now = engine.activeScene();
        // The name alone would not do: when the screen asked for is already active it matches
        // immediately. Asked for in frame 10, the step can end in frame 11 at the earliest.
        if (engine.time().frameCount() <= switchFrame_ || !now || now->name() != a[0]) return false;
        waiting_ = false;
    } else if (step.verb == "sign-in") {
        if (!signIn_) return fail(engine, step, "the sign-in provider is not scripted (PLOVIK_SIGN_IN_PROVIDER)");
        // A person answers the sign-in once it asks: wait for the provider to be asked.
        if (!waiting_) {
            waiting_ = true;
            waitUntil_ = engine.time().unscaledTime() + kSignInAskTimeout;
        }
        if (!signIn_->waitingForAnswer()) {
            if (engine.time().unscaledTime() < waitUntil_) return false;
            waiting_ = false;
            return fail(engine, step, "no sign-in asked to be answered");
        }
        waiting_ = false;
        if (a[0] == "approve") signIn_->approve(a[1], a[2]);
        else if (a[0] == "fail") signIn_->fail(a[1]);
        else signIn_->cancelWaiting();
    } else if (step.verb == "ads") {
        if (!ads_) return fail(engine, step, "no advertising service");
        if (!ads_->neverLoad(a[1])) return fail(engine, step, "no advert placement named '" + a[1] + "'");
    } else if (step.verb == "quit") {
        engine.quit();
    }
    return true;
}

// The forms are tried in order: coordinates, handle part, object name.
engine::Result<engine::Vec2> scriptPoint(const std::string& spec, engine::Engine& engine) {
    const engine::Vec2 size(static_cast<float>(engine.renderer().width()), static_cast<float>(engine.renderer().height()));
    // Scripts count y from the top and the engine from the bottom: on a screen 1024 high,
    // "288,100" becomes (288, 924).
    if (auto p = scriptScreenPoint(spec)) return engine::Vec2(p->x, size.y - p->y);
    engine::Scene* scene = engine.activeScene();
    if (!scene) return engine::Error{"no active screen"};
    std::string error;
    if (auto h = scriptHandleTarget(spec, error)) {
        auto* handles = scene->findObjectOfType<platform::runtime_editor::TransformHandles>();
        if (!handles) return engine::Error{"the screen has no transform handles"};
        auto p = h->amount ? handles->dragPointFor(h->part, *h->amount) : handles->grabPoint(h->part);
        if (!p) return engine::Error{std::string("the handle part '") + platform::runtime_editor::handlePartName(h->part) +
                                     "' is not shown"};
        return *p;
    }
    engine::GameObject* g = scene->find(spec);
    if (!g) return engine::Error{"no active object named '" + spec + "'"};
    if (g->getComponent<engine::RectTransform>()) {
        // Where a press on the widget lands, as for a tap; fails when it would not reach it.
        auto p = engine.eventSystem().tapPoint(*g);
        if (!p) return p.error();
        return *p;
    }
    engine::Camera* cam = engine::Camera::main(*scene);
    if (!cam) return engine::Error{"the screen has no camera"};
    // The top centre of what the object shows: a drag onto it lands there.
    engine::Vec3 at = g->transform().position();
    // An object without mesh bounds is aimed at by its position instead.
    if (const auto b = engine::meshBounds(*g)) at = engine::Vec3(b->centre().x, b->max.y, b->centre().z);
    const engine::Vec3 s = cam->worldToScreenPoint(at);
    // A point behind the camera has no meaningful place on the screen, so its x and y must not be
    // used.
    if (s.z <= 0) return engine::Error{"'" + spec + "' is behind the camera"};
    return engine::Vec2(s.x, s.y);
}

// Spread over several calls: the first presses, later ones move, and the last releases.
bool AutomationScript::runDrag(const ScriptStep& step, engine::Engine& engine) {
    const auto& a = step.args;
    const double now = engine.time().unscaledTime();
    if (!drag_) {
        auto from = scriptPoint(a[0], engine);
        if (!from) return fail(engine, step, from.error().message);
        // Both ends are resolved before the press, so a failure here leaves no button held. The
        // end point stays fixed even if its object moves during the drag.
        auto to = scriptPoint(a[1], engine);
        if (!to) return fail(engine, step, to.error().message);
        auto d = std::make_unique<Drag>();
        d->button = a.size() == 4 ? scriptPointerButton(a[3]) : 0;
        d->from = *from;
        d->to = *to;
        d->start = now;
        d->seconds = a.size() >= 3 ? *scriptNumber(a[2]) : kDefaultDragSeconds;
        engine.eventSystem().pointerMove(d->from);
        engine.eventSystem().pointerDown(d->from, d->button);
        drag_ = std::move(d);
        return false;
    }
    Drag& d = *drag_;
    // The share of the time that has passed: 0.125 s into a 0.5 s drag t is 0.25, so a pointer
    // going from x 100 to 300 is at 150. A drag of 0 seconds is released on the call after the
    // press.
    const double t = d.seconds > 0 ? (now - d.start) / d.seconds : 1.0;
    if (t + 1e-9 < 1.0) {
        engine.eventSystem().pointerMove(d.from + (d.to - d.from) * static_cast<float>(t));
        return false;
    }
    // Released at the exact end point, however far the last move got.
    engine.eventSystem().pointerUp(d.to, d.button);
    drag_.reset();
    return true;
}

}  // namespace app
