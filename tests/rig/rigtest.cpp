// RIGTEST.EXE: drives one device the way the demo does and writes what it saw, one
// "name value" line each. The command tail names the check: planar, offset, dmacount,
// autoinit, masked, keys. tests/rig/devices_test.cpp runs it in the rig and compares the
// lines, the frames and the samples with what the devices should have done.
#include "platform/platform.h"

extern "C" uint16_t QuibPspSegment;

namespace {

constexpr uint16_t kSbBase = 0x220;
constexpr uint8_t kSbIrq = 7, kDmaChannel = 1;

// ---- console ----
void Print(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    plat::DosWriteConsole(s, n);
}
void PrintNumber(uint32_t v) {
    char buf[12];
    int i = 11;
    buf[i] = 0;
    do {
        buf[--i] = char('0' + v % 10);
        v /= 10;
    } while (v);
    Print(buf + i);
}
void Line(const char* name, uint32_t v) {
    Print(name);
    Print(" ");
    PrintNumber(v);
    Print("\r\n");
}

// ---- VGA ----
void WaitRetrace() {
    while (plat::In8(0x3DA) & 8) {
    }
    while (!(plat::In8(0x3DA) & 8)) {
    }
}
void WaitRetraces(int n) {
    for (int i = 0; i < n; ++i) WaitRetrace();
}
void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    plat::Out8(0x3C8, index);
    plat::Out8(0x3C9, r);
    plat::Out8(0x3C9, g);
    plat::Out8(0x3C9, b);
}

// Unchained 320 x 200: four planes, 80 bytes a row, a page is 16,000 bytes of each plane.
void Planar() {
    plat::BiosSetMode(0x13);
    plat::Out16(0x3C4, 0x0604);  // memory mode: chain-4 and odd/even off
    plat::Out16(0x3D4, 0x0014);  // underline location: doubleword mode off
    plat::Out16(0x3D4, 0xE317);  // mode control: byte mode
    for (uint8_t p = 0; p < 4; ++p) {
        SetDac(uint8_t(1 + p), uint8_t(16 * p), 63, 0);   // page 0: plane p shows colour 1 + p
        SetDac(uint8_t(5 + p), 0, uint8_t(16 * p), 63);   // page 1: colour 5 + p
    }
    plat::SetFs(0xA000);
    for (uint8_t p = 0; p < 4; ++p) {
        plat::Out16(0x3C4, uint16_t((1u << p) << 8 | 0x02));  // map mask: plane p only
        for (uint16_t off = 0; off < 16000; ++off) {
            plat::FsWrite8(off, uint8_t(1 + p));
            plat::FsWrite8(uint16_t(16000 + off), uint8_t(5 + p));
        }
    }
    WaitRetraces(2);
    Line("page", 0);
    plat::Out16(0x3D4, uint16_t((16000 >> 8) << 8 | 0x0C));  // start address high
    plat::Out16(0x3D4, uint16_t((16000 & 0xFF) << 8 | 0x0D));
    WaitRetraces(3);
    Line("page", 1);
    // Read map select: plane 2 read back through the latches.
    plat::Out16(0x3CE, 0x0204);
    Line("read-plane2", plat::FsRead8(123));
    Line("read-page1-plane2", plat::FsRead8(16000 + 123));
}

// Mode 13h with row y in colour y; at scan line 200 (row 100) the Offset register goes to
// 0, so every later row repeats the row the CRTC has reached.
void Offset() {
    plat::BiosSetMode(0x13);
    for (int c = 0; c < 256; ++c) SetDac(uint8_t(c), uint8_t(c & 63), uint8_t((c >> 2) & 63), uint8_t(63 - (c & 63)));
    plat::SetFs(0xA000);
    for (uint16_t y = 0; y < 200; ++y)
        for (uint16_t x = 0; x < 320; ++x) plat::FsWrite8(uint16_t(y * 320 + x), uint8_t(y));
    WaitRetraces(2);
    plat::DisableInterrupts();
    WaitRetrace();
    while (plat::In8(0x3DA) & 8) {  // the retrace's end: the next frame's first line follows
    }
    // Each scan line ends in horizontal blanking (bit 0 set); count 200 of them.
    for (int line = 0; line < 200; ++line) {
        while (!(plat::In8(0x3DA) & 1)) {
        }
        while (plat::In8(0x3DA) & 1) {
        }
    }
    plat::Out16(0x3D4, 0x0013);  // Offset 0
    plat::EnableInterrupts();
    WaitRetrace();
    plat::Out16(0x3D4, 0x2813);  // back to 40 words a row
    WaitRetraces(2);
    Line("offset", 1);
}

