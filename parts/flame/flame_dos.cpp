// Entry of flame.exe, called by the part start-up.
#include "parts/flame/flame.h"

extern "C" void PartMain() { flame::FlameMain(); }
