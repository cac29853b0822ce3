#include "rig/cpu.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <stdexcept>

#include "rig/x86_length.h"

namespace rig {

namespace {

// An address the CPU never reaches: uc_emu_start runs until a hook stops it.
constexpr uint64_t kNoEnd = 0xFFFFFFFFull;

void Check(uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(e));
}

std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

}  // namespace

Cpu::Cpu(uint8_t* memory, uint32_t size, CpuBus& bus)
    : memory_(memory),
      size_(size),
      bus_(bus),
      blockCache_(new BlockEntry[kBlockCacheSize]),
      codePage_(new uint8_t[(size >> kPageShift) + 1]()),
      pageGeneration_(new uint32_t[(size >> kPageShift) + 1]()) {
    Check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "uc_open");
    // A 486: the demo's processor test must find a 386 or later.
    uc_ctl_set_cpu_model(uc_, UC_CPU_X86_486);
    Check(uc_mem_map_ptr(uc_, 0, kWindowStart, UC_PROT_ALL, memory), "map conventional memory");
    Check(uc_mmio_map(uc_, kWindowStart, kWindowEnd - kWindowStart, &Cpu::OnWindowRead, this,
                      &Cpu::OnWindowWrite, this),
          "map the VGA window");
    Check(uc_mem_map_ptr(uc_, kWindowEnd, kRomStart - kWindowEnd, UC_PROT_ALL, memory + kWindowEnd),
          "map upper memory");
    // The ROM is read-only: a program that writes into it has a wild pointer, and the
    // rig reports that as a fault rather than letting the firmware change.
    Check(uc_mem_map_ptr(uc_, kRomStart, kRomEnd - kRomStart, UC_PROT_READ | UC_PROT_EXEC,
                         memory + kRomStart),
          "map the ROM");
    if (size > kRomEnd)
        Check(uc_mem_map_ptr(uc_, kRomEnd, size - kRomEnd, UC_PROT_ALL, memory + kRomEnd),
              "map the high memory area");
    uc_hook h;
    Check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Cpu::OnBlock), this, 1, 0),
          "block hook");
    Check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::OnInterrupt), this, 1, 0),
          "interrupt hook");
    Check(uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::OnIn), this, 1, 0,
                      UC_X86_INS_IN),
          "IN hook");
    Check(uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::OnOut), this, 1, 0,
                      UC_X86_INS_OUT),
          "OUT hook");
    pc::CpuRegs reset;
    reset.cs = 0xF000;
    reset.ip = 0xFFF0;
    Write(reset);
}

Cpu::~Cpu() {
    if (uc_) uc_close(uc_);
}

Cpu::Stop Cpu::Run() {
    stopRequested_ = false;
    interrupted_ = false;
    firmwareReached_ = false;
    fault_.clear();
    const uint16_t cs = Cs(), ip = Ip();
    const uint64_t begin = (uint64_t(cs) << 4) + ip;
    uc_err e = uc_emu_start(uc_, begin, kNoEnd, 0, 0);
    if (e != UC_ERR_OK) {
        fault_ = std::string(uc_strerror(e)) + " at " + Hex(Cs(), 4) + ":" + Hex(Ip(), 4);
        return Stop::kFault;
    }
    if (interrupted_) {
        // Software interrupts arrive here with IP past the instruction; a processor
        // exception (divide error, invalid opcode) does not look like one.
        const uint32_t at = (uint32_t(Cs()) << 4) + Ip();
        const bool intN = at >= 2 && memory_[at - 2] == 0xCD && memory_[at - 1] == interrupt_;
        const bool int3 = at >= 1 && memory_[at - 1] == 0xCC && interrupt_ == 3;
        const bool into = at >= 1 && memory_[at - 1] == 0xCE && interrupt_ == 4;
        if (intN || int3 || into) return Stop::kInterrupt;
        fault_ = "processor exception " + std::to_string(interrupt_) + " near " + Hex(Cs(), 4) +
                 ":" + Hex(Ip(), 4);
        return Stop::kFault;
    }
    if (firmwareReached_) return Stop::kFirmware;
    if (stopRequested_) return Stop::kRequested;
    const uint32_t at = (uint32_t(Cs()) << 4) + Ip();
    if (at >= 1 && at <= size_ && memory_[at - 1] == 0xF4) return Stop::kHalt;
    fault_ = "the processor stopped for no reason at " + Hex(Cs(), 4) + ":" + Hex(Ip(), 4);
    return Stop::kFault;
}

