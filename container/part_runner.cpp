// The part program runner: the DOS loader's work done from an offset inside the Container.
#include "container/part_runner.h"

char PartFileName[256];
PartHeaderRecord PartHeader;
uint16_t PartHandle;
uint16_t PartBlock;
uint16_t PartBlockParagraphs;
uint16_t LoadSegment;
uint32_t LoadParagraphs;
uint8_t PartRelocationEntry[4];
uint8_t PartOutcome;
uint16_t PartEntrySs, PartEntrySp, PartEntryCs, PartEntryIp;

namespace {

enum : uint16_t { PspHandleTable = 0x18, PspHandleCount = 20, HandleUnused = 0xFF };

uint8_t Refuse(uint8_t why) {
    PartOutcome = why;
    return 1;
}

// True when every byte of [rel, rel + bytes) of the child's block, counted in bytes from
// the block's first paragraph, lies inside the block.
bool InsideBlock(uint32_t rel, uint32_t bytes) {
    return rel + bytes <= uint32_t(PartBlockParagraphs) * 16u;
}

// The entry address must lie in the load image and the 4 bytes pushed below the initial
// SP (wrapping inside the stack segment, as SP does) in the block: otherwise the entry
// itself would write outside the memory the child owns.
bool EntryInsideBlock() {
    uint32_t imageBytes = LoadParagraphs * 16u;
    if (uint32_t(PartHeader.cs) * 16u + PartHeader.ip >= imageBytes) return false;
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

uint8_t PartLoad(ContainerOffset offset) {
    PartOutcome = PartRan;
    uint16_t handle;
    if (!plat::DosOpenRead(PartFileName, handle)) return Refuse(PartNoContainer);
    PartHandle = handle;
    uint16_t got = 0;
    if (!plat::DosSeek(PartHandle, offset) || !plat::DosReadNear(PartHandle, &PartHeader, sizeof PartHeader, got) ||
        got != sizeof PartHeader || PartHeader.signature != PartSignature) {
        plat::DosClose(PartHandle);
        return Refuse(PartBadHeader);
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
        return Refuse(PartNoMemory);
    }
    PartBlock = seg;
    PartBlockParagraphs = largest;
    LoadSegment = uint16_t(PartBlock + PspParagraphs);
    if (!EntryInsideBlock()) {
        plat::DosClose(PartHandle);
        plat::DosFreeSeg(PartBlock);
        return Refuse(PartBadHeader);
    }

    uint16_t demoPsp = plat::DosGetPsp();
    plat::DosCreatePsp(PartBlock, uint16_t(PartBlock + PartBlockParagraphs));
    plat::FarPtr exit = PartExitAddress();
    plat::FarWrite16(PartBlock, PspTerminateAddress, exit.off);
    plat::FarWrite16(PartBlock, PspTerminateAddress + 2, exit.seg);

    // 16 bytes per call, each to offset 0 of the next paragraph: the destination moves by
    // its segment alone, across any number of 64 KB boundaries. A short read at the end of
    // the file is no failure; a failed one ends the load and the child runs with what it has.
    for (uint32_t p = 0; p < LoadParagraphs; ++p)
        if (!plat::DosRead(PartHandle, uint16_t(LoadSegment + p), 0, 16, got)) break;

    plat::DosSeek(PartHandle, offset + PartHeader.relocationTableOffset);
    uint32_t imageBytes = LoadParagraphs * 16u;
    for (uint16_t i = 0; i < PartHeader.relocationCount; ++i) {
        bool read = plat::DosReadNear(PartHandle, PartRelocationEntry, 4, got) && got == 4;
        uint16_t off = uint16_t(PartRelocationEntry[0] | PartRelocationEntry[1] << 8);
        uint16_t rseg = uint16_t(PartRelocationEntry[2] | PartRelocationEntry[3] << 8);
        // The patched word must be the child's own: inside the load image, not across
        // the end of its segment.
        if (!read || off == 0xFFFF || uint32_t(rseg) * 16u + off + 2u > imageBytes) {
            plat::DosClose(PartHandle);
            DiscardChildPrefix(demoPsp);
            plat::DosFreeSeg(PartBlock);
            return Refuse(PartBadRelocation);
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
    return 0;
}

// The child's own blocks were released by DOS when it ended; its main block belongs to the
// demo (allocated before the child's prefix became current) and goes back here.
void PartFinish() { plat::DosFreeSeg(PartBlock); }

void RunPartProgram(ContainerOffset offset) {
    if (PartLoad(offset) != 0) return;
    PartEnter();
    PartFinish();
}
