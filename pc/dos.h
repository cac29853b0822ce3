// A DOS subset as the demo and its part programs use it (INT 21h): vectors (25h, 35h),
// files in one directory (3Dh, 3Eh, 3Fh, 40h, 42h; names matched case-insensitively, as on
// DOS), memory (48h, 49h, 4Ah) over a real memory-control-block chain in the machine's
// RAM, program segment prefixes (50h, 51h, 55h, 62h), termination (00h, 4Ch, INT 20h) with
// the return through a child's terminate address, and 09h/02h console output. Faults can be
// injected for tests.
#pragma once
#include <stdint.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/cpu_regs.h"

namespace pc {

class Machine;

struct DosFaults {
    bool failOpen = false;        // every open fails (file not found)
    int failReadAtCall = -1;      // the n-th read call from now on (0 = next) fails
    bool failSeek = false;
    bool corruptChainOnNextAlloc = false;  // damage the arena: allocation reports error 7
};

struct McbInfo {
    uint16_t segment;     // of the MCB itself; the block starts one paragraph later
    char type;            // 'M' or 'Z'
    uint16_t owner;       // PSP segment, 0 = free
    uint16_t paragraphs;
};

class Dos {
public:
    static constexpr uint16_t kFirstMcbSegment = 0x0200;
    static constexpr int kMaxHandles = 20;
    // DOS error codes
    static constexpr uint16_t kErrFileNotFound = 2, kErrTooManyFiles = 4, kErrAccessDenied = 5,
                              kErrInvalidHandle = 6, kErrArenaTrashed = 7,
                              kErrNotEnoughMemory = 8, kErrInvalidBlock = 9,
                              kErrInvalidFunction = 1;

    explicit Dos(Machine& m);
    ~Dos();
    void Boot();  // one free block from kFirstMcbSegment to the top of memory

    // Loads an MZ program from the current directory the way function 4Bh would: the
    // environment and program blocks, the prefix, the image, its relocations; fills the
    // registers for its entry. False (and `error`) when it cannot.
    bool LoadProgram(const std::string& name, const std::string& tail, CpuRegs& entry,
                     std::string& error);
    // A prefix and a block for a program that runs natively (the host platform): as if a
    // program of `paragraphs` had been loaded. Returns the prefix segment.
    uint16_t CreateHostProgram(uint16_t paragraphs);

    void Int21(CpuRegs& r);
    void Int20(CpuRegs& r);

    bool Terminated() const { return terminated_; }  // the first program has ended
    // Set by a call after which the registers hold a whole new context (a child's end
    // continuing at its terminate address): the caller must not return as IRET would.
    bool contextSwitched = false;
    uint8_t ExitCode() const { return exitCode_; }
    uint16_t CurrentPsp() const { return currentPsp_; }
    uint16_t MemoryTop() const;  // first paragraph past conventional memory

    std::vector<McbInfo> Chain() const;  // walks the chain as it stands in RAM
    bool ChainValid() const;
    uint16_t LargestFree() const;
    DosFaults faults;
    uint64_t UnhandledCalls() const { return unhandled_; }
    uint64_t ReadCalls() const { return readCalls_; }
    int OpenFiles() const;  // files (not the console) open in the system file table

private:
    struct OpenFile {              // one entry of the system file table
        std::FILE* f = nullptr;
        bool console = false;      // standard input/output/error
        int refs = 0;
    };
    bool Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& seg, uint16_t& largest, uint16_t& err);
    bool Free(uint16_t seg, uint16_t& err);
    bool Resize(uint16_t seg, uint16_t paragraphs, uint16_t& largest, uint16_t& err);
    void FreeOwnedBy(uint16_t psp);
    void Coalesce();
    void WriteMcb(uint16_t seg, char type, uint16_t owner, uint16_t paras);
    void InitPsp(uint16_t psp, uint16_t memTop, uint16_t parent);
    int NewHandle(int sft);                  // a free slot in the current prefix, or -1
    int SftOf(uint16_t handle) const;        // -1 for a closed or invalid handle
    void CloseHandle(uint16_t psp, uint16_t handle);
    void SetMcbName(uint16_t mcb, const std::string& name);
    void Terminate(uint8_t code, CpuRegs& r);
    void Print(const std::string& text);  // the console: kept as text and shown on screen
    std::string ResolveName(const std::string& dosName) const;  // "" when not found
    std::string ReadString(uint16_t seg, uint16_t off, char terminator, size_t max) const;
    Machine& m_;
    std::vector<OpenFile> files_;  // system file table; the PSP's job file table indexes it
    uint16_t currentPsp_ = 0;
    uint16_t firstPsp_ = 0;
    bool terminated_ = false;
    uint8_t exitCode_ = 0;
    uint64_t unhandled_ = 0, readCalls_ = 0;
};

}  // namespace pc
