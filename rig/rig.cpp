#include "rig/rig.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace rig {

namespace {

constexpr pc::Nanos kNever = ~pc::Nanos(0);
// The flags a BIOS or DOS service reports its result in; the rest are the caller's.
constexpr uint16_t kResultFlags = 0x08D5;  // CF PF AF ZF SF OF

std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

std::string SegOff(uint16_t seg, uint16_t off) { return Hex(seg, 4) + ":" + Hex(off, 4); }

std::string Registers(const pc::CpuRegs& r) {
    return "ax=" + Hex(r.ax(), 4) + " bx=" + Hex(r.bx(), 4) + " cx=" + Hex(r.cx(), 4) +
           " dx=" + Hex(r.dx(), 4) + " ds=" + Hex(r.ds, 4) + " es=" + Hex(r.es, 4);
}

bool IsTerminate(uint8_t entry, const pc::CpuRegs& r) {
    return entry == 0x20 || (entry == 0x21 && (r.ah() == 0x4C || r.ah() == 0x00));
}

}  // namespace

const char* RunEndName(RunEnd e) {
    switch (e) {
        case RunEnd::kExited: return "exited";
        case RunEnd::kFault: return "fault";
        case RunEnd::kTimeLimit: return "time-limit";
        case RunEnd::kStuck: return "stuck";
        case RunEnd::kLoadFailed: return "load-failed";
        case RunEnd::kStopped: return "stopped";
    }
    return "?";
}

std::string MachineState::Text() const {
    std::string s;
    s += "video-mode " + Hex(videoMode, 2) + "\n";
    s += "pic-master-mask " + Hex(picMasterMask, 2) + "\n";
    s += "pic-slave-mask " + Hex(picSlaveMask, 2) + "\n";
    s += "pit0-reload " + std::to_string(pit0Reload) + "\n";
    s += "pit0-mode " + std::to_string(pit0Mode) + "\n";
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", pit0Reload ? double(pc::kPitInput_hz) / pit0Reload : 0.0);
    s += std::string("pit0-rate-hz ") + rate + "\n";
    s += "program-blocks " + std::to_string(programBlocks) + "\n";
    for (int n = 0; n < 256; ++n)
        s += "vector " + Hex(uint32_t(n), 2) + " " +
             SegOff(uint16_t(vectors[n] >> 16), uint16_t(vectors[n])) + "\n";
    return s;
}

Rig::Rig(RigOptions options) : options_(std::move(options)) {
    psPerInstruction_ = (1'000'000'000'000ull + options_.instructionsPerSecond / 2) /
                        std::max<uint64_t>(1, options_.instructionsPerSecond);
    for (const KeyEvent& k : options_.keys)
        (k.clock == KeyEvent::Clock::kTime ? timeKeys_ : retraceKeys_).push_back(k);
    auto byTime = [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; };
    std::stable_sort(timeKeys_.begin(), timeKeys_.end(), byTime);
    std::stable_sort(retraceKeys_.begin(), retraceKeys_.end(), byTime);
    nextRepeatAt_ = options_.repeatEvery ? options_.repeatFrom : kNever;
}

Rig::~Rig() {
    cpu_.reset();
    machine_.reset();
    if (!workDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(workDir_, ec);
    }
}

