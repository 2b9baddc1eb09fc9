/*
 * Feeds short text scripts to the parser and the runner and checks what they did. Apart from the
 * first test, which parses without an engine, a test starts a fixture with a small screen, parses
 * a script, attaches it to the fixture's log and calls it from the after-frame hook. Frames then
 * step until the script is finished or a frame limit is reached. The helper components turn input
 * into log lines, so that the tests and the scripts' own expect-log steps can see what reached the
 * scene.
 */
#include "app/automation_script.h"

#include <gtest/gtest.h>

#include "platform/engine/primitives.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// A widget of size w × h at offset (x, y) from the centre of its parent (a 64 × 32 screen here).
GameObject& placed(GameObject& g, Vec2 size, Vec2 at) {
    g.addComponent<RectTransform>().place({0.5f, 0.5f}, size, at);
    return g;
}

// Logs "space" in each frame in which Space is held.
class SpaceWatcher : public Component {
public:
    void update() override {
        // getKey reports a key as held, not just pressed, so the number of "space" lines equals
        // the number of frames in which the key was down. The tests rely on this count being 1 for
        // one key step.
        if (input().getKey(Key::Space)) log().info("space");
    }
};

// Logs the pointer events it receives, and each frame whether the mouse button or a key combination
// is held.
class PointerLog : public Component {
public:
    void onPointerDown(const PointerEvent& e) override { line("down", e); }
    void onBeginDrag(const PointerEvent& e) override { line("begin", e); }
    // Counted, not logged: how many moves a drag makes depends on its duration, so the test sets a
    // lower bound instead of matching lines.
    void onPointerDrag(const PointerEvent&) override { ++drags; }
    void onEndDrag(const PointerEvent& e) override { line("end", e); }
    void onPointerUp(const PointerEvent& e) override { line("up", e); }
    void line(const char* what, const PointerEvent& e) {
        // int() drops the fraction, so expected lines hold whole pixels rounded down: a pointer at
        // y 17.4 is logged as 17.
        log().info(gameObject().name() + " " + what + " " + std::to_string(int(e.position.x)) + "," +
                   std::to_string(int(e.position.y)));
    }
    int drags = 0;
};

// Logs each frame whether the mouse button, or Control, Shift and Z together, are held.
class InputWatch : public Component {
public:
    void update() override {
        const Input& in = input();
        if (in.getMouseButton(0)) log().info("held");
        // Asks for the left-hand modifiers, so the script's "Ctrl+Shift+Z" must press exactly
        // these two keys together with Z in the same frame.
        if (in.getKey(Key::LeftControl) && in.getKey(Key::LeftShift) && in.getKey(Key::Z)) log().info("combo");
    }
};

}  // namespace

TEST(AutomationScript, ParseErrorsNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"jump", "line 1: unknown step 'jump'"},
        {"# comment\n\ntap", "line 3: wrong number of arguments for 'tap'"},
        {"wait soon", "line 1: wait needs a number of seconds"},
        {"key Hyper", "line 1: unknown key 'Hyper'"},
        {"key A sideways", "line 1: key takes 'down' or 'up'"},
        {"tap \"Main Camera", "line 1: unclosed quote"},
        {"sign-in wave", "line 1: sign-in takes approve, cancel or fail"},
        {"sign-in approve Ada", "line 1: sign-in approve takes a display name and an e-mail"},
        {"sign-in fail", "line 1: sign-in fail takes a message"},
        {"sign-in cancel now", "line 1: sign-in cancel takes nothing more"},
        {"ads load \"Banner Ad\"", "line 1: ads takes never-load NAME"},
        {"key Hyper+Z", "line 1: unknown key 'Hyper+Z'"},
        {"drag a", "line 1: wrong number of arguments for 'drag'"},
        {"drag handle:Spin 1,1", "line 1: unknown handle part 'Spin'"},
        {"drag handle:MoveX:2 1,1", "line 1: a drag starts on a handle part, not at an amount"},
        {"drag a handle:MoveX:far", "line 1: a handle amount must be a number"},
        {"drag a b soon", "line 1: drag takes a number of seconds"},
        {"drag a b 1 sideways", "line 1: drag takes the button left, right or middle"},
    };
    for (const auto& [text, error] : cases) {
        auto r = app::AutomationScript::parse(text);
        // Stops at the first text that is wrongly accepted, because a successful result has no
        // error to read below.
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().message, error);
    }
    // One valid script covers several rules at once: a line may end in \r\n or \n, quotes keep
    // "Main Camera" as one argument, \" inside quotes stands for a quote, and the final line end
    // adds no fourth step. The step's own word is not among its args, so args[0] of tap is the
    // target.
    auto ok = app::AutomationScript::parse("tap \"Main Camera\"\r\ntype Name \"a \\\"b\\\"\"\nquit\n");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->steps().size(), 3u);
    EXPECT_EQ(ok->steps()[0].args[0], "Main Camera");
    EXPECT_EQ(ok->steps()[1].args[1], "a \"b\"");
}

