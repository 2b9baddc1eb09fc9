/*
 * Parses arbitrary bytes as an automation script and checks either the error or each step
 * returned. An unparsable text is a normal outcome, provided its message starts with "line ".
 */
#include <string_view>

#include "app/script_steps.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"

namespace fuzz {

int fuzzAutomationScript(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto steps = app::parseScriptSteps(text);
    if (!steps.ok()) {
        fuzzCheck(steps.error().message.starts_with("line "), "a parse error names its line");
        return 0;
    }
    int lastLine = 0;
    for (const auto& step : *steps) {
        fuzzCheck(step.line > lastLine, "steps come in line order");
        lastLine = step.line;
        fuzzCheck(!step.verb.empty(), "a step has a verb");
        // What the runner reads without checking again must be readable.
        const auto& a = step.args;
        // The emptiness test comes first so that a[0] is never read from an empty list.
        if (step.verb == "key")
            fuzzCheck(!a.empty() && app::scriptKeys(a[0]).has_value(), "a key step's key reads");
        if (step.verb == "wait")
            fuzzCheck(a.size() == 1 && app::scriptNumber(a[0]).has_value(), "a wait reads");
        if (step.verb == "scroll")
            fuzzCheck(a.size() == 2 && app::scriptSignedNumber(a[1]).has_value(), "a scroll reads");
        if (step.verb == "drag") {
            fuzzCheck(a.size() >= 2 && a.size() <= 4, "a drag has 2 to 4 arguments");
            // The count check above aborts outside 2 to 4, so two arguments skip both reads, three
            // check the seconds, four also the button.
            if (a.size() >= 3) fuzzCheck(app::scriptNumber(a[2]).has_value(), "a drag's seconds read");
            if (a.size() == 4) fuzzCheck(app::scriptPointerButton(a[3]) >= 0, "a drag's button reads");
        }
        if (step.verb == "sign-in") fuzzCheck(!a.empty(), "a sign-in step says how");
    }
    return 0;
}

}  // namespace fuzz
