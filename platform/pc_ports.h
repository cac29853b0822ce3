// Port numbers and command bytes of the PC's standard chips, by their datasheet names.
#pragma once
#include <stdint.h>

enum : uint16_t {
    // 8259 interrupt controllers
    PicMasterCommand = 0x20,
    PicMasterMask = 0x21,
    PicSlaveCommand = 0xA0,
    PicSlaveMask = 0xA1,
    // 8253/8254 timer
    PitChannel0 = 0x40,
    PitChannel2 = 0x42,
    PitControl = 0x43,
    // keyboard controller and system control port B
    KbcData = 0x60,
    SystemControlB = 0x61,
    // 8237 DMA controller (channels 0-3)
    DmaFlipFlopReset = 0x0C,
    DmaSingleMask = 0x0A,
    DmaMode = 0x0B,
    // VGA
    VgaAttrAddress = 0x3C0,    // attribute controller: index and data through one flip-flop
    VgaSeqIndex = 0x3C4,       // sequencer index
    VgaSeqData = 0x3C5,
    VgaDacWriteIndex = 0x3C8,
    VgaDacData = 0x3C9,
    VgaGcIndex = 0x3CE,        // graphics controller index, data at +1
    VgaCrtcIndex = 0x3D4,      // CRTC index (colour base)
    VgaCrtcData = 0x3D5,
    VgaInputStatus1 = 0x3DA,   // reading it also resets the attribute flip-flop
};

enum : uint8_t {
    PicNonSpecificEoi = 0x20,
    PicReadRequests = 0x0A,  // OCW3: the next command-port read gives the request register
    PicIrq0Bit = 0x01,  // timer
    PicIrq1Bit = 0x02,  // keyboard
    PitCh0LoHiMode3 = 0x36,  // channel 0, low then high byte, square wave, binary
    PitCh0LoHiRate = 0x34,   // channel 0, low then high byte, rate generator (BIOS default)
    PitCh2LoHiSquare = 0xB6, // channel 2, low then high byte, square wave
    PitCh2LoHiMode0 = 0xB0,  // channel 2, low then high byte, interrupt on terminal count
    PitCh2LoMode0 = 0x90,    // channel 2, low byte only, interrupt on terminal count
    SpeakerBits = 0x03,      // port 61h: timer 2 gate and speaker data
    DmaMaskSet = 0x04,       // single mask register: + channel masks it, channel alone unmasks
    DmaModeAutoRead = 0x58,  // single transfer, increment, auto-initialise, memory to device
    KbcAckBit = 0x80,        // port 61h bit 7 pulsed to acknowledge a scan code
    InputStatusDisplayDisabled = 0x01,  // input status 1 bit 0: the beam is in a blanking interval
    InputStatusVerticalRetrace = 0x08,  // input status 1 bit 3: a vertical retrace is on
};

// The VGA's graphics window in the address space.
enum : uint16_t { VideoSegment = 0xA000 };

// The BIOS data area.
enum : uint16_t {
    BiosDataSegment = 0x40,
    BiosCrtcBase = 0x63,   // word: the CRTC index port of the current adapter (3D4h or 3B4h)
    BiosTickCount = 0x6C,  // double word: timer ticks since midnight, low byte first
};

// Interrupt vectors the demo takes over.
enum : uint8_t {
    VectorTimer = 0x08,
    VectorKeyboard = 0x09,
    VectorServices = 0x1C,
};

// Address, current-count and page ports of an 8-bit DMA channel (0-3).
inline uint16_t DmaAddressPort(uint16_t channel) { return uint16_t(2 * channel); }
inline uint16_t DmaCountPort(uint16_t channel) { return uint16_t(2 * channel + 1); }
inline uint16_t DmaPagePort(uint16_t channel) {
    constexpr uint8_t pages[4] = {0x87, 0x83, 0x81, 0x82};
    return pages[channel & 3];
}
