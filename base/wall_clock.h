#pragma once
// The wall clock in whole seconds since the Unix epoch, for timestamps that are stored or
// compared with other machines (token expiry, record times). Frame timing uses the engine's
// clocks, never this. Any thread.
#include <chrono>
#include <cstdint>

namespace base {

inline std::int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace base
