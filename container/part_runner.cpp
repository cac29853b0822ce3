// The part program runner: the DOS loader's work done from an offset inside the Container.
#include "container/part_runner.h"

PartHeaderRecord PartHeader;
uint16_t PartHandle;
uint16_t PartBlock;
uint16_t PartBlockParagraphs;
uint16_t LoadSegment;
uint32_t LoadParagraphs;
uint8_t PartRelocationEntry[4];
uint16_t PartEntrySs, PartEntrySp, PartEntryCs, PartEntryIp;

namespace {

enum : uint16_t { PspHandleTable = 0x18, PspHandleCount = 20, HandleUnused = 0xFF };

// True when every byte of [rel, rel + bytes) of the child's block, counted in bytes from
// the block's first paragraph, lies inside the block.
bool InsideBlock(uint32_t rel, uint32_t bytes) {
    return rel + bytes <= uint32_t(PartBlockParagraphs) * 16u;
}

// Bytes of the program proper behind its header, as the header counts them (the last page
// may be short); the load reads on past them, and nothing there may be entered or patched.
uint32_t ImageBytes;

// The header must describe a program at all: a page or more, room for its own 28 bytes,
// no more header than file, and a relocation table between the fixed fields and the header's
// end. Sets ImageBytes.
bool HeaderDescribesAProgram() {
    const PartHeaderRecord& h = PartHeader;
    if (h.pages == 0) return false;
    const uint32_t shortBy = h.lastPageBytes != 0 && h.lastPageBytes < 512 ? 512u - h.lastPageBytes : 0;
    const uint32_t fileBytes = uint32_t(h.pages) * 512u - shortBy;
    const uint32_t headerBytes = uint32_t(h.headerParagraphs) * 16u;
    if (headerBytes < sizeof(PartHeaderRecord) || headerBytes > fileBytes) return false;
    ImageBytes = fileBytes - headerBytes;
    return true;
}

bool RelocationTableInHeader() {
    const PartHeaderRecord& h = PartHeader;
    if (h.relocationCount == 0) return true;
    return h.relocationTableOffset >= sizeof(PartHeaderRecord) &&
           uint32_t(h.relocationTableOffset) + 4u * h.relocationCount <= uint32_t(h.headerParagraphs) * 16u;
}

// The entry address must lie in the program proper and the 4 bytes pushed below the initial
// SP in the block, without SP wrapping past 0 on the way (an SP of 1 to 3: the entry's far
// return would straddle the stack segment's end, and a word at FFFFh faults on a 386).
bool EntryInsideBlock() {
    if (uint32_t(PartHeader.cs) * 16u + PartHeader.ip >= ImageBytes) return false;
    if (PartHeader.sp != 0 && PartHeader.sp < PartEntryStackBytes) return false;
    if (uint32_t(LoadSegment) + PartHeader.ss > 0xFFFFu) return false;
    uint32_t stackBase = (uint32_t(PspParagraphs) + PartHeader.ss) * 16u;
    for (uint16_t k = 1; k <= PartEntryStackBytes; ++k)
        if (!InsideBlock(stackBase + uint16_t(PartHeader.sp - k), 1)) return false;
    return true;
}

// Undo what function 55h did for a child that will not run: the prefix shares the demo's
// open files, so close them once as the child before the block goes back to DOS.
void DiscardChildPrefix(uint16_t demoPsp) {
    plat::DosSetPsp(PartBlock);
    for (uint16_t h = 0; h < PspHandleCount; ++h)
        if (plat::FarRead8(PartBlock, uint16_t(PspHandleTable + h)) != HandleUnused) plat::DosClose(h);
    plat::DosSetPsp(demoPsp);
}

}  // namespace

