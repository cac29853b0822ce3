// The one way a stage ends the demo on a failure it cannot go on from. The stages do not
// know how the machine has to be put back: the shell registers its own end for that (it
// stops the music, restores the timer and the handlers, then exits). Until one is
// registered, the program simply ends through DOS.
#pragma once
#include <stdint.h>

typedef void (*FatalEndHandler)(uint8_t exitCode, const char* message);

void RegisterFatalEnd(FatalEndHandler handler);

// Runs the registered end with `exitCode` and `message` (null for none); never returns.
[[noreturn]] void FatalEnd(uint8_t exitCode, const char* message);