void Cpu::RequestStop() {
    stopRequested_ = true;
    uc_emu_stop(uc_);
}

uint32_t Cpu::PagesGeneration(uint32_t linear, uint32_t size) const {
    const uint32_t first = linear >> kPageShift, last = (linear + size - 1) >> kPageShift;
    if (last > (size_ >> kPageShift)) return 0;
    return pageGeneration_[first] + (last != first ? pageGeneration_[last] : 0);
}

namespace {
// Bytes a 16-bit far return (RETF, RETF imm16) pops, or 0 for any other instruction.
uint32_t FarReturnPop(const uint8_t* code, uint32_t size) {
    uint32_t at = 0, last = 0;
    while (at < size) {
        const size_t len = InstructionLength(code + at, size - at);
        if (len == 0) return 0;
        last = at;
        at += uint32_t(len);
    }
    if (code[last] == 0xCB) return 4;
    if (code[last] == 0xCA && last + 3 <= size) return 4u + (code[last + 1] | code[last + 2] << 8);
    return 0;
}
}  // namespace

const Cpu::BlockEntry& Cpu::CountBlock(uint32_t linear, uint32_t size) {

    static const BlockEntry kNone{~0u, 0, 1, 0, 0};
    if (size == 0 || linear >= size_) return kNone;
    BlockEntry& e = blockCache_[((linear * 0x9E3779B1u) ^ (size * 0x85EBCA77u)) >> (32 - kBlockCacheBits)];
    const uint32_t generation = PagesGeneration(linear, size);
    if (e.linear != linear || e.size != size || e.generation != generation) {
        e.linear = linear;
        e.size = size;
        e.generation = generation;
        const uint32_t avail = size_ - linear;
        e.count = CountInstructions(memory_ + linear, size < avail ? size : avail);
        e.farReturnPop = FarReturnPop(memory_ + linear, size < avail ? size : avail);
        const uint32_t last = (linear + size - 1) >> kPageShift;
        for (uint32_t p = linear >> kPageShift; p <= last && p <= (size_ >> kPageShift); ++p)
            codePage_[p] = 1;
    }
    return e;
}

// A 386 in real mode wraps every stack access at 64 KB: a RETF with SP = FFFEh takes IP from
// SS:FFFEh and CS from SS:0000h. Unicorn (2.0.1 and 2.1.1) reads the CS word from SS:10000h.
// Seen at the block after such a return (SP now 2 more than the pop, IP the word at SS:FFFEh,
// CS the word past the segment), the jump is made again to the CS a 386 would have taken.
bool Cpu::MendFarReturnWrap(uint32_t popped) {
    const uint16_t sp = Reg16(UC_X86_REG_ESP);
    if (uint16_t(sp - popped) != 0xFFFE) return false;
    const uint32_t base = uint32_t(Reg16(UC_X86_REG_SS)) << 4;
    if (base + 0x10001 >= size_) return false;
    const auto word = [&](uint32_t at) { return uint16_t(memory_[at] | memory_[at + 1] << 8); };
    const uint16_t cs = word(base);
    if (Ip() != word(base + 0xFFFE) || Cs() != word(base + 0x10000) || Cs() == cs) return false;
    JumpTo(cs, Ip());
    return true;
}

