// The platform layer over the device models: the demo's code, compiled for Linux, drives a
// pc::Machine. See host_machine.h for the rules of time, interrupts and the data segment.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/host_machine.h"
#include "platform/platform.h"

namespace plat::host {
namespace {

// Carries out the platform calls on a simulated PC, keeping the processor's side, such as the
// interrupt flag, FS and GS, in one State. Far accesses and firmware calls first pass through
// Tick, which advances virtual time and lets DeliverPending run waiting interrupts through
// Dispatch. NearOffset gives host objects windows in the data segment, and NearTarget leads far
// accesses there back to the objects. DOS and BIOS calls fill registers from Regs, pass near
// buffers through a scratch area and reach the firmware models through Int. Reset replaces the
// machine but leaves registered handlers in place.
constexpr uint16_t kHandlerSegment = 0xE800;      // where registered handler bodies "live"
// Handler n answers at offset n × 0x10, so the fourth one registered lives at E800:0030.
constexpr uint16_t kHandlerSpacing = 0x10;
constexpr uint16_t kProgramParagraphs = 0x1000;   // one 64 KB data segment behind the prefix
// Each near object handed out gets a 2 KB window (a palette, a table) in the data segment.
constexpr uint16_t kNearBase = 0x0100, kNearSpacing = 0x0800;
// The area ends exactly with the segment, 0xF000 + 0x1000 = 0x10000, and NearOffset keeps its
// windows below it.
constexpr uint16_t kScratch = 0xF000, kScratchSize = 0x1000;  // for near buffers DOS must see
constexpr uint16_t kFlagInterrupt = 0x0200;
constexpr uint8_t kInt1C = 0x1C, kIntDos = 0x21, kIntVideo = 0x10, kIntKeyboard = 0x16;

// One of the two body pointers is set and the other null: Dispatch runs irq bodies, CallInt1C runs
// service bodies.
struct Handler {
    std::string name;
    void (*irq)();
    void (*service)(IsrRegs&);
};

struct NearObject {
    uint16_t offset;
    uint8_t* host;
};

struct State {
    std::unique_ptr<pc::Machine> machine;
    bool interruptFlag = true;
    uint16_t fs = 0, gs = 0;
    uint16_t psp = 0, dataSeg = 0;
    uint64_t delivered = 0;
    CpuKind cpu = CpuKind::k386Real;
    std::map<const void*, uint16_t> nearByPointer;
    std::vector<NearObject> nearObjects;  // sorted by offset (appended in order)
    int depth = 0;
    // Borrowed from the test, which must keep the vector alive until it sets another log or calls
    // Reset.
    std::vector<PortAccess>* portLog = nullptr;
    pc::Nanos keyWaitLimit = 2 * pc::kNanosPerSecond;
    pc::Nanos keyWaitSince = 0;
    bool keyWaiting = false;
};

// Registered handlers outlive machines: their bodies are fixed, their addresses too.
std::vector<Handler>& Handlers() {
    static std::vector<Handler> h;
    return h;
}

// Gives the state without making a machine. Reset needs this, because S would call Reset again
// while there is no machine.
State& Raw() {
    static State s;
    return s;
}

// The platform's state, with a machine made on first use.
State& S() {
    State& s = Raw();
    if (!s.machine) Reset();
    return s;
}

void Dispatch(uint8_t vector);

void DeliverPending() {
    State& s = S();
    // Flag and controller are looked at again after each handler, since more requests may be
    // waiting. Inside a handler the flag is clear, so nested calls return at once unless the body
    // enables interrupts.
    while (s.interruptFlag) {
        int v = s.machine->PendingVector();
        if (v < 0) return;
        s.machine->Acknowledge();
        ++s.delivered;
        Dispatch(uint8_t(v));
    }
}

void Tick(pc::Nanos ns) {
    State& s = S();
    // Time moves first, so a request raised in this step is handled before the caller's access
    // takes place.
    s.machine->Advance(ns);
    DeliverPending();
}

// Turns a far address back into a registration index: offset 0x0030 gives 3, offset 0x0035 gives
// null. The pointer holds only until the next registration, which may move the vector's storage.
const Handler* HandlerAt(uint16_t seg, uint16_t off) {
    if (seg != kHandlerSegment || off % kHandlerSpacing) return nullptr;
    size_t index = off / kHandlerSpacing;
    return index < Handlers().size() ? &Handlers()[index] : nullptr;
}

void Dispatch(uint8_t vector) {
    State& s = S();
    // The address is read from the machine's own table at each interrupt, so a vector the program
    // has just changed takes effect with the next one.
    uint16_t seg = s.machine->VectorSegment(vector), off = s.machine->VectorOffset(vector);
    bool saved = s.interruptFlag;
    s.interruptFlag = false;  // an interrupt gate clears IF; IRET gives it back
    ++s.depth;
    if (const Handler* h = HandlerAt(seg, off); h && h->irq) {
        const uint16_t fs = s.fs, gs = s.gs;  // the DOS entry saves them too
        h->irq();
        s.fs = fs;
        s.gs = gs;
    } else if (uint8_t fw = 0; s.machine->IsFirmwareEntry(seg, off, fw)) {
        // A hardware interrupt carries no arguments, so the firmware gets a fresh register set and
        // its results are dropped.
        pc::CpuRegs r;
        s.machine->Serve(fw, r);
    } else {
        // The state is put back before the throw, so a test that catches the error finds the
        // interrupt flag as it was.
        --s.depth;
        s.interruptFlag = saved;
        throw std::logic_error("interrupt " + std::to_string(vector) +
                               " points at code the host cannot run (" + std::to_string(seg) +
                               ":" + std::to_string(off) + ")");
    }
    --s.depth;
    s.interruptFlag = saved;
}

uint32_t Lin(uint16_t seg, uint16_t off) { return pc::Machine::LinearOf(seg, off); }

// A near object reached through the data segment, or null for plain machine memory.
uint8_t* NearTarget(uint16_t seg, uint16_t off) {
    State& s = S();
    if (seg != s.dataSeg || off < kNearBase) return nullptr;
    // Searching from the highest offset down, the first object at or below off is the only one
    // whose window can hold it. With windows at 0x0100 and 0x0900, offset 0x0905 is byte 5 of the
    // second object. Offsets beyond the last window, the scratch area among them, belong to
    // machine memory.
    for (auto it = s.nearObjects.rbegin(); it != s.nearObjects.rend(); ++it)
        if (it->offset <= off) return off - it->offset < kNearSpacing ? it->host + (off - it->offset) : nullptr;
    return nullptr;
}

uint8_t Peek(uint16_t seg, uint16_t off) {
    // Interrupts run before the read, so a loop polling a flag sees what a handler has just
    // written to it.
    Tick(kFarAccess_ns);
    if (uint8_t* p = NearTarget(seg, off)) return *p;
    return S().machine->Read8(Lin(seg, off));
}

void Poke(uint16_t seg, uint16_t off, uint8_t v) {
    Tick(kFarAccess_ns);
    if (uint8_t* p = NearTarget(seg, off)) {
        *p = v;
        return;
    }
    S().machine->Write8(Lin(seg, off), v);
}

// Words and doublewords little-endian, each byte its own access; offsets wrap in the segment.
uint16_t Peek16(uint16_t seg, uint16_t off) {
    // With interrupts on, a handler can run between the two bytes; a word that a handler also
    // changes must be read with them off.
    return uint16_t(Peek(seg, off) | (Peek(seg, uint16_t(off + 1)) << 8));
}
uint32_t Peek32(uint16_t seg, uint16_t off) {
    return Peek16(seg, off) | (uint32_t(Peek16(seg, uint16_t(off + 2))) << 16);
}
void Poke16(uint16_t seg, uint16_t off, uint16_t v) {
    Poke(seg, off, uint8_t(v));
    Poke(seg, uint16_t(off + 1), uint8_t(v >> 8));
}
void Poke32(uint16_t seg, uint16_t off, uint32_t v) {
    Poke16(seg, off, uint16_t(v));
    Poke16(seg, uint16_t(off + 2), uint16_t(v >> 16));
}

pc::CpuRegs Regs() {
    pc::CpuRegs r;
    // Near offsets count from the data segment, so DS and ES start there and a call changes them
    // only for a far pointer.
    r.ds = r.es = S().dataSeg;
    r.flags = uint16_t(0x0002 | (S().interruptFlag ? kFlagInterrupt : 0));
    return r;
}

// Goes straight to service n without looking at the vector table, unlike CallInt1C. Results and
// flags come back in r.
void Int(uint8_t n, pc::CpuRegs& r) {
    Tick(pc::kPortAccess_ns);
    S().machine->Serve(n, r);
}

// Writes machine RAM directly, at no cost in virtual time. Callers keep n within kScratchSize, and
// the contents last only until the next use of the area.
uint16_t PutScratch(const void* data, size_t n) {
    uint8_t* ram = S().machine->Ram();
    std::memcpy(ram + Lin(S().dataSeg, kScratch), data, n);
    return kScratch;
}

}  // namespace

void Reset(const pc::MachineConfig& config) {
    State& s = Raw();
    s.machine = std::make_unique<pc::Machine>(config);
    s.interruptFlag = true;
    s.fs = s.gs = 0;
    s.delivered = 0;
    s.depth = 0;
    s.portLog = nullptr;
    s.cpu = CpuKind::k386Real;
    s.keyWaitLimit = 2 * pc::kNanosPerSecond;
    s.keyWaiting = false;
    // Objects from an earlier test may be gone, so no window onto them may survive.
    s.nearByPointer.clear();
    s.nearObjects.clear();
    s.psp = s.machine->dos.CreateHostProgram(kProgramParagraphs);
    if (!s.psp) throw std::runtime_error("host platform: no memory for the program");
    // The prefix takes 256 bytes, which is 0x10 paragraphs: a prefix at 0x1000 puts the data
    // segment at 0x1010.
    s.dataSeg = uint16_t(s.psp + 0x10);
}

pc::Machine& Machine() { return *S().machine; }
bool InterruptsEnabled() { return S().interruptFlag; }
uint64_t InterruptsDelivered() { return S().delivered; }
uint16_t ProgramPsp() { return S().psp; }
void SetCpuKind(CpuKind kind) { S().cpu = kind; }
void SetKeyWaitLimit(pc::Nanos ns) { S().keyWaitLimit = ns; }

namespace {
// Called with the outcome of every key test or read: a run of misses longer than the limit
// means the test gave the program too few keys.
void NoteKeyWait(bool gotKey) {
    State& s = S();
    if (gotKey) {
        s.keyWaiting = false;
        return;
    }
    // The first miss only starts the clock. With a limit of 2 s and a first miss at 5 s, the first
    // miss later than 7 s throws, even if the program did other work in between.
    if (!s.keyWaiting) {
        s.keyWaiting = true;
        s.keyWaitSince = s.machine->Now();
    } else if (s.machine->Now() - s.keyWaitSince > s.keyWaitLimit) {
        // Cleared before the throw, so a test that catches the timeout begins its next wait from
        // zero.
        s.keyWaiting = false;
        throw KeyWaitTimeout{};
    }
}
}  // namespace

void SetPortLog(std::vector<PortAccess>* log) { S().portLog = log; }

void Idle(pc::Nanos ns) {
    State& s = S();
    const pc::Nanos end = s.machine->Now() + ns;
    while (s.machine->Now() < end) {
        pc::Nanos next = s.machine->NextEventAt();
        // Stepping from event to event lets each interrupt arrive at its own time. When the next
        // event is not in the future, one port access of time is added instead, so the loop always
        // moves on.
        pc::Nanos step = next > s.machine->Now() ? next : s.machine->Now() + pc::kPortAccess_ns;
        s.machine->AdvanceTo(step < end ? step : end);
        DeliverPending();
    }
}

FarPtr RegisterIrq(const char* name, void (*body)()) {
    auto& h = Handlers();
    h.push_back({name, body, nullptr});
    // The address is derived from the position in the list, so entries must not be removed or
    // reordered: vectors and the handlers' Vector functions keep the address they were given.
    return FarPtr{uint16_t((h.size() - 1) * kHandlerSpacing), kHandlerSegment};
}

FarPtr RegisterService(const char* name, void (*body)(IsrRegs&)) {
    auto& h = Handlers();
    h.push_back({name, nullptr, body});
    return FarPtr{uint16_t((h.size() - 1) * kHandlerSpacing), kHandlerSegment};
}

}  // namespace plat::host

