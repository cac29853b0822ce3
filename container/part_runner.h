// Loads a part program straight out of the Container and runs it as a child program.
//
// RunPartProgram does the DOS loader's work itself, from an offset inside the Container:
// header, load image (read 16 bytes per call, paragraph by paragraph), relocations, a child
// program segment prefix with PartExit as its terminate address, then a far return into the
// child on its own stack. The child's end through DOS comes back to PartExit, which puts the
// shell's stack back; the runner frees the child's block and returns.
//
// The runner refuses, and the stage is skipped with nothing left open or allocated, when:
//  - the Container cannot be opened, or the header cannot be read or does not begin with "MZ";
//  - the header describes no program: no page, a header under its own 28 bytes or larger
//    than the file it heads;
//  - the relocation table starts inside those 28 bytes or runs past the header's end;
//  - the free memory cannot hold the prefix and the load image;
//  - the entry point lies outside the program proper (the load reads on past it), or the
//    entry stack outside the block or at an SP of 1 to 3, where the pushed return address
//    would wrap round the stack segment;
//  - the read brings fewer bytes than the program proper (a part program cut short);
//  - a relocation is unreadable or patches a word outside the program proper.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "platform/platform.h"

// The first 28 bytes of an MZ header, as stored (little-endian words).
struct PartHeaderRecord {
    uint16_t signature;         // "MZ"
    uint16_t lastPageBytes;
    uint16_t pages;             // 512-byte pages in the file: the load size
    uint16_t relocationCount;
    uint16_t headerParagraphs;  // the load image starts here
    uint16_t minExtra;
    uint16_t maxExtra;
    uint16_t ss;  // relative to the load segment
    uint16_t sp;
    uint16_t checksum;
    uint16_t ip;
    uint16_t cs;  // relative to the load segment
    uint16_t relocationTableOffset;
    uint16_t overlay;
};
static_assert(sizeof(PartHeaderRecord) == 28);

enum : uint16_t {
    PartSignature = 0x5A4D,   // "MZ" read as a little-endian word
    PspParagraphs = 0x10,     // the 256-byte program segment prefix
    PspTerminateAddress = 0x0A,
    PartEntryStackBytes = 4,  // the far return address pushed below the initial SP
};

// What RunPartProgram and PartLoad return: why the child was not entered (0 = it ran).
enum : uint8_t {
    PartRan = 0,
    PartNoContainer = 1,   // open failed
    PartBadHeader = 2,     // short read, no "MZ", no program, entry or stack outside the block
    PartNoMemory = 3,      // largest free block too small, or its allocation refused
    PartBadRelocation = 4, // the table outside the header, an entry unreadable or outside the image
    PartImageShort = 5,    // the image read ended before the program proper was whole
};

extern PartHeaderRecord PartHeader;
extern uint16_t PartHandle;
extern uint16_t PartBlock;            // segment of the child's block (its prefix)
extern uint16_t PartBlockParagraphs;
extern uint16_t LoadSegment;          // PartBlock + 10h
extern uint32_t LoadParagraphs;       // (pages + 1) * 32
extern uint8_t PartRelocationEntry[4];
// The child's registers at entry, worked out by the loader for PartEnter.
extern uint16_t PartEntrySs, PartEntrySp, PartEntryCs, PartEntryIp;

// Runs the part program stored at `offset` of the file `fileName`; returns PartRan once it
// has run and ended, or why it was refused.
uint8_t RunPartProgram(const char* fileName, ContainerOffset offset);

// The steps of RunPartProgram, apart for the host tests. PartLoad does everything up to the
// child's prefix becoming current; it returns PartRan when the child may be entered, or why
// it refused (nothing is then left allocated or open). PartEnter switches to the child and
// comes back when the child has ended; PartFinish frees the child's block.
uint8_t PartLoad(const char* fileName, ContainerOffset offset);
extern "C" void PartEnter();
void PartFinish();
plat::FarPtr PartExitAddress();

#if !defined(QUIB_DOS)
// Host build: what PartEnter runs in place of the child's code. It runs with the child's
// prefix current and ends the child through plat::DosExit. Without one, the child ends at
// once with exit code 0.
extern void (*PartHostChild)();
#endif
