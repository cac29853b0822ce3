/*
 * Recognises a closed loop of 16-bit code that polls one port, and runs it on a register set
 * without the emulator. Decode takes the blocks in the order they run, turns each into a list of
 * simple operations and refuses whatever it does not know; it then looks for a CX counter and
 * notes whether AL matters at the head. Turn carries out the operations once around, with the
 * status byte handed in by its caller, and CountedTurns works out how many turns a CX value
 * allows. Both rely on a Decode that returned true, and neither changes the decoded cycle or guest
 * memory.
 */
#include "rig/poll_loop.h"

namespace rig {

namespace {

// These are the flags' own positions in FLAGS, so a computed set can be merged into the register
// without moving bits.
constexpr uint32_t kCF = 0x0001, kPF = 0x0004, kAF = 0x0010, kZF = 0x0040, kSF = 0x0080, kOF = 0x0800;
constexpr uint32_t kArith = kCF | kPF | kAF | kZF | kSF | kOF;

// The processor's registers in the instruction encoding's order.
uint32_t* Reg(pc::CpuRegs& r, int n) {
    uint32_t* const regs[8] = {&r.eax, &r.ecx, &r.edx, &r.ebx, &r.esp, &r.ebp, &r.esi, &r.edi};
    return regs[n & 7];
}

// Operand sizes are in bits throughout; anything but 8 and 16 counts as 32.
uint32_t Mask(int size) { return size == 8 ? 0xFFu : size == 16 ? 0xFFFFu : 0xFFFFFFFFu; }

// Byte registers 0 to 3 are the low bytes of the first four registers and 4 to 7 the second bytes
// of the same four: n = 5 reads bits 8 to 15 of ECX, which is CH.
uint32_t Get(pc::CpuRegs& r, int n, int size) {
    if (size == 8) return n < 4 ? *Reg(r, n) & 0xFF : (*Reg(r, n - 4) >> 8) & 0xFF;
    return *Reg(r, n) & Mask(size);
}

// Byte and word writes keep the rest of the 32-bit register, as the processor does: with ECX =
// 12345678h, writing FFh to byte register 5 gives 1234FF78h.
void Set(pc::CpuRegs& r, int n, int size, uint32_t v) {
    if (size == 8) {
        uint32_t* p = Reg(r, n & 3);
        *p = n < 4 ? (*p & ~0xFFu) | (v & 0xFF) : (*p & ~0xFF00u) | ((v & 0xFF) << 8);
    } else if (size == 16) {
        uint32_t* p = Reg(r, n);
        *p = (*p & 0xFFFF0000u) | (v & 0xFFFF);
    } else {
        *Reg(r, n) = v;
    }
}

// PF looks at the low byte alone, whatever the operand size, and is set for an even number of
// ones: 03h sets it, 01h does not.
bool Parity(uint32_t v) { return !__builtin_parity(v & 0xFF); }

// ZF, SF and PF of a result; the caller adds CF, AF and OF.
uint32_t ResultFlags(uint32_t res, int size) {
    // Bits above the operand must go first, or a 16-bit result of 10000h would not count as zero.
    res &= Mask(size);
    uint32_t f = 0;
    if (res == 0) f |= kZF;
    if (res >> (size - 1) & 1) f |= kSF;
    if (Parity(res)) f |= kPF;
    return f;
}

// TEST and AND: CF and OF cleared; AF cleared too, as the emulator does.
uint32_t LogicFlags(uint32_t res, int size) { return ResultFlags(res, size); }

// CF is the unsigned borrow, OF a sign that differs from `a` when the operands' signs differ, AF a
// borrow out of bit 3. For bytes, 03h - 05h = FEh sets CF, AF and SF.
uint32_t SubFlags(uint32_t a, uint32_t b, int size) {
    const uint32_t m = Mask(size), res = (a - b) & m;
    uint32_t f = ResultFlags(res, size);
    if ((a & m) < (b & m)) f |= kCF;
    if (((a ^ b) & (a ^ res)) >> (size - 1) & 1) f |= kOF;
    if ((a ^ b ^ res) & 0x10) f |= kAF;
    return f;
}

// A carry shows as a sum smaller than `a`: FFh + 01h = 00h sets CF. OF needs operands of equal
// sign and a result of the other: 7Fh + 01h = 80h sets OF, SF and AF.
uint32_t AddFlags(uint32_t a, uint32_t b, int size) {
    const uint32_t m = Mask(size), res = (a + b) & m;
    uint32_t f = ResultFlags(res, size);
    if (res < (a & m)) f |= kCF;
    if ((~(a ^ b) & (a ^ res)) >> (size - 1) & 1) f |= kOF;
    if ((a ^ b ^ res) & 0x10) f |= kAF;
    return f;
}

// `cc` is the low four bits of the opcode: the upper three choose the test and bit 0 inverts it.
// Code 7 is case 3 inverted, so it holds when CF and ZF are both clear.
bool Condition(uint32_t f, int cc) {
    bool v;
    switch (cc >> 1) {
        case 0: v = f & kOF; break;
        case 1: v = f & kCF; break;
        case 2: v = f & kZF; break;
        case 3: v = (f & kCF) || (f & kZF); break;
        case 4: v = f & kSF; break;
        case 5: v = f & kPF; break;
        case 6: v = bool(f & kSF) != bool(f & kOF); break;
        default: v = (f & kZF) || bool(f & kSF) != bool(f & kOF); break;
    }
    return (cc & 1) ? !v : v;
}

// Little-endian, which suits both the immediates in the code and the return address Turn pops from
// the stack.
uint32_t Imm(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

uint32_t SignExtend8(uint8_t v) { return uint32_t(int32_t(int8_t(v))); }

}  // namespace

// Decodes one instruction without looking past `avail`, the bytes left in its block. False means
// it is cut off or outside the supported set, and Decode then gives up the whole cycle; `op` and
// `length` count only after true.
bool PollCycle::DecodeOne(const uint8_t* code, uint32_t avail, uint16_t ip, Op& op, uint32_t& length) const {
    uint32_t i = 0;
    bool wide = false;
    // In 16-bit code the 66h prefix selects 32-bit operands. One is taken; a second would be read
    // as the opcode and refused.
    if (avail > 0 && code[0] == 0x66) {
        wide = true;
        ++i;
    }
    if (i >= avail) return false;
    const int osize = wide ? 32 : 16;
    const int immBytes = wide ? 4 : 2;
    const uint8_t b = code[i++];
    auto need = [&](uint32_t n) { return i + n <= avail; };
    auto modrm = [&](uint8_t& reg, uint8_t& rm) {
        if (!need(1)) return false;
        const uint8_t m = code[i++];
        if ((m >> 6) != 3) return false;  // memory operands: not in a poll loop
        reg = (m >> 3) & 7;
        rm = m & 7;
        return true;
    };
    op = Op{};
    if (b == 0x90) {
        op.kind = Kind::kNop;
    } else if (b == 0xEC && !wide) {
        // Which port DX names is known only when the cycle runs, so Turn checks it.
        op.kind = Kind::kInStatus;
    } else if (b >= 0xB0 && b <= 0xB7 && !wide) {
        if (!need(1)) return false;
        op = {Kind::kMovImm, 8, uint8_t(b - 0xB0), 0, 0, code[i]};
        i += 1;
    } else if (b >= 0xB8 && b <= 0xBF) {
        if (!need(uint32_t(immBytes))) return false;
        op = {Kind::kMovImm, uint8_t(osize), uint8_t(b - 0xB8), 0, 0, Imm(code + i, immBytes)};
        i += uint32_t(immBytes);
    } else if (b == 0x88 || b == 0x89 || b == 0x8A || b == 0x8B || b == 0x84 || b == 0x85) {
        uint8_t reg, rm;
        if (!modrm(reg, rm)) return false;
        // Bit 0 of the opcode picks byte or full operands. 8Ah and 8Bh write to the reg field, the
        // other moves to rm; for TEST the order makes no difference.
        const uint8_t size = (b & 1) ? uint8_t(osize) : 8;
        if ((b & 1) == 0 && wide) return false;
        const bool toReg = b == 0x8A || b == 0x8B;
        op.kind = (b == 0x84 || b == 0x85) ? Kind::kTestReg : Kind::kMovReg;
        op.size = size;
        op.dst = toReg ? reg : rm;
        op.src = toReg ? rm : reg;
    } else if ((b == 0xA8 || b == 0x24 || b == 0x3C) && !wide) {
        if (!need(1)) return false;
        op.kind = b == 0xA8 ? Kind::kTestImm : b == 0x24 ? Kind::kAndImm : Kind::kCmpImm;
        op.size = 8;
        op.imm = code[i++];
    } else if (b == 0x80 || b == 0x83) {
        uint8_t ext, rm;
        if (!modrm(ext, rm) || !need(1)) return false;
        if (b == 0x80 && wide) return false;
        op.size = b == 0x80 ? 8 : uint8_t(osize);
        op.dst = rm;
        // Opcode 83h extends its byte by sign: 83 E9 FF gives SUB CX an immediate of FFFFFFFFh,
        // which Turn's arithmetic cuts to the operand size.
        op.imm = b == 0x80 ? code[i] : SignExtend8(code[i]);
        ++i;
        // The reg field chooses the operation; OR, ADC, SBB and XOR (1, 2, 3 and 6) are refused.
        switch (ext) {
            case 0: op.kind = Kind::kAddImm; break;
            case 4: op.kind = Kind::kAndImm; break;
            case 5: op.kind = Kind::kSubImm; break;
            case 7: op.kind = Kind::kCmpImm; break;
            default: return false;
        }
    } else if (b >= 0x40 && b <= 0x4F) {
        op.kind = b < 0x48 ? Kind::kInc : Kind::kDec;
        op.size = uint8_t(osize);
        op.dst = b & 7;
    } else if (b == 0x0F) {
        if (!need(1)) return false;
        const uint8_t b2 = code[i++];
        if (b2 >= 0x90 && b2 <= 0x9F && !wide) {
            uint8_t reg, rm;
            if (!modrm(reg, rm)) return false;
            op = {Kind::kSetcc, 8, rm, 0, uint8_t(b2 & 15)};
        } else if (b2 >= 0x80 && b2 <= 0x8F && !wide) {
            if (!need(2)) return false;
            op.kind = Kind::kJcc;
            op.cond = b2 & 15;
            op.imm = Imm(code + i, 2);
            i += 2;
        } else {
            return false;
        }
    } else if (b >= 0x70 && b <= 0x7F && !wide) {
        if (!need(1)) return false;
        op.kind = Kind::kJcc;
        op.cond = b & 15;
        op.imm = SignExtend8(code[i++]);
    } else if ((b == 0xEB || b == 0xE2 || b == 0xE1 || b == 0xE0) && !wide) {
        if (!need(1)) return false;
        op.kind = b == 0xEB ? Kind::kJmp : Kind::kLoop;
        op.cond = b == 0xE2 ? 0xFF : b == 0xE1 ? 4 : 5;  // LOOP, LOOPZ (ZF set), LOOPNZ
        op.imm = SignExtend8(code[i++]);
    } else if ((b == 0xE9 || b == 0xE8) && !wide) {
        if (!need(2)) return false;
        op.kind = b == 0xE9 ? Kind::kJmp : Kind::kCall;
        op.imm = Imm(code + i, 2);
        i += 2;
    } else if (b == 0xE8 && wide) {
        if (!need(4)) return false;
        op.kind = Kind::kCall;
        // This form pushes four bytes, not two, and Turn takes the width of its stack check from
        // here.
        op.size = 32;
        op.imm = Imm(code + i, 4);
        i += 4;
    } else if (b == 0xC3) {
        op.kind = Kind::kRet;
        op.size = uint8_t(osize);
    } else {
        return false;
    }
    length = i;
    op.next = uint16_t(ip + i);
    if (op.kind == Kind::kJcc || op.kind == Kind::kJmp || op.kind == Kind::kLoop || op.kind == Kind::kCall) {
        // Offsets count from the following instruction and wrap within the segment: next = 0105h
        // with offset byte F8h gives 00FDh. The 32-bit CALL must not wrap, so a target above FFFFh
        // is refused. RET has no target until Turn pops one.
        const uint32_t target = uint32_t(op.next) + op.imm;
        if (op.size == 32 && op.kind == Kind::kCall && target > 0xFFFF) return false;
        op.target = uint16_t(target);
    }
    return true;
}

// The code bytes are read here and not again, so a change to them calls for another Decode. After
// false the members may be half filled and must not be used.
bool PollCycle::Decode(const uint8_t* memory, uint32_t memorySize, uint16_t cs, const std::vector<Block>& blocks) {
    cs_ = cs;
    blocks_ = blocks;
    blockIp_.clear();
    ops_.clear();
    instructions_ = 0;
    int statusReads = 0;
    const uint32_t base = uint32_t(cs) << 4;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block& k = blocks[b];
        // The subtraction is unsigned, so the test against `base` has to come first. With CS =
        // 1000h, a block at 10120h gets IP 0120h.
        if (k.linear < base || k.linear - base > 0xFFFF || k.linear + k.size > memorySize || k.size == 0)
            return false;
        const uint16_t ip0 = uint16_t(k.linear - base);
        // A block may end exactly at the segment's end but not cross it, since IP would wrap there
        // while the linear address went on.
        if (uint32_t(ip0) + k.size > 0x10000) return false;
        blockIp_.push_back(ip0);
        std::vector<Op> ops;
        for (uint32_t at = 0; at < k.size;) {
            Op op;
            uint32_t length = 0;
            if (!DecodeOne(memory + k.linear + at, k.size - at, uint16_t(ip0 + at), op, length)) return false;
            at += length;
            const bool branch = op.kind == Kind::kJcc || op.kind == Kind::kJmp || op.kind == Kind::kLoop ||
                                op.kind == Kind::kCall || op.kind == Kind::kRet;
            if (branch && at != k.size) return false;  // a block ends at its first branch
            if (op.kind == Kind::kInStatus) {
                ++statusReads;
                statusBlock_ = b;
            }
            ops.push_back(op);
        }
        // A decode that disagrees with the instruction count that came with the block is not
        // trusted.
        if (ops.size() != k.instructions) return false;
        instructions_ += k.instructions;
        ops_.push_back(std::move(ops));
    }
    // Turn has a single status byte to give, so the cycle must read the port exactly once. An
    // empty block list fails here as well.
    if (statusReads != 1) return false;
    // A cycle without a counter is still valid; the zero step makes CountedTurns return 0.
    if (!FindCounter()) counterStep_ = counterEnd_ = 0;
    alDeadAtHead_ = AlDeadAtHead();
    return true;
}

// Walks the turn from its head to the first instruction that touches AL. If that overwrites AL,
// the value on entry cannot matter; if it reads AL, it can. Following the blocks in order is
// enough because Turn accepts no other path.
bool PollCycle::AlDeadAtHead() const {
    // Register 0 at any size holds AL; AH (8-bit register 4) does not.
    auto isAl = [](uint8_t reg, uint8_t) { return reg == 0; };
    for (const std::vector<Op>& ops : ops_) {
        for (const Op& op : ops) {
            switch (op.kind) {
                case Kind::kInStatus: return true;
                case Kind::kMovImm:
                case Kind::kSetcc:
                    if (isAl(op.dst, op.size)) return true;
                    break;
                case Kind::kMovReg:
                    // The read is tested first: MOV AX,AX both reads and writes AL, and so needs
                    // the old value.
                    if (isAl(op.src, op.size)) return false;
                    if (isAl(op.dst, op.size)) return true;
                    break;
                case Kind::kTestReg:
                    if (isAl(op.dst, op.size) || isAl(op.src, op.size)) return false;
                    break;
                case Kind::kTestImm: return false;
                case Kind::kAndImm: case Kind::kCmpImm: case Kind::kSubImm: case Kind::kAddImm:
                case Kind::kInc: case Kind::kDec:
                    if (isAl(op.dst, op.size)) return false;
                    break;
                default: break;
            }
        }
    }
    return false;
}

namespace {
// The flags a condition code reads.
uint32_t ConditionReads(int cc) {
    static constexpr uint32_t kReads[8] = {kOF, kCF, kZF, kCF | kZF, kSF, kPF, kSF | kOF, kZF | kSF | kOF};
    // Both codes of a pair read the same flags, as bit 0 only inverts: 6 and 7 share CF and ZF.
    return kReads[(cc >> 1) & 7];
}
}  // namespace

// Finds the instruction that counts CX down, provided CX influences a turn through nothing else.
// That lets CountedTurns treat turns with different counts alike. False is no error, just a cycle
// without such a counter.
bool PollCycle::FindCounter() {
    counterStep_ = counterEnd_ = 0;
    // CX (CL, CH, ECX) must be touched by one instruction only: SUB CX,n, DEC CX or LOOP.
    const Op* counter = nullptr;
    size_t counterBlock = 0, counterIndex = 0;
    for (size_t b = 0; b < ops_.size(); ++b) {
        for (size_t i = 0; i < ops_[b].size(); ++i) {
            const Op& op = ops_[b][i];
            // As bytes, registers 1 and 5 are CL and CH, hence the mask; at the wider sizes
            // register 1 is CX or ECX.
            auto isCx = [&](uint8_t reg, uint8_t size) { return size == 8 ? (reg & 3) == 1 : reg == 1; };
            bool touches = false;
            switch (op.kind) {
                case Kind::kMovImm: case Kind::kSetcc: case Kind::kAndImm: case Kind::kCmpImm:
                case Kind::kSubImm: case Kind::kAddImm: case Kind::kInc: case Kind::kDec:
                    touches = isCx(op.dst, op.size);
                    break;
                case Kind::kMovReg: case Kind::kTestReg:
                    touches = isCx(op.dst, op.size) || isCx(op.src, op.size);
                    break;
                case Kind::kLoop: touches = true; break;
                default: break;
            }
            if (!touches) continue;
            // The upper limit also keeps out sign-extended negative immediates, with which SUB
            // would count up.
            const bool counts = (op.kind == Kind::kSubImm && op.size == 16 && op.dst == 1 && op.imm >= 1 &&
                                 op.imm <= 0x7FFF) ||
                                (op.kind == Kind::kDec && op.size == 16 && op.dst == 1) || op.kind == Kind::kLoop;
            // A second touch of CX ends the search, be it another DEC CX or a mere read.
            if (!counts || counter) return false;
            counter = &op;
            counterBlock = b;
            counterIndex = i;
        }
    }
    if (!counter) return false;
    if (counter->kind != Kind::kLoop) {
        // Its flags: only CF and ZF may be read, and all must be written over before the turn
        // ends (the state at the head must not depend on the count).
        uint32_t live = counter->kind == Kind::kSubImm ? kArith : (kArith & ~kCF);
        bool first = true;
        for (size_t b = counterBlock; b < ops_.size() && live; ++b) {
            for (size_t i = first ? counterIndex + 1 : 0; i < ops_[b].size() && live; ++i) {
                const Op& op = ops_[b][i];
                uint32_t reads = 0;
                if (op.kind == Kind::kJcc || op.kind == Kind::kSetcc) reads = ConditionReads(op.cond);
                if (op.kind == Kind::kLoop && op.cond != 0xFF) reads = ConditionReads(op.cond);
                // SF, OF and PF would tell one large count from another: SUB CX,1 sets SF for
                // 9000h but not for 7000h.
                if (reads & live & ~(kCF | kZF)) return false;
                switch (op.kind) {
                    case Kind::kTestReg: case Kind::kTestImm: case Kind::kAndImm: case Kind::kCmpImm:
                    case Kind::kSubImm: case Kind::kAddImm:
                        live = 0;
                        break;
                    // INC and DEC overwrite everything but CF, so a borrow from SUB can outlive
                    // them.
                    case Kind::kInc: case Kind::kDec: live &= kCF; break;
                    default: break;
                }
            }
            first = false;
        }
        if (live) return false;
    }
    // SUB CX,n decides (CF: CX < n, ZF: CX == n) alike for every CX above n; DEC CX (ZF) and
    // LOOP (CX - 1 == 0) for every CX above 1.
    counterStep_ = counter->kind == Kind::kSubImm ? uint16_t(counter->imm) : 1;
    counterEnd_ = counterStep_;
    return true;
}

// Counts the turns that begin with CX above the step, in which the counter decides the same way
// each time. SUB CX,3 from CX = 10 gives (10 - 3 - 1) / 3 + 1 = 3 turns, at 10, 7 and 4; the turn
// at 1 is not included. DEC CX from 5 gives 4.
uint64_t PollCycle::CountedTurns(uint16_t cx) const {
    if (!counterStep_ || cx <= counterEnd_) return 0;
    return uint64_t(cx - counterEnd_ - 1) / counterStep_ + 1;
}

// Runs one turn on `r` and returns true only if it ends back at the head. Registers change as the
// operations run, while flags and IP are stored at the end, so after false `r` can be half
// updated; a caller that needs the old state must pass a copy. `memory` serves only for the stack.
bool PollCycle::Turn(pc::CpuRegs& r, const uint8_t* memory, uint32_t memorySize, uint8_t status) const {
    uint32_t flags = r.flags;
    const uint32_t stackBase = uint32_t(r.ss) << 4;
    for (size_t b = 0; b < ops_.size(); ++b) {
        uint16_t ip = blockIp_[b];
        for (const Op& op : ops_[b]) {
            ip = op.next;
            switch (op.kind) {
                case Kind::kNop: break;
                case Kind::kInStatus:
                    if ((r.edx & 0xFFFF) != kStatusPort) return false;
                    r.set_al(status);
                    break;
                case Kind::kMovImm: Set(r, op.dst, op.size, op.imm); break;
                case Kind::kMovReg: Set(r, op.dst, op.size, Get(r, op.src, op.size)); break;
                case Kind::kTestReg:
                    flags = (flags & ~kArith) | LogicFlags(Get(r, op.dst, op.size) & Get(r, op.src, op.size), op.size);
                    break;
                case Kind::kTestImm:
                    flags = (flags & ~kArith) | LogicFlags(Get(r, 0, op.size) & op.imm, op.size);
                    break;
                case Kind::kAndImm: {
                    const uint8_t d = op.size == 8 && op.dst == 0 ? 0 : op.dst;
                    const uint32_t v = Get(r, d, op.size) & op.imm;
                    Set(r, d, op.size, v);
                    flags = (flags & ~kArith) | LogicFlags(v, op.size);
                    break;
                }
                case Kind::kCmpImm:
                    flags = (flags & ~kArith) | SubFlags(Get(r, op.dst, op.size), op.imm, op.size);
                    break;
                case Kind::kSubImm: {
                    const uint32_t a = Get(r, op.dst, op.size);
                    flags = (flags & ~kArith) | SubFlags(a, op.imm, op.size);
                    Set(r, op.dst, op.size, a - op.imm);
                    break;
                }
                case Kind::kAddImm: {
                    const uint32_t a = Get(r, op.dst, op.size);
                    flags = (flags & ~kArith) | AddFlags(a, op.imm, op.size);
                    Set(r, op.dst, op.size, a + op.imm);
                    break;
                }
                case Kind::kInc:
                case Kind::kDec: {
                    if (op.dst == 4) return false;  // SP: the stack is the call's
                    const uint32_t a = Get(r, op.dst, op.size);
                    const bool inc = op.kind == Kind::kInc;
                    const uint32_t f = inc ? AddFlags(a, 1, op.size) : SubFlags(a, 1, op.size);
                    flags = (flags & (~kArith | kCF)) | (f & ~kCF);  // CF is kept
                    Set(r, op.dst, op.size, inc ? a + 1 : a - 1);
                    break;
                }
                case Kind::kSetcc: Set(r, op.dst, 8, Condition(flags, op.cond) ? 1 : 0); break;
                case Kind::kJcc:
                    if (Condition(flags, op.cond)) ip = op.target;
                    break;
                case Kind::kJmp: ip = op.target; break;
                case Kind::kLoop: {
                    // CX drops before the test, so CX = 0 wraps to FFFFh and jumps. LOOP changes
                    // no flags; LOOPZ and LOOPNZ test those left by an earlier instruction.
                    const uint16_t cx = uint16_t(r.ecx - 1);
                    r.set_cx(cx);
                    bool jump = cx != 0;
                    if (op.cond != 0xFF) jump = jump && Condition(flags, op.cond);
                    if (jump) ip = op.target;
                    break;
                }
                case Kind::kCall: {
                    // The stack already holds the return address a turn before pushed there;
                    // anything else would be a store the interpreter does not make.
                    const int bytes = op.size / 8;
                    const uint16_t sp = uint16_t(r.esp - uint32_t(bytes));
                    // The return address may neither straddle the end of the stack segment nor lie
                    // beyond the memory given.
                    if (sp > 0x10000 - uint32_t(bytes) || stackBase + sp + uint32_t(bytes) > memorySize) return false;
                    // Compared low byte first: a 16-bit return address of 0123h needs 23h at SP
                    // and 01h above it.
                    for (int k = 0; k < bytes; ++k)
                        if (memory[stackBase + sp + uint32_t(k)] != uint8_t(uint32_t(op.next) >> (8 * k))) return false;
                    r.set_sp(sp);
                    ip = op.target;
                    break;
                }
                case Kind::kRet: {
                    const int bytes = op.size / 8;
                    const uint16_t sp = uint16_t(r.esp);
                    if (sp > 0x10000 - uint32_t(bytes) || stackBase + sp + uint32_t(bytes) > memorySize) return false;
                    // After a CALL in the same turn this finds the address that was compared
                    // there, since no operation writes memory in between.
                    const uint32_t to = Imm(memory + stackBase + sp, bytes);
                    // The 32-bit form can pop a value that no 16-bit IP can hold.
                    if (to > 0xFFFF) return false;
                    r.set_sp(uint16_t(sp + bytes));
                    ip = uint16_t(to);
                    break;
                }
            }
        }
        // Each block must lead to the next and the last to the first; a single block must lead to
        // itself. One check per block is enough, because Decode allows a branch only as a block's
        // last instruction.
        const uint16_t expected = blockIp_[b + 1 < ops_.size() ? b + 1 : 0];
        if (ip != expected) return false;  // the turn leaves the cycle
    }
    r.flags = uint16_t(flags);
    r.ip = blockIp_[0];
    return true;
}

}  // namespace rig
