// A first-fit near heap over a fixed arena: each block starts with a header word holding
// its size in bytes, the low bit set while it is in use. Freed neighbours merge on the next
// search.
#include "parts/common/runtime.h"

namespace partrt {
namespace {

alignas(2) uint8_t Arena[NearHeapBytes];
bool Ready;

uint16_t& Header(uint16_t at) { return *reinterpret_cast<uint16_t*>(Arena + at); }

}  // namespace

void HeapReset() {
    Header(0) = NearHeapBytes;  // one free block over everything
    Ready = true;
}

void* malloc(size_t bytes) {
    if (!Ready) HeapReset();
    if (bytes == 0 || bytes > NearHeapBytes - 2u) return nullptr;
    uint16_t need = uint16_t((bytes + 2 + 1) & ~size_t(1));
    for (uint16_t at = 0; at < NearHeapBytes;) {
        uint16_t size = uint16_t(Header(at) & ~1u);
        if (!(Header(at) & 1)) {
            // merge the free blocks behind this one
            for (uint16_t next = uint16_t(at + size); next < NearHeapBytes && !(Header(next) & 1);
                 next = uint16_t(at + size))
                size = uint16_t(size + Header(next));
            Header(at) = size;
            if (size >= need) {
                if (size - need >= 4) {
                    Header(uint16_t(at + need)) = uint16_t(size - need);
                    size = need;
                }
                Header(at) = uint16_t(size | 1);
                return Arena + at + 2;
            }
        }
        at = uint16_t(at + size);
    }
    return nullptr;
}

void free(void* p) {
    if (!p) return;
    uint8_t* b = static_cast<uint8_t*>(p);
    if (b < Arena + 2 || b >= Arena + NearHeapBytes) return;
    Header(uint16_t(b - Arena - 2)) &= uint16_t(~1u);
}

plat::FarPtr farmalloc(uint32_t bytes) {
    uint32_t paragraphs = (bytes + 15) / 16;
    uint16_t seg, largest;
    if (paragraphs == 0 || paragraphs > 0xFFFF || !plat::DosAllocate(uint16_t(paragraphs), seg, largest))
        return {0, 0};
    return {0, seg};
}

void farfree(plat::FarPtr p) {
    if (p.seg) plat::DosFreeSeg(p.seg);
}

void exit(uint8_t code) { plat::DosExit(code); }

}  // namespace partrt
