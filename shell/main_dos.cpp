// Program entry of quib2.exe (the start-up code has already cleared all global state).
#include "shell/shell.h"

extern "C" void QuibMain() {
    ModulesInit();
    DemoSequence();
}