namespace plat {
using namespace plat::host;

uint8_t In8(uint16_t port) {
    uint8_t v = S().machine->In8(port);
    // Logged before delivery, so the port accesses of a handler that runs now follow this one in
    // the log.
    if (S().portLog) S().portLog->push_back({port, v, false});
    DeliverPending();
    return v;
}
void Out8(uint16_t port, uint8_t value) {
    S().machine->Out8(port, value);
    if (S().portLog) S().portLog->push_back({port, value, true});
    DeliverPending();
}
uint16_t In16(uint16_t port) { return uint16_t(In8(port) | (In8(uint16_t(port + 1)) << 8)); }
void Out16(uint16_t port, uint16_t value) {
    // The low byte goes first, to the lower port. Out16(0x3C4, 0x0F02) thus writes index 2 and
    // then its data 0x0F to 0x3C5, the order a VGA index and data pair needs.
    Out8(port, uint8_t(value));
    Out8(uint16_t(port + 1), uint8_t(value >> 8));
}

void DisableInterrupts() { S().interruptFlag = false; }
void EnableInterrupts() {
    S().interruptFlag = true;
    // Requests held back while the flag was clear run here, before the caller's next statement.
    DeliverPending();
}
uint16_t SaveFlagsDisable() {
    uint16_t f = uint16_t(0x0002 | (S().interruptFlag ? 0x0200 : 0));
    S().interruptFlag = false;
    return f;
}
void RestoreFlags(uint16_t flags) {
    // Only bit 9 counts: 0x0202 turns interrupts on, while 0x0002 leaves them off and the call
    // below then delivers nothing.
    S().interruptFlag = flags & 0x0200;
    DeliverPending();
}

void SetFs(uint16_t seg) { S().fs = seg; }
void SetGs(uint16_t seg) { S().gs = seg; }
uint8_t FsRead8(uint16_t off) { return Peek(S().fs, off); }
uint16_t FsRead16(uint16_t off) { return Peek16(S().fs, off); }
uint32_t FsRead32(uint16_t off) { return Peek32(S().fs, off); }
void FsWrite8(uint16_t off, uint8_t v) { Poke(S().fs, off, v); }
void FsWrite16(uint16_t off, uint16_t v) { Poke16(S().fs, off, v); }
void FsWrite32(uint16_t off, uint32_t v) { Poke32(S().fs, off, v); }
uint8_t GsRead8(uint16_t off) { return Peek(S().gs, off); }
uint16_t GsRead16(uint16_t off) { return Peek16(S().gs, off); }
uint32_t GsRead32(uint16_t off) { return Peek32(S().gs, off); }
void GsWrite8(uint16_t off, uint8_t v) { Poke(S().gs, off, v); }
void GsWrite16(uint16_t off, uint16_t v) { Poke16(S().gs, off, v); }
void GsWrite32(uint16_t off, uint32_t v) { Poke32(S().gs, off, v); }

uint8_t FarRead8(uint16_t seg, uint16_t off) { return Peek(seg, off); }
uint16_t FarRead16(uint16_t seg, uint16_t off) { return Peek16(seg, off); }
void FarWrite8(uint16_t seg, uint16_t off, uint8_t v) { Poke(seg, off, v); }
void FarWrite16(uint16_t seg, uint16_t off, uint16_t v) { Poke16(seg, off, v); }
void FarCopy(uint16_t dstSeg, uint16_t dstOff, uint16_t srcSeg, uint16_t srcOff, uint16_t count) {
    // Offsets are cut to 16 bits and wrap within their segments. Each byte is written before the
    // next is read, so overlapping ranges behave as in the DOS build's upward copy.
    for (uint32_t i = 0; i < count; ++i)
        Poke(dstSeg, uint16_t(dstOff + i), Peek(srcSeg, uint16_t(srcOff + i)));
}
void FarFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
    for (uint32_t i = 0; i < count; ++i) Poke(seg, uint16_t(off + i), value);
}
void CopyToFar(uint16_t seg, uint16_t off, const void* src, uint16_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    // The source is read through its host pointer, so it uses up no near window.
    for (uint32_t i = 0; i < count; ++i) Poke(seg, uint16_t(off + i), p[i]);
}
void CopyFromFar(void* dst, uint16_t seg, uint16_t off, uint16_t count) {
    uint8_t* p = static_cast<uint8_t*>(dst);
    for (uint32_t i = 0; i < count; ++i) p[i] = Peek(seg, uint16_t(off + i));
}

