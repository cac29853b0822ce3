// The rig's poll loops run ahead: the interpreter's turns leave the registers and flags that
// the processor's own turns of the same loop leave, and loops it cannot reproduce are refused.
#include "rig/poll_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rig/cpu.h"
#include "rig/x86_length.h"

namespace {

constexpr uint32_t kMemory = 0x110000;
constexpr uint16_t kSeg = 0x1000;
constexpr uint32_t kHead = (uint32_t(kSeg) << 4) + 0x100;

// Status bytes in turn; stops the processor when it reaches the loop's head once more than
// `turns` times, keeping the blocks of the first turn.
struct PollBus : rig::CpuBus {
    std::vector<uint8_t> statuses;
    size_t read = 0;
    std::vector<uint16_t> ports;
    int headVisits = 0, stopAtVisit = 0;
    std::vector<rig::PollCycle::Block> firstTurn;
    rig::Cpu* cpu = nullptr;
    uint8_t In8(uint16_t port) override {
        ports.push_back(port);
        return statuses[read < statuses.size() ? read++ : statuses.size() - 1];
    }
    void Out8(uint16_t, uint8_t) override {}
    uint8_t ReadWindow(uint32_t) override { return 0; }
    void WriteWindow(uint32_t, uint8_t) override {}
    bool BeforeBlock(uint32_t linear, uint32_t instructions) override {
        if (linear == kHead && ++headVisits == stopAtVisit) return false;
        if (headVisits == 1) firstTurn.push_back({linear, cpu->BlockSize(), instructions});
        return true;
    }
};

struct Loop {
    const char* what;
    std::vector<uint8_t> code;  // at 1000:0100, the head
    uint32_t ecx;
    std::vector<uint8_t> statuses;  // every one but the last keeps the loop going
};

const Loop kLoops[] = {
    // mov dx, 3DAh; in al, dx; test al, 8; jz head; hlt
    {"wait for a retrace", {0xBA, 0xDA, 0x03, 0xEC, 0xA8, 0x08, 0x74, 0xF8, 0xF4}, 0, {0x00, 0x01, 0x00, 0x01, 0x09}},
    // in al, dx; sub cx, 1; setb ah; test al, 8; jnz out; test ah, ah; jz head; out: hlt
    {"retrace wait with a count",
     {0xEC, 0x83, 0xE9, 0x01, 0x0F, 0x92, 0xC4, 0xA8, 0x08, 0x75, 0x04, 0x84, 0xE4, 0x74, 0xF1, 0xF4},
     6, {0x01, 0x00, 0x01, 0x01, 0x08}},
    // mov eax, 3DAh; call dword In8; test al, 8; jnz head; hlt ... In8: mov edx, eax; in al, dx; ret
    {"the end of a retrace through a call",
     {0x66, 0xB8, 0xDA, 0x03, 0x00, 0x00, 0x66, 0xE8, 0x14, 0x00, 0x00, 0x00, 0xA8, 0x08, 0x75, 0xF0, 0xF4,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // padding up to 1000:0120
      0x66, 0x89, 0xC2, 0xEC, 0x66, 0xC3},
     0, {0x09, 0x08, 0x09, 0x00}},
    // mov dx, 3DAh; in al, dx; and al, 9; cmp al, 1; loopnz head; hlt
    {"and, cmp and loopnz", {0xBA, 0xDA, 0x03, 0xEC, 0x24, 0x09, 0x3C, 0x01, 0xE0, 0xF6, 0xF4}, 9, {0x00, 0x08, 0x09, 0x01}},
};

TEST(PollCycle, TurnsLeaveWhatTheProcessorsTurnsLeave) {
    for (const Loop& loop : kLoops) {
        SCOPED_TRACE(loop.what);
        std::vector<uint8_t> memory(kMemory, 0);
        std::memcpy(&memory[kHead], loop.code.data(), loop.code.size());
        PollBus bus;
        rig::Cpu cpu(memory.data(), kMemory, bus);
        bus.cpu = &cpu;
        bus.statuses = loop.statuses;
        pc::CpuRegs start;
        start.cs = start.ds = start.es = start.ss = kSeg;
        start.ip = 0x100;
        start.esp = 0xFFFE;
        start.ecx = loop.ecx;
        start.edx = 0x3DA;
        start.ebx = 0x12345678;
        start.flags = 0x0202 | 0x0001;  // CF set before the loop
        cpu.Write(start);
        const int turns = int(loop.statuses.size()) - 1;
        bus.stopAtVisit = turns + 1;
        ASSERT_EQ(cpu.Run(), rig::Cpu::Stop::kRequested);
        pc::CpuRegs processor;
        cpu.Read(processor);

        rig::PollCycle cycle;
        ASSERT_TRUE(cycle.Decode(memory.data(), kMemory, kSeg, bus.firstTurn));
        pc::CpuRegs r = start;
        r.flags = uint16_t(r.flags | 0x0002);
        for (int t = 0; t < turns; ++t)
            ASSERT_TRUE(cycle.Turn(r, memory.data(), kMemory, loop.statuses[size_t(t)])) << "turn " << t;
        pc::CpuRegs last = r;
        EXPECT_FALSE(cycle.Turn(last, memory.data(), kMemory, loop.statuses.back())) << "the last byte ends the loop";
        EXPECT_EQ(r.eax, processor.eax);
        EXPECT_EQ(r.ebx, processor.ebx);
        EXPECT_EQ(r.ecx, processor.ecx);
        EXPECT_EQ(r.edx, processor.edx);
        EXPECT_EQ(r.esp, processor.esp);
        EXPECT_EQ(r.ip, processor.ip);
        EXPECT_EQ(r.flags & 0x08D5, processor.flags & 0x08D5) << std::hex << r.flags << " " << processor.flags;
        EXPECT_EQ(cycle.Instructions() * uint32_t(turns), uint32_t(cpu.Instructions()));
    }
}

TEST(PollCycle, RefusesLoopsThatDoMoreThanReadTheStatus) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
    };
    const Case cases[] = {
        // in al, dx; mov [0200h], al; test al, 8; jz head
        {"a store", {0xEC, 0x88, 0x06, 0x00, 0x02, 0xA8, 0x08, 0x74, 0xF7, 0xF4}},
        // in al, dx; out 80h, al; test al, 8; jz head
        {"another port", {0xEC, 0xE6, 0x80, 0xA8, 0x08, 0x74, 0xF9, 0xF4}},
        // in al, dx; in al, dx; test al, 8; jz head
        {"two reads", {0xEC, 0xEC, 0xA8, 0x08, 0x74, 0xFA, 0xF4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> memory(kMemory, 0);
        std::memcpy(&memory[kHead], c.code.data(), c.code.size());
        const uint32_t size = uint32_t(c.code.size()) - 1;  // one block: the loop, not the hlt
        uint32_t count = 0;
        for (uint32_t at = 0; at < size; ++count) {
            const size_t n = rig::InstructionLength(&memory[kHead + at], size - at);
            ASSERT_GT(n, 0u);
            at += uint32_t(n);
        }
        rig::PollCycle cycle;
        EXPECT_FALSE(cycle.Decode(memory.data(), kMemory, kSeg, {{kHead, size, count}}));
    }
}

}  // namespace