uint8_t PartLoad(const char* fileName, ContainerOffset offset) {
    uint16_t handle;
    if (!plat::DosOpenRead(fileName, handle)) return PartNoContainer;
    PartHandle = handle;
    uint16_t got = 0;
    if (!plat::DosSeek(PartHandle, offset) || !plat::DosReadNear(PartHandle, &PartHeader, sizeof PartHeader, got) ||
        got != sizeof PartHeader || PartHeader.signature != PartSignature || !HeaderDescribesAProgram()) {
        plat::DosClose(PartHandle);
        return PartBadHeader;
    }
    if (!RelocationTableInHeader()) {
        plat::DosClose(PartHandle);
        return PartBadRelocation;
    }
    plat::DosSeek(PartHandle, offset + uint32_t(PartHeader.headerParagraphs) * 16u);
    LoadParagraphs = (uint32_t(PartHeader.pages) + 1u) * 32u;

    // All free memory goes to the child; the request for FFFFh paragraphs fails and names
    // the largest free block.
    uint16_t seg = 0, largest = 0, unused;
    bool taken = plat::DosAllocate(0xFFFF, seg, largest);  // cannot succeed below 1 MB
    if (taken) largest = 0xFFFF;
    bool fits = uint32_t(largest) >= PspParagraphs + LoadParagraphs;
    if (!fits && taken) plat::DosFreeSeg(seg);
    if (!fits || (!taken && !plat::DosAllocate(largest, seg, unused))) {
        plat::DosClose(PartHandle);
        return PartNoMemory;
    }
    PartBlock = seg;
    PartBlockParagraphs = largest;
    LoadSegment = uint16_t(PartBlock + PspParagraphs);
    if (!EntryInsideBlock()) {
        plat::DosClose(PartHandle);
        plat::DosFreeSeg(PartBlock);
        return PartBadHeader;
    }

    uint16_t demoPsp = plat::DosGetPsp();
    plat::DosCreatePsp(PartBlock, uint16_t(PartBlock + PartBlockParagraphs));
    plat::FarPtr exit = PartExitAddress();
    plat::FarWrite16(PartBlock, PspTerminateAddress, exit.off);
    plat::FarWrite16(PartBlock, PspTerminateAddress + 2, exit.seg);

    // 16 bytes per call, each to offset 0 of the next paragraph: the destination moves by
    // its segment alone, across any number of 64 KB boundaries. A short read at the end of
    // the file is no failure, nor is a failed one that ends the load, as long as the program
    // proper has arrived whole: a program cut short is never entered.
    uint32_t loaded = 0;
    for (uint32_t p = 0; p < LoadParagraphs; ++p) {
        if (!plat::DosRead(PartHandle, uint16_t(LoadSegment + p), 0, 16, got)) break;
        loaded += got;
    }
    if (loaded < ImageBytes) {
        plat::DosClose(PartHandle);
        DiscardChildPrefix(demoPsp);
        plat::DosFreeSeg(PartBlock);
        return PartImageShort;
    }

    plat::DosSeek(PartHandle, offset + PartHeader.relocationTableOffset);
    for (uint16_t i = 0; i < PartHeader.relocationCount; ++i) {
        bool read = plat::DosReadNear(PartHandle, PartRelocationEntry, 4, got) && got == 4;
        uint16_t off = uint16_t(PartRelocationEntry[0] | PartRelocationEntry[1] << 8);
        uint16_t rseg = uint16_t(PartRelocationEntry[2] | PartRelocationEntry[3] << 8);
        // The patched word must be the child's own: inside the program proper, not across
        // the end of its segment.
        if (!read || off == 0xFFFF || uint32_t(rseg) * 16u + off + 2u > ImageBytes) {
            plat::DosClose(PartHandle);
            DiscardChildPrefix(demoPsp);
            plat::DosFreeSeg(PartBlock);
            return PartBadRelocation;
        }
        uint16_t at = uint16_t(LoadSegment + rseg);
        plat::FarWrite16(at, off, uint16_t(plat::FarRead16(at, off) + LoadSegment));
    }
    plat::DosClose(PartHandle);

    plat::DosSetPsp(PartBlock);
    PartEntrySs = uint16_t(LoadSegment + PartHeader.ss);
    PartEntrySp = PartHeader.sp;
    PartEntryCs = uint16_t(LoadSegment + PartHeader.cs);
    PartEntryIp = PartHeader.ip;
    return PartRan;
}

// The child's own blocks were released by DOS when it ended; its main block belongs to the
// demo (allocated before the child's prefix became current) and goes back here.
void PartFinish() { plat::DosFreeSeg(PartBlock); }

uint8_t RunPartProgram(const char* fileName, ContainerOffset offset) {
    const uint8_t outcome = PartLoad(fileName, offset);
    if (outcome != PartRan) return outcome;
    PartEnter();
    PartFinish();
    return PartRan;
}
