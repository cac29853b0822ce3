/*
 * Each call through the installed vector appends its AX to Services, sets AX to 0 and only then
 * runs the hook, so a hook that throws still leaves its call in the log.
 */
#include "tests/parts/services_log.h"

namespace parttest {
std::vector<uint16_t> Services;
std::function<void(uint16_t)> OnService;
}  // namespace parttest

QUIB_SERVICE(PartTestServices) {
    parttest::Services.push_back(regs.ax);
    uint16_t ax = regs.ax;
    regs.ax = 0;
    if (parttest::OnService) parttest::OnService(ax);
}

namespace parttest {

void InstallServiceLog() {
    Services.clear();
    OnService = nullptr;
    plat::DosSetVector(0x1C, PartTestServicesVector());
}

std::vector<std::pair<uint16_t, int>> Runs() {
    std::vector<std::pair<uint16_t, int>> runs;
    for (uint16_t s : Services) {
        // Services 3, 4, 2, 2 give {3,1}, {4,1}, {2,2}; an empty log gives no runs.
        if (runs.empty() || runs.back().first != s) runs.push_back({s, 0});
        ++runs.back().second;
    }
    return runs;
}

}  // namespace parttest
