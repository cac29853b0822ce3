// The BIOS a program sees: the interrupt vector table and BIOS data area as after power-on,
// a default handler for every vector (the firmware entries F000:E000h + vector, one IRET
// each in the ROM image), and the services the demo calls: INT 10h mode set and palette
// loads, INT 16h keystrokes, INT 08h/09h/1Ch as the BIOS's own timer and keyboard handlers.
#pragma once
#include <stdint.h>

#include "pc/cpu_regs.h"

namespace pc {

class Machine;

class Bios {
public:
    static constexpr uint16_t kFirmwareSegment = 0xF000;
    static constexpr uint16_t kVectorEntryBase = 0xE000;  // vector n: F000:(E000h + n)
    static constexpr uint16_t kDataSegment = 0x0040;
    // BIOS data area offsets.
    static constexpr uint16_t kKeyBufferHead = 0x1A, kKeyBufferTail = 0x1C,
                              kKeyBufferStart = 0x1E, kKeyBufferEnd = 0x3E,
                              kVideoMode = 0x49, kCrtcBase = 0x63, kTickCount = 0x6C,
                              kTickOverflow = 0x70, kKeyFlags = 0x17, kCursorPos = 0x50;
    static constexpr uint32_t kTicksPerDay = 0x1800B0;

    explicit Bios(Machine& m) : m_(m) {}
    void PowerOn();  // vectors, data area, ROM entries, text mode 3

    // The default handler of vector n (what an IRET-only entry, or a real BIOS, does).
    void Interrupt(uint8_t n, CpuRegs& r);

    // Puts a key into the type-ahead buffer (scan code in the high byte, character in the
    // low byte), as INT 16h function 05h does. False when the buffer is full.
    bool PushKey(uint16_t scanAscii);
    // Writes a character at the text cursor as INT 10h teletype does (CR, LF, backspace and
    // bell handled, the screen scrolled at its foot); only in text mode 3. DOS console output
    // comes here, so what a program prints shows on the screen.
    void Teletype(char c);
    uint32_t TickCount();
    uint64_t UnhandledCalls() const { return unhandled_; }  // services the model lacks
    // Set by a keystroke read (INT 16h 00h/10h) that found the buffer empty: a real BIOS
    // would wait there, so the caller repeats the call once time has passed.
    bool lastCallBlocked = false;

private:
    void Video(CpuRegs& r);
    void Keyboard(CpuRegs& r);
    void TimerTick();
    void KeyboardIrq();
    bool PopKey(uint16_t& scanAscii, bool remove);
    Machine& m_;
    uint64_t unhandled_ = 0;
};

}  // namespace pc
