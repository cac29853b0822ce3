// The credits scroller in mode 10h: text lines of 20 glyphs from the font picture roll up one
// scan line per frame. Each new pixel row is written twice, 350 rows apart, into a band of 700
// rows, and the display start walks down the band, so nothing on the screen is ever moved.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

enum : uint16_t {
    CreditColumns = 20,
    CreditRowBytes = 22,       // 20 characters, CR, LF
    GlyphBytes = 448,          // 28 rows of 16 bytes: 4 planes x 4 bytes
    GlyphRowBytes = 16,
    GlyphRows = 28,
    BlankGlyph = 21000,        // 448 zero bytes in the glyph data
    FontFileBytes = 23258,
    FontGlyphsOffset = 58,
    CreditsTextBytes = 8000,
    CreditsTextOffsetInBlock = 32000,
    WindowBytes = 28000,       // 350 rows of 80 bytes
    WindowRowBytes = 80,
};

extern const char CreditCharset[];     // "ABCDEFGHIJKLMNOPQRSTUVWXYZ:.,!- */"
extern uint16_t GlyphLine[CreditColumns];
extern plat::FarPtr FontBlock;
extern uint16_t DisplayStart;
extern uint16_t TextPosition;

uint16_t GlyphOffset(char c);  // position in CreditCharset x 448; the blank glyph otherwise
void CreditsFetchLine();       // the next text line into GlyphLine, or the end of the roll
void CreditsBegin();
void CreditsFrame();
void CreditsEnd();
