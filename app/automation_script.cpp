/*
 * Turns script text into checked steps, then plays them against the engine between frames. parse()
 * rejects malformed lines up front, so run() can use its number and key parses without testing
 * them. afterFrame() first lets go of keys that an earlier call pressed for one frame, then runs
 * steps until one must wait or has changed something a frame should show. A waiting step stays at
 * next_ and is run again on later calls, with waiting_, waitUntil_, switchFrame_ and drag_
 * carrying its progress between them.
 */
#include "app/automation_script.h"

#include <charconv>
#include <cmath>

#include "platform/engine/event_system.h"
#include "platform/runtime_editor.h"

namespace app {
namespace {

constexpr double kExpectLogTimeout = 10.0;
constexpr double kSignInAskTimeout = 10.0;

// The words of a step line; "double quotes" keep spaces.
base::Result<std::vector<std::string>> tokenize(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        // A quote opens a quoted word only at the start of a word; inside a bare word it is an
        // ordinary character, so x"a b" gives the two words x"a and b". An empty pair of quotes
        // gives an empty argument.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes only a quote or another backslash. Before any other
                // character it is kept, so "C:\tmp" stays as written.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) word.push_back(line[i++]);
                else word.push_back(c);
            }
            if (!closed) return base::Error{"unclosed quote"};
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
        }
        out.push_back(std::move(word));
    }
    return out;
}

// A step's name with the inclusive bounds on its argument count, the verb itself not counted.
struct Verb {
    std::string_view name;
    size_t minArgs;
    size_t maxArgs;
};
// parse() accepts what is listed here, while run() dispatches on the names separately: a verb
// added only to this table would parse and then do nothing.
constexpr Verb kVerbs[] = {
    {"tap", 1, 1},        {"type", 2, 2},   {"choose", 2, 2}, {"key", 1, 2},  {"wait", 1, 1},
    {"screenshot", 1, 1}, {"expect-log", 1, 1}, {"screen", 1, 1}, {"quit", 0, 0},
    {"drag", 2, 4},       {"scroll", 2, 2},       {"sign-in", 1, 3},    {"ads", 2, 2},
};

