#pragma once
// The failure of a system call as an expected error: what was being done, then the system's
// words for errno ("cannot open file: No such file or directory"). Read errno right after the
// call fails, before anything else can change it. Any thread.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

inline Error errnoError(std::string_view what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

}  // namespace base