TEST(AutomationScript, DrivesWidgetsKeysAndWaitsForLogLines) {
    testsupport::EngineFixture fx;
    fx.screens.add("ui", [](Scene& s) {
        auto& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();
        // The three widgets are 20 wide and centred at x 12, 32 and 52 of the 64-pixel screen.
        // They span 2 to 22, 22 to 42 and 42 to 62, so none covers another and each can be tapped.
        placed(s.createObject("Go", &canvas), {20, 10}, {-20, 0}).addComponent<Button>();
        placed(s.createObject("Name", &canvas), {20, 10}, {0, 0}).addComponent<InputField>();
        placed(s.createObject("Mode", &canvas), {20, 10}, {20, 0}).addComponent<Dropdown>().options = {"a", "b"};
        s.createObject("Watcher").addComponent<SpaceWatcher>();
    });
    Engine& e = fx.start("ui");
    int taps = 0;
    // Added after start, since the button exists only once the screen is built. The running number
    // in the message lets the script's last step tell the second tap from the first.
    fx.scene().find("Go")->getComponent<Button>()->onClick.addListener([&] {
        ++taps;
        e.log().info("tapped " + std::to_string(taps));
    });
    auto script = app::AutomationScript::parse(
        "tap Go\ntype Name \"my town\"\nchoose Mode b\nkey Space\nexpect-log space\nwait 1\ntap Go\n"
        "expect-log \"tapped 2\"\n");
    ASSERT_TRUE(script);
    // The script gets the same log that the watcher and the tap listener write to; its expect-log
    // steps are matched against those lines.
    script->attach(fx.log);
    e.setAfterFrame([&](Engine& en) { script->afterFrame(en); });
    ASSERT_TRUE(fx.runUntil([&] { return script->finished(); }, 200));
    EXPECT_FALSE(script->failed());
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(fx.scene().find("Name")->getComponent<InputField>()->text(), "my town");
    // The value is an index counted from zero, so choosing "b" from {"a", "b"} gives 1.
    EXPECT_EQ(fx.scene().find("Mode")->getComponent<Dropdown>()->value(), 1);
    EXPECT_EQ(fx.capture.count("space"), 1u) << "a pressed key is held for exactly one frame";
    EXPECT_GE(e.time().frameCount(), 60u) << "wait 1 lets a simulated second pass";
}

TEST(AutomationScript, AKeyGoesToTheFocusedTextFieldAsFromAKeyboard) {
    testsupport::EngineFixture fx;
    fx.screens.add("ui", [](Scene& s) {
        auto& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();
        placed(s.createObject("Name", &canvas), {20, 10}, {0, 0}).addComponent<InputField>();
        s.createObject("Watcher").addComponent<SpaceWatcher>();
    });
    Engine& e = fx.start("ui");
    // With the field focused by the tap, Backspace turns "town" into "tow". The first Space also
    // falls during the edit: it neither changes the text nor reaches the watcher. Return ends the
    // edit, so the second Space is the one that gets logged.
    auto script = app::AutomationScript::parse(
        "type Name town\ntap Name\nkey Backspace\nkey Space\nkey Return\nkey Space\nexpect-log space\n");
    ASSERT_TRUE(script);
    script->attach(fx.log);
    e.setAfterFrame([&](Engine& en) { script->afterFrame(en); });
    ASSERT_TRUE(fx.runUntil([&] { return script->finished(); }, 200));
    EXPECT_FALSE(script->failed());
    auto* field = fx.scene().find("Name")->getComponent<InputField>();
    EXPECT_EQ(field->text(), "tow") << "Backspace edited the field";
    EXPECT_FALSE(field->isFocused()) << "Return ended the edit";
    EXPECT_EQ(fx.capture.count("space"), 1u) << "only the Space after the edit reached Input";
}