void Cpu::OnBlock(uc_struct*, uint64_t address, uint32_t size, void* p) {
    auto* self = static_cast<Cpu*>(p);
    // Every firmware entry begins a block. This is checked here rather than with a code hook:
    // while any code hook is installed, a stop asked for in a block hook lets part of that
    // block run, and the run then resumes at the block's start and repeats it.
    const uint32_t popped = self->farReturnPop_;
    self->farReturnPop_ = 0;
    if (popped != 0 && self->MendFarReturnWrap(popped)) {
        self->RequestStop();  // the block is not entered: the run goes on at the right CS
        return;
    }
    if (address >= kFirmwareEntries && address < kFirmwareEntriesEnd) {
        self->firmwareReached_ = true;
        uc_emu_stop(self->uc_);
        return;
    }
    const BlockEntry& block = self->CountBlock(uint32_t(address), size);
    const uint32_t n = block.count;
    self->blockSize_ = size;
    if (!self->bus_.BeforeBlock(uint32_t(address), n)) {
        self->RequestStop();  // the block is not entered
        return;
    }
    self->farReturnPop_ = block.farReturnPop;
    self->instructions_ += n;
    ++self->blocks_;
}

void Cpu::OnInterrupt(uc_struct* uc, uint32_t intno, void* p) {
    auto* self = static_cast<Cpu*>(p);
    self->interrupted_ = true;
    self->interrupt_ = uint8_t(intno);
    uc_emu_stop(uc);
}

uint32_t Cpu::OnIn(uc_struct*, uint32_t port, int size, void* p) {
    auto* self = static_cast<Cpu*>(p);
    uint32_t v = 0;
    // A wide access to an 8-bit ISA device is split into byte cycles on consecutive ports.
    for (int i = 0; i < size; ++i) v |= uint32_t(self->bus_.In8(uint16_t(port + i))) << (8 * i);
    return v;
}

void Cpu::OnOut(uc_struct*, uint32_t port, int size, uint32_t value, void* p) {
    auto* self = static_cast<Cpu*>(p);
    for (int i = 0; i < size; ++i) self->bus_.Out8(uint16_t(port + i), uint8_t(value >> (8 * i)));
}

uint64_t Cpu::OnWindowRead(uc_struct*, uint64_t offset, unsigned size, void* p) {
    auto* self = static_cast<Cpu*>(p);
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v |= uint64_t(self->bus_.ReadWindow(uint32_t(kWindowStart + offset + i))) << (8 * i);
    return v;
}

void Cpu::OnWindowWrite(uc_struct*, uint64_t offset, unsigned size, uint64_t value, void* p) {
    auto* self = static_cast<Cpu*>(p);
    for (unsigned i = 0; i < size; ++i)
        self->bus_.WriteWindow(uint32_t(kWindowStart + offset + i), uint8_t(value >> (8 * i)));
}

uint16_t Cpu::Reg16(int id) const {
    uint32_t v = 0;
    uc_reg_read(uc_, id, &v);
    return uint16_t(v);
}

void Cpu::SetReg16(int id, uint16_t v) {
    uint32_t w = v;
    uc_reg_write(uc_, id, &w);
}

void Cpu::Read(pc::CpuRegs& r) const {
    uint32_t* wide[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp};
    const int wideIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                           UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP};
    for (int i = 0; i < 8; ++i) uc_reg_read(uc_, wideIds[i], wide[i]);
    r.cs = Reg16(UC_X86_REG_CS);
    r.ds = Reg16(UC_X86_REG_DS);
    r.es = Reg16(UC_X86_REG_ES);
    r.ss = Reg16(UC_X86_REG_SS);
    r.fs = Reg16(UC_X86_REG_FS);
    r.gs = Reg16(UC_X86_REG_GS);
    r.ip = Reg16(UC_X86_REG_EIP);
    r.flags = Flags();
}

void Cpu::Write(const pc::CpuRegs& r) {
    const uint32_t wide[] = {r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp};
    const int wideIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                           UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP};
    for (int i = 0; i < 8; ++i) uc_reg_write(uc_, wideIds[i], &wide[i]);
    SetReg16(UC_X86_REG_DS, r.ds);
    SetReg16(UC_X86_REG_ES, r.es);
    SetReg16(UC_X86_REG_SS, r.ss);
    SetReg16(UC_X86_REG_FS, r.fs);
    SetReg16(UC_X86_REG_GS, r.gs);
    SetFlags(r.flags);
    JumpTo(r.cs, r.ip);
}

