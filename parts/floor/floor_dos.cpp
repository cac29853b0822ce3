// Entry of floor.exe, called by the part start-up.
#include "parts/floor/floor.h"

extern "C" void PartMain() { texfloor::FloorMain(); }
