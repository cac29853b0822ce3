// The host build has no CPU to run a child's code on: PartEnter runs PartHostChild in its
// place, with the child's prefix current, and ends it through DOS as a child would.
#include "container/part_runner.h"
#include "platform/host/host_machine.h"

void (*PartHostChild)();

namespace {
void PartExitBody() {}
}  // namespace

plat::FarPtr PartExitAddress() {
    static const plat::FarPtr at = plat::host::RegisterIrq("PartExit", &PartExitBody);
    return at;
}

extern "C" void PartEnter() {
    try {
        if (PartHostChild) PartHostChild();
        plat::DosExit(0);
    } catch (const plat::host::ProgramExit&) {
    }
}
