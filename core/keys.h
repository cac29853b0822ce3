// The key state every room reads: the five flags the demo's own keyboard handler keeps while
// it is in place, and the console's key test through the BIOS before (and beside) it.
#pragma once
#include <stdint.h>

struct KeyStateRecord {  // five bytes in this order: the INT 1Ch service 1 interface
    uint8_t quit;
    uint8_t spaceHeld;
    uint8_t f1Held;
    uint8_t plusHeld;
    uint8_t minusHeld;
};
// Written by the keyboard handler (shell/keyboard.cpp); a stage sets `quit` itself to end.
extern volatile KeyStateRecord KeyState;

void ClearKeys();

// The console's key test: a key in the BIOS buffer, or the second character of an extended
// key that ConsoleReadKey has not handed out yet (the animation player ends on either).
bool ConsoleKeyPressed();
// The next console character; an extended key arrives as two, 0 and then its scan code.
char ConsoleReadKey();
