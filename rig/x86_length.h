// Lengths of x86 instructions as a 386 decodes them in a 16-bit code segment (operand and
// address size 16 unless a 66h/67h prefix flips them). The rig counts executed instructions
// per translated block with it: the CPU emulator reports a block's address and byte size,
// not how many instructions it holds.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace rig {

// Bytes taken by the instruction at `code` (at most `available` bytes are looked at);
// 0 when they do not hold a whole instruction.
size_t InstructionLength(const uint8_t* code, size_t available);

// Instructions in the `size` bytes at `code` (a partial one at the end counts as one).
uint32_t CountInstructions(const uint8_t* code, size_t size);

}  // namespace rig
