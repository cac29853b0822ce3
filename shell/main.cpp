// Program entry of the demo.
#include "platform/platform.h"

static const char kHello[] = "QUIB 2\r\n";
extern "C" void QuibMain() { plat::DosWriteConsole(kHello, sizeof kHello - 1); }
