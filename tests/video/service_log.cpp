/*
 * Installs an interrupt handler that logs AX + 1 for each call DecodeAddressServices does not
 * take; the log is emptied before the vector is set.
 */
#include "tests/video/service_log.h"

#include "container/services.h"
#include "platform/platform.h"

namespace videotest {
std::vector<uint16_t> Services;
}

QUIB_SERVICE(VideoTestServices) {
    plat::EnableInterrupts();
    if (DecodeAddressServices(regs)) return;
    videotest::Services.push_back(uint16_t(regs.ax + 1));
}

namespace videotest {
void InstallServiceLog() {
    Services.clear();
    plat::DosSetVector(0x1C, VideoTestServicesVector());
}
}  // namespace videotest
