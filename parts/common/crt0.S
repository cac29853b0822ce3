// Program entry of a part program: the common start-up with the memory beyond the program
// given back (the runner hands a child all free memory), then PartMain.
#include "platform/dos/startup.inc"

    QUIB_STARTUP PartMain, 1