uint16_t DataSegment() { return S().dataSeg; }
uint16_t NearOffset(const void* p) {
    State& s = S();
    auto it = s.nearByPointer.find(p);
    // A pointer keeps its offset until Reset. The look-up is by exact address, so a pointer into
    // the middle of a known object gets a window of its own.
    if (it != s.nearByPointer.end()) return it->second;
    uint32_t off = kNearBase + uint32_t(s.nearObjects.size()) * kNearSpacing;
    // The 29th object starts at 0xE100 and its window ends at 0xE8FF. A 30th would reach 0xF0FF,
    // inside the scratch area, and is refused.
    if (off + kNearSpacing > kScratch) throw std::length_error("host platform: too many near objects");
    s.nearObjects.push_back({uint16_t(off), static_cast<uint8_t*>(const_cast<void*>(p))});
    s.nearByPointer[p] = uint16_t(off);
    return uint16_t(off);
}
// The same segment that RegisterIrq and RegisterService put into the addresses they hand out.
uint16_t CodeSegment() { return kHandlerSegment; }

FarPtr DosGetVector(uint8_t n) {
    pc::CpuRegs r = Regs();
    r.set_ax(uint16_t(0x3500 | n));
    Int(kIntDos, r);
    return FarPtr{r.bx(), r.es};
}
void DosSetVector(uint8_t n, FarPtr handler) {
    pc::CpuRegs r = Regs();
    r.set_ax(uint16_t(0x2500 | n));
    r.ds = handler.seg;
    r.set_dx(handler.off);
    Int(kIntDos, r);
}
bool DosOpenRead(const char* zname, uint16_t& handle) {
    size_t n = std::strlen(zname);
    // A longer name is cut to 4095 characters, so that it fits the scratch area together with its
    // terminator.
    if (n >= kScratchSize) n = kScratchSize - 1;
    std::vector<char> z(zname, zname + n);
    z.push_back('\0');
    pc::CpuRegs r = Regs();
    r.set_ax(0x3D00);
    r.set_dx(PutScratch(z.data(), z.size()));
    Int(kIntDos, r);
    if (r.Carry()) return false;
    handle = r.ax();
    return true;
}
bool DosSeek(uint16_t handle, uint32_t pos) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x4200);
    r.set_bx(handle);
    r.set_cx(uint16_t(pos >> 16));
    r.set_dx(uint16_t(pos));
    Int(kIntDos, r);
    return !r.Carry();
}
bool DosRead(uint16_t handle, uint16_t seg, uint16_t off, uint16_t count, uint16_t& got) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x3F00);
    r.set_bx(handle);
    r.set_cx(count);
    r.ds = seg;
    r.set_dx(off);
    Int(kIntDos, r);
    if (r.Carry()) return false;
    got = r.ax();
    return true;
}
bool DosReadNear(uint16_t handle, void* dst, uint16_t count, uint16_t& got) {
    // Through the scratch window, piece by piece; a short piece is the end of the file.
    uint8_t* out = static_cast<uint8_t*>(dst);
    got = 0;
    // A count of 10000 goes as 4096, 4096 and 1808 bytes. If a later piece fails, the result is
    // false but got still tells how much was copied.
    while (got < count) {
        uint16_t piece = uint16_t(std::min<uint32_t>(count - got, kScratchSize));
        uint16_t n = 0;
        if (!DosRead(handle, S().dataSeg, kScratch, piece, n)) return false;
        std::memcpy(out + got, S().machine->Ram() + Lin(S().dataSeg, kScratch), n);
        got = uint16_t(got + n);
        if (n < piece) break;
    }
    return true;
}
bool DosClose(uint16_t handle) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x3E00);
    r.set_bx(handle);
    Int(kIntDos, r);
    return !r.Carry();
}
bool DosAllocate(uint16_t paragraphs, uint16_t& seg, uint16_t& largest) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x4800);
    r.set_bx(paragraphs);
    Int(kIntDos, r);
    if (r.Carry()) {
        // On failure BX holds the largest free block in paragraphs, and seg is left alone.
        largest = r.bx();
        return false;
    }
    seg = r.ax();
    return true;
}
bool DosFreeSeg(uint16_t seg) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x4900);
    r.es = seg;
    Int(kIntDos, r);
    return !r.Carry();
}
bool DosResize(uint16_t seg, uint16_t paragraphs, uint16_t& largest) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x4A00);
    r.es = seg;
    r.set_bx(paragraphs);
    Int(kIntDos, r);
    if (r.Carry()) largest = r.bx();
    return !r.Carry();
}
void DosWriteConsole(const char* text, uint16_t length) {
    for (uint16_t done = 0; done < length;) {
        // A length of 5000 is written as 4096 and then 904 bytes, each piece replacing the last
        // one in the scratch area.
        uint16_t piece = uint16_t(std::min<uint32_t>(length - done, kScratchSize));
        pc::CpuRegs r = Regs();
        r.set_ax(0x4000);
        r.set_bx(1);
        r.set_cx(piece);
        r.set_dx(PutScratch(text + done, piece));
        Int(kIntDos, r);
        done = uint16_t(done + piece);
    }
}
void DosWriteString(const char* dollarTerminated) {
    // The scan ends at '$' or at 4095 characters, not at a zero byte; that leaves room for the '$'
    // added afterwards.
    size_t n = 0;
    while (n + 1 < kScratchSize && dollarTerminated[n] != '$') ++n;
    std::vector<char> text(dollarTerminated, dollarTerminated + n);
    text.push_back('$');
    pc::CpuRegs r = Regs();
    r.set_ax(0x0900);
    r.set_dx(PutScratch(text.data(), text.size()));
    Int(kIntDos, r);
}
void DosCreatePsp(uint16_t seg, uint16_t memTop) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x5500);
    r.set_dx(seg);
    r.set_si(memTop);
    Int(kIntDos, r);
}
void DosSetPsp(uint16_t seg) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x5000);
    r.set_bx(seg);
    Int(kIntDos, r);
}
uint16_t DosGetPsp() {
    pc::CpuRegs r = Regs();
    r.set_ax(0x6200);
    Int(kIntDos, r);
    return r.bx();
}
void DosExit(uint8_t code) {
    pc::CpuRegs r = Regs();
    r.set_ax(uint16_t(0x4C00 | code));
    Int(kIntDos, r);
    // The program must not continue after its exit call, so the exception unwinds it back to the
    // test.
    throw ProgramExit{code};
}