std::optional<double> signedNumber(const std::string& s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "5s" is refused, as are an empty text and "inf".
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> number(const std::string& s) {
    auto v = signedNumber(s);
    // Used for durations: zero passes, negative values do not.
    if (!v || !(*v >= 0)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::vector<engine::Key>> scriptKeys(std::string_view text) {
    std::vector<engine::Key> keys;
    while (true) {
        const size_t plus = text.find('+');
        // A plus at the very end belongs to the key name: "Ctrl++" gives LeftControl and leaves
        // "+" for keyFromName, while "Ctrl+" is looked up whole.
        if (plus == std::string_view::npos || plus + 1 == text.size()) break;
        const std::string_view word = text.substr(0, plus);
        if (word == "Ctrl" || word == "Control") keys.push_back(engine::Key::LeftControl);
        else if (word == "Shift") keys.push_back(engine::Key::LeftShift);
        else if (word == "Alt") keys.push_back(engine::Key::LeftAlt);
        else return std::nullopt;
        text.remove_prefix(plus + 1);
    }
    const engine::Key key = engine::keyFromName(text);
    if (key == engine::Key::None) return std::nullopt;
    keys.push_back(key);
    return keys;
}

namespace {

std::optional<float> decimal(std::string_view s) {
    float v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "X,Y": pixels from the top left.
std::optional<engine::Vec2> screenPoint(std::string_view s) {
    const size_t comma = s.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // Neither side may hold spaces: "288,512" is a point, but "288, 512" is not and is left to be
    // read as something else.
    auto x = decimal(s.substr(0, comma)), y = decimal(s.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return engine::Vec2(*x, *y);
}

// A parsed handle spec. Without an amount it stands for the point that grabs the part, with one
// for the point to drag the part to.
struct HandleTarget {
    platform::runtime_editor::HandlePart part;
    std::optional<float> amount;
};

// "handle:PART" or "handle:PART:AMOUNT"; nothing when s does not start with "handle:", an error
// text in `error` when it does but is malformed.
std::optional<HandleTarget> handleTarget(std::string_view s, std::string& error) {
    constexpr std::string_view kPrefix = "handle:";
    if (!s.starts_with(kPrefix)) return std::nullopt;
    s.remove_prefix(kPrefix.size());
    const size_t colon = s.find(':');
    // Without a second colon the length is npos, which takes the rest of the text as the name.
    const std::string_view name = s.substr(0, colon);
    const auto part = platform::runtime_editor::handlePartFromName(name);
    if (!part || *part == platform::runtime_editor::HandlePart::None) {
        error = "unknown handle part '" + std::string(name) + "'";
        return std::nullopt;
    }
    HandleTarget t{*part, std::nullopt};
    if (colon != std::string_view::npos) {
        t.amount = decimal(s.substr(colon + 1));
        // An amount left empty, as in "handle:MoveX:", is an error and not the same as giving
        // none.
        if (!t.amount) {
            error = "a handle amount must be a number";
            return std::nullopt;
        }
    }
    return t;
}

int pointerButton(std::string_view word) {
    if (word == "left") return 0;
    if (word == "right") return 1;
    if (word == "middle") return 2;
    // parse() relies on the negative value to refuse other words.
    return -1;
}

constexpr double kDefaultDragSeconds = 0.5;

}  // namespace

base::Result<AutomationScript> AutomationScript::parse(std::string_view text) {
    AutomationScript script;
    int lineNo = 0;
    size_t pos = 0;
    // The <= gives a text ending in a line feed one more pass over an empty line, which is
    // skipped: for "quit\n" pos goes 0, 5, 6, and 6 exceeds the size of 5.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Accepts CRLF files; otherwise the carriage return would become part of the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t");
        // A "#" further along the line is part of an argument. Skipping blank lines here also
        // guarantees that words[0] exists below.
        if (first == std::string_view::npos || line[first] == '#') continue;
        auto tokens = tokenize(line);
        if (!tokens) return base::Error{"line " + std::to_string(lineNo) + ": " + tokens.error().message};
        const std::vector<std::string>& words = *tokens;
        const Verb* verb = nullptr;
        for (const auto& v : kVerbs)
            if (v.name == words[0]) verb = &v;
        if (!verb) return base::Error{"line " + std::to_string(lineNo) + ": unknown step '" + words[0] + "'"};
        const size_t n = words.size() - 1;
        if (n < verb->minArgs || n > verb->maxArgs)
            return base::Error{"line " + std::to_string(lineNo) + ": wrong number of arguments for '" +
                               words[0] + "'"};
        ScriptStep step{lineNo, words[0], std::vector<std::string>(words.begin() + 1, words.end())};
        if (step.verb == "wait" && !number(step.args[0]))
            return base::Error{"line " + std::to_string(lineNo) + ": wait needs a number of seconds"};
        if (step.verb == "scroll" && !signedNumber(step.args[1]))
            return base::Error{"line " + std::to_string(lineNo) + ": scroll needs a number of wheel notches"};
        if (step.verb == "key") {
            if (!scriptKeys(step.args[0]))
                return base::Error{"line " + std::to_string(lineNo) + ": unknown key '" + step.args[0] + "'"};
            if (n == 2 && step.args[1] != "down" && step.args[1] != "up")
                return base::Error{"line " + std::to_string(lineNo) + ": key takes 'down' or 'up'"};
        }
        if (step.verb == "sign-in") {
            const std::string& how = step.args[0];
            // The count includes the word itself, so approve with a name and an e-mail wants 3; 0
            // marks an unknown word. The table's range of 1 to 3 cannot tell these forms apart.
            const size_t want = how == "approve" ? 3 : how == "fail" ? 2 : how == "cancel" ? 1 : 0;
            if (want == 0)
                return base::Error{"line " + std::to_string(lineNo) + ": sign-in takes approve, cancel or fail"};
            if (n != want)
                return base::Error{"line " + std::to_string(lineNo) + ": sign-in " + how +
                                   (how == "approve" ? " takes a display name and an e-mail"
                                    : how == "fail"  ? " takes a message"
                                                     : " takes nothing more")};
        }
        if (step.verb == "ads" && step.args[0] != "never-load")
            return base::Error{"line " + std::to_string(lineNo) + ": ads takes never-load NAME"};
        if (step.verb == "drag") {
            const std::string at = "line " + std::to_string(lineNo) + ": ";
            for (size_t i = 0; i < 2; ++i) {
                std::string bad;
                const auto h = handleTarget(step.args[i], bad);
                // An empty result means either "not a handle" or "malformed", so the error text
                // decides. Object names are not checked here, since they are looked up on the
                // active screen only when the step runs.
                if (!bad.empty()) return engine::Error{at + bad};
                if (h && h->amount && i == 0) return engine::Error{at + "a drag starts on a handle part, not at an amount"};
            }
            if (n >= 3 && !number(step.args[2])) return engine::Error{at + "drag takes a number of seconds"};
            if (n == 4 && pointerButton(step.args[3]) < 0)
                return engine::Error{at + "drag takes the button left, right or middle"};
        }
        script.steps_.push_back(std::move(step));
    }
    return script;
}

// A drag step in progress, pressed through the engine's event system; points are engine screen
// points.
struct AutomationScript::Drag {
    int button = 0;
    engine::Vec2 from{0, 0};
    engine::Vec2 to{0, 0};
    // Unscaled time of the press; progress along the path is measured from it.
    double start = 0;
    double seconds = 0;
};

// Defined here because Drag is complete only in this file, and unique_ptr needs the complete type
// to delete it.
AutomationScript::~AutomationScript() = default;
AutomationScript::AutomationScript(AutomationScript&&) noexcept = default;
AutomationScript& AutomationScript::operator=(AutomationScript&&) noexcept = default;

void AutomationScript::attach(engine::Log& log) {
    log_ = &log;
    capture_ = std::make_unique<engine::LogCapture>(log);
}

bool AutomationScript::fail(engine::Engine& engine, const ScriptStep& step, const std::string& reason) {
    engine.log().error("script line " + std::to_string(step.line) + ": " + reason);
    failed_ = true;
    // Makes finished() true, so no later step runs; failed() tells this ending from a normal one.
    next_ = steps_.size();
    engine.quit();
    return true;
}

void AutomationScript::afterFrame(engine::Engine& engine) {
    // Done before any step, and even when the script has finished, so a key pressed by the last
    // step is let go too and the next key step can press the same key afresh.
    if (releaseKey_ != engine::Key::None) {
        engine.input().setKey(releaseKey_, false);
        releaseKey_ = engine::Key::None;
    }
    // Reverse of the press order: for "Ctrl+Shift+Z" Z goes up first, then Shift, then Ctrl, so
    // the modifiers are held for as long as the key.
    for (auto it = releaseCombo_.rbegin(); it != releaseCombo_.rend(); ++it) engine.input().setKey(*it, false);
    releaseCombo_.clear();
    while (!finished()) {
        const ScriptStep& step = steps_[next_];
        if (!run(step, engine)) return;
        // run() returns true for a failed step as well, and fail() has already placed next_ at the
        // end.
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

bool AutomationScript::run(const ScriptStep& step, engine::Engine& engine) {
    engine::Scene* scene = engine.activeScene();
    // Reports a missing object, or a missing scene, as the step's failure itself, so callers only
    // have to return true on null.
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
        engine.eventSystem().wheel(*at, engine::Vec2(0, static_cast<float>(*signedNumber(a[1]))));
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
        // Text wins over index: with the entries "10" and "20", "10" chooses the first by its text
        // and "1" the second by its index. Among entries with equal text the last is chosen.
        for (size_t i = 0; i < dropdown->options.size(); ++i)
            if (dropdown->options[i] == a[1]) index = static_cast<int>(i);
        if (index < 0) {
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
            // No release is scheduled here: keys put down this way stay down until a later step
            // releases them.
            for (engine::Key k : keys) engine.input().setKey(k, a[1] == "down");
        } else if (keys.size() == 1) {
            engine.input().setKey(keys[0], true);
            // The next afterFrame() call releases it. A key step also ends the current call, so
            // one frame sees the key held.
            releaseKey_ = keys[0];
        } else {
            for (engine::Key k : keys) engine.input().setKey(k, true);
            releaseCombo_ = keys;
        }
    } else if (step.verb == "drag") {
        return runDrag(step, engine);
    } else if (step.verb == "wait") {
        // The first visit sets the deadline and later visits only compare. waiting_ is shared with
        // the other waiting steps, so each must clear it when it ends, or the next one would take
        // over a stale deadline.
        if (!waiting_) {
            waiting_ = true;
            waitUntil_ = engine.time().unscaledTime() + *number(a[0]);
        }
        // The small tolerance keeps a rounding error in the summed time from costing another
        // frame. A wait of 0.5 begun at 2.0 ends on the first frame at 2.5 or later, and a wait of
        // 0 passes at once.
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
        // The log is looked at before the clock, so a line that arrives in the frame where the
        // time runs out still counts. Without attach() there is no capture, and the step fails
        // once the timeout is over.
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
        // The name alone is not enough: when a script reloads the screen already showing, it would
        // match before the switch had happened.
        if (engine.time().frameCount() <= switchFrame_ || !now || now->name() != a[0]) return false;
        waiting_ = false;
    } else if (step.verb == "sign-in") {
        if (!signIn_) return fail(engine, step, "the sign-in provider is not scripted (PLOVIK_SIGN_IN_PROVIDER)");
        // A person answers the sign-in once it asks: wait for the provider to be asked.
        if (!waiting_) {
            waiting_ = true;
            waitUntil_ = engine.time().unscaledTime() + kSignInAskTimeout;
        }
        // As with the log, a request that is already waiting is answered even if the deadline has
        // just passed.
        if (!signIn_->waitingForAnswer()) {
            if (engine.time().unscaledTime() < waitUntil_) return false;
            waiting_ = false;
            return fail(engine, step, "no sign-in asked to be answered");
        }
        waiting_ = false;
        // parse() has matched the argument count to the word, so a[1] and a[2] exist where they
        // are read.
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

engine::Result<engine::Vec2> scriptPoint(const std::string& spec, engine::Engine& engine) {
    const engine::Vec2 size(static_cast<float>(engine.renderer().width()), static_cast<float>(engine.renderer().height()));
    // Script points count down from the top and engine points up from the bottom: on a screen 600
    // high, "288,512" becomes (288, 88). Points are tried first, then handles, then names, so an
    // object named "3,4" cannot be reached by its name.
    if (auto p = screenPoint(spec)) return engine::Vec2(p->x, size.y - p->y);
    engine::Scene* scene = engine.activeScene();
    if (!scene) return engine::Error{"no active screen"};
    std::string error;
    if (auto h = handleTarget(spec, error)) {
        auto* handles = scene->findObjectOfType<platform::runtime_editor::TransformHandles>();
        if (!handles) return engine::Error{"the screen has no transform handles"};
        auto p = h->amount ? handles->dragPointFor(h->part, *h->amount) : handles->grabPoint(h->part);
        if (!p) return engine::Error{std::string("the handle part '") + platform::runtime_editor::handlePartName(h->part) +
                                     "' is not shown"};
        return *p;
    }
    engine::GameObject* g = scene->find(spec);
    if (!g) return engine::Error{"no active object named '" + spec + "'"};
    // A RectTransform marks a widget, which is placed by the event system; anything else is
    // projected through the main camera.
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
    // Bounds from (0, 0, 0) to (2, 4, 2) give (1, 4, 1). An object without mesh bounds is aimed at
    // by its own position.
    if (const auto b = engine::meshBounds(*g)) at = engine::Vec3(b->centre().x, b->max.y, b->centre().z);
    const engine::Vec3 s = cam->worldToScreenPoint(at);
    // A point behind the camera can still yield an x and y, so the depth has to be tested before
    // they are used.
    if (s.z <= 0) return engine::Error{"'" + spec + "' is behind the camera"};
    return engine::Vec2(s.x, s.y);
}

bool AutomationScript::runDrag(const ScriptStep& step, engine::Engine& engine) {
    const auto& a = step.args;
    const double now = engine.time().unscaledTime();
    // The first call presses, later calls move, and the last releases. Both ends are resolved
    // once, here, so an object that moves during the drag does not bend the path.
    if (!drag_) {
        auto from = scriptPoint(a[0], engine);
        if (!from) return fail(engine, step, from.error().message);
        auto to = scriptPoint(a[1], engine);
        if (!to) return fail(engine, step, to.error().message);
        auto d = std::make_unique<Drag>();
        d->button = a.size() == 4 ? pointerButton(a[3]) : 0;
        d->from = *from;
        d->to = *to;
        d->start = now;
        d->seconds = a.size() >= 3 ? *number(a[2]) : kDefaultDragSeconds;
        engine.eventSystem().pointerMove(d->from);
        engine.eventSystem().pointerDown(d->from, d->button);
        drag_ = std::move(d);
        // Waiting here puts at least one frame between press and release, even for a drag of 0
        // seconds.
        return false;
    }
    Drag& d = *drag_;
    // The share of the path covered: from (100, 50) to (300, 50) in 0.5 seconds, started at 10.0,
    // time 10.25 gives 0.5 and the point (200, 50). Zero seconds count as complete, which also
    // avoids a division by zero.
    const double t = d.seconds > 0 ? (now - d.start) / d.seconds : 1.0;
    if (t + 1e-9 < 1.0) {
        engine.eventSystem().pointerMove(d.from + (d.to - d.from) * static_cast<float>(t));
        return false;
    }
    // The release uses the exact end point, whatever the last frame's timing was; no separate move
    // to it is sent.
    engine.eventSystem().pointerUp(d.to, d.button);
    // Without this the next drag step would take itself for this one, already complete.
    drag_.reset();
    return true;
}

}  // namespace app
