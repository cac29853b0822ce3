// The processor of the rig: Unicorn's x86 in 16-bit real mode (32-bit operands, FS and GS
// available) over the machine's memory. RAM is shared with the machine byte for byte; the
// VGA window A0000h..BFFFFh and the port bus reach the machine through a CpuBus.
//
// Run() executes from CS:IP until one of: a stop asked for by a bus callback, a software
// interrupt (INT n: the caller decides what the vector does, IP already past the INT), a
// jump into the firmware's entry points, HLT, or a fault. Nothing is delivered by the CPU itself; the rig owns interrupts and time.
// Instructions are counted per translated block (a block hook, not a per-instruction one,
// which would cost ten times as much).
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "pc/cpu_regs.h"

struct uc_struct;

namespace rig {

class CpuBus {
public:
    virtual ~CpuBus() = default;
    virtual uint8_t In8(uint16_t port) = 0;
    virtual void Out8(uint16_t port, uint8_t value) = 0;
    virtual uint8_t ReadWindow(uint32_t linear) = 0;   // A0000h..BFFFFh
    virtual void WriteWindow(uint32_t linear, uint8_t value) = 0;
    // A block of `instructions` starting at `linear` is about to run. Returning false stops
    // the CPU before it: the block neither runs nor counts.
    virtual bool BeforeBlock(uint32_t linear, uint32_t instructions) = 0;
};

class Cpu {
public:
    static constexpr uint32_t kWindowStart = 0xA0000, kWindowEnd = 0xC0000;
    static constexpr uint32_t kRomStart = 0xF0000, kRomEnd = 0x100000;
    static constexpr uint16_t kFlagTrap = 0x0100, kFlagInterrupt = 0x0200;

    // The firmware's entry points (one IRET each in the ROM): reaching one by a jump or
    // call, as a handler that chains to the vector it replaced does, stops the CPU on it.
    static constexpr uint32_t kFirmwareEntries = 0xFE000, kFirmwareEntriesEnd = 0xFE100;

    enum class Stop { kRequested, kInterrupt, kFirmware, kHalt, kFault };

    // `memory` is 1 MB plus the high memory area (`size` bytes, a multiple of 4 KB).
    Cpu(uint8_t* memory, uint32_t size, CpuBus& bus);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    Stop Run();
    // From a bus callback: stop once the current block has run.
    void RequestStop();

    uint8_t InterruptNumber() const { return interrupt_; }  // after Stop::kInterrupt
    const std::string& FaultText() const { return fault_; }  // after Stop::kFault

    void Read(pc::CpuRegs& r) const;
    void Write(const pc::CpuRegs& r);
    // The eight general registers and the arithmetic flags (CF PF AF ZF SF OF) of `r`; every
    // other register and flag stays.
    void WriteGeneral(const pc::CpuRegs& r);
    uint16_t Flags() const;
    void SetFlags(uint16_t flags);
    bool InterruptsEnabled() const { return Flags() & kFlagInterrupt; }
    uint16_t Cs() const;
    uint16_t Ip() const;
    void JumpTo(uint16_t cs, uint16_t ip);

    // What a real-mode interrupt does on the way in: push FLAGS, CS, IP; clear IF and TF;
    // continue at seg:off.
    void EnterInterrupt(uint16_t seg, uint16_t off);
    // What IRET does: pop IP, CS, FLAGS.
    void ReturnFromInterrupt();

    // After the host itself wrote code into guest memory (a DOS read of a program image):
    // forget what was translated from [begin, end).
    void FlushCode(uint32_t begin, uint32_t end);

    uint64_t Instructions() const { return instructions_; }
    uint64_t Blocks() const { return blocks_; }
    // The byte size of the block BeforeBlock is asked about.
    uint32_t BlockSize() const { return blockSize_; }
    // Turns of a loop the bus ran itself, counted as if the processor had run them.
    void CountRunAhead(uint64_t instructions, uint64_t blocks) {
        instructions_ += instructions;
        blocks_ += blocks;
    }

private:
    struct BlockEntry {
        uint32_t linear = ~0u;
        uint32_t size = 0;
        uint32_t count = 0;
        uint32_t generation = 0;  // of the pages it lies in, when it was counted
        uint32_t farReturnPop = 0;  // bytes its last instruction pops if that is a 16-bit RETF
    };
    static constexpr uint32_t kBlockCacheBits = 16, kBlockCacheSize = 1u << kBlockCacheBits;
    static constexpr uint32_t kPageShift = 12;

    static void OnBlock(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void OnInterrupt(uc_struct* uc, uint32_t intno, void* self);
    static uint32_t OnIn(uc_struct* uc, uint32_t port, int size, void* self);
    static void OnOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
    static uint64_t OnWindowRead(uc_struct* uc, uint64_t offset, unsigned size, void* self);
    static void OnWindowWrite(uc_struct* uc, uint64_t offset, unsigned size, uint64_t value, void* self);
    const BlockEntry& CountBlock(uint32_t linear, uint32_t size);
    bool MendFarReturnWrap(uint32_t popped);
    uint16_t Reg16(int id) const;
    void SetReg16(int id, uint16_t v);
    void Push16(uint16_t v);
    uint16_t Pop16();

    uc_struct* uc_ = nullptr;
    uint8_t* memory_;
    uint32_t size_;
    CpuBus& bus_;
    std::unique_ptr<BlockEntry[]> blockCache_;
    // Per 4 KB page: whether code was translated from it, and how often the host has
    // rewritten it since (a counted block is valid only for the generation it saw).
    std::unique_ptr<uint8_t[]> codePage_;
    std::unique_ptr<uint32_t[]> pageGeneration_;
    uint32_t PagesGeneration(uint32_t linear, uint32_t size) const;
    bool stopRequested_ = false;
    bool interrupted_ = false;
    bool firmwareReached_ = false;
    uint8_t interrupt_ = 0;
    uint32_t farReturnPop_ = 0;  // the block before this one ended in a RETF popping so much
    std::string fault_;
    uint64_t instructions_ = 0, blocks_ = 0;
    uint32_t blockSize_ = 0;
};

}  // namespace rig
