// A poll loop: a short cycle of translated blocks that reads the VGA's status port once per
// turn and otherwise only moves registers about (a retrace wait, with or without a timeout
// counter). Such a loop is most of what a program does while it waits, and the emulator
// spends a block dispatch and a port access on every turn; the rig instead runs its turns
// itself, here, exactly as the processor would: the same registers and flags after each turn,
// given the status byte that turn reads.
//
// Only instructions whose every effect this interpreter reproduces are accepted: moves,
// TEST/AND/CMP/SUB/INC/DEC on registers, SETcc, Jcc, JMP, LOOP, near CALL and RET (whose stack
// bytes must already hold what the call pushes), NOP, and one IN AL,DX from port 3DAh.
// Anything else, any memory operand, any other port, makes the cycle one the rig leaves to
// the processor.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pc/cpu_regs.h"

namespace rig {

class PollCycle {
public:
    struct Block {
        uint32_t linear = 0, size = 0, instructions = 0;
        bool operator==(const Block&) const = default;
    };
    static constexpr uint16_t kStatusPort = 0x3DA;

    // Decodes the blocks (the head first, in the order they ran) of code segment `cs`; false
    // when an instruction is not one of the accepted kinds, a block's instruction count is not
    // the one the processor counted, or the cycle holds other than exactly one status read.
    bool Decode(const uint8_t* memory, uint32_t memorySize, uint16_t cs, const std::vector<Block>& blocks);

    // One turn from the head with `status` as the byte read: true when it comes back to the
    // head through the same blocks (`r` is then the state after it); false when it leaves the
    // cycle or does something the interpreter refuses (`r` is then unspecified).
    bool Turn(pc::CpuRegs& r, const uint8_t* memory, uint32_t memorySize, uint8_t status) const;

    // A turn that leaves every register as it found it, but for CX counted down by
    // CounterStep(), does so again for as many turns as CountedTurns(cx) says, given the
    // same status byte: CX is touched by nothing but its counting instruction, whose flags
    // only decide (through CF or ZF) what a count above its end decides. 0: no such counter.
    uint16_t CounterStep() const { return counterStep_; }
    // Whether a turn writes AL before anything reads it (the status read does): the byte a
    // turn before read then makes no difference to the turn.
    bool StatusFreeAtHead() const { return alDeadAtHead_; }
    uint64_t CountedTurns(uint16_t cx) const;

    const std::vector<Block>& Blocks() const { return blocks_; }
    size_t StatusBlock() const { return statusBlock_; }  // the block holding the status read
    uint32_t Instructions() const { return instructions_; }

private:
    enum class Kind : uint8_t {
        kNop, kInStatus, kMovImm, kMovReg, kTestReg, kTestImm, kAndImm, kCmpImm, kSubImm,
        kAddImm, kInc, kDec, kSetcc, kJcc, kJmp, kLoop, kCall, kRet,
    };
    struct Op {
        Kind kind = Kind::kNop;
        uint8_t size = 16;       // operand bits: 8, 16, 32
        uint8_t dst = 0, src = 0;  // register numbers (8-bit: AL CL DL BL AH CH DH BH)
        uint8_t cond = 0;        // Jcc, SETcc, LOOPcc (0xFF: plain LOOP)
        uint32_t imm = 0;
        uint16_t next = 0;       // IP of the following instruction
        uint16_t target = 0;     // branch target IP
    };
    bool DecodeOne(const uint8_t* code, uint32_t avail, uint16_t ip, Op& op, uint32_t& length) const;
    bool FindCounter();
    bool AlDeadAtHead() const;

    uint16_t cs_ = 0;
    std::vector<Block> blocks_;
    std::vector<uint16_t> blockIp_;
    std::vector<std::vector<Op>> ops_;
    size_t statusBlock_ = 0;
    uint32_t instructions_ = 0;
    uint16_t counterStep_ = 0, counterEnd_ = 0;
    bool alDeadAtHead_ = false;  // counting goes on while CX > counterEnd_
};

}  // namespace rig