void Cpu::WriteGeneral(const pc::CpuRegs& r) {
    const uint32_t wide[] = {r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp};
    const int wideIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                           UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP};
    for (int i = 0; i < 8; ++i) uc_reg_write(uc_, wideIds[i], &wide[i]);
    constexpr uint32_t kArithmetic = 0x08D5;
    uint32_t f = 0;
    uc_reg_read(uc_, UC_X86_REG_EFLAGS, &f);
    f = (f & ~kArithmetic) | (r.flags & kArithmetic);
    uc_reg_write(uc_, UC_X86_REG_EFLAGS, &f);
}

uint16_t Cpu::Flags() const { return Reg16(UC_X86_REG_EFLAGS); }

void Cpu::SetFlags(uint16_t flags) {
    uint32_t f = (flags & 0x7FD5u) | 0x0002u;  // bit 1 always reads 1, bits 3, 5, 15 as 0
    uc_reg_write(uc_, UC_X86_REG_EFLAGS, &f);
}

uint16_t Cpu::Cs() const { return Reg16(UC_X86_REG_CS); }
uint16_t Cpu::Ip() const { return Reg16(UC_X86_REG_EIP); }

void Cpu::JumpTo(uint16_t cs, uint16_t ip) {
    SetReg16(UC_X86_REG_CS, cs);
    uint32_t eip = ip;
    uc_reg_write(uc_, UC_X86_REG_EIP, &eip);
}

void Cpu::Push16(uint16_t v) {
    const uint16_t ss = Reg16(UC_X86_REG_SS);
    const uint16_t sp = uint16_t(Reg16(UC_X86_REG_ESP) - 2);
    const uint32_t at = (uint32_t(ss) << 4) + sp;
    if (at + 1 < size_) {
        memory_[at] = uint8_t(v);
        memory_[at + 1] = uint8_t(v >> 8);
    }
    SetReg16(UC_X86_REG_SP, sp);
}

uint16_t Cpu::Pop16() {
    const uint16_t ss = Reg16(UC_X86_REG_SS);
    const uint16_t sp = Reg16(UC_X86_REG_ESP);
    const uint32_t at = (uint32_t(ss) << 4) + sp;
    uint16_t v = 0xFFFF;
    if (at + 1 < size_) v = uint16_t(memory_[at] | (memory_[at + 1] << 8));
    SetReg16(UC_X86_REG_SP, uint16_t(sp + 2));
    return v;
}

void Cpu::EnterInterrupt(uint16_t seg, uint16_t off) {
    const uint16_t flags = Flags();
    Push16(flags);
    Push16(Cs());
    Push16(Ip());
    SetFlags(uint16_t(flags & ~(kFlagInterrupt | kFlagTrap)));
    JumpTo(seg, off);
}

void Cpu::ReturnFromInterrupt() {
    const uint16_t ip = Pop16();
    const uint16_t cs = Pop16();
    const uint16_t flags = Pop16();
    SetFlags(flags);
    JumpTo(cs, ip);
}

void Cpu::FlushCode(uint32_t begin, uint32_t end) {
    if (end > size_) end = size_;
    if (end <= begin) return;
    // Data reads land in pages that never held code: nothing to forget there. A page that
    // did is forgotten whole, so that the next reads into it need not look again.
    for (uint32_t p = begin >> kPageShift; p <= (end - 1) >> kPageShift; ++p) {
        if (!codePage_[p]) continue;
        codePage_[p] = 0;
        ++pageGeneration_[p];
        uc_ctl_remove_cache(uc_, uint64_t(p) << kPageShift, uint64_t(p + 1) << kPageShift);
    }
}

}  // namespace rig
