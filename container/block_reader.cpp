// The plain block reader. It reports nothing: a stage whose data cannot be read goes on with
// whatever its buffer held.
#include "container/block_reader.h"

void CopyFileName(char* destination, const char* name) {
    uint16_t n = 0;
    while (n < MaxFileName && name[n] != 0) {
        destination[n] = name[n];
        ++n;
    }
    destination[n] = 0;
}

void ReadBlock(plat::FarPtr destination, const char* fileName, ContainerOffset offset, uint16_t chunkCount,
               uint16_t chunkSize, uint16_t chunkStep) {
    char name[MaxFileName + 1];
    CopyFileName(name, fileName);
    uint16_t handle;
    if (!plat::DosOpenRead(name, handle)) return;
    if (plat::DosSeek(handle, offset)) {
        uint16_t seg = destination.seg;
        for (uint16_t i = 0; i < chunkCount; ++i) {
            uint16_t got;
            if (!plat::DosRead(handle, seg, 0, chunkSize, got)) break;  // a short read is not an error
            seg = uint16_t(seg + chunkStep);
        }
    }
    plat::DosClose(handle);
}
