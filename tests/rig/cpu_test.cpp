// The rig's processor: tiny real-mode programs placed in memory and run through a recording bus.
#include "rig/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "rig/x86_length.h"

namespace {

constexpr uint32_t kMemory = 0x110000;
constexpr uint16_t kCodeSeg = 0x1000;  // programs are placed at 1000:0100

struct RecordingBus : rig::CpuBus {
    std::vector<std::pair<uint16_t, uint8_t>> outs;
    std::vector<uint16_t> ins;
    std::vector<std::pair<uint32_t, uint8_t>> windowWrites;
    uint8_t inValue = 0x5A;
    int blocksBeforeStop = -1;  // stop before the block after this many (-1: never)
    uint8_t In8(uint16_t port) override { ins.push_back(port); return inValue++; }
    void Out8(uint16_t port, uint8_t v) override { outs.emplace_back(port, v); }
    uint8_t ReadWindow(uint32_t linear) override { return uint8_t(linear); }
    void WriteWindow(uint32_t linear, uint8_t v) override { windowWrites.emplace_back(linear, v); }
    bool BeforeBlock(uint32_t, uint32_t) override {
        if (blocksBeforeStop == 0) return false;
        if (blocksBeforeStop > 0) --blocksBeforeStop;
        return true;
    }
};

struct CpuTest : ::testing::Test {
    std::vector<uint8_t> memory = std::vector<uint8_t>(kMemory, 0);
    RecordingBus bus;
    rig::Cpu cpu{memory.data(), kMemory, bus};

    void Load(std::vector<uint8_t> code) {
        std::memcpy(&memory[(kCodeSeg << 4) + 0x100], code.data(), code.size());
        pc::CpuRegs r;
        r.cs = r.ds = r.es = r.ss = kCodeSeg;
        r.ip = 0x100;
        r.esp = 0xFFFE;
        cpu.Write(r);
    }
    pc::CpuRegs Regs() {
        pc::CpuRegs r;
        cpu.Read(r);
        return r;
    }
};

TEST_F(CpuTest, RunsThirtyTwoBitCodeThroughFsUntilHlt) {
    memory[0x20010] = 0x78; memory[0x20011] = 0x56; memory[0x20012] = 0x34; memory[0x20013] = 0x12;
    Load({
        0xB8, 0x00, 0x20,                    // mov ax, 2000h
        0x8E, 0xE0,                          // mov fs, ax
        0x64, 0x66, 0xA1, 0x10, 0x00,        // mov eax, fs:[0010h]
        0x66, 0x05, 0x01, 0x00, 0x00, 0x00,  // add eax, 1
        0x64, 0x66, 0xA3, 0x20, 0x00,        // mov fs:[0020h], eax
        0xF4,                                // hlt
        0x43,                                // inc bx (never reached)
    });
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    pc::CpuRegs r = Regs();
    EXPECT_EQ(r.eax, 0x12345679u);
    EXPECT_EQ(r.fs, 0x2000);
    EXPECT_EQ(r.ebx, 0u);
    EXPECT_EQ(r.ip, 0x116);
    EXPECT_EQ(memory[0x20020], 0x79);
    EXPECT_EQ(memory[0x20023], 0x12);
    EXPECT_EQ(cpu.Instructions(), 6u);
}

TEST_F(CpuTest, SoftwareInterruptStopsPastTheInstructionWithNothingMoreRun) {
    Load({0x40, 0xCD, 0x21, 0x40, 0xF4});  // inc ax; int 21h; inc ax; hlt
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kInterrupt);
    EXPECT_EQ(cpu.InterruptNumber(), 0x21);
    EXPECT_EQ(Regs().ip, 0x103);
    EXPECT_EQ(Regs().ax(), 1);
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    EXPECT_EQ(Regs().ax(), 2);
}

TEST_F(CpuTest, ProcessorExceptionIsAFaultNotASoftwareInterrupt) {
    Load({0x31, 0xC9, 0xF7, 0xF1, 0xF4});  // xor cx, cx; div cx; hlt
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kFault);
    EXPECT_NE(cpu.FaultText().find("exception 0"), std::string::npos) << cpu.FaultText();
}

