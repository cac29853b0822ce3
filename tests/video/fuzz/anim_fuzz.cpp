#include "tests/video/fuzz/anim_fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "container/container_map.h"
#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "tests/video/anim_file.h"
#include "video/animation.h"
#include "video/stages.h"

// The player's retrace waits, in this build only (quib_anim_player in CMakeLists.txt): counted,
// since a walk that goes back over its input shows more chunks than the input can hold.
namespace {
uint64_t RetraceWaits;
}
void AnimPlayerWaitRetrace() { ++RetraceWaits; }

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/quib-animfuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        static std::string made = tmpl;
        std::atexit([] { std::filesystem::remove_all(made); });
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

constexpr uint8_t kUntouched = 0xA5;

// Inside a buffer the player owns (or a memory-control block DOS writes for it).
bool Allowed(uint32_t linear) {
    const auto inside = [&](plat::FarPtr block, uint32_t bytes) {
        if (block.seg == 0) return false;
        const uint32_t start = uint32_t(block.seg) << 4;
        return (linear >= start && linear < start + bytes) || (linear >= start - 16 && linear < start) ||
               (linear >= start + 0x10000 && linear < start + 0x10010);
    };
    if (inside(FrameBuffer, AnimFrameBytes)) return true;
    for (const plat::FarPtr& b : BlockBuffers)
        if (inside(b, 0x10000)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The animation lies at its Container offset; the bytes before it are a hole in the file.
    const std::filesystem::path file = Folder() / "quib2.exe";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.seekp(AnimationOffset);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    pc::MachineConfig config;
    config.driveC = Folder().string();
    plat::host::Reset(config);
    FrameBuffer = {};
    for (auto& b : BlockBuffers) b = {};

    // Mark all free memory; the player's blocks come out of it.
    uint16_t seg = 0, largest = 0;
    plat::DosAllocate(0xFFFF, seg, largest);
    if (!plat::DosAllocate(largest, seg, largest)) std::abort();
    const uint32_t first = uint32_t(seg) << 4, bytes = uint32_t(largest) << 4;
    uint8_t* ram = plat::host::Machine().Ram();
    std::memset(ram + first, kUntouched, bytes);
    plat::DosFreeSeg(seg);
    const std::vector<uint8_t> before(ram + first - 16, ram + first + bytes);

    RetraceWaits = 0;
    try {
        PlayAnimation("quib2.exe");
    } catch (const plat::host::ProgramExit&) {
        // the format's own ends
    }
    for (uint32_t a = first; a < first + bytes; ++a)
        if (ram[a] != before[a - first + 16] && !Allowed(a)) {
            std::fprintf(stderr, "anim_fuzz: byte %05X changed outside the player's buffers\n", unsigned(a));
            std::abort();
        }
    // Every shown chunk has a header of its own: 6 bytes of the file that no other chunk uses.
    const uint64_t shown = RetraceWaits / AnimShowRetraces;
    if (shown > size / 6) {
        std::fprintf(stderr, "anim_fuzz: %llu chunks shown from %zu bytes: the walk went back\n",
                     static_cast<unsigned long long>(shown), size);
        std::abort();
    }
    if (FrameBuffer.seg != 0)
        for (uint32_t a = AnimFrameBytes; a < 0x10000; ++a)
            if (ram[(uint32_t(FrameBuffer.seg) << 4) + a] != kUntouched) {
                std::fprintf(stderr, "anim_fuzz: frame buffer byte %u written past the picture\n", unsigned(a));
                std::abort();
            }
    return 0;
}

namespace animfuzz {

using namespace videotest;

std::vector<std::vector<uint8_t>> SeedAnimations() {
    std::vector<Bytes> runs(200, Bytes{3, 127, 7, 127, 8, 66, 9});
    const Bytes first = Frame({Colours({{0, Bytes(768, 20)}}), ByteRuns(runs)});
    const Bytes lines = Frame({LineChanges(10, {{2, 5, 2, 1, 2, 3, 0xFC, 9}, {0}, {1, 0, 0x81, 4}})});
    const Bytes mixed = Frame({Raw(Bytes(300, 3)), Black(), Pixel(3, 3, 3), Colours({{16, Bytes(48, 5)}})});
    std::vector<Bytes> seeds;
    seeds.push_back(Animation({{Block({first, lines}), 2}}));
    seeds.push_back(Animation({{Block({lines}), 1}, {Block({mixed, lines}), 2}, {Block({Frame({})}), 1},
                               {Block({lines}), 1}, {Block({mixed}), 1}}));
    seeds.push_back(Animation({{Block({mixed, mixed, mixed}), 3}}));
    return seeds;
}

}  // namespace animfuzz