// ---- Sound Blaster and DMA ----
volatile uint16_t IrqCount;

QUIB_IRQ(SbIrq) {
    plat::In8(kSbBase + 0xE);  // acknowledge the DSP
    IrqCount = uint16_t(IrqCount + 1);
    plat::Out8(0x20, 0x20);
}

bool DspWrite(uint8_t v) {
    for (uint16_t i = 0; i < 10000; ++i) {
        if (!(plat::In8(kSbBase + 0xC) & 0x80)) {
            plat::Out8(kSbBase + 0xC, v);
            return true;
        }
    }
    return false;
}

bool DspReset() {
    plat::Out8(kSbBase + 0x6, 1);
    for (int i = 0; i < 4; ++i) plat::In8(kSbBase + 0x6);  // a few microseconds
    plat::Out8(kSbBase + 0x6, 0);
    for (uint16_t i = 0; i < 1000; ++i)
        if ((plat::In8(kSbBase + 0xE) & 0x80) && plat::In8(kSbBase + 0xA) == 0xAA) return true;
    return false;
}

uint16_t DmaCount() {
    plat::Out8(0x0C, 0);
    uint8_t lo = plat::In8(kDmaChannel * 2 + 1);
    uint8_t hi = plat::In8(kDmaChannel * 2 + 1);
    return uint16_t(hi << 8 | lo);
}

// A buffer of `bytes` that does not cross a 64 KB page, filled with 0, 1, 2, ...
uint32_t DmaBuffer(uint16_t bytes) {
    uint16_t seg = 0, largest = 0;
    if (!plat::DosAllocate(0x1000, seg, largest)) return 0;
    uint32_t linear = uint32_t(seg) << 4;
    if ((linear & 0xFFFF) + bytes > 0x10000) linear = (linear + 0xFFFF) & ~0xFFFFu;
    for (uint16_t i = 0; i < bytes; ++i)
        plat::FarWrite8(uint16_t(linear >> 4), uint16_t((linear & 15) + i), uint8_t(i));
    return linear;
}

void StartDma(uint32_t linear, uint16_t bytes, uint8_t mode) {
    plat::DisableInterrupts();
    plat::Out8(0x0A, 0x04 | kDmaChannel);
    plat::Out8(0x0C, 0);
    plat::Out8(0x0B, uint8_t(mode | kDmaChannel));
    plat::Out8(0x02, uint8_t(linear));
    plat::Out8(0x02, uint8_t(linear >> 8));
    plat::Out8(0x83, uint8_t(linear >> 16));
    plat::Out8(0x03, uint8_t(bytes - 1));
    plat::Out8(0x03, uint8_t((bytes - 1) >> 8));
    plat::Out8(0x0A, kDmaChannel);
    plat::EnableInterrupts();
}

plat::FarPtr OldSbVector;

bool SbStart() {
    if (!DspReset()) {
        Line("no-card", 1);
        return false;
    }
    OldSbVector = plat::DosGetVector(0x08 + kSbIrq);
    plat::DosSetVector(0x08 + kSbIrq, SbIrqVector());
    plat::Out8(0x21, uint8_t(plat::In8(0x21) & ~(1u << kSbIrq)));
    DspWrite(0xD1);          // speaker on
    DspWrite(0x40);          // time constant: 256 - 1,000,000 / 10,000
    DspWrite(156);
    return true;
}

void SbEnd() {
    DspWrite(0xD0);
    plat::Out8(0x0A, 0x04 | kDmaChannel);
    plat::Out8(0x21, uint8_t(plat::In8(0x21) | (1u << kSbIrq)));
    plat::DosSetVector(0x08 + kSbIrq, OldSbVector);
}

// 10,000 bytes single-cycle at 10 kHz: the count runs down by about 143 bytes a retrace,
// the block ends after a second with one IRQ and the count at FFFFh.
void DmaCountCheck() {
    const uint32_t buffer = DmaBuffer(10000);
    if (!SbStart()) return;
    StartDma(buffer, 10000, 0x48);
    DspWrite(0x14);
    DspWrite(uint8_t(9999 & 0xFF));
    DspWrite(uint8_t(9999 >> 8));
    WaitRetrace();
    const uint16_t first = DmaCount();
    WaitRetraces(10);
    const uint16_t second = DmaCount();
    Line("count-start", first);
    Line("count-after-10", second);
    Line("irqs-before-end", IrqCount);
    WaitRetraces(70);
    Line("count-at-end", DmaCount());
    Line("irqs-at-end", IrqCount);
    SbEnd();
}