TEST(AutomationScript, AScreenStepEndsOnceTheScreenRunsAndQuitEndsTheScript) {
    testsupport::EngineFixture fx;
    fx.screens.add("first", [](Scene& s) {
        GameObject& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();
        s.createObject("Here", &canvas).addComponent<Button>();
    });
    int taps = 0;
    fx.screens.add("second", [&taps](Scene& s) {
        GameObject& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();
        s.createObject("There", &canvas).addComponent<Button>().onClick.addListener([&taps] { ++taps; });
    });
    Engine& e = fx.start("first");
    // "There" exists only on the second screen, so the tap works only if the screen step has
    // waited for that screen to run. No object is called "Nowhere": had the script gone on after
    // quit, that tap would have made it fail.
    auto script = app::AutomationScript::parse("screen second\ntap There\nquit\ntap Nowhere\n");
    ASSERT_TRUE(script);
    script->attach(fx.log);
    e.setAfterFrame([&](Engine& en) { script->afterFrame(en); });
    ASSERT_TRUE(fx.runUntil([&] { return script->finished(); }, 100));
    EXPECT_FALSE(script->failed()) << "the step after quit never runs";
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(e.quitRequested());
}

TEST(AutomationScript, AFailedStepEndsTheScriptAndSaysWhy) {
    // Each text fails when run, not when parsed. The second case starts with an empty line to show
    // that messages at run time count lines as the parser does.
    for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
             {"tap Gone", "script line 1: no active object named 'Gone'"},
             {"\ntype Go x", "script line 2: 'Go' has no text field"},
             {"expect-log never", "script line 1: expected log line not seen: never"},
             {"screen Nowhere", "script line 1: no screen named 'Nowhere'"},
             {"drag Gone 1,1", "script line 1: no active object named 'Gone'"},
             {"drag handle:MoveX 1,1", "script line 1: the screen has no transform handles"}}) {
        testsupport::EngineFixture fx;  // each case its own engine: the quit request is not left over
        fx.screens.add("ui", [](Scene& s) {
            GameObject& canvas = s.createObject("Canvas");
            canvas.addComponent<Canvas>();
            s.createObject("Go", &canvas).addComponent<Button>();
        });
        Engine& e = fx.start("ui");
        // A step that could run follows the faulty one, so the script has to finish with its
        // failure on a line that is not the last.
        auto script = app::AutomationScript::parse(text + "\ntap Go\n");
        ASSERT_TRUE(script);
        script->attach(fx.log);
        e.setAfterFrame([&](Engine& en) { script->afterFrame(en); });
        // The limit is higher than in the other tests with one screen because expect-log has to
        // wait for its line before it can report it as not seen.
        ASSERT_TRUE(fx.runUntil([&] { return script->finished(); }, 1000)) << text;
        EXPECT_TRUE(script->failed());
        EXPECT_TRUE(fx.capture.contains(LogLevel::Error, error)) << error;
        EXPECT_TRUE(e.quitRequested());
    }
}

