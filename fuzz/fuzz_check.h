#pragma once
// The one way an entry reports a broken promise: a line on stderr and abort(), which libFuzzer
// records as a crash with its input and a test run reports as a failed process.
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void fuzzCheck(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: broken promise: %s\n", promise);
    std::abort();
}

}  // namespace fuzz
