// The PC rig: a DOS program run on the emulated processor over one pc::Machine, in virtual
// time, deterministically. The same options and inputs give the same frames, samples,
// console text and trace on every run.
//
// Time: the processor runs at `instructionsPerSecond`; every port access costs
// `portAccess_ns` (the machine charges it); a BIOS or DOS service costs
// kFirmwareCall_ns. Hardware interrupts are taken at block boundaries as soon as the
// 8259 has one to give and the interrupt flag allows it; HLT and a BIOS key wait let time
// run to the next device event.
//
// Interrupts go through the interrupt vector table as on a PC: a vector that points into
// the machine's firmware (BIOS, DOS, the default IRET handlers) is served by the machine's
// models and returns as IRET would; any other vector is entered with a real interrupt frame.
#pragma once
#include <stdint.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/machine.h"
#include "rig/cpu.h"
#include "rig/poll_loop.h"

namespace rig {

// Named speeds. The 486DX2-66 is the default.
inline constexpr uint64_t kSpeed386Dx33 = 6'000'000;
inline constexpr uint64_t kSpeed486Dx2_66 = 24'000'000;
inline constexpr pc::Nanos kFirmwareCall_ns = 10'000;

// Scan codes handed to the keyboard controller at a virtual time or when the VGA has
// begun a given number of vertical retraces.
struct KeyEvent {
    enum class Clock { kTime, kRetrace };
    Clock clock = Clock::kTime;
    uint64_t at = 0;  // ns, or a retrace count
    std::vector<uint8_t> codes;
};

// What goes into the trace.
enum TraceKind : uint32_t {
    kTraceOut = 1u << 0,     // port writes
    kTraceIn = 1u << 1,      // port reads (many: retrace polls)
    kTraceIrq = 1u << 2,     // hardware interrupts taken
    kTraceInt = 1u << 3,     // software interrupts: BIOS and DOS calls, INT 1Ch services
    kTraceFrame = 1u << 4,   // every vertical retrace with the instructions run in that frame
    kTraceStage = 1u << 5,   // mode sets, files opened, seeks, children started and ended
    kTraceDefault = kTraceOut | kTraceIrq | kTraceInt | kTraceFrame | kTraceStage,
};

struct RigOptions {
    std::string program = "build/quib2.exe";  // run from its own directory, under its own name
    std::string commandTail;
    pc::MachineConfig machine;                 // driveC is set from `program`
    uint64_t instructionsPerSecond = kSpeed486Dx2_66;
    // Bus time of one port access. A fast emulator makes it nearly free, so that a frame's
    // work can end inside the retrace it waited for.
    pc::Nanos portAccess_ns = pc::kPortAccess_ns;
    // >= 0: a port write costs this instead (a bus that posts writes and stalls on reads).
    int64_t portWrite_ns = -1;
    pc::Nanos timeLimit = 30ull * 60 * pc::kNanosPerSecond;  // a run that goes on longer ends
    std::vector<KeyEvent> keys;
    // Keys pressed again and again (Esc to end effects, say): first at `repeatFrom`, then
    // every `repeatEvery` ns; none when repeatEvery is 0.
    std::vector<uint8_t> repeatCodes;
    pc::Nanos repeatFrom = 0, repeatEvery = 0;

    // Faults.
    int failAllocation = 0;         // the n-th INT 21h function 48h call (1 = first) fails
    int64_t freeParagraphs = -1;    // >= 0: the largest free block is this big when the program starts
    int64_t programBytes = -1;      // >= 0: DOS sees the program's file cut to this many bytes
    bool programFileHidden = false; // opening the program's file (the Container) fails
    int failReadAtCall = -1;        // DosFaults::failReadAtCall
    bool failSeek = false;

