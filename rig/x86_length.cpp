#include "rig/x86_length.h"

namespace rig {

namespace {

// What follows the opcode byte(s).
enum Operand : uint8_t {
    kNone = 0,
    kModRm = 1,      // a ModR/M byte (and its SIB and displacement)
    kImm8 = 2,
    kImmV = 4,       // 2 or 4 bytes by operand size
    kImm16 = 8,
    kMoffs = 16,     // 2 or 4 bytes by address size
    kFarPtr = 32,    // offset (operand size) + 16-bit segment
    kGroup3 = 64,    // F6/F7: immediate only for /0 and /1 (TEST)
};

constexpr uint8_t M = kModRm, I8 = kImm8, IV = kImmV;

// The one-byte opcode map; prefixes and 0Fh are handled before the table is consulted.
constexpr uint8_t kOneByte[256] = {
    // 00-0F: ALU r/m forms, AL/eAX immediates, push/pop segment registers
    M, M, M, M, I8, IV, 0, 0, M, M, M, M, I8, IV, 0, 0,
    M, M, M, M, I8, IV, 0, 0, M, M, M, M, I8, IV, 0, 0,
    M, M, M, M, I8, IV, 0, 0, M, M, M, M, I8, IV, 0, 0,
    M, M, M, M, I8, IV, 0, 0, M, M, M, M, I8, IV, 0, 0,
    // 40-5F: inc/dec/push/pop register
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 60-6F: pusha, popa, bound, arpl, (prefixes), push imm, imul, push imm8, imul imm8, ins/outs
    0, 0, M, M, 0, 0, 0, 0, IV, M | IV, I8, M | I8, 0, 0, 0, 0,
    // 70-7F: short conditional jumps
    I8, I8, I8, I8, I8, I8, I8, I8, I8, I8, I8, I8, I8, I8, I8, I8,
    // 80-8F: group 1, test, xchg, mov, lea, mov sreg, pop r/m
    M | I8, M | IV, M | I8, M | I8, M, M, M, M, M, M, M, M, M, M, M, M,
    // 90-9F: xchg, cbw, cwd, call far, wait, pushf, popf, sahf, lahf
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kFarPtr, 0, 0, 0, 0, 0,
    // A0-AF: mov moffs, string ops, test imm
    kMoffs, kMoffs, kMoffs, kMoffs, 0, 0, 0, 0, I8, IV, 0, 0, 0, 0, 0, 0,
    // B0-BF: mov register, immediate
    I8, I8, I8, I8, I8, I8, I8, I8, IV, IV, IV, IV, IV, IV, IV, IV,
    // C0-CF: shifts imm, ret imm, ret, les, lds, mov r/m imm, enter, leave, retf, int3, int, into, iret
    M | I8, M | I8, kImm16, 0, M, M, M | I8, M | IV, kImm16 | I8, 0, kImm16, 0, 0, I8, 0, 0,
    // D0-DF: shifts, aam, aad, salc, xlat, x87 escapes
    M, M, M, M, I8, I8, 0, 0, M, M, M, M, M, M, M, M,
    // E0-EF: loops, jcxz, in/out imm, call, jmp, jmp far, jmp short, in/out dx
    I8, I8, I8, I8, I8, I8, I8, I8, IV, IV, kFarPtr, I8, 0, 0, 0, 0,
    // F0-FF: (lock), int1, (rep), hlt, cmc, group 3, flag ops, group 4/5
    0, 0, 0, 0, 0, 0, M | kGroup3, M | kGroup3, 0, 0, 0, 0, 0, 0, M, M,
};

bool IsPrefix(uint8_t b) {
    switch (b) {
        case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
        case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
            return true;
        default:
            return false;
    }
}

// Operands of the two-byte (0Fh xx) opcodes a 386/486 program meets.
uint8_t TwoByte(uint8_t op) {
    if (op >= 0x80 && op <= 0x8F) return kImmV;               // near conditional jumps
    if (op == 0xA4 || op == 0xAC || op == 0xBA) return M | I8;  // shld/shrd imm, bt group
    switch (op) {
        case 0x06: case 0x08: case 0x09: case 0x0B: case 0x30: case 0x31: case 0x32:
        case 0x33: case 0xA0: case 0xA1: case 0xA2: case 0xA8: case 0xA9: case 0xAA:
            return kNone;
        default:
            break;
    }
    if (op >= 0xC8 && op <= 0xCF) return kNone;  // bswap
    return M;  // everything else of the map takes a ModR/M byte
}

}  // namespace

size_t InstructionLength(const uint8_t* code, size_t available) {
    size_t n = 0;
    bool operand32 = false, address32 = false;
    while (n < available && IsPrefix(code[n])) {
        if (code[n] == 0x66) operand32 = true;
        if (code[n] == 0x67) address32 = true;
        ++n;
        if (n > 14) return 0;
    }
    if (n >= available) return 0;
    uint8_t op = code[n++];
    uint8_t operands;
    if (op == 0x0F) {
        if (n >= available) return 0;
        operands = TwoByte(code[n++]);
    } else {
        operands = kOneByte[op];
    }
    const size_t immV = operand32 ? 4 : 2;
    if (operands & kModRm) {
        if (n >= available) return 0;
        const uint8_t modrm = code[n++];
        const uint8_t mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
        if (mod != 3) {
            if (address32) {
                uint8_t base = rm;
                if (rm == 4) {
                    if (n >= available) return 0;
                    base = code[n++] & 7;  // SIB
                }
                if (mod == 1) n += 1;
                else if (mod == 2 || (mod == 0 && base == 5)) n += 4;
            } else {
                if (mod == 1) n += 1;
                else if (mod == 2 || (mod == 0 && rm == 6)) n += 2;
            }
        }
        if ((operands & kGroup3) && reg <= 1) n += (op == 0xF6) ? 1 : immV;
    }
    if (operands & kImm8) n += 1;
    if (operands & kImmV) n += immV;
    if (operands & kImm16) n += 2;
    if (operands & kMoffs) n += address32 ? 4 : 2;
    if (operands & kFarPtr) n += immV + 2;
    return n <= available ? n : 0;
}

uint32_t CountInstructions(const uint8_t* code, size_t size) {
    uint32_t count = 0;
    size_t at = 0;
    while (at < size) {
        size_t len = InstructionLength(code + at, size - at);
        ++count;
        if (len == 0) break;  // a block never ends inside an instruction; count what is left as one
        at += len;
    }
    return count;
}

}  // namespace rig
