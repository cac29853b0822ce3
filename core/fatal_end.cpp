// The registered fatal end.
#include "core/fatal_end.h"

#include "platform/platform.h"

namespace {
FatalEndHandler Registered;
}  // namespace

void RegisterFatalEnd(FatalEndHandler handler) { Registered = handler; }

void FatalEnd(uint8_t exitCode, const char* message) {
    if (Registered) Registered(exitCode, message);
    plat::DosExit(exitCode);  // only reached without a handler, or if one returned
}
