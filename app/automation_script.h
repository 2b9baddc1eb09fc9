#pragma once
// Automation scripts: a plain text list of steps that drives the app without a finger, for people
// and end-to-end tests. One step a line; blank lines and lines starting with "#" are skipped;
// arguments are separated by spaces, and "double quotes" keep spaces (\" and \\ inside them).
//
//   tap NAME              a click where the active object NAME shows, through the same routing
//                         as the mouse: the centre of a widget's visible rectangle, or the
//                         screen point of a 3D object's bounds' centre; fails, saying why, when
//                         that click would not reach it (hidden, clipped, covered, out of view)
//   scroll NAME NOTCHES   turn the wheel over NAME's tap point (positive: away from the user,
//                         towards the top of a list; off the widgets the scene camera zooms)
//   type NAME TEXT        type TEXT into the InputField on NAME, then submit it
//   choose NAME ENTRY     choose a Dropdown entry on NAME by index or by its text
//   key KEY [down|up]     hold or release a key ("LeftShift", "Space", "A", ...); without a
//                         second word the key is pressed for one frame. KEY may carry
//                         modifiers joined by "+": Ctrl, Shift, Alt (the left ones), as in
//                         "key Ctrl+Z" or "key Ctrl+Shift+Z"; they are held with it
//   drag FROM TO [SECONDS [BUTTON]]
//                         press the pointer at FROM, move it to TO in even steps over SECONDS of
//                         unscaled time (default 0.5; one step a frame) and release it there.
//                         BUTTON is left (default), right or middle. FROM and TO are each
//                           X,Y               a screen point in pixels from the top left, as
//                                             in a screenshot ("288,512")
//                           NAME              an active widget (where a tap on it lands) or 3D
//                                             object (the top centre of its bounds, where a
//                                             drag lands on it)
//                           handle:PART       a point that grabs a transform handle part of the
//                                             runtime editor ("handle:MoveX", "handle:RotateY",
//                                             "handle:ScaleUniform"; see runtime_editor.h)
//                           handle:PART:AMOUNT  (TO only) where to drag that part to move by
//                                             AMOUNT units, turn by AMOUNT degrees or scale by
//                                             the factor AMOUNT
//                         The press, the moves and the release take the same routing as the
//                         mouse (event_system.h): a drag from a widget belongs to the widgets (a
//                         panel entry's drag events, the pointer moving over the 3D view without
//                         a button held), any other drag is a press of the 3D view where FROM is.
//   wait SECONDS          let SECONDS of unscaled time pass
//   screenshot FILE       write the last rendered frame as a PNG file
//   expect-log TEXT       wait (up to 10 s of unscaled time) until a log line equal to TEXT has
//                         been written since the script started
//   screen NAME           load the screen NAME
//   sign-in approve NAME EMAIL   answer the sign-in that waits (up to 10 s of unscaled time for
//                         one to ask) as the account NAME <EMAIL>
//   sign-in cancel        ... as cancelled by the player
//   sign-in fail MESSAGE  ... as failed with MESSAGE
//                         (sign-in steps need the scripted sign-in provider)
//   ads never-load NAME   the advert placement NAME never loads from now on
//   quit                  end the run
//
// The runner executes steps between frames (Engine::setAfterFrame), on the frame-loop thread. A step
// that cannot be carried out logs "script line N: reason" as an error, ends the script and marks
// it failed. When the last step is done the script has finished.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_steps.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/sign_in.h"

namespace app {

// Where a drag step's FROM or TO (a point, a widget or object name, a handle part) is on the
// screen of engine now, as an engine screen point (pixels, origin bottom left). For drivers of the
// same steps through other input (a window's events).
engine::Result<engine::Vec2> scriptPoint(const std::string& spec, engine::Engine& engine);

class AutomationScript {
public:
    // A parse error names the line: "line 3: unknown step 'jump'".
    static base::Result<AutomationScript> parse(std::string_view text);

    // Starts recording log lines for expect-log. The log must outlive the script.
    void attach(engine::Log& log);
    // What the sign-in and ads steps drive; both must outlive the script. Null: those steps fail.
    void attachSignIn(platform::sign_in::ScriptedSignIn* provider) { signIn_ = provider; }
    void attachAds(platform::ads::Ads* ads) { ads_ = ads; }
    // Runs the steps that are due; call after every frame.
    void afterFrame(engine::Engine& engine);

    bool finished() const { return next_ >= steps_.size(); }
    bool failed() const { return failed_; }
    const std::vector<ScriptStep>& steps() const { return steps_; }

    AutomationScript(AutomationScript&&) noexcept;
    AutomationScript& operator=(AutomationScript&&) noexcept;
    ~AutomationScript();

private:
    AutomationScript() = default;
    // Carries out one step. Returns false while the step must wait for a later frame.
    bool run(const ScriptStep& step, engine::Engine& engine);
    // Logs the reason, ends the script as failed and asks the loop to quit. Returns true (the step
    // is done with).
    bool fail(engine::Engine& engine, const ScriptStep& step, const std::string& reason);

    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    bool failed_ = false;
    bool waiting_ = false;
    double waitUntil_ = 0;
    std::uint64_t switchFrame_ = 0;  // the frame in which a screen step asked for its switch
    engine::Key releaseKey_ = engine::Key::None;
    std::vector<engine::Key> releaseCombo_;  // a key with modifiers, released after its frame
    struct Drag;
    std::unique_ptr<Drag> drag_;  // the drag step in progress
    bool runDrag(const ScriptStep& step, engine::Engine& engine);
    engine::Log* log_ = nullptr;
    std::unique_ptr<engine::LogCapture> capture_;
    platform::sign_in::ScriptedSignIn* signIn_ = nullptr;
    platform::ads::Ads* ads_ = nullptr;
};

}  // namespace app
