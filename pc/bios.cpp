// The BIOS model: power-on state and the handful of services a DOS demo calls.
#include "pc/bios.h"

#include "pc/machine.h"

namespace pc {

namespace {
// Emulates the firmware services of a PC on top of the machine's RAM and ports. Interrupt() sends
// a vector number to the timer, keyboard, video or keystroke code, which takes its arguments from
// CpuRegs and leaves its results there. What a program could peek at (tick count, cursor, key
// ring, video mode) is kept in the BIOS data area rather than in class fields, so PowerOn must run
// before the rest. Keys flow from KeyboardIrq through PushKey into the ring and out again through
// PopKey.
constexpr uint8_t kIretOpcode = 0xCF;
constexpr uint16_t kCrtcColourBase = 0x3D4;
constexpr uint8_t kEoiNonSpecific = 0x20;
constexpr uint16_t kPicMasterCommand = 0x20;
constexpr uint16_t kKbcData = 0x60;

// Scan code set 1 → character, unshifted, for the keys a program asks about.
constexpr char kScanToAscii[0x3A] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' ',
};

uint32_t Bda(uint16_t off) { return (uint32_t(Bios::kDataSegment) << 4) + off; }
}  // namespace

void Bios::PowerOn() {
    uint8_t* ram = m_.Ram();
    const uint32_t rom = uint32_t(kFirmwareSegment) << 4;
    for (int n = 0; n < 256; ++n) {
        // Each vector gets its own one-byte entry, so the address reached tells the vector: INT
        // 10h points to F000:E010, stored at 0000:0040 as the bytes 10 E0 00 F0.
        ram[rom + kVectorEntryBase + n] = kIretOpcode;
        ram[n * 4 + 0] = uint8_t((kVectorEntryBase + n) & 0xFF);
        ram[n * 4 + 1] = uint8_t((kVectorEntryBase + n) >> 8);
        ram[n * 4 + 2] = uint8_t(kFirmwareSegment & 0xFF);
        ram[n * 4 + 3] = uint8_t(kFirmwareSegment >> 8);
    }
    // Head equal to tail marks the ring empty. Its bounds are also published at 80h and 82h, but
    // PushKey and PopKey wrap by the constants, not by those two words.
    m_.Write16(Bda(kKeyBufferHead), kKeyBufferStart);
    m_.Write16(Bda(kKeyBufferTail), kKeyBufferStart);
    m_.Write16(Bda(0x80), kKeyBufferStart);
    m_.Write16(Bda(0x82), kKeyBufferEnd);
    m_.Write16(Bda(kCrtcBase), kCrtcColourBase);
    m_.Write16(Bda(0x13), uint16_t(m_.config.conventionalKb));
    m_.Write8(Bda(kVideoMode), 3);
    m_.Write16(Bda(0x4A), 80);
    m_.Write8(Bda(0x84), 24);
    m_.vga.BiosSetMode(3);
}

uint32_t Bios::TickCount() {
    return m_.Read16(Bda(kTickCount)) | (uint32_t(m_.Read16(Bda(kTickCount + 2))) << 16);
}

void Bios::TimerTick() {
    uint32_t t = TickCount() + 1;
    // The count restarts at midnight, so 1800AFh is the highest value a program sees. The flag
    // remembers the passed day until INT 1Ah function 00h reads it.
    if (t >= kTicksPerDay) {
        t = 0;
        m_.Write8(Bda(kTickOverflow), 1);
    }
    m_.Write16(Bda(kTickCount), uint16_t(t));
    m_.Write16(Bda(kTickCount + 2), uint16_t(t >> 16));
}

// One slot stays unused so that a full ring differs from an empty one: 1Eh to 3Dh holds 16 words
// but at most 15 keys. With head at 1Eh and tail at 3Ch, next wraps to 1Eh, meets head, and the
// key is refused with the ring unchanged.
bool Bios::PushKey(uint16_t scanAscii) {
    uint16_t head = m_.Read16(Bda(kKeyBufferHead));
    uint16_t tail = m_.Read16(Bda(kKeyBufferTail));
    uint16_t next = uint16_t(tail + 2);
    if (next >= kKeyBufferEnd) next = kKeyBufferStart;
    if (next == head) return false;
    m_.Write16(Bda(tail), scanAscii);
    m_.Write16(Bda(kKeyBufferTail), next);
    return true;
}