// 1,000-byte auto-initialised ring, 500-byte DSP blocks: the count wraps every 1,000 bytes
// and the card interrupts every 500.
void AutoInit() {
    const uint32_t buffer = DmaBuffer(1000);
    if (!SbStart()) return;
    StartDma(buffer, 1000, 0x58);
    DspWrite(0x48);
    DspWrite(uint8_t(499 & 0xFF));
    DspWrite(uint8_t(499 >> 8));
    DspWrite(0x1C);
    // About half a second of looking at the count: 50,000 times, 10 port accesses each.
    uint16_t wraps = 0, last = DmaCount();
    for (uint16_t i = 0; i < 50000; ++i) {
        for (int k = 0; k < 7; ++k) plat::In8(0x3DA);
        const uint16_t now = DmaCount();
        // A real wrap jumps up by nearly the ring; the low/high race of a count read that
        // crosses a 256-byte step jumps by less.
        if (now > last && now - last > 500) ++wraps;
        last = now;
    }
    DspWrite(0xDA);  // end of auto-initialise after this block
    WaitRetraces(2);
    Line("wraps", wraps);
    Line("irqs", IrqCount);
    SbEnd();
}

// ---- interrupt controller and keyboard ----
volatile uint16_t TimerCount;
QUIB_IRQ(CountTimer) {
    TimerCount = uint16_t(TimerCount + 1);
    plat::Out8(0x20, 0x20);
}

void Masked() {
    const plat::FarPtr old = plat::DosGetVector(0x08);
    plat::DosSetVector(0x08, CountTimerVector());
    const uint8_t mask = plat::In8(0x21);
    plat::Out8(0x21, uint8_t(mask | 1));
    WaitRetraces(20);
    Line("ticks-masked", TimerCount);
    plat::Out8(0x20, 0x0A);  // OCW3: read the request register
    Line("irr-timer", plat::In8(0x20) & 1);
    plat::Out8(0x21, mask);
    WaitRetraces(20);
    Line("ticks-unmasked", TimerCount);
    plat::DosSetVector(0x08, old);
}

volatile uint8_t Codes[16];
volatile uint16_t CodeCount;
uint16_t Retraces;
QUIB_IRQ(RecordKey) {
    const uint8_t code = plat::In8(0x60);
    const uint8_t b = plat::In8(0x61);
    plat::Out8(0x61, uint8_t(b | 0x80));
    plat::Out8(0x61, b);
    if (CodeCount < 16) {
        Codes[CodeCount] = code;
        CodeCount = uint16_t(CodeCount + 1);
    }
    plat::Out8(0x20, 0x20);
}

void Keys() {
    const plat::FarPtr old = plat::DosGetVector(0x09);
    plat::DosSetVector(0x09, RecordKeyVector());
    uint16_t seen = 0;
    for (Retraces = 0; Retraces < 40; ++Retraces) {
        WaitRetrace();
        while (seen < CodeCount) {
            Print("key ");
            PrintNumber(Codes[seen]);
            Print(" retrace ");
            PrintNumber(Retraces);
            Print("\r\n");
            ++seen;
        }
    }
    plat::DosSetVector(0x09, old);
}

bool TailIs(const char* word) {
    const uint8_t n = plat::FarRead8(QuibPspSegment, 0x80);
    uint8_t i = 0;
    while (i < n && plat::FarRead8(QuibPspSegment, uint16_t(0x81 + i)) == ' ') ++i;
    for (const char* w = word; *w; ++w, ++i)
        if (i >= n || plat::FarRead8(QuibPspSegment, uint16_t(0x81 + i)) != uint8_t(*w)) return false;
    return i >= n || plat::FarRead8(QuibPspSegment, uint16_t(0x81 + i)) <= ' ';
}

}  // namespace

extern "C" void QuibMain() {
    if (TailIs("planar")) Planar();
    else if (TailIs("offset")) Offset();
    else if (TailIs("dmacount")) DmaCountCheck();
    else if (TailIs("autoinit")) AutoInit();
    else if (TailIs("masked")) Masked();
    else if (TailIs("keys")) Keys();
    else Line("unknown-check", 1);
    if (!TailIs("keys") && !TailIs("masked")) plat::BiosSetMode(0x03);
    plat::DosExit(0);
}
