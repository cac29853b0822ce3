// The DOS model: memory-control-block chain, prefixes, files of one directory, vectors,
// termination. Everything a program can see (MCBs, prefixes, vectors) lives in the
// machine's RAM in DOS's own layout, so programs that walk or patch it see what DOS shows.
#include "pc/dos.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/machine.h"

namespace pc {

namespace {
// Memory control block fields.
constexpr uint16_t kMcbType = 0, kMcbOwner = 1, kMcbSize = 3, kMcbName = 8;
constexpr char kMcbMiddle = 'M', kMcbLast = 'Z';
// Program segment prefix fields.
constexpr uint16_t kPspInt20 = 0x00, kPspMemTop = 0x02, kPspTerminate = 0x0A,
                   kPspBreak = 0x0E, kPspCritical = 0x12, kPspParent = 0x16,
                   kPspHandles = 0x18, kPspEnvironment = 0x2C, kPspSavedStack = 0x2E,
                   kPspHandleCount = 0x32, kPspHandlePointer = 0x34, kPspDosCall = 0x50,
                   kPspTail = 0x80;
constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kOwnerDos = 0x0008;  // DOS's own blocks, until a loader hands them over
constexpr uint8_t kHandleUnused = 0xFF;
constexpr uint16_t kEnvParagraphs = 4;
constexpr uint8_t kVectorTerminate = 0x22, kVectorBreak = 0x23, kVectorCritical = 0x24;
constexpr size_t kMaxName = 255;

std::string Upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

Dos::Dos(Machine& m) : m_(m) {}

Dos::~Dos() {
    for (auto& f : files_)
        if (f.f) std::fclose(f.f);
}

int Dos::OpenFiles() const {
    return int(std::count_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.f != nullptr; }));
}

// A kilobyte is 64 paragraphs: 640 KB gives 40960, segment A000h, the first one past conventional
// memory.
uint16_t Dos::MemoryTop() const { return uint16_t(m_.config.conventionalKb * 64); }

// Writes the type, owner and size; the name bytes keep what was there, which is why Allocate
// clears them itself.
void Dos::WriteMcb(uint16_t seg, char type, uint16_t owner, uint16_t paras) {
    uint32_t a = uint32_t(seg) << 4;
    m_.Write8(a + kMcbType, uint8_t(type));
    m_.Write16(a + kMcbOwner, owner);
    m_.Write16(a + kMcbSize, paras);
}

void Dos::SetMcbName(uint16_t mcb, const std::string& name) {
    uint32_t a = (uint32_t(mcb) << 4) + kMcbName;
    // Shorter names are padded with zeros and longer ones cut at 8, so a full-length name has no
    // terminator.
    for (int i = 0; i < 8; ++i) m_.Write8(a + i, i < int(name.size()) ? uint8_t(name[i]) : 0);
}

void Dos::Boot() {
    for (auto& f : files_)
        if (f.f) std::fclose(f.f);
    // The large reference count keeps closes from bringing the console entries down to zero, so
    // slots 0 to 2 are not handed to an opened file.
    files_.assign(3, OpenFile{nullptr, true, 1 << 20});  // CON for stdin, stdout, stderr
    // One free block covers the memory above its own header; the -1 is the paragraph that header
    // takes.
    WriteMcb(kFirstMcbSegment, kMcbLast, 0, uint16_t(MemoryTop() - kFirstMcbSegment - 1));
    currentPsp_ = firstPsp_ = 0;
    terminated_ = false;
    exitCode_ = 0;
}

// Walks the chain as it stands in RAM, since a program may have edited it; the next header sits at
// segment + size + 1. The walk stops at the first type other than 'M', at the top of memory or
// after 4096 blocks, so a damaged chain still ends and ChainValid can judge it. The list is a
// snapshot: later WriteMcb calls do not show in it.
std::vector<McbInfo> Dos::Chain() const {
    std::vector<McbInfo> chain;
    uint32_t seg = kFirstMcbSegment;
    while (seg < MemoryTop() && chain.size() < 4096) {
        uint32_t a = seg << 4;
        McbInfo info{uint16_t(seg), char(m_.Ram()[a + kMcbType]),
                     uint16_t(m_.Ram()[a + kMcbOwner] | (m_.Ram()[a + kMcbOwner + 1] << 8)),
                     uint16_t(m_.Ram()[a + kMcbSize] | (m_.Ram()[a + kMcbSize + 1] << 8))};
        chain.push_back(info);
        if (info.type != kMcbMiddle) break;
        seg += info.paragraphs + 1u;
    }
    return chain;
}

