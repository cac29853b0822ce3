// A full-screen RIX3 picture from the Container: drawn while every colour is black, faded in,
// held, faded out. The header is not checked; the layout is fixed.
#include "container/block_reader.h"
#include "core/dos_blocks.h"
#include "core/fatal_end.h"
#include "video/palette.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {
enum : uint16_t {
    PictureBlockUnits = 64,
    PictureFileBytes = RixPixels256At + 64000,
    PictureFadeSteps = 100,  // 63 reach the colours; the rest upload the same again
};
}  // namespace

void ShowPicture(const char* fileName, ContainerOffset offset, uint16_t holdRetraces) {
    DosBlock block;
    if (DosAlloc(block, PictureBlockUnits) != 0) FatalEnd(ExitNoBlock, "Not enough memory for a picture");
    ReadBlock(block, fileName, offset, 1, PictureFileBytes, 0);
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    CopyPictureToPlanes({uint16_t(block.off + RixPixels256At), block.seg}, PlanarRowWords, PlanarPage0,
                        ScreenHeight);
    CopyPalette(PalSource, {uint16_t(block.off + RixPaletteAt), block.seg});
    PrepareFade();
    for (uint16_t i = 0; i < PictureFadeSteps; ++i) {
        WaitRetrace();
        FadeStep(PalCurrent, PalTarget, DacPaletteBytes, FadeUp);
    }
    for (uint16_t i = 0; i < holdRetraces; ++i) WaitRetrace();
    for (uint16_t i = 0; i < PictureFadeSteps; ++i) {
        WaitRetrace();
        FadeStep(PalTarget, PalBlack, DacPaletteBytes, FadeDown);
    }
    if (DosFree(block) != 0) FatalEnd(ExitBlockNotFreed, "Cannot free the memory of a picture");
}
