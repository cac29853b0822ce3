// The BIOS model: console text on the text screen (teletype), and the key buffer.
#include <gtest/gtest.h>

#include "pc/machine.h"

namespace {

// A text cell is two bytes, character then attribute, so the step of 2 picks out the characters
// alone.
std::string Row(pc::Machine& m, int row, int cols = 10) {
    std::string s;
    for (int c = 0; c < cols; ++c) s.push_back(char(m.Read8(0xB8000 + uint32_t(row * 80 + c) * 2)));
    return s;
}

TEST(BiosTest, TeletypeWritesAtTheCursorAndScrolls) {
    pc::Machine m;
    // CR LF leads to row 1, the backspace steps back onto the C and the D overwrites it, which
    // leaves the cursor in column 1.
    for (char c : std::string("AB\r\nC\bD")) m.bios.Teletype(c);
    EXPECT_EQ(Row(m, 0, 3), "AB ");
    EXPECT_EQ(Row(m, 1, 2), "D ");
    EXPECT_EQ(m.Read8(0xB8001), 0x07) << "grey on black";
    EXPECT_EQ(m.Read8(0x450), 1);  // cursor column
    EXPECT_EQ(m.Read8(0x451), 1);  // cursor row
    // From row 1, 23 line feeds reach row 24 and the 24th scrolls, lifting the D from row 1 to row
    // 0.
    for (int i = 0; i < 24; ++i) m.bios.Teletype('\n');
    EXPECT_EQ(m.Read8(0x451), 24) << "the cursor stays on the last row";
    EXPECT_EQ(Row(m, 0, 2), "D ") << "the screen moved up by one row";
}

TEST(BiosTest, DosConsoleOutputShowsOnTheScreenAndInTheTranscript) {
    pc::Machine m;
    m.dos.CreateHostProgram(0x100);
    const char text[] = "Hi$";
    for (int i = 0; i < 3; ++i) m.Write8(0x90000 + uint32_t(i), uint8_t(text[i]));
    pc::CpuRegs r;
    r.set_ax(0x0900);
    // Segment 9000h is physical 90000h, where the text was put; function 09h prints up to the $
    // and leaves that out.
    r.ds = 0x9000;
    m.dos.Int21(r);
    EXPECT_EQ(m.Console(), "Hi");
    EXPECT_EQ(Row(m, 0, 2), "Hi");
}

TEST(BiosTest, ModeSetHomesTheCursorAndOtherModesGetNoText) {
    pc::Machine m;
    m.bios.Teletype('x');
    pc::CpuRegs r;
    r.set_ax(0x0013);
    m.bios.Interrupt(0x10, r);
    // One word read covers both cursor bytes, column and row.
    EXPECT_EQ(m.Read16(0x450), 0);
    m.bios.Teletype('y');
    EXPECT_EQ(m.Read16(0x450), 0) << "no teletype cursor in a graphics mode here";
}

}  // namespace
