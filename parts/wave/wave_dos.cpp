// Entry of wave.exe, called by the part start-up.
#include "parts/wave/wave.h"

extern "C" void PartMain() { wave::WaveMain(); }
