// The one way a stage ends the demo on a failure it cannot go on from. The stages do not
// know how the machine has to be put back: the shell registers its own end for that (it
// stops the music, restores the timer and the handlers, then exits). Until one is
// registered, the program simply ends through DOS.
#pragma once
#include <stdint.h>

// The demo's exit codes, one per kind of end (README.md lists them). Only the farewell ends
// with 0, so a batch file or a test can tell every failure from a finished run.
enum : uint8_t {
    ExitFarewell = 0,
    ExitAnimationMalformed = 1,  // a wrong magic or size, or a chunk of an unknown type
    ExitAnimationUnreadable = 2, // the animation could not be opened, positioned or read
    ExitAnimationChunkType = 3,  // a chunk type above 1000
    ExitOldProcessor = 4,        // older than a 386
    ExitTooLittleMemory = 5,     // less than 500,000 bytes free at the start
    ExitMusicLoad = 6,           // the module could not be loaded
    ExitNoBlock = 7,             // a DOS block could not be allocated
    ExitBlockNotFreed = 8,       // a DOS block could not be freed
};

typedef void (*FatalEndHandler)(uint8_t exitCode, const char* message);

void RegisterFatalEnd(FatalEndHandler handler);

// Runs the registered end with `exitCode` and `message` (null for none); never returns.
[[noreturn]] void FatalEnd(uint8_t exitCode, const char* message);