TEST(AutomationScript, SignInStepsAnswerTheSignInThatAsksAndAdsStepsStopAPlacement) {
    testsupport::EngineFixture fx;
    fx.screens.add("s", [](Scene&) {});
    Engine& e = fx.start("s");
    HttpClient http(e.mainThread(), fx.log);
    engine::ImageLoader images(e.mainThread(), 1);
    platform::sign_in::Session session;
    // Nothing is expected to answer on port 1 of this machine, so the outcomes come from the
    // script's steps and not from a reply. Locals are destroyed in reverse order: provider and ads
    // go before the client, the session and the image loader they were given.
    platform::sign_in::ScriptedSignIn provider(e, http, session, "http://127.0.0.1:1/.well-known/openid-configuration");
    auto placements = platform::ads::parsePlacements("[Banner Ad]\nkind = banner\n");
    ASSERT_TRUE(placements);
    platform::ads::Ads ads(e, http, images, {true, "http://127.0.0.1:1", *placements});
    // Runs one script to its end and returns true when it did not fail. The checks inside are
    // EXPECT_ ones because ASSERT_ returns without a value, which does not compile in a lambda
    // that returns bool.
    auto run = [&](const std::string& text, bool withProvider) {
        auto script = app::AutomationScript::parse(text);
        EXPECT_TRUE(script);
        script->attach(fx.log);
        script->attachSignIn(withProvider ? &provider : nullptr);
        script->attachAds(&ads);
        e.setAfterFrame([&](Engine& en) { script->afterFrame(en); });
        EXPECT_TRUE(fx.runUntil([&] { return script->finished(); }, 1200));
        // The hook refers to script, a local of this lambda, so it must be cleared before
        // returning; otherwise the next frame would call a destroyed object.
        e.setAfterFrame({});
        return !script->failed();
    };
    // The step waits until the sign-in asks (here one second later), then answers it.
    engine::AsyncOperation<platform::sign_in::SignInResult> asked;
    // Text is there just as a component whose invoke can delay the call. The callback fills asked,
    // which therefore lives outside the script's run.
    fx.scene().createObject("Asker").addComponent<Text>().invoke([&] { asked = provider.signIn(); }, 1.0);
    EXPECT_TRUE(run("sign-in fail \"no network\"\n", true));
    ASSERT_TRUE(fx.runUntil([&] { return asked.isDone(); }, 5));
    EXPECT_EQ(asked.result().message, "no network");
    EXPECT_FALSE(run("sign-in cancel\n", true));
    EXPECT_TRUE(fx.capture.contains("script line 1: no sign-in asked to be answered"));
    EXPECT_FALSE(run("sign-in cancel\n", false));
    EXPECT_TRUE(fx.capture.contains("script line 1: the sign-in provider is not scripted (PLOVIK_SIGN_IN_PROVIDER)"));

    EXPECT_TRUE(run("ads never-load \"Banner Ad\"\n", true));
    // The never-load step ran before the adverts were initialized and the load was asked for, so
    // it must still hold for a load that starts later.
    ads.initialize({});
    ads.placement("Banner Ad")->load();
    fx.frames(120);
    EXPECT_TRUE(ads.placement("Banner Ad")->isLoading()) << "it never loads (nor fails)";
    EXPECT_FALSE(run("ads never-load \"Video Ad\"\n", true));
    EXPECT_TRUE(fx.capture.contains("script line 1: no advert placement named 'Video Ad'"));
}

TEST(AutomationScript, DragsMoveThePointerOverTheirDurationAndKeysComeWithModifiers) {
    testsupport::EngineFixture fx;  // a 64 x 32 screen
    fx.screens.add("ui", [](Scene& s) {
        GameObject& cam = s.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition(Vec3(0, 0, -10));
        cam.addComponent<Camera>();
        GameObject& cube = createPrimitive(s, PrimitiveType::Cube);
        cube.addComponent<PointerLog>();
        GameObject& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();
        GameObject& source = s.createObject("Source", &canvas);
        auto& rt = source.addComponent<RectTransform>();
        // With both anchors at the parent's top left corner, sizeDelta is the widget's whole size,
        // and the pivot at the same corner keeps it inside the screen.
        rt.anchorMin = rt.anchorMax = Vec2(0, 1);
        rt.pivot = Vec2(0, 1);
        rt.sizeDelta = Vec2(10, 8);  // the top left corner: centre (5, 4) from the top left
        source.addComponent<PointerLog>();
        s.createObject("Watch").addComponent<InputWatch>();
    });
    Engine& e = fx.start("ui");
    auto run = [&](const char* text) {
        auto script = app::AutomationScript::parse(text);
        ASSERT_TRUE(script);
        script->attach(fx.log);
        e.setAfterFrame([&](Engine& en) { script->afterFrame(en); });
        ASSERT_TRUE(fx.runUntil([&] { return script->finished(); }, 200));
        // The hook stays set for two more frames: a key pressed by the last step is seen in the
        // next frame and let go after it. The checks on "combo" and on the released modifiers at
        // the end need both.
        fx.frames(2);
        e.setAfterFrame(nullptr);
        EXPECT_FALSE(script->failed()) << text;
    };
    run("drag Source Cube 0.25\n");
    auto* source = fx.scene().find("Source")->getComponent<PointerLog>();
    // The widget's drag from its centre to the cube's top centre (x 32, 0.5 above the middle).
    EXPECT_TRUE(fx.capture.contains("Source down 5,28"));
    EXPECT_TRUE(fx.capture.contains("Source end 32,17"));
    EXPECT_TRUE(fx.capture.contains("Source up 32,17"));
    // A quarter of a second at 60 frames a second is 15 moves; 14 allows for one frame's
    // difference at the ends.
    EXPECT_GE(source->drags, 14) << "a step a frame over a quarter of a second";
    EXPECT_EQ(fx.capture.count("held"), 0u) << "a widget's drag holds no button for the 3D side";
    EXPECT_FALSE(fx.capture.contains("Cube down 32,17")) << "nor does it reach the object under it";
    // This drag starts on the cube, where no widget lies, so the 3D side gets the button. It lasts
    // 0.1 seconds, about 6 frames, hence at least 5 "held" lines. The cube receives the "up" at x
    // 60 although the pointer has long left it, because the press began there.
    run("drag 32,16 60,16 0.1\nkey Ctrl+Shift+Z\n");
    EXPECT_TRUE(fx.capture.contains("Cube down 32,16"));
    EXPECT_TRUE(fx.capture.contains("Cube up 60,16"));
    EXPECT_GE(fx.capture.count("held"), 5u);
    EXPECT_EQ(fx.capture.count("combo"), 1u) << "the key and its modifiers are held for one frame";
    EXPECT_FALSE(e.input().getKey(Key::LeftControl));
    EXPECT_FALSE(e.input().getKey(Key::LeftShift));
}