TEST_F(CpuTest, PortAccessesReachTheBusByteByByte) {
    Load({
        0xBA, 0xC4, 0x03,  // mov dx, 3C4h
        0xB8, 0x02, 0x0F,  // mov ax, 0F02h
        0xEF,              // out dx, ax   -> 3C4h = 02h, 3C5h = 0Fh
        0xE4, 0x60,        // in al, 60h
        0x88, 0xC3,        // mov bl, al
        0xE6, 0x20,        // out 20h, al
        0xF4,
    });
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    std::vector<std::pair<uint16_t, uint8_t>> want = {{0x3C4, 0x02}, {0x3C5, 0x0F}, {0x20, 0x5A}};
    EXPECT_EQ(bus.outs, want);
    EXPECT_EQ(bus.ins, std::vector<uint16_t>{0x60});
    EXPECT_EQ(Regs().bl(), 0x5A);
}

TEST_F(CpuTest, VgaWindowIsServedByTheBusAndRamIsNot) {
    Load({
        0xB8, 0x00, 0xA0,        // mov ax, A000h
        0x8E, 0xC0,              // mov es, ax
        0x26, 0xC7, 0x06, 0x05, 0x00, 0x34, 0x12,  // mov word es:[0005h], 1234h
        0x26, 0xA0, 0x07, 0x00,  // mov al, es:[0007h]  (the bus answers the address's low byte)
        0xC6, 0x06, 0x00, 0x02, 0x99,  // mov byte [0200h], 99h (plain RAM)
        0xF4,
    });
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    std::vector<std::pair<uint32_t, uint8_t>> want = {{0xA0005, 0x34}, {0xA0006, 0x12}};
    EXPECT_EQ(bus.windowWrites, want);
    EXPECT_EQ(Regs().al(), 0x07);
    EXPECT_EQ(memory[(kCodeSeg << 4) + 0x200], 0x99);
}

TEST_F(CpuTest, BlockRefusedByTheBusNeitherRunsNorCounts) {
    // inc ax; jmp next (ends a block); next: inc ax; hlt
    Load({0x40, 0xEB, 0x00, 0x40, 0xF4});
    bus.blocksBeforeStop = 1;
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kRequested);
    EXPECT_EQ(Regs().ax(), 1);
    EXPECT_EQ(Regs().ip, 0x103);
    EXPECT_EQ(cpu.Instructions(), 2u);
    bus.blocksBeforeStop = -1;
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    EXPECT_EQ(Regs().ax(), 2);
    EXPECT_EQ(cpu.Instructions(), 4u);
}

TEST_F(CpuTest, InterruptEntryAndReturnMoveTheFrameAsTheProcessorDoes) {
    Load({0xFB, 0xF4});  // sti; hlt
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    const uint16_t flagsBefore = cpu.Flags();
    ASSERT_TRUE(flagsBefore & rig::Cpu::kFlagInterrupt);
    // handler at 2000:0010: inc cx; iret
    memory[0x20010] = 0x41;
    memory[0x20011] = 0xCF;
    cpu.EnterInterrupt(0x2000, 0x0010);
    pc::CpuRegs r = Regs();
    EXPECT_EQ(r.cs, 0x2000);
    EXPECT_EQ(r.ip, 0x0010);
    EXPECT_FALSE(r.flags & rig::Cpu::kFlagInterrupt);
    EXPECT_EQ(r.sp(), 0xFFF8);
    const uint32_t top = (kCodeSeg << 4) + 0xFFF8;
    EXPECT_EQ(memory[top] | memory[top + 1] << 8, 0x102);          // IP
    EXPECT_EQ(memory[top + 2] | memory[top + 3] << 8, kCodeSeg);   // CS
    EXPECT_EQ(memory[top + 4] | memory[top + 5] << 8, flagsBefore);  // FLAGS
    // The handler's IRET comes back to the halted program with its flags.
    memory[(kCodeSeg << 4) + 0x102] = 0xF4;
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    r = Regs();
    EXPECT_EQ(r.cx(), 1);
    EXPECT_EQ(r.cs, kCodeSeg);
    EXPECT_EQ(r.ip, 0x103);
    EXPECT_EQ(r.sp(), 0xFFFE);
    EXPECT_TRUE(r.flags & rig::Cpu::kFlagInterrupt);
}