// Besides the letters, the last block must end exactly at the top of memory, which catches a
// changed size that still happens to lead to a 'Z'.
bool Dos::ChainValid() const {
    auto chain = Chain();
    if (chain.empty() || chain.back().type != kMcbLast) return false;
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (chain[i].type != kMcbMiddle) return false;
    return uint32_t(chain.back().segment) + chain.back().paragraphs + 1 == MemoryTop();
}

// Merging regains the second block's header: free blocks of 10 and 5 paragraphs become one of 16.
// The index stays put after a merge, so a longer run collapses into one block. The second block's
// type is inherited, which keeps 'Z' at the end. Callers check ChainValid first.
void Dos::Coalesce() {
    auto chain = Chain();
    for (size_t i = 0; i + 1 < chain.size();) {
        if (chain[i].owner == 0 && chain[i + 1].owner == 0) {
            uint16_t merged = uint16_t(chain[i].paragraphs + chain[i + 1].paragraphs + 1);
            WriteMcb(chain[i].segment, chain[i + 1].type, 0, merged);
            chain[i].paragraphs = merged;
            chain[i].type = chain[i + 1].type;
            chain.erase(chain.begin() + long(i) + 1);
        } else {
            ++i;
        }
    }
}

uint16_t Dos::LargestFree() const {
    // Free neighbours count as one block, as DOS would merge them on the next allocation.
    uint32_t best = 0, run = 0;
    bool inRun = false;
    for (const auto& b : Chain()) {
        if (b.owner == 0) {
            run = inRun ? run + b.paragraphs + 1 : b.paragraphs;
            inRun = true;
            best = std::max(best, run);
        } else {
            inRun = false;
        }
    }
    return uint16_t(std::min<uint32_t>(best, 0xFFFF));
}

// First fit: takes the lowest free block that is large enough and returns the segment after its
// header. largest is set before the search, so a request too big for memory doubles as a query for
// the largest block. On a broken chain it is 0 and no block is handed out.
bool Dos::Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& seg, uint16_t& largest,
                   uint16_t& err) {
    // A one-shot test hook: a type byte of 0 in the first header makes the ChainValid check below
    // fail.
    if (faults.corruptChainOnNextAlloc) {
        faults.corruptChainOnNextAlloc = false;
        m_.Write8(uint32_t(kFirstMcbSegment) << 4, 0);
    }
    if (!ChainValid()) {
        err = kErrArenaTrashed;
        largest = 0;
        return false;
    }
    Coalesce();
    largest = LargestFree();
    for (const auto& b : Chain()) {
        if (b.owner != 0 || b.paragraphs < paragraphs) continue;
        if (b.paragraphs > paragraphs) {
            // The remainder needs a header of its own. Taking 40h from a block of 100h at 1000h
            // puts a free block of BFh at 1041h and returns 1001h; the end stays at 1101h. A
            // single spare paragraph leaves a free block of size 0. The remainder takes over the
            // old type, so a 'Z' moves to it.
            uint16_t rest = uint16_t(b.segment + 1 + paragraphs);
            WriteMcb(rest, b.type, 0, uint16_t(b.paragraphs - paragraphs - 1));
            WriteMcb(b.segment, kMcbMiddle, owner, paragraphs);
        } else {
            WriteMcb(b.segment, b.type, owner, paragraphs);
        }
        SetMcbName(b.segment, "");
        seg = uint16_t(b.segment + 1);
        return true;
    }
    err = kErrNotEnoughMemory;
    return false;
}

