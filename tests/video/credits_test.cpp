// The credits scroller: the display start's walk through the band, each pixel row written
// twice 350 rows apart, the text lines' glyphs and timing, the end row, and the bounds of the
// charset and the text.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "container/container_map.h"
#include "shell/keyboard.h"
#include "shell/shell.h"
#include "tests/support/host_fixture.h"
#include "tests/video/service_log.h"
#include "tests/video/video_files.h"
#include "tools/assetkit/rix.h"
#include "video/credits.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {

// Glyph g, row r, plane p, byte b of the font picture's glyph data.
uint8_t GlyphByte(int g, int r, int p, int b) { return uint8_t(1 + g * 7 + r * 3 + p * 64 + b * 17); }

// Drives the credits roll frame by frame on a simulated EGA-style screen and compares video
// memory, plane by plane, with glyph rows worked out from a font of known bytes. WriteCredits must
// come before CreditsBegin, which loads the font and text; each CreditsFrame then moves the
// display start one row, and the roll reports its end through KeyState.quit. CreditsScroller runs
// that whole sequence by itself. The text position, glyph line and quit flag are globals shared
// with the code under test, so some tests set them directly to reach a rare state.
class CreditsTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        KeyboardInit();
        videotest::InstallServiceLog();
    }
    // The font picture and the text at their offsets; rows get their CR LF here.
    void WriteCredits(const std::vector<std::string>& rows) {
        std::vector<uint8_t> font = qa::RixHeader(320, 200, qa::RixPalette16, qa::RixStoragePlanar);
        // Sixteen colours of three bytes, counting from 10, so colour 1 is 13, 14, 15.
        for (int i = 0; i < 48; ++i) font.push_back(uint8_t(i + 10));
        // A glyph is 28 rows of 16 bytes, four bytes for each of four planes, or 448 in all. The
        // 34 glyphs fill 15,232 bytes and the rest stays zero.
        std::vector<uint8_t> glyphs(23200, 0);
        for (int g = 0; g < 34; ++g)
            for (int r = 0; r < 28; ++r)
                for (int p = 0; p < 4; ++p)
                    for (int b = 0; b < 4; ++b) glyphs[g * 448 + r * 16 + p * 4 + b] = GlyphByte(g, r, p, b);
        font.insert(font.end(), glyphs.begin(), glyphs.end());
        std::vector<uint8_t> text;
        for (const std::string& row : rows) {
            text.insert(text.end(), row.begin(), row.end());
            text.push_back('\r');
            text.push_back('\n');
        }
        // A full row is 20 characters and its line end, 22 bytes. Spaces fill the text up to 8,000
        // bytes, so only a slash at the start of a row marks the end.
        text.resize(8000, ' ');
        std::vector<uint8_t> file(CreditsFontOffset, 0);
        videotest::Put(file, CreditsTextOffset, text);
        videotest::Put(file, CreditsFontOffset, font);
        WriteFile("quib2.exe", file);
    }
    uint16_t CrtcStart() { return uint16_t(M().vga.Crtc(CrtcStartHigh) << 8 | M().vga.Crtc(CrtcStartLow)); }
    // The 80 bytes of video row `row` in plane p.
    std::vector<uint8_t> Row(int plane, int row) {
        std::vector<uint8_t> v;
        for (int i = 0; i < 80; ++i) v.push_back(M().vga.Plane(plane, uint32_t(row * 80 + i)));
        return v;
    }
    // Video row as the glyph row `r` of a text line would draw it.
    std::vector<uint8_t> Expected(const std::string& line, int plane, int r) {
        std::vector<uint8_t> v;
        for (char c : line) {
            // A character's place in the charset is its glyph number; one that is not there is
            // expected as four empty bytes.
            const size_t g = std::string(CreditCharset).find(c);
            for (int b = 0; b < 4; ++b) v.push_back(g == std::string::npos ? 0 : GlyphByte(int(g), r, plane, b));
        }
        return v;
    }
};

// Exactly 20 characters, because 20 glyphs of four bytes make the 80 bytes that Row returns.
const std::string kLine1 = "QUIB II: A/B, C-D!. ";
const std::string kLine2 = "Z  YX*aW*           ";  // 'a' is not in the charset

TEST_F(CreditsTest, DisplayStartWalksTheBandAndEveryRowIsWrittenTwice) {
    WriteCredits({kLine1, kLine2, "/"});
    CreditsBegin();
    EXPECT_EQ(M().vga.BiosMode(), BiosMode640x350x16);
    EXPECT_EQ(M().vga.Dac(1), (std::array<uint8_t, 3>{13, 14, 15})) << "the font's palette";
    // Ten frames more than the band has rows, to pass the wrap: frame 350 starts at 28,000 and
    // frame 351 at 80 again.
    for (int n = 1; n <= 360; ++n) {
        CreditsFrame();
        ASSERT_EQ(CrtcStart(), 80 * ((n - 1) % 350 + 1)) << "frame " << n;
        ASSERT_EQ(M().vga.Attr(AttrHorizontalPanning), 0);
    }
    // The jump from start row 350 back to row 1 is invisible only because both copies agree: the
    // window then shows rows 1 to 350 in place of 351 to 699 and one new row.
    for (int r = 0; r < 350; ++r)
        for (int p = 0; p < 4; ++p) ASSERT_EQ(Row(p, r), Row(p, r + 350)) << "row " << r << " plane " << p;
}

