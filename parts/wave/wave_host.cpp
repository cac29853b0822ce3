// Host build: the picture lives wherever a test puts it in the machine's memory.
#include "parts/wave/wave.h"

extern "C" {
uint16_t WavePictureSegment;
}