void BiosSetMode(uint8_t mode) {
    pc::CpuRegs r = Regs();
    r.set_ax(mode);
    Int(kIntVideo, r);
}
void BiosSetAttrPalette(const uint8_t* table17) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x1002);
    // The table holds the 16 palette registers followed by the border colour, hence 17 bytes.
    r.set_dx(PutScratch(table17, 17));
    Int(kIntVideo, r);
}
void BiosSetDacBlock(uint8_t first, uint16_t count, uint16_t seg, uint16_t off) {
    pc::CpuRegs r = Regs();
    r.set_ax(0x1012);
    r.set_bx(first);
    r.set_cx(count);
    r.es = seg;
    r.set_dx(off);
    Int(kIntVideo, r);
}
bool BiosKeyAvailable() {
    pc::CpuRegs r = Regs();
    r.set_ax(0x0100);
    Int(kIntKeyboard, r);
    // A set zero flag means no key is waiting. Each outcome goes to NoteKeyWait, so a loop polling
    // this function cannot run forever.
    bool available = !(r.flags & pc::CpuRegs::kZero);
    NoteKeyWait(available);
    return available;
}
uint16_t BiosReadKey() {
    for (;;) {
        pc::CpuRegs r = Regs();
        r.set_ax(0x0000);
        Int(kIntKeyboard, r);
        bool got = !S().machine->bios.lastCallBlocked;
        NoteKeyWait(got);
        if (got) return r.ax();
        bool saved = S().interruptFlag;
        S().interruptFlag = true;  // the BIOS waits with interrupts enabled
        // When the buffer is empty, a millisecond of virtual time passes and the read is tried
        // again. Interrupts are on meanwhile so that a keyboard interrupt can bring a key.
        Idle(pc::kNanosPerSecond / 1000);
        S().interruptFlag = saved;
    }
}