TEST_F(CpuTest, WriteIntoTheRomIsAFault) {
    Load({0xB8, 0x00, 0xF0, 0x8E, 0xD8, 0xC6, 0x06, 0x00, 0xE0, 0x00, 0xF4});  // ds=F000; mov [E000h], 0
    memory[0xFE000] = 0xCF;
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kFault);
    EXPECT_EQ(memory[0xFE000], 0xCF);
}

TEST_F(CpuTest, CodeRewrittenByTheHostRunsAfterFlush) {
    Load({0x40, 0xF4});  // inc ax; hlt
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    const uint32_t at = (kCodeSeg << 4) + 0x100;
    memory[at] = 0x43;  // inc bx, written as a DOS read would write a program image
    cpu.FlushCode(at, at + 2);
    cpu.JumpTo(kCodeSeg, 0x100);
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    EXPECT_EQ(Regs().ax(), 1);
    EXPECT_EQ(Regs().bx(), 1);
}

TEST_F(CpuTest, ProgramLoadedPieceByPieceOverOldCodeRunsNew) {
    // Two old routines in one page; a loader then writes the page 16 bytes per call, as
    // the part-program runner's DOS reads do.
    const uint32_t base = kCodeSeg << 4;
    Load({0x40, 0xF4});                  // 0100: inc ax; hlt
    memory[base + 0x200] = 0x41;         // 0200: inc cx; hlt
    memory[base + 0x201] = 0xF4;
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    cpu.JumpTo(kCodeSeg, 0x200);
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    ASSERT_EQ(Regs().cx(), 1);
    for (uint32_t off = 0x100; off < 0x300; off += 16) {
        std::memset(&memory[base + off], 0x90, 16);  // nop
        if (off == 0x200) memory[base + off] = 0x42;  // 0200: inc dx, then nops
        memory[base + off + 15] = 0xF4;
        cpu.FlushCode(base + off, base + off + 16);
    }
    cpu.JumpTo(kCodeSeg, 0x200);
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    EXPECT_EQ(Regs().cx(), 1);
    EXPECT_EQ(Regs().dx(), 1);
    EXPECT_EQ(Regs().ip, 0x210);
}

// A far return with SP = FFFEh takes CS from the stack segment's first word, as on a 386
// (the stack wraps at 64 KB), not from the word just past the segment; so does RETF imm16.
TEST_F(CpuTest, FarReturnWrapsTheStackAtSixtyFourKilobytes) {
    for (const bool withImmediate : {false, true}) {
        SCOPED_TRACE(withImmediate ? "RETF 2" : "RETF");
        std::fill(memory.begin(), memory.end(), 0);
        memory[0x20010] = 0xF4;                           // 2000:0010 hlt: where a 386 goes
        memory[0x40000] = 0x00, memory[0x40001] = 0x25;   // 3000:10000h reads as 2500h
        memory[0x25010] = 0x42, memory[0x25011] = 0xF4;   // 2500:0010 inc dx; hlt
        std::vector<uint8_t> code = {
            0xB8, 0x00, 0x30,  // mov ax, 3000h
            0x8E, 0xD0,        // mov ss, ax
            0xBC, 0x02, 0x00,  // mov sp, 2: the entry of a part program with SP = 2
            0xBB, 0x00, 0x20,  // mov bx, 2000h
            0xB9, 0x10, 0x00,  // mov cx, 0010h
            0x53,              // push bx: to SS:0000
            0x51,              // push cx: to SS:FFFE
        };
        if (withImmediate) code.insert(code.end(), {0xCA, 0x02, 0x00});  // retf 2
        else code.push_back(0xCB);                                       // retf
        Load(code);
        cpu.FlushCode(0, kMemory);  // the first case's code was translated
        rig::Cpu::Stop stop = rig::Cpu::Stop::kRequested;
        for (int i = 0; i < 8 && stop == rig::Cpu::Stop::kRequested; ++i) stop = cpu.Run();
        ASSERT_EQ(stop, rig::Cpu::Stop::kHalt) << cpu.FaultText();
        const pc::CpuRegs r = Regs();
        EXPECT_EQ(r.cs, 0x2000);
        EXPECT_EQ(r.ip, 0x11);
        EXPECT_EQ(r.edx & 0xFFFF, 0u) << "the wrong CS was not run";
        EXPECT_EQ(r.esp & 0xFFFF, withImmediate ? 4u : 2u);
    }
}

