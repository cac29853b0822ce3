// modtrace FILE [--rate HZ] [--ticks N] [--offset N] [--allow-short]
// Loads the module with the demo's own loader and prints one line per replay tick that runs
// (the first call after the load finds TickBusy set and prints nothing), after the tick:
//   TICK ORDER ROW TICKINROW SPEED, then PERIOD VOLUME SAMPLE per channel
// under a first line, starting with '#', that names the columns. --offset names where the
// module begins inside FILE (the Container holds its modules at fixed offsets). An empty
// file, an offset past its end, or a file shorter than the module claims is an error (exit
// 1, the file named); --allow-short traces a cut module anyway, with a warning.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "music/mod_loader.h"
#include "music/music_control.h"
#include "music/replay.h"
#include "music/replay_trace.h"
#include "tools/modrender/module_extent.h"
#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "sound/sound_output.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: modtrace FILE [--rate HZ] [--ticks N] [--offset N] [--allow-short]\n");
    return 2;
}

bool ParseUnsigned(const char* text, unsigned long long limit, unsigned long long& out) {
    char* end = nullptr;
    if (*text < '0' || *text > '9') return false;
    out = std::strtoull(text, &end, 10);
    return *end == '\0' && out <= limit;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    unsigned long long rate = 20000, ticks = 3000, offset = 0;
    bool allowShort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue) {
            if (!ParseUnsigned(argv[++i], 65535, rate) || rate == 0) return Usage();
        } else if (arg == "--ticks" && hasValue) {
            if (!ParseUnsigned(argv[++i], 100000000ull, ticks)) return Usage();
        } else if (arg == "--offset" && hasValue) {
            if (!ParseUnsigned(argv[++i], 0xFFFFFFFFull, offset)) return Usage();
        } else if (arg == "--allow-short") {
            allowShort = true;
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();

    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    if (name.empty() || name.size() > 255) {
        std::fprintf(stderr, "modtrace: %s: bad file name\n", file.c_str());
        return 1;
    }
    const std::string before = modextent::BeforeLoad(file, offset);
    if (!before.empty()) {
        std::fprintf(stderr, "modtrace: %s: %s\n", file.c_str(), before.c_str());
        return 1;
    }
    pc::MachineConfig config;
    config.driveC = path.has_parent_path() ? path.parent_path().string() : ".";
    config.soundBlaster.present = false;  // nothing plays: only the replay runs
    plat::host::Reset(config);
    plat::DisableInterrupts();

    SoundOutputInit();
    MusicUnitInit();
    const uint8_t code = LoadModule(name.c_str(), uint32_t(offset), 1, uint16_t(rate), 255);
    if (code != LoadOk) {
        std::fprintf(stderr, "modtrace: %s: the loader refused the module (error code %u)\n", file.c_str(),
                     unsigned(code));
        return 1;
    }
    const std::string shortfall = modextent::Shortfall(file, offset);
    if (!shortfall.empty()) {
        std::fprintf(stderr, "modtrace: %s: %s%s\n", file.c_str(), allowShort ? "warning: " : "", shortfall.c_str());
        if (!allowShort) return 1;
    }

    std::printf("%s\n", TraceColumns().c_str());
    uint32_t printed = 0;
    while (printed < ticks) {
        if (!TraceTick()) continue;
        std::printf("%s\n", TraceLine(printed).c_str());
        ++printed;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