uint16_t ProbeFlags(uint16_t image) {
    constexpr uint16_t kWritable = 0x0FD5, kHigh = 0xF000, kNtIopl = 0x7000, kAlwaysOne = 0x0002;
    // For an image of 0x7000 the 8086 gives 0xF002, the 286 gives 0x0002 and both 386 kinds give
    // 0x7002; an image of 0 gives 0xF002 on the 8086 and 0x0002 on the others.
    uint16_t f = uint16_t((image & kWritable) | kAlwaysOne);
    switch (S().cpu) {
        case CpuKind::k8086: return uint16_t(f | kHigh);         // bits 12..15 stuck at 1
        case CpuKind::k286: return f;                             // stuck at 0 in real mode
        case CpuKind::k386Real:
        case CpuKind::k386Virtual86: return uint16_t(f | (image & kNtIopl));
    }
    return f;
}
uint16_t ReadMsw() {
    constexpr uint16_t kPe = 0x0001, kEt = 0x0010;
    // The PE bit separates the two 386 kinds, which ProbeFlags answers alike: 0x0011 in virtual-86
    // mode, 0x0010 otherwise.
    return S().cpu == CpuKind::k386Virtual86 ? uint16_t(kEt | kPe) : kEt;
}

void CallInt1C(ServiceRegs& r) {
    State& s = S();
    Tick(pc::kPortAccess_ns);
    uint16_t seg = s.machine->VectorSegment(kInt1C), off = s.machine->VectorOffset(kInt1C);
    if (const Handler* h = HandlerAt(seg, off); h && h->service) {
        bool saved = s.interruptFlag;
        s.interruptFlag = false;
        // Only AX and DX go to the body and come back, and BX and ES then receive the data
        // segment, matching the DOS service entry. CX, SI, DI and BP keep the caller's values.
        IsrRegs regs{r.ax, r.dx};
        h->service(regs);
        s.interruptFlag = saved;
        r.ax = regs.ax;
        r.dx = regs.dx;
        r.bx = r.es = s.dataSeg;
        // Requests that arose while the body ran with the flag clear are delivered now, if the
        // caller had interrupts on.
        DeliverPending();
        return;
    }
    uint8_t fw = 0;
    if (s.machine->IsFirmwareEntry(seg, off, fw)) {
        // The firmware works on a separate register set, so r returns exactly as the caller filled
        // it when no service is installed.
        pc::CpuRegs cr = Regs();
        s.machine->Serve(fw, cr);
        return;
    }
    throw std::logic_error("INT 1Ch points at code the host cannot run");
}

}  // namespace plat
