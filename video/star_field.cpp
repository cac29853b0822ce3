// The falling star field. Stars are drawn in array order, far to near, so a near star
// covers a far one on the same pixel; each page erases only what it drew two frames ago.
#include "video/star_field.h"

#include "container/services.h"
#include "core/dos_blocks.h"
#include "core/fatal_end.h"
#include "core/keys.h"
#include "video/palette.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {

enum : uint16_t { StarBlockUnits = 64, StarRecordBytes = sizeof(Star) };
enum : int16_t {
    BoxHalf = 800,
    BoxSize = 1600,
    DepthNear = 110,
    DepthRange = 3890,
    FallPerFrame = 30,
    CentreX = 160,
    CentreY = 100,
};
enum : uint8_t { StarGreyBase = 16, DepthShift = 6 };
constexpr uint32_t RandomMultiplier = 134775813;

uint16_t BackPage, FrontPage;

uint16_t RecordOffset(uint16_t i) { return uint16_t(StarRecordsOffset + i * StarRecordBytes); }

void WriteStar(uint16_t i, const Star& s) {
    plat::CopyToFar(StarBlock.seg, uint16_t(StarBlock.off + RecordOffset(i)), &s, StarRecordBytes);
}

}  // namespace

// Entry 16 + k, k = 0..63: a grey from 63 down to 8. The entries that no star uses stay black.
void MakeStarPalette(DacPalette& p) {
    for (uint16_t i = 0; i < DacPaletteBytes; ++i) p.rgb[i] = 0;
    for (uint8_t k = 0; k < 64; ++k) {
        const uint8_t grey = uint8_t(63 - k + (k + 1) / 8);
        for (uint8_t c = 0; c < 3; ++c) p.rgb[(StarGreyBase + k) * 3 + c] = grey;
    }
}
uint32_t RandomSeed;
plat::FarPtr StarBlock;
uint16_t StarFrameCounter;
uint8_t StarPhase;

uint32_t Random(uint32_t n) {
    RandomSeed = RandomSeed * RandomMultiplier + 1;
    return uint32_t((uint64_t(RandomSeed) * n) >> 32);
}

Star ReadStar(uint16_t i) {
    Star s;
    plat::CopyFromFar(&s, StarBlock.seg, uint16_t(StarBlock.off + RecordOffset(i)), StarRecordBytes);
    return s;
}

void InitStars() {
    RandomSeed = StarSeed;
    for (uint16_t i = 0; i < StarCount; ++i) {
        Star s;
        s.x = int16_t(int32_t(Random(BoxSize)) - BoxHalf);
        s.y = int16_t(int32_t(Random(BoxSize)) - BoxHalf);
        s.z = int16_t(Random(DepthRange) + DepthNear);
        s.shownAt = 0;
        s.shownBefore = 0;
        WriteStar(i, s);
    }
    SortStarsByDepth();
}

// Farthest first; an exchange sort over whole records, done once.
void SortStarsByDepth() {
    for (uint16_t i = 0; i < StarCount; ++i) {
        Star a = ReadStar(i);
        for (uint16_t j = i; j < StarCount; ++j) {
            const Star b = ReadStar(j);
            if (a.z < b.z) {
                WriteStar(i, b);
                WriteStar(j, a);
                a = b;
            }
        }
    }
}

void DrawStars(uint16_t page) {
    const uint16_t seg = StarBlock.seg, base = StarBlock.off;
    plat::SetFs(seg);
    plat::SetGs(VideoSegment);
    // Erase: with all planes on, the write blacks the group of four that holds the pixel.
    // A star never drawn left 0: row 0 of page 0, where no star is drawn.
    SelectAllPlanes();
    for (uint16_t i = 0; i < StarCount; ++i) {
        const uint16_t r = uint16_t(base + RecordOffset(i));
        plat::GsWrite8(plat::FsRead16(uint16_t(r + 8)), 0);
    }
    for (uint16_t i = 0; i < StarCount; ++i) {
        const uint16_t r = uint16_t(base + RecordOffset(i));
        int16_t y = int16_t(plat::FsRead16(uint16_t(r + 2)) + FallPerFrame);
        if (y >= BoxHalf) y = int16_t(y - BoxSize);
        plat::FsWrite16(uint16_t(r + 2), uint16_t(y));
    }
    for (uint16_t i = 0; i < StarCount; ++i) {
        const uint16_t r = uint16_t(base + RecordOffset(i));
        const int32_t x = int16_t(plat::FsRead16(r));
        const int32_t y = int16_t(plat::FsRead16(uint16_t(r + 2)));
        const int16_t z = int16_t(plat::FsRead16(uint16_t(r + 4)));
        const int32_t sx = x * 256 / z + CentreX;
        const int32_t sy = y * 256 / z + CentreY;
        uint16_t at = 0;
        if (sx > 0 && sx < ScreenWidth && sy > 0 && sy < ScreenHeight) {
            at = uint16_t(plat::FsRead16(uint16_t(base + StarRowTableOffset + 2 * sy)) + (sx >> 2) + page);
            SetMapMask(uint8_t(1u << (sx & 3)));
            plat::GsWrite8(at, uint8_t(StarGreyBase + (z >> DepthShift)));
        }
        plat::FsWrite16(uint16_t(r + 8), plat::FsRead16(uint16_t(r + 6)));
        plat::FsWrite16(uint16_t(r + 6), at);
    }
}

void StarFieldBegin() {
    BackPage = PlanarPage0;
    FrontPage = PlanarPage1;
    if (DosAlloc(StarBlock, StarBlockUnits) != 0) FatalEnd(ExitNoBlock, "Not enough memory for the star field");
    FillRowTable({uint16_t(StarBlock.off + StarRowTableOffset), StarBlock.seg}, PlanarRowWords, ScreenHeight);
    InitStars();
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    MakeStarPalette(PalSource);
    PrepareFade();
    StarFrameCounter = 0;
    StarPhase = 0;
    CallService(ServiceMaskTimer);
}

void StarFieldFrame() {
    FlipPages(BackPage, FrontPage);
    CallService(ServiceMixNow);
    StarFrameCounter = uint16_t(StarFrameCounter + 1);
    if (StarFrameCounter < StarFadeInEnd) FadeStep(PalCurrent, PalTarget, DacHalfBytes, FadeUp);
    if (StarFrameCounter > StarFadeOutStart) FadeStep(PalTarget, PalBlack, DacHalfBytes, FadeDown);
    if (StarFrameCounter > StarPhaseEnd) {
        StarFrameCounter = 0;
        StarPhase = uint8_t(StarPhase + 1);
        ClearVideo();
        if (StarPhase == 1) KeyState.quit = 1;
    }
    if (StarPhase == 0) DrawStars(BackPage);
}

void StarFieldEnd() {
    CallService(ServiceUnmaskTimer);
    ClearKeys();  // the flag this effect set must not end the next one
    if (DosFree(StarBlock) != 0) FatalEnd(ExitBlockNotFreed, "Cannot free the memory of the star field");
    ClearVideo();
}

void StarFieldEffect() {
    StarFieldBegin();
    do StarFieldFrame();  // tested at the frame's end: a flag set before still gets one frame
    while (!KeyState.quit);
    StarFieldEnd();
}