// The block must start exactly at seg and still have an owner, so freeing it twice fails.
// Neighbours are not merged here; the next Allocate or Resize does that. The chain is checked only
// when nothing matched, to pick the error code.
bool Dos::Free(uint16_t seg, uint16_t& err) {
    for (const auto& b : Chain()) {
        if (uint16_t(b.segment + 1) == seg && b.owner != 0) {
            WriteMcb(b.segment, b.type, 0, b.paragraphs);
            return true;
        }
    }
    err = ChainValid() ? kErrInvalidBlock : kErrArenaTrashed;
    return false;
}

// Grows or shrinks in place without moving the block. After Coalesce at most one free block can
// follow directly, and its size plus its header counts as room: 20h with a free 10h behind it can
// reach 31h. If that is too little, the block keeps its size and largest reports the limit.
bool Dos::Resize(uint16_t seg, uint16_t paragraphs, uint16_t& largest, uint16_t& err) {
    if (!ChainValid()) {
        err = kErrArenaTrashed;
        return false;
    }
    Coalesce();
    auto chain = Chain();
    for (size_t i = 0; i < chain.size(); ++i) {
        const auto& b = chain[i];
        if (uint16_t(b.segment + 1) != seg || b.owner == 0) continue;
        uint32_t avail = b.paragraphs;
        bool nextFree = i + 1 < chain.size() && chain[i + 1].owner == 0;
        if (nextFree) avail += chain[i + 1].paragraphs + 1u;
        if (paragraphs > avail) {
            largest = uint16_t(std::min<uint32_t>(avail, 0xFFFF));
            err = kErrNotEnoughMemory;
            return false;
        }
        char lastType = nextFree ? chain[i + 1].type : b.type;
        if (paragraphs == avail) {
            WriteMcb(b.segment, lastType, b.owner, paragraphs);
        } else if (paragraphs < avail) {
            // What is left becomes one free block that swallows the free neighbour's header:
            // cutting 20h down to 8 with a free 10h behind it gives 31h - 8 - 1 = 28h.
            WriteMcb(uint16_t(b.segment + 1 + paragraphs), lastType, 0,
                     uint16_t(avail - paragraphs - 1));
            WriteMcb(b.segment, kMcbMiddle, b.owner, paragraphs);
        }
        return true;
    }
    err = kErrInvalidBlock;
    return false;
}

void Dos::FreeOwnedBy(uint16_t psp) {
    for (const auto& b : Chain())
        if (b.owner == psp) WriteMcb(b.segment, b.type, 0, b.paragraphs);
}

// Wipes the whole 256-byte prefix, so callers fill in environment, command tail and open handles
// afterwards. The 22h, 23h and 24h vectors are copied in as they stand now; Terminate puts them
// back from here.
void Dos::InitPsp(uint16_t psp, uint16_t memTop, uint16_t parent) {
    uint32_t a = uint32_t(psp) << 4;
    for (uint32_t i = 0; i < 0x100; ++i) m_.Write8(a + i, 0);
    m_.Write8(a + kPspInt20, 0xCD);
    m_.Write8(a + kPspInt20 + 1, 0x20);
    m_.Write16(a + kPspMemTop, memTop);
    for (auto [off, vec] : {std::pair{kPspTerminate, kVectorTerminate},
                            std::pair{kPspBreak, kVectorBreak},
                            std::pair{kPspCritical, kVectorCritical}}) {
        m_.Write16(a + off, m_.VectorOffset(vec));
        m_.Write16(a + off + 2, m_.VectorSegment(vec));
    }
    m_.Write16(a + kPspParent, parent);
    for (int i = 0; i < kMaxHandles; ++i) m_.Write8(a + kPspHandles + i, kHandleUnused);
    m_.Write16(a + kPspHandleCount, kMaxHandles);
    m_.Write16(a + kPspHandlePointer, kPspHandles);
    m_.Write16(a + kPspHandlePointer + 2, psp);
    // INT 21h followed by RETF, so a program can reach DOS with a far call to offset 50h.
    m_.Write8(a + kPspDosCall, 0xCD);
    m_.Write8(a + kPspDosCall + 1, 0x21);
    m_.Write8(a + kPspDosCall + 2, 0xCB);
    m_.Write8(a + kPspTail + 1, 0x0D);
}

