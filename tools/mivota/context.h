// What every mivota command is handed by main: the one platform through which it reaches the
// system, and the standard streams it writes to. A command builds no platform of its own.
#pragma once

#include "platform/platform.h"
#include "tools/mivota/stream.h"

namespace mivota::tool {

struct Context {
  Platform& platform;
  Stream& out;  // standard output
  Stream& err;  // standard error
};

}  // namespace mivota::tool
