#pragma once
// The engine's code names the shared result type unqualified; it is base::Result (base/result.h).
#include "base/result.h"

namespace engine {

using base::Error;
using base::okResult;
using base::Result;

}  // namespace engine