// Translates a handle in two steps: the current prefix's table gives a byte, and that byte indexes
// files_. The table lies in RAM where a program can change it, so the byte is checked against the
// list's size and against released slots before use.
int Dos::SftOf(uint16_t handle) const {
    if (currentPsp_ == 0 || handle >= kMaxHandles) return -1;
    uint8_t sft = m_.Ram()[(uint32_t(currentPsp_) << 4) + kPspHandles + handle];
    if (sft == kHandleUnused || sft >= files_.size() || files_[sft].refs <= 0) return -1;
    return sft;
}

int Dos::NewHandle(int sft) {
    uint32_t jft = (uint32_t(currentPsp_) << 4) + kPspHandles;
    for (int h = 0; h < kMaxHandles; ++h) {
        if (m_.Ram()[jft + h] == kHandleUnused) {
            m_.Write8(jft + h, uint8_t(sft));
            return h;
        }
    }
    return -1;
}

// Parent and child prefixes can share an entry, so the host file is closed only with the last
// reference. handle is not range-checked here: callers pass one that SftOf accepted or one below
// kMaxHandles.
void Dos::CloseHandle(uint16_t psp, uint16_t handle) {
    uint32_t slot = (uint32_t(psp) << 4) + kPspHandles + handle;
    uint8_t sft = m_.Ram()[slot];
    if (sft == kHandleUnused || sft >= files_.size()) return;
    m_.Write8(slot, kHandleUnused);
    OpenFile& f = files_[sft];
    if (--f.refs <= 0 && f.f) {
        std::fclose(f.f);
        f.f = nullptr;
        f.refs = 0;
    }
}

// The offset is cut to 16 bits, so a string running past FFFFh goes on at offset 0 of the same
// segment. Without a terminator the result is exactly max characters long; the open call asks for
// 256 and so notices a name longer than 255.
std::string Dos::ReadString(uint16_t seg, uint16_t off, char terminator, size_t max) const {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        char c = char(const_cast<Machine&>(m_).Read8(Machine::LinearOf(seg, uint16_t(off + i))));
        if (c == terminator) break;
        s.push_back(c);
    }
    return s;
}