// With remove false the head stays put and the same key comes back next time, which is how INT 16h
// function 01h peeks. On an empty ring scanAscii is left as it was.
bool Bios::PopKey(uint16_t& scanAscii, bool remove) {
    uint16_t head = m_.Read16(Bda(kKeyBufferHead));
    uint16_t tail = m_.Read16(Bda(kKeyBufferTail));
    if (head == tail) return false;
    scanAscii = m_.Read16(Bda(head));
    if (remove) {
        uint16_t next = uint16_t(head + 2);
        if (next >= kKeyBufferEnd) next = kKeyBufferStart;
        m_.Write16(Bda(kKeyBufferHead), next);
    }
    return true;
}

void Bios::KeyboardIrq() {
    uint8_t code = m_.In8(kKbcData);
    // Codes with bit 7 set are key releases or the E0h prefix and store nothing. Pressing A
    // delivers 1Eh, whose table entry is 61h, so 1E61h is queued. A full ring drops the key.
    if (!(code & 0x80) && code < sizeof(kScanToAscii)) {
        PushKey(uint16_t((code << 8) | uint8_t(kScanToAscii[code])));
    } else if (!(code & 0x80)) {
        PushKey(uint16_t(code << 8));  // extended keys: character 0
    }
}

void Bios::Teletype(char c) {
    constexpr uint32_t kTextBase = 0xB8000;
    constexpr int kCols = 80, kRows = 25;
    constexpr uint8_t kAttr = 0x07;
    // The cell arithmetic below holds for 80 x 25 text at B8000h, so in another mode the character
    // is dropped instead of landing in the picture.
    if (m_.Read8(Bda(kVideoMode)) != 3) return;
    int col = m_.Read8(Bda(kCursorPos)), row = m_.Read8(Bda(kCursorPos + 1));
    auto cell = [&](int rr, int cc) { return kTextBase + uint32_t(rr * kCols + cc) * 2; };
    switch (c) {
        case '\r': col = 0; break;
        case '\n': ++row; break;
        case '\b': if (col > 0) --col; break;
        case '\a': break;
        default:
            m_.Write8(cell(row, col), uint8_t(c));
            m_.Write8(cell(row, col) + 1, kAttr);
            if (++col == kCols) {
                col = 0;
                ++row;
            }
    }
    // A line feed and a wrap can both step past row 24, so the scroll is done once here, before
    // the cursor is stored. Rows are copied from the top down, so a row is overwritten only after
    // it has itself been moved up.
    if (row == kRows) {
        for (int rr = 1; rr < kRows; ++rr)
            for (int cc = 0; cc < kCols * 2; ++cc)
                m_.Write8(cell(rr - 1, 0) + cc, m_.Read8(cell(rr, 0) + cc));
        for (int cc = 0; cc < kCols; ++cc) {
            m_.Write8(cell(kRows - 1, cc), ' ');
            m_.Write8(cell(kRows - 1, cc) + 1, kAttr);
        }
        row = kRows - 1;
    }
    m_.Write8(Bda(kCursorPos), uint8_t(col));
    m_.Write8(Bda(kCursorPos + 1), uint8_t(row));
}