    uint32_t traceMask = kTraceDefault;
    // Shortcuts that change nothing a run shows, only its speed: poll loops of the VGA's
    // status port run ahead by the rig itself. Off with tracing of port reads, which must
    // list every read.
    bool fastPaths = true;
};

// The machine state a test compares at the start and the end of a run.
struct MachineState {
    std::array<uint32_t, 256> vectors{};  // segment << 16 | offset
    uint8_t picMasterMask = 0, picSlaveMask = 0;
    uint32_t pit0Reload = 0;
    uint8_t pit0Mode = 0;
    uint8_t videoMode = 0;
    int programBlocks = 0;     // DOS blocks the program holds beyond its prefix and environment
    std::string Text() const;  // one "name value" line each, in a fixed order
    bool operator==(const MachineState&) const = default;
};

struct FrameStat {
    uint64_t number;          // vertical retraces before the frame
    pc::Nanos at;             // when it was finished
    uint64_t instructions;    // executed since the previous frame
};

enum class RunEnd { kExited, kFault, kTimeLimit, kStuck, kLoadFailed, kStopped };
const char* RunEndName(RunEnd e);

struct RunResult {
    RunEnd end = RunEnd::kLoadFailed;
    uint8_t exitCode = 0;
    std::string detail;        // what went wrong, when something did
    pc::Nanos virtualTime = 0;
    uint64_t instructions = 0;
    double wallSeconds = 0;
};

class Rig : private CpuBus {
public:
    explicit Rig(RigOptions options);
    ~Rig() override;
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Loads the program and runs it to its end (or until a fault, the time limit, or a wait
    // that nothing can end).
    RunResult Run();

    pc::Machine& Machine() { return *machine_; }
    Cpu& Processor() { return *cpu_; }
    const MachineState& StateAtStart() const { return startState_; }
    const MachineState& StateAtEnd() const { return endState_; }
    MachineState CaptureState();
    const std::vector<FrameStat>& FrameStats() const { return frameStats_; }

    // Ends the run at the next instruction boundary (RunEnd::kStopped, `why` as its detail):
    // a player whose window was closed. Safe to call from onFrame.
    void Stop(const std::string& why);

    // Called for every frame the VGA finishes, in order.
    std::function<void(const pc::VgaFrame&)> onFrame;
    // When set before Run(): the frames (by number) whose pixels are wanted. The others are
    // not drawn, and reach onFrame with their size and number but no pixels.
    std::function<bool(uint64_t number)> frameWanted;
    // Trace lines go here when set: "<virtual ns> <kind> <fields...>".
    std::ostream* trace = nullptr;

private:
    // CpuBus
    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;
    uint8_t ReadWindow(uint32_t linear) override;
    void WriteWindow(uint32_t linear, uint8_t value) override;
    bool BeforeBlock(uint32_t linear, uint32_t instructions) override;

    bool Load(std::string& error);
    void Sync();
    void AfterDeviceChange();
    void AddTime(pc::Nanos ns);
    void TakeInterrupt();
    void Dispatch(uint8_t vector, bool hardware);
    void ServeFirmware(uint8_t entry, bool hardware, bool reachedByJump);
    void ApplyFaults(uint8_t entry, const pc::CpuRegs& before, pc::CpuRegs& r, bool& handled);
    void TraceCall(uint8_t entry, const pc::CpuRegs& before, const pc::CpuRegs& after);
    void IdleToNextEvent();
    bool RunPollLoopAhead(uint32_t linear, uint32_t instructions);
    void End(RunEnd end, const std::string& detail);
    void Line(const char* kind, const std::string& rest);
    bool Tracing(uint32_t kind) const { return trace && (options_.traceMask & kind); }

    RigOptions options_;
    std::string workDir_;   // a copy of the program's directory when the file is cut short
    std::string programName_;
    uint16_t programPsp_ = 0;
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<Cpu> cpu_;

    // Time: the processor's clock runs ahead of the machine's between synchronisations.
    pc::Nanos now_ = 0;
    uint64_t psPerInstruction_ = 0;
    uint64_t psCarry_ = 0;
    pc::Nanos nextEventAt_ = 0;
    bool irqPending_ = false;

    // Scripted keys, sorted; the next one not yet given.
    std::vector<KeyEvent> timeKeys_, retraceKeys_;
    size_t nextTimeKey_ = 0, nextRetraceKey_ = 0;
    pc::Nanos nextRepeatAt_ = 0;

    uint64_t lastFrameNumber_ = ~0ull;
    uint64_t instructionsAtFrame_ = 0;
    std::vector<FrameStat> frameStats_;

    // Poll loops: the blocks run lately, with the bus accesses made by then, so that a block
    // reached again after one status read and nothing else closes a cycle; the cycles decoded
    // so far, by their first block (with the bytes they were decoded from); the registers a
    // loop run ahead leaves, for the processor once it has stopped.
    struct SeenBlock {
        PollCycle::Block block;
        uint64_t busAccesses = 0, statusReads = 0;
    };
    struct KnownCycle {
        std::vector<PollCycle::Block> blocks;
        std::vector<uint8_t> bytes;
        bool usable = false;
        PollCycle cycle;
    };
    static constexpr size_t kSeenBlocks = 8;
    bool fastPaths_ = false;
    std::array<SeenBlock, kSeenBlocks> seen_{};
    uint64_t seenCount_ = 0, busAccesses_ = 0, statusReads_ = 0;
    uint64_t statusReadSeen_ = 0;  // seenCount_ at the last status read
    std::unordered_map<uint32_t, KnownCycle> cycles_;
    bool ranAhead_ = false;
    pc::CpuRegs ranAheadRegs_;

    bool halted_ = false;
    bool waitingForKey_ = false;
    bool ended_ = false;
    int allocationCalls_ = 0;
    RunResult result_;
    MachineState startState_, endState_;
};

// Scan codes (set 1) for a key script: plain characters press and release their key;
// "<name>" does the same for a named key (esc, enter, space, tab, backspace, f1..f10,
// kp+, kp-, up, down, left, right); "<+name>" only presses, "<-name>" only releases;
// "<xx>" sends the raw byte xx (hexadecimal). "~" is Enter. Unknown text: false, `error` set.
bool ParseKeys(const std::string& text, std::vector<uint8_t>& codes, std::string& error);

}  // namespace rig