TEST_F(CreditsTest, TextLinesEnterAtTheBottomFromFrame29) {
    WriteCredits({kLine1, kLine2, "/"});
    CreditsBegin();
    for (int n = 1; n <= 28; ++n) CreditsFrame();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Row(p, 28), std::vector<uint8_t>(80, 0)) << "blank rows first";
    CreditsFrame();  // frame 29: the first pixel row of line 1 in the window's bottom row
    // Frame n shows rows n to n + 349 and draws its new pixel row at the bottom, with the copy at
    // n - 1. For frame 29 these are rows 378 and 28.
    const int bottom = CrtcStart() / 80 + 349;
    EXPECT_EQ(bottom, 29 + 349);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(Row(p, bottom), Expected(kLine1, p, 0)) << p;
        EXPECT_EQ(Row(p, bottom - 350), Expected(kLine1, p, 0)) << p;
    }
    for (int n = 30; n <= 57; ++n) CreditsFrame();
    // After frame 56 line 1 is whole; frame 57 began line 2 (with its unknown letter blank).
    for (int r = 0; r < 28; ++r) EXPECT_EQ(Row(2, 28 + r), Expected(kLine1, 2, r)) << r;
    EXPECT_EQ(Row(3, 56), Expected(kLine2, 3, 0));
    EXPECT_EQ(Row(3, 56)[6 * 4], 0) << "'a' draws the blank glyph";
}

TEST_F(CreditsTest, TheEndRowIsKnownByItsFirstCharacter) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        // Each text line takes 28 frames, and so does the blank lead-in, so two lines make (2 + 1)
        // * 28 = 84.
        int frames;
    } cases[] = {
        {"two lines, then the end row", {kLine1, kLine2, "/ THE END           "}, 3 * 28},
        {"a slash elsewhere is drawn", {"A/                  ", "/"}, 2 * 28},
        {"no lines", {"/"}, 28},
    };
    for (const auto& c : cases) {
        FreshMachine();
        WriteCredits(c.rows);
        CreditsBegin();
        int frames = 0;
        // The limit turns a roll that misses its end row into a failed count instead of an endless
        // loop.
        do {
            CreditsFrame();
            ++frames;
        } while (!KeyState.quit && frames < 1000);
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(TextPosition, 22) << c.name << ": the first line was fetched again";
        CreditsEnd();
    }
    // The stored text's 124 lines: 3,500 frames.
    FreshMachine();
    // (124 + 1) * 28 = 3,500.
    std::vector<std::string> rows(124, kLine1);
    rows.push_back("/");
    WriteCredits(rows);
    CreditsBegin();
    int frames = 0;
    do {
        CreditsFrame();
        ++frames;
    } while (!KeyState.quit);
    EXPECT_EQ(frames, 3500);
}

TEST_F(CreditsTest, ATextWithoutAnEndRowEndsWithTheBytesRead) {
    WriteCredits({kLine1});
    CreditsBegin();
    const struct {
        uint16_t position;
        bool ends;
    } cases[] = {{0, false}, {362 * 22, false}, {363 * 22, true}};
    for (const auto& c : cases) {
        // The fetch is only seen to set this flag, so it is cleared before each case.
        KeyState.quit = 0;
        TextPosition = c.position;
        CreditsFetchLine();
        EXPECT_EQ(KeyState.quit, c.ends) << c.position;
        EXPECT_EQ(TextPosition, c.ends ? 22 : c.position + 22) << c.position;
    }
    // The last case went back to the first line, so its Q is the glyph now held.
    EXPECT_EQ(GlyphLine[0], std::string(CreditCharset).find('Q') * 448);
    EXPECT_EQ(GlyphOffset('/'), 33 * 448);
    EXPECT_EQ(GlyphOffset(' '), 31 * 448);
    EXPECT_EQ(GlyphOffset('a'), BlankGlyph);
    EXPECT_EQ(GlyphOffset('\0'), BlankGlyph);
}

TEST_F(CreditsTest, TheScrollerClearsAQuitFirstAndLeavesAFreshScreen) {
    WriteCredits({kLine1, "/"});
    const uint16_t freeBefore = LargestFreeBlock();
    // A quit left over from earlier must not end the roll before it starts.
    KeyState.quit = 1;
    const uint64_t start = M().vga.RetraceCount();
    CreditsScroller();
    // One line and the lead-in take 2 * 28 = 56 frames, one retrace each; the upper bound leaves a
    // little room for setting up and leaving.
    EXPECT_GE(M().vga.RetraceCount() - start, 56u) << "ran to its end row";
    EXPECT_LT(M().vga.RetraceCount() - start, 60u);
    EXPECT_EQ(videotest::Services, (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(M().vga.BiosMode(), BiosMode640x350x16);
    // Row 378 received the first pixel row of the text in frame 29, so it is empty only if the
    // mode was set again.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Row(p, 378), std::vector<uint8_t>(80, 0)) << "cleared by the mode set";
    EXPECT_EQ(LargestFreeBlock(), freeBefore);
    EXPECT_EQ(KeyState.quit, 1) << "left as the roll ended it";
}

}  // namespace
