// The DOS build's terminate address: PartExit in container/part_runner_dos.S.
#include "container/part_runner.h"

extern "C" void PartExit();

plat::FarPtr PartExitAddress() { return {uint16_t(uintptr_t(&PartExit)), plat::CodeSegment()}; }
