// Program entry of quib2.exe: the common start-up, then QuibMain. The shell keeps the memory
// DOS gave it (its maximum allocation is its minimum), so there is nothing to give back.
#include "platform/dos/startup.inc"

    QUIB_STARTUP QuibMain, 0