void Bios::Video(CpuRegs& r) {
    switch (r.ah()) {
        case 0x00: {
            uint8_t mode = r.al() & 0x7F;
            m_.vga.BiosSetMode(mode);
            m_.Write8(Bda(kVideoMode), mode);
            m_.Write16(Bda(kCursorPos), 0);
            m_.Write16(Bda(0x4A), mode == 3 ? 80 : (mode == 0x13 ? 40 : 80));
            return;
        }
        case 0x0E:
            Teletype(char(r.al()));
            return;
        case 0x0F:
            r.set_al(m_.Read8(Bda(kVideoMode)));
            r.set_ah(uint8_t(m_.Read16(Bda(0x4A))));
            r.ebx &= 0xFFFF00FFu;
            return;
        case 0x10:
            if (r.al() == 0x02) {
                uint8_t table[17];
                for (int i = 0; i < 17; ++i) table[i] = m_.Read8(Machine::LinearOf(r.es, uint16_t(r.dx() + i)));
                m_.vga.BiosSetAttrPalette(table);
                return;
            }
            if (r.al() == 0x12) {
                int count = r.cx();
                uint8_t first = uint8_t(r.bx());
                // A block running past entry 255 is cut, which also keeps rgb within its 768
                // bytes: first 250 with CX = 10 loads 6 entries.
                if (first + count > 256) count = 256 - first;
                uint8_t rgb[768];
                for (int i = 0; i < count * 3; ++i)
                    rgb[i] = m_.Read8(Machine::LinearOf(r.es, uint16_t(r.dx() + i)));
                m_.vga.BiosSetDacBlock(first, rgb, count);
                return;
            }
            if (r.al() == 0x10) {
                uint8_t rgb[3] = {uint8_t(r.dx() >> 8), uint8_t(r.cx() >> 8), uint8_t(r.cx())};
                m_.vga.BiosSetDacBlock(uint8_t(r.bx()), rgb, 1);
                return;
            }
            break;
        case 0x1A:
            if (r.al() == 0x00) {
                r.set_al(0x1A);
                r.set_bx(0x0008);  // VGA with colour display
                return;
            }
            break;
        default:
            break;
    }
    // Reached by the cases that break out above: the registers stay untouched and only the counter
    // records the call.
    ++unhandled_;
}

void Bios::Keyboard(CpuRegs& r) {
    uint16_t key = 0;
    switch (r.ah()) {
        case 0x00:
        case 0x10:
            // AX is left alone when the ring is empty, so AH still holds the function number when
            // the call is repeated.
            lastCallBlocked = !PopKey(key, true);
            if (!lastCallBlocked) r.set_ax(key);
            return;
        case 0x01:
        case 0x11:
            if (PopKey(key, false)) {
                r.set_ax(key);
                r.flags &= uint16_t(~CpuRegs::kZero);
            } else {
                r.flags |= CpuRegs::kZero;
            }
            return;
        case 0x02:
            r.set_al(m_.Read8(Bda(kKeyFlags)));
            return;
        case 0x05:
            r.set_al(PushKey(r.cx()) ? 0 : 1);
            return;
        default:
            ++unhandled_;
            return;
    }
}

void Bios::Interrupt(uint8_t n, CpuRegs& r) {
    // Cleared first so that the flag speaks for the latest call only; a stale true would have a
    // finished call repeated.
    lastCallBlocked = false;
    switch (n) {
        case 0x08:
            TimerTick();
            // Without this end-of-interrupt the 8259 would hold back further timer requests, and
            // the count would stop after one tick.
            m_.Out8(kPicMasterCommand, kEoiNonSpecific);
            return;
        case 0x09:
            KeyboardIrq();
            m_.Out8(kPicMasterCommand, kEoiNonSpecific);
            return;
        case 0x10: Video(r); return;
        case 0x11: r.set_ax(0x0021); return;  // equipment: floppy, 80x25 colour
        case 0x12: r.set_ax(uint16_t(m_.config.conventionalKb)); return;
        case 0x16: Keyboard(r); return;
        case 0x1A:
            if (r.ah() == 0x00) {
                uint32_t t = TickCount();
                r.set_cx(uint16_t(t >> 16));
                r.set_dx(uint16_t(t));
                r.set_al(m_.Read8(Bda(kTickOverflow)));
                // The midnight flag is handed over once: a second call on the same day gets AL =
                // 0.
                m_.Write8(Bda(kTickOverflow), 0);
                return;
            }
            ++unhandled_;
            return;
        // Vectors whose firmware handler is a plain IRET on a PC: the user hooks.
        case 0x1B: case 0x1C: case 0x23: case 0x24: case 0x22: case 0x28: case 0x2F:
            return;
        default:
            // A spurious or unexpected hardware interrupt: acknowledge it like a BIOS does.
            if ((n >= 0x0A && n <= 0x0F)) {
                m_.Out8(kPicMasterCommand, kEoiNonSpecific);
                return;
            }
            if (n >= 0x70 && n <= 0x77) {
                // IRQ 8 to 15 arrive through the slave controller, cascaded into the master, so
                // both need the acknowledgement.
                m_.Out8(0xA0, kEoiNonSpecific);
                m_.Out8(kPicMasterCommand, kEoiNonSpecific);
                return;
            }
            ++unhandled_;
            return;
    }
}

}  // namespace pc
