// The credits scroller.
#include "video/credits.h"

#include "container/block_reader.h"
#include "container/services.h"
#include "core/dos_blocks.h"
#include "core/fatal_end.h"
#include "core/keys.h"
#include "music/music_control.h"
#include "video/palette.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {
enum : uint16_t {
    FontBlockUnits = 64,
    CharsetLength = 34,
    WindowEndStart = WindowBytes + WindowRowBytes,  // the start never stands there at a retrace
};
uint16_t GlyphRowOffset;  // 0 to 432 in steps of 16
uint16_t RowInLine;       // 0 to 27

void CopyGlyphRow(uint16_t source, uint16_t destination) {
    for (uint8_t plane = 0; plane < 4; ++plane) {
        SelectPlane(plane);
        plat::GsWrite32(destination, plat::FsRead32(uint16_t(source + 4 * plane)));
    }
}

// One pixel row of the text line: just above the window and again at its bottom row.
void DrawGlyphRow(uint16_t glyphRow, uint16_t start) {
    plat::SetFs(FontBlock.seg);
    plat::SetGs(VideoSegment);
    uint16_t destination = uint16_t(start - WindowRowBytes);
    for (uint16_t k = 0; k < CreditColumns; ++k) {
        const uint16_t source = uint16_t(FontGlyphsOffset + glyphRow + GlyphLine[k]);
        CopyGlyphRow(source, destination);
        CopyGlyphRow(source, uint16_t(destination + WindowBytes));
        destination = uint16_t(destination + 4);
    }
}

void PumpMusic() {
    if (MusicPlaying) MixPump();
}
}  // namespace

const char CreditCharset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ:.,!- */";
static_assert(sizeof(CreditCharset) == CharsetLength + 1);
uint16_t GlyphLine[CreditColumns];
plat::FarPtr FontBlock;
uint16_t DisplayStart;
uint16_t TextPosition;

uint16_t GlyphOffset(char c) {
    for (uint16_t i = 0; i < CharsetLength; ++i)
        if (CreditCharset[i] == c) return uint16_t(i * GlyphBytes);
    return BlankGlyph;
}

// The end row is known by its first character alone. A text that runs out of the bytes read
// without one ends there the same way.
void CreditsFetchLine() {
    const uint16_t text = CreditsTextOffsetInBlock;
    if (TextPosition + CreditColumns > CreditsTextBytes ||
        plat::FarRead8(FontBlock.seg, uint16_t(text + TextPosition)) == '/') {
        KeyState.quit = 1;
        TextPosition = 0;
    }
    for (uint16_t k = 0; k < CreditColumns; ++k)
        GlyphLine[k] = GlyphOffset(char(plat::FarRead8(FontBlock.seg, uint16_t(text + TextPosition + k))));
    TextPosition = uint16_t(TextPosition + CreditRowBytes);
}

void CreditsBegin() {
    for (uint16_t k = 0; k < CreditColumns; ++k) GlyphLine[k] = BlankGlyph;
    if (DosAlloc(FontBlock, FontBlockUnits) != 0) FatalEnd(ExitNoBlock, "Not enough memory for the credits' font");
    ReadBlock(FontBlock, ContainerFileName, CreditsFontOffset, 1, FontFileBytes, 0);
    // The reader fills from offset 0 of a segment: the text's place as a segment of its own.
    ReadBlock({0, uint16_t(FontBlock.seg + CreditsTextOffsetInBlock / 16)}, ContainerFileName, CreditsTextOffset,
              1, CreditsTextBytes, 0);
    SetBiosMode(BiosMode640x350x16);
    SetPalette16({RixPaletteAt, FontBlock.seg});
    ClearKeys();  // a quit left from before must not end the credits at once
    DisplayStart = WindowRowBytes;
    GlyphRowOffset = 0;
    RowInLine = 0;
    TextPosition = 0;
    CallService(ServiceMaskTimer);
}

void CreditsFrame() {
    SetViewport(DisplayStart, 0);
    PumpMusic();
    DrawGlyphRow(GlyphRowOffset, DisplayStart);
    DisplayStart = uint16_t(DisplayStart + WindowRowBytes);
    GlyphRowOffset = uint16_t(GlyphRowOffset + GlyphRowBytes);
    RowInLine = uint16_t(RowInLine + 1);
    if (RowInLine == GlyphRows) {
        RowInLine = 0;
        GlyphRowOffset = 0;
        CreditsFetchLine();
    }
    if (DisplayStart == WindowEndStart) DisplayStart = WindowRowBytes;
}

void CreditsEnd() {
    CallService(ServiceUnmaskTimer);
    SetBiosMode(BiosMode640x350x16);
    if (DosFree(FontBlock) != 0) FatalEnd(ExitBlockNotFreed, "Cannot free the memory of the credits' font");
}

void CreditsScroller() {
    CreditsBegin();
    do CreditsFrame();
    while (!KeyState.quit);
    CreditsEnd();
}
