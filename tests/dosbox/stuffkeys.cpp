// STUFKEYS.EXE: puts the characters of its command line into the BIOS keyboard buffer
// (INT 16h function 05h), so that the next program finds them as typed keys.
// "~" stands for Enter; "@" followed by two hex digits for an extended key with that scan code.
#include "platform/platform.h"

extern "C" uint16_t QuibPspSegment;

namespace {
enum : uint16_t { CommandTailLength = 0x80, CommandTail = 0x81 };

void Stuff(uint8_t scan, uint8_t ch) {
    asm volatile("int $0x16" : : "a"(uint16_t(0x0500)), "c"(uint16_t(scan << 8 | ch)) : "memory", "cc");
}
uint8_t Hex(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

extern "C" void QuibMain() {
    uint8_t n = plat::FarRead8(QuibPspSegment, CommandTailLength);
    for (uint8_t i = 0; i < n; ++i) {
        uint8_t c = plat::FarRead8(QuibPspSegment, uint16_t(CommandTail + i));
        if (c == ' ' || c == '\r') continue;
        if (c == '~') {
            Stuff(0x1C, '\r');
        } else if (c == '@' && i + 2 < n) {
            uint8_t hi = plat::FarRead8(QuibPspSegment, uint16_t(CommandTail + i + 1));
            uint8_t lo = plat::FarRead8(QuibPspSegment, uint16_t(CommandTail + i + 2));
            Stuff(uint8_t(Hex(hi) << 4 | Hex(lo)), 0);
            i = uint8_t(i + 2);
        } else {
            Stuff(0, c);
        }
    }
    plat::DosExit(0);
}