TEST(InstructionLength, MatchesTheEncodingsOfRealModeCode) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t length;
    };
    const Case cases[] = {
        {{0x90}, 1},                                      // nop
        {{0xB8, 0x34, 0x12}, 3},                          // mov ax, imm16
        {{0x66, 0xB8, 1, 2, 3, 4}, 6},                    // mov eax, imm32
        {{0x8B, 0x46, 0xFE}, 3},                          // mov ax, [bp-2]
        {{0x8B, 0x06, 0x34, 0x12}, 4},                    // mov ax, [1234h]
        {{0x8B, 0x87, 0x34, 0x12}, 4},                    // mov ax, [bx+1234h]
        {{0x67, 0x8B, 0x04, 0x24}, 4},                    // mov ax, [esp] (SIB)
        {{0x67, 0x8B, 0x05, 1, 2, 3, 4}, 7},              // mov ax, [disp32]
        {{0x67, 0x8B, 0x44, 0x8D, 0x10}, 5},              // mov ax, [ebp+ecx*4+10h]
        {{0x26, 0xC7, 0x06, 0x05, 0x00, 0x34, 0x12}, 7},  // mov word es:[5], 1234h
        {{0x66, 0x81, 0xC3, 1, 0, 0, 0}, 7},              // add ebx, imm32
        {{0x83, 0xC3, 0x01}, 3},                          // add bx, 1
        {{0xF6, 0xC4, 0x08}, 3},                          // test ah, 8
        {{0xF7, 0xC1, 0x00, 0x80}, 4},                    // test cx, 8000h
        {{0xF7, 0xF1}, 2},                                // div cx (no immediate)
        {{0x9A, 0x00, 0x01, 0x00, 0x20}, 5},              // call far 2000:0100
        {{0xEA, 0x00, 0x01, 0x00, 0x20}, 5},              // jmp far
        {{0xC8, 0x10, 0x00, 0x00}, 4},                    // enter 10h, 0
        {{0x0F, 0x84, 0x10, 0x00}, 4},                    // jz near
        {{0x0F, 0xB6, 0x04}, 3},                          // movzx ax, byte [si]
        {{0x66, 0x0F, 0xA4, 0xC2, 0x10}, 5},              // shld edx, eax, 16
        {{0x0F, 0xA0}, 2},                                // push fs
        {{0xF3, 0xA4}, 2},                                // rep movsb
        {{0xF3, 0x66, 0xAB}, 3},                          // rep stosd
        {{0xA1, 0x34, 0x12}, 3},                          // mov ax, [moffs16]
        {{0xCD, 0x21}, 2},                                // int 21h
        {{0xE4, 0x60}, 2},                                // in al, 60h
        {{0x6B, 0xC0, 0x05}, 3},                          // imul ax, ax, 5
        {{0x69, 0xC0, 0x05, 0x00}, 4},                    // imul ax, ax, 5 (imm16)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig::InstructionLength(c.bytes.data(), c.bytes.size()), c.length)
            << "opcode " << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1 % c.bytes.size()]);
        EXPECT_EQ(rig::InstructionLength(c.bytes.data(), c.length - 1), 0u) << "cut short";
    }
    const uint8_t block[] = {0x66, 0xB8, 1, 2, 3, 4, 0x8B, 0x46, 0xFE, 0xEB, 0xFE};
    EXPECT_EQ(rig::CountInstructions(block, sizeof block), 3u);
}

}  // namespace

namespace {

TEST_F(CpuTest, JumpIntoAFirmwareEntryStopsOnIt) {
    std::memset(&memory[rig::Cpu::kFirmwareEntries], 0xCF, 256);  // the ROM's IRETs
    Load({0x9C, 0x9A, 0x08, 0xE0, 0x00, 0xF0, 0xF4});  // pushf; call far F000:E008; hlt
    ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kFirmware);
    pc::CpuRegs r = Regs();
    EXPECT_EQ(r.cs, 0xF000);
    EXPECT_EQ(r.ip, 0xE008);
    EXPECT_EQ(r.sp(), 0xFFFE - 6);  // the frame a chained handler builds is still there
    // Returning as the entry's IRET would brings the program back after the call.
    cpu.ReturnFromInterrupt();
    EXPECT_EQ(cpu.Run(), rig::Cpu::Stop::kHalt);
    EXPECT_EQ(Regs().ip, 0x107);
}

}  // namespace