bool Rig::Load(std::string& error) {
    namespace fs = std::filesystem;
    const fs::path program(options_.program);
    std::error_code ec;
    if (!fs::is_regular_file(program, ec)) {
        error = "no program file " + options_.program;
        return false;
    }
    programName_ = program.filename().string();
    pc::MachineConfig config = options_.machine;
    config.driveC = program.has_parent_path() ? program.parent_path().string() : ".";
    if (options_.programBytes >= 0) {
        // DOS is shown a copy of the file cut short, alone in a directory of its own.
        char pattern[] = "/tmp/quibpc.XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "cannot make a directory for the cut program file";
            return false;
        }
        workDir_ = pattern;
        std::ifstream in(program, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (uint64_t(options_.programBytes) < bytes.size()) bytes.resize(size_t(options_.programBytes));
        std::ofstream out(fs::path(workDir_) / programName_, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        config.driveC = workDir_;
    }
    config.portAccess_ns = options_.portAccess_ns;
    config.portWrite_ns = options_.portWrite_ns >= 0 ? pc::Nanos(options_.portWrite_ns) : options_.portAccess_ns;
    machine_ = std::make_unique<pc::Machine>(config);
    if (frameWanted) machine_->vga.SetFrameFilter(frameWanted);
    cpu_ = std::make_unique<Cpu>(machine_->Ram(), pc::Machine::kMemorySize, static_cast<CpuBus&>(*this));
    pc::CpuRegs entry;
    if (!machine_->dos.LoadProgram(programName_, options_.commandTail, entry, error)) {
        if (error.empty()) error = "DOS cannot load " + programName_;
        return false;
    }
    programPsp_ = machine_->dos.CurrentPsp();
    if (options_.freeParagraphs >= 0) {
        // Something resident (owned by DOS) takes what the program must not find free.
        pc::CpuRegs r;
        r.set_ax(0x4800);
        r.set_bx(0xFFFF);
        machine_->dos.Int21(r);
        const int64_t largest = r.bx();
        if (largest < options_.freeParagraphs) {
            error = "only " + std::to_string(largest) + " paragraphs are free, not " +
                    std::to_string(options_.freeParagraphs);
            return false;
        }
        if (largest > options_.freeParagraphs) {
            const int64_t take = largest - options_.freeParagraphs - 1;  // its header is a paragraph
            r = pc::CpuRegs{};
            r.set_ax(0x4800);
            r.set_bx(uint16_t(std::max<int64_t>(take, 0)));
            machine_->dos.Int21(r);
            if (r.Carry()) {
                error = "cannot reserve memory";
                return false;
            }
            machine_->Write16((uint32_t(r.ax() - 1) << 4) + 1, 0x0008);
        }
    }
    pc::DosFaults& faults = machine_->dos.faults;
    faults.failOpen = options_.programFileHidden;
    faults.failReadAtCall = options_.failReadAtCall;
    faults.failSeek = options_.failSeek;
    cpu_->Write(entry);
    now_ = machine_->Now();
    lastFrameNumber_ = machine_->vga.LastFrame().number;
    return true;
}

MachineState Rig::CaptureState() {
    pc::Machine& m = *machine_;
    MachineState s;
    for (int n = 0; n < 256; ++n)
        s.vectors[size_t(n)] = uint32_t(m.VectorSegment(uint8_t(n))) << 16 | m.VectorOffset(uint8_t(n));
    s.picMasterMask = m.pic.MasterMask();
    s.picSlaveMask = m.pic.SlaveMask();
    s.pit0Reload = m.pit.Channel0Reload();
    s.pit0Mode = m.pit.Channel0Mode();
    s.videoMode = m.vga.BiosMode();
    // Blocks the program holds beyond its own prefix block and environment.
    if (programPsp_) {
        const uint16_t env = m.Read16((uint32_t(programPsp_) << 4) + 0x2C);
        for (const pc::McbInfo& b : m.dos.Chain()) {
            const uint16_t block = uint16_t(b.segment + 1);
            if (b.owner == programPsp_ && block != programPsp_ && block != env) ++s.programBlocks;
        }
    }
    return s;
}

// ---- time ----

void Rig::AddTime(pc::Nanos ns) { now_ += ns; }

void Rig::Sync() {
    pc::Machine& m = *machine_;
    if (now_ > m.Now()) m.AdvanceTo(now_);
    else now_ = m.Now();
    AfterDeviceChange();
}

void Rig::AfterDeviceChange() {
    pc::Machine& m = *machine_;
    const pc::VgaFrame& frame = m.vga.LastFrame();
    if (frame.number != lastFrameNumber_ && frame.width > 0) {
        lastFrameNumber_ = frame.number;
        const uint64_t ran = cpu_->Instructions() - instructionsAtFrame_;
        instructionsAtFrame_ = cpu_->Instructions();
        frameStats_.push_back({frame.number, now_, ran});
        if (Tracing(kTraceFrame)) Line("frame", std::to_string(frame.number) + " instructions " + std::to_string(ran));
        if (onFrame) onFrame(frame);
    }
    const uint64_t retraces = m.vga.RetraceCount();
    auto give = [&](const std::vector<uint8_t>& codes, const char* why) {
        for (uint8_t c : codes) m.kbc.QueueScanCode(c);
        if (Tracing(kTraceStage)) {
            std::string s = why;
            for (uint8_t c : codes) s += " " + Hex(c, 2);
            Line("keys", s);
        }
    };
    while (nextTimeKey_ < timeKeys_.size() && timeKeys_[nextTimeKey_].at <= now_)
        give(timeKeys_[nextTimeKey_++].codes, "time");
    while (nextRetraceKey_ < retraceKeys_.size() && retraceKeys_[nextRetraceKey_].at <= retraces)
        give(retraceKeys_[nextRetraceKey_++].codes, "retrace");
    while (nextRepeatAt_ <= now_) {
        give(options_.repeatCodes, "repeat");
        nextRepeatAt_ += options_.repeatEvery;
    }
    irqPending_ = m.PendingVector() >= 0;
    pc::Nanos next = m.NextEventAt();
    if (nextTimeKey_ < timeKeys_.size()) next = std::min(next, pc::Nanos(timeKeys_[nextTimeKey_].at));
    next = std::min(next, nextRepeatAt_);
    next = std::min(next, options_.timeLimit);
    nextEventAt_ = next;
}

// ---- the processor's bus ----

bool Rig::BeforeBlock(uint32_t linear, uint32_t instructions) {
    if (fastPaths_ && RunPollLoopAhead(linear, instructions)) return false;
    if (now_ >= nextEventAt_) Sync();
    if (ended_ || now_ >= options_.timeLimit) return false;
    if (irqPending_ && cpu_->InterruptsEnabled()) return false;
    const uint64_t ps = uint64_t(instructions) * psPerInstruction_ + psCarry_;
    now_ += ps / 1000;
    psCarry_ = ps % 1000;
    return true;
}

namespace {
// Two states of the processor alike but for CX, counted down by `step` from `before` to `after`.
bool SameBut(const pc::CpuRegs& after, const pc::CpuRegs& before, uint16_t step) {
    pc::CpuRegs counted = before;
    counted.set_cx(uint16_t(before.cx() - step));
    return after.eax == counted.eax && after.ebx == counted.ebx && after.ecx == counted.ecx &&
           after.edx == counted.edx && after.esi == counted.esi && after.edi == counted.edi &&
           after.ebp == counted.ebp && after.esp == counted.esp && after.cs == counted.cs &&
           after.ds == counted.ds && after.es == counted.es && after.ss == counted.ss &&
           after.fs == counted.fs && after.gs == counted.gs && after.ip == counted.ip &&
           after.flags == counted.flags;
}
}  // namespace

bool Rig::RunPollLoopAhead(uint32_t linear, uint32_t instructions) {
    // Has this block closed a cycle: reached again after exactly one status read and no other
    // bus access, interrupt or firmware call?
    const PollCycle::Block here{linear, cpu_->BlockSize(), instructions};
    if (seenCount_ - statusReadSeen_ >= kSeenBlocks) {
        // No status read among the blocks kept: nothing can close a cycle here.
        seen_[seenCount_++ % kSeenBlocks] = {here, busAccesses_, statusReads_};
        return false;
    }
    size_t length = 0;
    const size_t look = size_t(std::min<uint64_t>(seenCount_, kSeenBlocks - 1));
    for (size_t back = 1; back <= look; ++back) {
        const SeenBlock& e = seen_[(seenCount_ - back) % kSeenBlocks];
        if (e.block.linear != linear) continue;
        if (e.block == here && e.busAccesses == busAccesses_ && e.statusReads + 1 == statusReads_) length = back;
        break;
    }
    seen_[seenCount_++ % kSeenBlocks] = {here, busAccesses_, statusReads_};
    if (!length) return false;
    // As the processor would see it now: no event due, no interrupt to take.
    if (now_ >= nextEventAt_ || ended_ || (irqPending_ && cpu_->InterruptsEnabled())) return false;

    std::vector<PollCycle::Block> blocks;
    std::vector<uint8_t> bytes;
    const uint8_t* ram = machine_->Ram();
    for (size_t k = length + 1; k-- > 1;) {
        const PollCycle::Block& b = seen_[(seenCount_ - 1 - k) % kSeenBlocks].block;
        if (b.linear + b.size > pc::Machine::kMemorySize) return false;
        blocks.push_back(b);
        bytes.insert(bytes.end(), ram + b.linear, ram + b.linear + b.size);
    }
    KnownCycle& known = cycles_[linear];
    if (known.blocks != blocks || known.bytes != bytes) {
        known.blocks = blocks;
        known.bytes = bytes;
        known.usable = known.cycle.Decode(ram, pc::Machine::kMemorySize, cpu_->Cs(), blocks);
    }
    if (!known.usable) return false;
    const PollCycle& cycle = known.cycle;
    // A head whose turn depends on the byte the turn before read (a test of AL before the
    // read) cannot run many turns at once; the next block, reached again after one read too,
    // is a better head.
    if (!cycle.StatusFreeAtHead() && cycle.Blocks().size() > 1) return false;

    // Turn after turn as the processor would run them: each block's time charged as it
    // begins, the status read a port access after its block's, every turn ending before the
    // next event (so that nothing but time passes in them) and coming back to the head.
    pc::CpuRegs regs;
    cpu_->Read(regs);
    const uint64_t limit_ps = nextEventAt_ * 1000;  // nextEventAt_ is far below 2^64 / 1000
    const pc::Nanos port_ns = machine_->config.portAccess_ns;
    const uint64_t port_ps = port_ns * 1000;
    uint64_t toRead_ps = 0;  // from a turn's start to its status read's block charged
    for (size_t b = 0; b <= cycle.StatusBlock(); ++b)
        toRead_ps += uint64_t(cycle.Blocks()[b].instructions) * psPerInstruction_;
    const uint64_t turn_ps = uint64_t(cycle.Instructions()) * psPerInstruction_ + port_ps;
    uint64_t at_ps = now_ * 1000 + psCarry_;
    uint64_t turns = 0;
    for (;;) {
        uint64_t t = at_ps;
        uint8_t status = 0;
        bool quiet = true;
        for (size_t b = 0; b < cycle.Blocks().size() && quiet; ++b) {
            t += uint64_t(cycle.Blocks()[b].instructions) * psPerInstruction_;
            if (b == cycle.StatusBlock()) {
                const uint64_t read_ps = t / 1000 * 1000 + port_ps;
                if (read_ps >= limit_ps) quiet = false;
                else status = machine_->vga.StatusAt(read_ps / 1000);
                t += port_ps;
            }
            if (t / 1000 * 1000 >= limit_ps) quiet = false;
        }
        if (!quiet) break;
        pc::CpuRegs next = regs;
        if (!cycle.Turn(next, ram, pc::Machine::kMemorySize, status)) break;
        regs = next;
        at_ps = t;
        ++turns;
        if (!cycle.StatusFreeAtHead()) continue;
        // From here each turn reads a byte and leaves the state it found, but for AL (the
        // byte) and the count, as long as every byte read is one for which a turn does so
        // (each checked once). Such turns run all at once: those that end before the next
        // event, read before the first other byte, and count above the count's end.
        int8_t good[256];
        std::fill(std::begin(good), std::end(good), int8_t(-1));
        int checked = 0;
        auto goodByte = [&](uint8_t v) {
            if (good[v] < 0) {
                pc::CpuRegs after = regs;
                pc::CpuRegs expected = regs;
                expected.set_al(v);
                good[v] = checked < 4 && cycle.Turn(after, ram, pc::Machine::kMemorySize, v) &&
                          SameBut(after, expected, cycle.CounterStep());
                ++checked;
            }
            return good[v] == 1;
        };
        const uint64_t firstRead_ps = (at_ps + toRead_ps) / 1000 * 1000 + port_ps;
        pc::Nanos stop = firstRead_ps / 1000;  // the first read time no batched turn may have
        while (stop * 1000 < limit_ps && goodByte(machine_->vga.StatusAt(stop)))
            stop = machine_->vga.StatusSteadyUntil(stop, nextEventAt_) + 1;
        const uint64_t before_ps = stop > port_ns ? (stop - port_ns) * 1000 : 0;
        uint64_t many = before_ps > at_ps + toRead_ps ? (before_ps - at_ps - toRead_ps - 1) / turn_ps + 1 : 0;
        many = std::min(many, limit_ps > at_ps + turn_ps ? (limit_ps - at_ps - 1) / turn_ps : 0);
        if (cycle.CounterStep()) many = std::min(many, cycle.CountedTurns(regs.cx()));
        if (!many) continue;
        const uint64_t lastRead_ps = (at_ps + toRead_ps + (many - 1) * turn_ps) / 1000 * 1000 + port_ps;
        regs.set_al(machine_->vga.StatusAt(lastRead_ps / 1000));
        at_ps += many * turn_ps;
        regs.set_cx(uint16_t(regs.cx() - many * cycle.CounterStep()));
        turns += many;
    }
    if (!turns) return false;
    now_ = at_ps / 1000;
    psCarry_ = at_ps % 1000;
    cpu_->CountRunAhead(turns * cycle.Instructions(), turns * cycle.Blocks().size());
    ranAhead_ = true;
    ranAheadRegs_ = regs;
    return true;
}

uint8_t Rig::In8(uint16_t port) {
    if (port == PollCycle::kStatusPort) {
        ++statusReads_;
        statusReadSeen_ = seenCount_;
    }
    else ++busAccesses_;
    Sync();
    const uint8_t v = machine_->In8(port);
    now_ = machine_->Now();
    AfterDeviceChange();
    if (Tracing(kTraceIn)) Line("in", Hex(port, 4) + " " + Hex(v, 2));
    return v;
}

void Rig::Out8(uint16_t port, uint8_t value) {
    ++busAccesses_;
    Sync();
    if (Tracing(kTraceOut)) Line("out", Hex(port, 4) + " " + Hex(value, 2));
    machine_->Out8(port, value);
    now_ = machine_->Now();
    AfterDeviceChange();
}

uint8_t Rig::ReadWindow(uint32_t linear) {
    ++busAccesses_;
    if (now_ > machine_->Now()) Sync();
    return machine_->Read8(linear);
}

void Rig::WriteWindow(uint32_t linear, uint8_t value) {
    ++busAccesses_;
    if (now_ > machine_->Now()) Sync();
    machine_->Write8(linear, value);
}

// ---- interrupts and the firmware ----

void Rig::TakeInterrupt() {
    const int vector = machine_->Acknowledge();
    AfterDeviceChange();
    if (vector < 0) return;
    const uint8_t n = uint8_t(vector);
    if (Tracing(kTraceIrq))
        Line("irq", Hex(n, 2) + " " + SegOff(machine_->VectorSegment(n), machine_->VectorOffset(n)));
    Dispatch(n, true);
}

void Rig::Dispatch(uint8_t n, bool hardware) {
    ++busAccesses_;
    pc::Machine& m = *machine_;
    const uint16_t seg = m.VectorSegment(n), off = m.VectorOffset(n);
    uint8_t entry = 0;
    if (m.IsFirmwareEntry(seg, off, entry)) {
        ServeFirmware(entry, hardware, false);
        return;
    }
    if (!hardware && Tracing(kTraceInt)) {
        pc::CpuRegs r;
        cpu_->Read(r);
        Line("int", Hex(n, 2) + " " + Registers(r) + " handler " + SegOff(seg, off));
    }
    cpu_->EnterInterrupt(seg, off);
}

void Rig::ServeFirmware(uint8_t entry, bool hardware, bool reachedByJump) {
    ++busAccesses_;
    pc::Machine& m = *machine_;
    pc::CpuRegs r;
    cpu_->Read(r);
    const pc::CpuRegs before = r;
    AddTime(kFirmwareCall_ns);
    Sync();
    if (IsTerminate(entry, before) && m.dos.CurrentPsp() == programPsp_) endState_ = CaptureState();
    bool handled = false;
    ApplyFaults(entry, before, r, handled);
    if (!handled) m.Serve(entry, r);
    now_ = std::max(now_, m.Now());
    Sync();

    if (entry == 0x16 && m.bios.lastCallBlocked) {
        // A keystroke read with nothing typed: the BIOS would wait inside, interrupts
        // enabled. Come back to the call once an interrupt has been taken.
        pc::CpuRegs again = before;
        if (!reachedByJump) again.ip = uint16_t(again.ip - 2);
        cpu_->Write(again);
        waitingForKey_ = true;
        return;
    }
    if (!hardware) TraceCall(entry, before, r);
    if (entry == 0x21 && before.ah() == 0x3F && !r.Carry() && r.ax() > 0) {
        // A program image read by DOS into memory the processor may have run code from.
        const uint32_t begin = pc::Machine::LinearOf(before.ds, before.dx());
        cpu_->FlushCode(begin, begin + r.ax());
    }
    if (entry == 0x21 && before.ah() == 0x48 && !r.Carry()) {
        // Fresh memory may hold the code of a program that has ended; its translations
        // would put every store there on the emulator's slow self-modifying-code path.
        const uint32_t begin = uint32_t(r.ax()) << 4;
        cpu_->FlushCode(begin, begin + (uint32_t(before.bx()) << 4));
    }
    if (m.dos.Terminated()) {
        result_.exitCode = m.dos.ExitCode();
        End(RunEnd::kExited, "");
        return;
    }
    const bool resumedElsewhere = r.cs != before.cs || r.ip != before.ip;  // a child's end
    cpu_->Write(r);
    if (reachedByJump && !resumedElsewhere) {
        // The entry's IRET, with the result flags of the service.
        cpu_->ReturnFromInterrupt();
        cpu_->SetFlags(uint16_t((cpu_->Flags() & ~kResultFlags) | (r.flags & kResultFlags)));
    }
    if (entry == 0x08 && !resumedElsewhere) {
        // The BIOS timer handler calls INT 1Ch on every tick.
        const uint16_t seg = m.VectorSegment(0x1C), off = m.VectorOffset(0x1C);
        uint8_t unused = 0;
        if (!m.IsFirmwareEntry(seg, off, unused)) cpu_->EnterInterrupt(seg, off);
    }
}

void Rig::ApplyFaults(uint8_t entry, const pc::CpuRegs& before, pc::CpuRegs& r, bool& handled) {
    if (entry != 0x21 || before.ah() != 0x48) return;
    ++allocationCalls_;
    if (allocationCalls_ != options_.failAllocation) return;
    r.set_ax(pc::Dos::kErrNotEnoughMemory);
    r.set_bx(machine_->dos.LargestFree());
    r.SetCarry(true);
    handled = true;
    if (Tracing(kTraceStage)) Line("fault", "allocation " + std::to_string(allocationCalls_) + " fails");
}

void Rig::TraceCall(uint8_t entry, const pc::CpuRegs& before, const pc::CpuRegs& after) {
    pc::Machine& m = *machine_;
    if (Tracing(kTraceInt))
        Line("int", Hex(entry, 2) + " " + Registers(before) + " -> " + Registers(after) +
                        " cf=" + (after.Carry() ? "1" : "0"));
    if (!Tracing(kTraceStage)) return;
    if (entry == 0x10 && before.ah() == 0x00) {
        Line("stage", "mode " + Hex(before.al() & 0x7F, 2));
    } else if (entry == 0x21) {
        switch (before.ah()) {
            case 0x3D: {
                std::string name;
                for (uint16_t i = 0; i < 128; ++i) {
                    const uint8_t c = m.Read8(pc::Machine::LinearOf(before.ds, uint16_t(before.dx() + i)));
                    if (!c) break;
                    name.push_back(char(c));
                }
                Line("stage", "open " + name + (after.Carry() ? " failed" : " handle " + std::to_string(after.ax())));
                break;
            }
            case 0x42:
                Line("stage", "seek handle " + std::to_string(before.bx()) + " " +
                                  std::to_string(uint32_t(before.cx()) << 16 | before.dx()) +
                                  (after.Carry() ? " failed" : ""));
                break;
            case 0x48:
                Line("stage", "allocate " + std::to_string(before.bx()) +
                                  (after.Carry() ? " failed largest " + std::to_string(after.bx())
                                                 : " at " + Hex(after.ax(), 4)));
                break;
            case 0x49: Line("stage", "free " + Hex(before.es, 4) + (after.Carry() ? " failed" : "")); break;
            case 0x55: Line("stage", "child-psp " + Hex(before.dx(), 4)); break;
            case 0x50: Line("stage", "psp " + Hex(before.bx(), 4)); break;
            case 0x00:
            case 0x4C:
                Line("stage", "exit " + std::to_string(before.ah() == 0x4C ? before.al() : 0) + " psp " +
                                  Hex(m.dos.CurrentPsp(), 4));
                break;
            default: break;
        }
    } else if (entry == 0x20) {
        Line("stage", "exit 0 psp " + Hex(m.dos.CurrentPsp(), 4));
    }
}

// ---- the run ----

void Rig::IdleToNextEvent() {
    const bool interruptsOn = waitingForKey_ || cpu_->InterruptsEnabled();
    if (irqPending_ && interruptsOn) {
        halted_ = waitingForKey_ = false;
        TakeInterrupt();
        return;
    }
    if (halted_ && !interruptsOn) {
        End(RunEnd::kStuck, "HLT with interrupts disabled at " + SegOff(cpu_->Cs(), cpu_->Ip()));
        return;
    }
    if (nextEventAt_ == kNever || nextEventAt_ <= now_) {
        End(RunEnd::kStuck, std::string(waitingForKey_ ? "waiting for a key" : "halted") +
                                " with nothing left to happen");
        return;
    }
    now_ = nextEventAt_;
    Sync();
}

void Rig::End(RunEnd end, const std::string& detail) {
    if (ended_) return;
    ended_ = true;
    result_.end = end;
    result_.detail = detail;
    if (end != RunEnd::kExited) endState_ = CaptureState();
    Line("end", std::string(RunEndName(end)) + " " + std::to_string(result_.exitCode) +
                    (detail.empty() ? "" : " " + detail));
}

void Rig::Stop(const std::string& why) { End(RunEnd::kStopped, why); }

void Rig::Line(const char* kind, const std::string& rest) {
    if (!trace) return;
    *trace << now_ << ' ' << kind << ' ' << rest << '\n';
}

RunResult Rig::Run() {
    const auto wallStart = std::chrono::steady_clock::now();
    std::string error;
    if (!Load(error)) {
        result_.end = RunEnd::kLoadFailed;
        result_.detail = error;
        return result_;
    }
    startState_ = CaptureState();
    fastPaths_ = options_.fastPaths && !Tracing(kTraceIn);
    Sync();
    while (!ended_) {
        if (now_ >= options_.timeLimit) {
            End(RunEnd::kTimeLimit, "at " + SegOff(cpu_->Cs(), cpu_->Ip()));
            break;
        }
        if (halted_ || waitingForKey_) {
            IdleToNextEvent();
            continue;
        }
        if (irqPending_ && cpu_->InterruptsEnabled()) {
            TakeInterrupt();
            continue;
        }
        switch (cpu_->Run()) {
            case Cpu::Stop::kRequested:
                if (ranAhead_) {
                    // The head of the loop run ahead is where the processor stopped.
                    cpu_->WriteGeneral(ranAheadRegs_);
                    ranAhead_ = false;
                }
                break;
            case Cpu::Stop::kInterrupt: Dispatch(cpu_->InterruptNumber(), false); break;
            case Cpu::Stop::kFirmware: {
                uint8_t entry = 0;
                if (machine_->IsFirmwareEntry(cpu_->Cs(), cpu_->Ip(), entry)) {
                    ServeFirmware(entry, false, true);
                } else {
                    End(RunEnd::kFault, "jump into the ROM at " + SegOff(cpu_->Cs(), cpu_->Ip()));
                }
                break;
            }
            case Cpu::Stop::kHalt: halted_ = true; break;
            case Cpu::Stop::kFault: End(RunEnd::kFault, cpu_->FaultText()); break;
        }
    }
    result_.virtualTime = now_;
    result_.instructions = cpu_->Instructions();
    result_.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return result_;
}

// ---- key scripts ----

namespace {

struct NamedKey {
    const char* name;
    uint8_t code;
    bool extended;
};

constexpr NamedKey kNamedKeys[] = {
    {"esc", 0x01, false},   {"enter", 0x1C, false}, {"space", 0x39, false}, {"tab", 0x0F, false},
    {"backspace", 0x0E, false}, {"f1", 0x3B, false}, {"f2", 0x3C, false},   {"f3", 0x3D, false},
    {"f4", 0x3E, false},    {"f5", 0x3F, false},    {"f6", 0x40, false},    {"f7", 0x41, false},
    {"f8", 0x42, false},    {"f9", 0x43, false},    {"f10", 0x44, false},   {"kp+", 0x4E, false},
    {"kp-", 0x4A, false},   {"up", 0x48, true},     {"down", 0x50, true},   {"left", 0x4B, true},
    {"right", 0x4D, true},  {"lshift", 0x2A, false}, {"alt", 0x38, false},  {"ctrl", 0x1D, false},
};

// Unshifted characters of scan code set 1.
const char kKeyRow[] = "\0\0" "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";

int CodeOfChar(char c) {
    if (c == ' ') return 0x39;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (int i = 2; i < int(sizeof kKeyRow) - 1; ++i)
        if (kKeyRow[i] == c && c != '\0') return i;
    return -1;
}

}  // namespace

bool ParseKeys(const std::string& text, std::vector<uint8_t>& codes, std::string& error) {
    auto tap = [&](uint8_t code, bool extended, int which) {  // which: 0 both, 1 press, 2 release
        if (which != 2) {
            if (extended) codes.push_back(0xE0);
            codes.push_back(code);
        }
        if (which != 1) {
            if (extended) codes.push_back(0xE0);
            codes.push_back(uint8_t(code | 0x80));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '~') {
            tap(0x1C, false, 0);
            continue;
        }
        if (c != '<') {
            const int code = CodeOfChar(c);
            if (code < 0) {
                error = std::string("no key for '") + c + "'";
                return false;
            }
            tap(uint8_t(code), false, 0);
            continue;
        }
        const size_t close = text.find('>', i);
        if (close == std::string::npos) {
            error = "unclosed <";
            return false;
        }
        std::string name = text.substr(i + 1, close - i - 1);
        i = close;
        int which = 0;
        if (name.size() > 1 && (name[0] == '+' || name[0] == '-') && name != "kp+" && name != "kp-") {
            which = name[0] == '+' ? 1 : 2;
            name = name.substr(1);
        }
        bool found = false;
        for (const NamedKey& k : kNamedKeys) {
            if (name == k.name) {
                tap(k.code, k.extended, which);
                found = true;
                break;
            }
        }
        if (found) continue;
        if (name.size() == 2 && std::isxdigit(uint8_t(name[0])) && std::isxdigit(uint8_t(name[1])) && which == 0) {
            codes.push_back(uint8_t(std::strtoul(name.c_str(), nullptr, 16)));
            continue;
        }
        error = "unknown key <" + name + ">";
        return false;
    }
    return true;
}

}  // namespace rig
