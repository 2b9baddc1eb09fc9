#pragma once
// The steps of an automation script (app/automation_script.h describes the language) read from
// text, without running them: the parser and the readers of step arguments that the runner shares.
// No engine, scene or app component is needed, so the fuzz targets and tools link it alone.
// Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/runtime_editor.h"

namespace app {

struct ScriptStep {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

// The steps of a script, each with its verb and argument count checked and its numbers, keys,
// handle parts and buttons readable by the functions below. A parse error names the line:
// "line 3: unknown step 'jump'".
base::Result<std::vector<ScriptStep>> parseScriptSteps(std::string_view text);

// The keys of a key step's KEY ("Ctrl+Shift+Z": the modifiers first, the key last), or nothing.
std::optional<std::vector<engine::Key>> scriptKeys(std::string_view text);

// A finite decimal number taking the whole word (scriptNumber: and not negative), or nothing.
std::optional<double> scriptSignedNumber(const std::string& word);
std::optional<double> scriptNumber(const std::string& word);

// "X,Y": pixels from the top left, or nothing.
std::optional<engine::Vec2> scriptScreenPoint(std::string_view word);

struct ScriptHandleTarget {
    platform::runtime_editor::HandlePart part;
    std::optional<float> amount;
};
// "handle:PART" or "handle:PART:AMOUNT"; nothing when word does not start with "handle:", an
// error text in `error` when it does but is malformed.
std::optional<ScriptHandleTarget> scriptHandleTarget(std::string_view word, std::string& error);

// 0, 1, 2 for "left", "right", "middle"; -1 for any other word.
int scriptPointerButton(std::string_view word);

}  // namespace app