// Searches one directory without regard to case and returns the path in the host's own spelling:
// "readme.txt" finds README.TXT. A name with a separator or a further colon gives an empty string,
// which callers treat as not found.
std::string Dos::ResolveName(const std::string& dosName) const {
    std::string name = dosName;
    // The current drive is C:, the current directory the machine's drive C folder.
    if (name.size() >= 2 && (name[0] == 'c' || name[0] == 'C') && name[1] == ':') name = name.substr(2);
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return "";
    // readdir lists these two as entries, so they would otherwise match.
    if (name == "." || name == "..") return "";
    const std::string want = Upper(name);
    DIR* dir = opendir(m_.config.driveC.c_str());
    if (!dir) return "";
    std::string found;
    while (dirent* e = readdir(dir)) {
        if (Upper(e->d_name) == want) {
            found = m_.config.driveC + "/" + e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Makes a program's memory and prefix without loading an image. The block is first allocated to
// DOS because its owner, the PSP segment, is known only once the block exists. The prefix names
// itself as parent, so Terminate ends the run. Returns 0 when the allocation fails.
uint16_t Dos::CreateHostProgram(uint16_t paragraphs) {
    uint16_t seg = 0, largest = 0, err = 0;
    uint32_t want = std::min<uint32_t>(uint32_t(paragraphs) + kPspParagraphs, 0xFFFF);
    if (!Allocate(uint16_t(want), kOwnerDos, seg, largest, err)) return 0;
    m_.Write16((uint32_t(seg - 1) << 4) + kMcbOwner, seg);
    SetMcbName(uint16_t(seg - 1), "HOST");
    InitPsp(seg, uint16_t(seg + want), seg);
    uint32_t jft = (uint32_t(seg) << 4) + kPspHandles;
    for (int h = 0; h < 3; ++h) m_.Write8(jft + h, uint8_t(h));
    currentPsp_ = firstPsp_ = seg;
    return seg;
}

bool Dos::LoadProgram(const std::string& name, const std::string& tail, CpuRegs& entry,
                      std::string& error) {
    std::string path = ResolveName(name);
    if (path.empty()) {
        error = "file not found: " + name;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    auto word = [&](size_t at) { return uint16_t(file[at] | (file[at + 1] << 8)); };
    if (file.size() < 0x1C || file[0] != 'M' || file[1] != 'Z') {
        error = "not an MZ executable: " + name;
        return false;
    }
    uint32_t pages = word(4), lastPage = word(2), headerParas = word(8);
    // The last page counts only its used bytes, 0 meaning a full page: 3 pages with 100h bytes in
    // the last make 1280 bytes.
    uint32_t fileSize = pages * 512 - (lastPage ? 512 - lastPage : 0);
    uint32_t headerBytes = headerParas * 16;
    if (fileSize > file.size() || headerBytes > fileSize) {
        error = "truncated MZ executable: " + name;
        return false;
    }
    uint32_t imageBytes = fileSize - headerBytes;
    uint32_t imageParas = (imageBytes + 15) / 16;
    // The header asks for a minimum and a maximum of paragraphs beyond the image. The load takes
    // as much of the maximum as the largest free block allows and gives up below the minimum.
    uint32_t minParas = kPspParagraphs + imageParas + word(0x0A);
    uint32_t maxParas = std::min<uint32_t>(kPspParagraphs + imageParas + word(0x0C), 0xFFFF);

    uint16_t env = 0, largest = 0, err = 0;
    if (!Allocate(kEnvParagraphs, kOwnerDos, env, largest, err)) {
        error = "no memory for the environment";
        return false;
    }
    uint16_t psp = 0;
    // Asked again because the environment has just been taken out of the free memory.
    largest = LargestFree();
    uint32_t want = std::min<uint32_t>(maxParas, largest);
    if (want < minParas || !Allocate(uint16_t(want), kOwnerDos, psp, largest, err)) {
        error = "not enough memory to load " + name;
        return false;
    }
    // The environment: no variables, then the program's full name, as DOS 3+ leaves it.
    uint32_t e = uint32_t(env) << 4;
    std::string full = "C:\\" + Upper(name);
    m_.Write8(e, 0);
    m_.Write8(e + 1, 0);
    m_.Write16(e + 2, 1);
    for (size_t i = 0; i <= full.size(); ++i) m_.Write8(e + 4 + uint32_t(i), i < full.size() ? uint8_t(full[i]) : 0);
    // Both blocks must carry the PSP segment as owner, or FreeOwnedBy would pass them over when
    // the program ends.
    auto setOwner = [&](uint16_t block, const std::string& label) {
        uint32_t mcb = uint32_t(block - 1) << 4;
        m_.Write16(mcb + kMcbOwner, psp);
        SetMcbName(uint16_t(block - 1), label);
    };
    std::string base = Upper(name.substr(0, name.find('.')));
    setOwner(env, base);
    setOwner(psp, base);

    InitPsp(psp, uint16_t(psp + want), psp);
    m_.Write16((uint32_t(psp) << 4) + kPspEnvironment, env);
    uint32_t p = uint32_t(psp) << 4;
    // The tail area runs from 80h to FFh, 128 bytes: the length, up to 126 characters, and a
    // carriage return that the length does not count.
    size_t tailLen = std::min<size_t>(tail.size(), 126);
    m_.Write8(p + kPspTail, uint8_t(tailLen));
    for (size_t i = 0; i < tailLen; ++i) m_.Write8(p + kPspTail + 1 + uint32_t(i), uint8_t(tail[i]));
    m_.Write8(p + kPspTail + 1 + uint32_t(tailLen), 0x0D);
    for (int h = 0; h < 3; ++h) m_.Write8(p + kPspHandles + h, uint8_t(h));

    uint16_t load = uint16_t(psp + kPspParagraphs);
    uint32_t dst = uint32_t(load) << 4;
    for (uint32_t i = 0; i < imageBytes; ++i) m_.Write8(dst + i, file[headerBytes + i]);
    uint32_t relocs = word(6), table = word(0x18);
    for (uint32_t i = 0; i < relocs; ++i) {
        uint32_t at = table + i * 4;
        if (at + 4 > file.size()) {
            error = "relocation table outside the file";
            return false;
        }
        uint16_t off = word(at), seg = word(at + 2);
        uint32_t target = Machine::LinearOf(uint16_t(load + seg), off);
        if (target + 2 > dst + imageBytes || target < dst) {
            error = "relocation outside the image";
            return false;
        }
        // The word holds a segment relative to the image start, and adding load makes it a real
        // one: with load at 1000h, a stored 0020h becomes 1020h.
        m_.Write16(target, uint16_t(m_.Read16(target) + load));
    }
    entry = CpuRegs{};
    entry.cs = uint16_t(load + word(0x16));
    entry.ip = word(0x14);
    entry.ss = uint16_t(load + word(0x0E));
    entry.esp = word(0x10);
    // DS and ES point to the prefix, not to the program's data, as DOS leaves them; CS and SS came
    // from the header, counted from the load segment. Flags 0202h start the program with
    // interrupts enabled.
    entry.ds = entry.es = psp;
    entry.flags = 0x0202;
    currentPsp_ = firstPsp_ = psp;
    return true;
}

// Closes the handles, restores the vectors and frees the memory of the current program. The first
// program, one that is its own parent and one without a parent end the run; otherwise r is
// rewritten to continue the parent. The prefix can still be read after the free, which changes
// only block headers.
void Dos::Terminate(uint8_t code, CpuRegs& r) {
    exitCode_ = code;
    uint16_t psp = currentPsp_;
    uint32_t p = uint32_t(psp) << 4;
    uint16_t parent = m_.Read16(p + kPspParent);
    for (uint16_t h = 0; h < kMaxHandles; ++h) CloseHandle(psp, h);
    // Every program's end puts back the vectors its prefix holds (a child's terminate
    // address among them), as DOS does.
    for (auto [off, vec] : {std::pair{kPspTerminate, kVectorTerminate},
                            std::pair{kPspBreak, kVectorBreak},
                            std::pair{kPspCritical, kVectorCritical}}) {
        m_.Write16(uint32_t(vec) * 4, m_.Read16(p + off));
        m_.Write16(uint32_t(vec) * 4 + 2, m_.Read16(p + off + 2));
    }
    FreeOwnedBy(psp);
    if (psp == firstPsp_ || parent == psp || parent == 0) {
        terminated_ = true;
        return;
    }
    // A child: resume the parent at the terminate address with the stack of its last DOS call.
    currentPsp_ = parent;
    uint32_t pp = uint32_t(parent) << 4;
    r.ip = m_.Read16(p + kPspTerminate);
    r.cs = m_.Read16(p + kPspTerminate + 2);
    // The INT pushed IP, CS and FLAGS, three words, and the 6 steps over them.
    r.set_sp(uint16_t(m_.Read16(pp + kPspSavedStack) + 6));  // as if that call had returned
    r.ss = m_.Read16(pp + kPspSavedStack + 2);
    r.flags = 0x0202;
    contextSwitched = true;
}

void Dos::Print(const std::string& text) {
    m_.Console() += text;
    for (char c : text) m_.bios.Teletype(c);
}

void Dos::Int20(CpuRegs& r) {
    contextSwitched = false;
    Terminate(0, r);
}

void Dos::Int21(CpuRegs& r) {
    contextSwitched = false;
    if (currentPsp_) {
        uint32_t p = uint32_t(currentPsp_) << 4;
        // Terminate reads this pair from the parent's prefix to resume it. It is saved before the
        // dispatch, so a function 50h call stores its stack in the prefix it leaves, not in the
        // one it switches to.
        m_.Write16(p + kPspSavedStack, r.sp());
        m_.Write16(p + kPspSavedStack + 2, r.ss);
    }
    auto fail = [&](uint16_t code) {
        r.set_ax(code);
        r.SetCarry(true);
    };
    auto ok = [&]() { r.SetCarry(false); };
    switch (r.ah()) {
        case 0x00: Terminate(0, r); return;
        case 0x02: Print(std::string(1, char(r.dl()))); r.set_al(r.dl()); return;
        case 0x09: {
            Print(ReadString(r.ds, r.dx(), '$', 65535));
            r.set_al('$');
            return;
        }
        case 0x0E: r.set_al(26); return;  // select drive: 26 logical drives
        case 0x19: r.set_al(2); return;   // current drive C:
        case 0x25: {
            uint32_t v = uint32_t(r.al()) * 4;
            m_.Write16(v, r.dx());
            m_.Write16(v + 2, r.ds);
            return;
        }
        case 0x30: r.set_ax(0x0005); r.set_bx(0); r.set_cx(0); return;  // DOS 5.0
        case 0x33: r.set_dx(uint16_t(r.dx() & 0xFF00)); return;
        case 0x35: {
            uint32_t v = uint32_t(r.al()) * 4;
            r.set_bx(m_.Read16(v));
            r.es = m_.Read16(v + 2);
            return;
        }
        case 0x3D: {
            std::string name = ReadString(r.ds, r.dx(), '\0', kMaxName + 1);
            if (name.size() > kMaxName) return fail(kErrFileNotFound);
            if ((r.al() & 7) != 0) return fail(kErrAccessDenied);  // read-only medium
            std::string path = faults.failOpen ? "" : ResolveName(name);
            if (path.empty()) return fail(kErrFileNotFound);
            // DOS opens files only: a directory's entry is refused as access denied.
            std::error_code error;
            if (std::filesystem::is_directory(path, error)) return fail(kErrAccessDenied);
            // Released slots are reused before the list grows. The limit of 250 keeps the index
            // within one byte of the handle table and clear of FFh, the unused mark.
            size_t sft = 0;
            while (sft < files_.size() && files_[sft].refs > 0) ++sft;
            if (sft >= 250) return fail(kErrTooManyFiles);
            if (sft == files_.size()) files_.push_back({});
            // The handle is claimed before the host file is opened, so a full table cannot leave a
            // file open behind it; if the open fails, the slot is given back.
            int handle = NewHandle(int(sft));
            if (handle < 0) return fail(kErrTooManyFiles);
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) {
                m_.Write8((uint32_t(currentPsp_) << 4) + kPspHandles + uint32_t(handle), kHandleUnused);
                return fail(kErrFileNotFound);
            }
            files_[sft] = OpenFile{f, false, 1};
            r.set_ax(uint16_t(handle));
            return ok();
        }
        case 0x3E: {
            if (SftOf(r.bx()) < 0) return fail(kErrInvalidHandle);
            CloseHandle(currentPsp_, r.bx());
            return ok();
        }
        case 0x3F: {
            int sft = SftOf(r.bx());
            if (sft < 0) return fail(kErrInvalidHandle);
            ++readCalls_;
            // Counts reads down: 2 lets two calls through and fails the third, after which -1
            // turns the hook off.
            if (faults.failReadAtCall == 0) {
                faults.failReadAtCall = -1;
                return fail(kErrAccessDenied);
            }
            if (faults.failReadAtCall > 0) --faults.failReadAtCall;
            OpenFile& f = files_[size_t(sft)];
            if (f.console) {  // no console input in a batch run: end of file
                r.set_ax(0);
                return ok();
            }
            uint16_t count = r.cx();
            std::vector<uint8_t> buf(count);
            // A short count is no error: near the end of the file AX holds fewer bytes than asked
            // for, and at the end 0, with carry clear.
            size_t got = std::fread(buf.data(), 1, count, f.f);
            for (size_t i = 0; i < got; ++i)
                m_.Write8(Machine::LinearOf(r.ds, uint16_t(r.dx() + i)), buf[i]);
            r.set_ax(uint16_t(got));
            return ok();
        }
        case 0x40: {
            int sft = SftOf(r.bx());
            if (sft < 0) return fail(kErrInvalidHandle);
            if (!files_[size_t(sft)].console) return fail(kErrAccessDenied);
            std::string text;
            for (uint16_t i = 0; i < r.cx(); ++i)
                text.push_back(char(m_.Read8(Machine::LinearOf(r.ds, uint16_t(r.dx() + i)))));
            Print(text);
            r.set_ax(r.cx());
            return ok();
        }
        case 0x42: {
            int sft = SftOf(r.bx());
            if (sft < 0) return fail(kErrInvalidHandle);
            if (r.al() > 2) return fail(kErrInvalidFunction);
            OpenFile& f = files_[size_t(sft)];
            if (f.console) {
                r.set_ax(0);
                r.set_dx(0);
                return ok();
            }
            if (faults.failSeek) return fail(kErrInvalidFunction);
            int32_t offset = int32_t((uint32_t(r.cx()) << 16) | r.dx());
            int whence = r.al() == 0 ? SEEK_SET : r.al() == 1 ? SEEK_CUR : SEEK_END;
            // From the start of the file the distance is unsigned, so values above 7FFFFFFFh still
            // point forward. From the current place or the end it is signed: CX:DX = FFFF:FFFCh
            // with AL = 2 lands four bytes before the end.
            if (r.al() == 0) {
                if (std::fseek(f.f, long(uint32_t(offset)), SEEK_SET) != 0) return fail(kErrInvalidFunction);
            } else if (std::fseek(f.f, offset, whence) != 0) {
                return fail(kErrInvalidFunction);
            }
            uint32_t pos = uint32_t(std::ftell(f.f));
            r.set_ax(uint16_t(pos));
            r.set_dx(uint16_t(pos >> 16));
            return ok();
        }
        case 0x44:
            if (r.al() == 0x00) {
                int sft = SftOf(r.bx());
                if (sft < 0) return fail(kErrInvalidHandle);
                // Bit 7 marks a character device, which lets a program tell the console from a
                // file; for a file the low bits give the drive, 2 being C:.
                r.set_dx(files_[size_t(sft)].console ? 0x80D3 : 0x0002);
                return ok();
            }
            break;
        case 0x48: {
            uint16_t seg = 0, largest = 0, err = 0;
            if (Allocate(r.bx(), currentPsp_, seg, largest, err)) {
                r.set_ax(seg);
                return ok();
            }
            r.set_bx(largest);
            return fail(err);
        }
        case 0x49: {
            uint16_t err = 0;
            if (Free(r.es, err)) return ok();
            return fail(err);
        }
        case 0x4A: {
            uint16_t largest = 0, err = 0;
            if (Resize(r.es, r.bx(), largest, err)) return ok();
            r.set_bx(largest);
            return fail(err);
        }
        case 0x4C: Terminate(r.al(), r); return;
        case 0x4D: r.set_ax(exitCode_); return;
        case 0x50: currentPsp_ = r.bx(); return;
        case 0x51:
        case 0x62: r.set_bx(currentPsp_); return;
        case 0x55: {
            // A copy of the current prefix for a child: new parent, memory top from SI,
            // the handles shared, the current 22h/23h/24h vectors.
            uint16_t child = r.dx();
            uint32_t from = uint32_t(currentPsp_) << 4, to = uint32_t(child) << 4;
            // InitPsp wipes the child's prefix, so it has to run before the handles and
            // environment are copied in. Each shared entry gains a reference; otherwise the
            // child's end would close files its parent still uses.
            InitPsp(child, r.si(), currentPsp_);
            for (int h = 0; h < kMaxHandles; ++h) {
                uint8_t sft = m_.Ram()[from + kPspHandles + h];
                m_.Write8(to + kPspHandles + h, sft);
                if (sft != kHandleUnused && sft < files_.size()) ++files_[sft].refs;
            }
            m_.Write16(to + kPspEnvironment, m_.Read16(from + kPspEnvironment));
            return;
        }
        default: break;
    }
    ++unhandled_;
    fail(kErrInvalidFunction);
}

}  // namespace pc