TEST(AutomationScript, TapsAndScrollsGoWhereAPersonsPointerWould) {
    testsupport::EngineFixture fx;
    // Set before start, which creates the engine for this screen size.
    fx.screenSize = {576, 1024};
    int presses = 0;
    fx.screens.add("ui", [&presses](Scene& s) {
        GameObject& canvas = ui::canvas(s);
        Button& under = ui::button(canvas, "Under", "Under");
        under.onClick.addListener([&presses] { ++presses; });
        // Created after "Under" on the same canvas, the panel lies on top of it and takes the
        // pointer there.
        ui::rectOf(ui::panel(canvas, "Panel")).place({0.5f, 0.5f}, {400, 400}, {0, 0});
        ScrollRect& list = ui::scrollView(canvas, "List", ui::ScrollAxis::Vertical);
        ui::rectOf(list).place({0.5f, 1}, {300, 200}, {0, -10});
        // Ten rows of 56 need at least 560 in a view 200 high, so Row9 is out of sight until the
        // list is scrolled.
        for (int i = 0; i < 10; ++i) ui::rectOf(ui::button(*list.content, "Row" + std::to_string(i), "Row")).sizeDelta = {0, 56};
    });
    Engine& e = fx.start("ui");
    // Returns failed(), the reverse of the sign-in test's run: EXPECT_TRUE on it means that the
    // script must fail.
    auto run = [&](const std::string& text) {
        auto script = app::AutomationScript::parse(text);
        EXPECT_TRUE(script) << text;
        script->attach(fx.log);
        e.setAfterFrame([&](Engine& en) { script->afterFrame(en); });
        EXPECT_TRUE(fx.runUntil([&] { return script->finished(); }, 100));
        e.setAfterFrame(nullptr);
        return script->failed();
    };
    EXPECT_TRUE(run("tap Under\n"));
    EXPECT_TRUE(fx.capture.contains(LogLevel::Error, "script line 1: 'Under' is covered by 'Canvas/Panel'"));
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(run("tap Row9\n"));
    EXPECT_TRUE(fx.capture.contains(LogLevel::Error, "script line 1: 'Row9' is clipped out of view (scrolled away or masked)"));
    EXPECT_FALSE(run("scroll List -10\ntap Row9\n"));
    // Negative notches scroll down. At 0 the list is at its bottom end, which is where the last
    // row can be tapped.
    EXPECT_FLOAT_EQ(fx.scene().find("List")->getComponent<ScrollRect>()->normalizedPosition.y, 0);
    auto bad = app::AutomationScript::parse("scroll List down\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "line 1: scroll needs a number of wheel notches");
}
