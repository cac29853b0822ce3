// The VGA model as the demo drives it: memory layouts, registers, the beam's timing and the
// picture that the beam draws.
#include "pc/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace pc {
namespace {

constexpr uint32_t kA000 = 0xA0000;
using Rgb = std::array<uint8_t, 3>;

void OutIdx(Vga& v, uint16_t indexPort, uint8_t index, uint8_t value) {
    v.WritePort(indexPort, index);
    v.WritePort(uint16_t(indexPort + 1), value);
}

void SetDac(Vga& v, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    v.WritePort(Vga::kDacWriteIndex, entry);
    v.WritePort(Vga::kDacData, r);
    v.WritePort(Vga::kDacData, g);
    v.WritePort(Vga::kDacData, b);
}

// DAC entry e shows as (e mod 64, e div 64, 0), so a pixel tells its colour number.
void NumberedDac(Vga& v) {
    for (int e = 0; e < 256; ++e) SetDac(v, uint8_t(e), uint8_t(e & 63), uint8_t(e >> 6), 0);
}
int ColourOf(const Rgb& px) { return (px[0] * 63 + 127) / 255 + ((px[1] * 63 + 127) / 255) * 64; }

Rgb Pixel(const VgaFrame& f, int x, int y) {
    const uint8_t* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

// The planar 320 × 200 mode the way the demo enters it: mode 13h, chain-4 off, attribute
// mode 61h, then the CRTC table written with the protection lifted.
void SetPlanarMode(Vga& v, uint8_t lineCompare = 0xFA) {
    const uint8_t table[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                               0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                               0x8F, 40,   0x00, 0x96, 0xB9, 0xE3, lineCompare};
    v.BiosSetMode(0x13);
    OutIdx(v, Vga::kSeqIndex, 0x04, 0x06);
    v.ReadPort(Vga::kInputStatus1);
    for (uint8_t b : {0x10, 0x61, 0x11, 0x00, 0x20}) v.WritePort(Vga::kAttrPort, b);
    OutIdx(v, Vga::kCrtcIndex, 0x11, table[0x11] & 0x7F);
    for (int i = 0; i < 25; ++i) OutIdx(v, Vga::kCrtcIndex, uint8_t(i), table[i]);
}

void PutPlanar(Vga& v, uint32_t page, int x, int y, uint8_t colour) {
    OutIdx(v, Vga::kSeqIndex, 0x02, uint8_t(1 << (x & 3)));
    v.WriteMemory(kA000 + page + uint32_t(y) * 80 + uint32_t(x) / 4, colour);
}

// Fills a planar page so that every pixel of row y has colour (y + tag) mod 256.
void FillRowsPlanar(Vga& v, uint32_t page, int rows, int tag) {
    OutIdx(v, Vga::kSeqIndex, 0x02, 0x0F);
    for (int y = 0; y < rows; ++y)
        for (int b = 0; b < 80; ++b) v.WriteMemory(kA000 + ((page + uint32_t(y) * 80 + uint32_t(b)) & 0xFFFF), uint8_t(y + tag));
}

// Timing is taken from the registers at the start of a frame: moves the beam into the
// next frame and returns the time at which that frame began.
Nanos NextFrame(Vga& v) {
    v.AdvanceTo(v.FrameStartedAt() + v.FramePeriod() + 1);
    return v.FrameStartedAt();
}

// The time at which the beam is at `dot` of `line` in the frame that starts at `frame`.
Nanos BeamTime(Nanos frame, int line, int dot) {
    return frame + Nanos((uint64_t(line) * 800 + uint64_t(dot)) * 1'000'000'000ull / 25'175'000ull) + 1;
}

// Advances the beam in steps of `step` until Input Status 1 shows `bit` as `set`; returns
// that time.
Nanos WaitStatus(Vga& v, Nanos& t, uint8_t bit, bool set, Nanos step = 100) {
    for (int i = 0; i < 10'000'000; ++i) {
        v.AdvanceTo(t);
        if (bool(v.ReadPort(Vga::kInputStatus1) & bit) == set) return t;
        t += step;
    }
    ADD_FAILURE() << "status never changed";
    return t;
}

// ---------------------------------------------------------------------------------------

TEST(VgaMemory, ChainFourWriteLandsInPlaneOfLowBitsAndShowsAtItsPixel) {
    Vga v;
    v.BiosSetMode(0x13);
    NumberedDac(v);
    struct Case { int x, y; uint8_t colour; };
    const Case cases[] = {{0, 0, 11}, {1, 0, 22}, {2, 0, 33}, {3, 0, 44}, {1, 1, 55}, {319, 199, 66}};
    for (const Case& c : cases) {
        const uint32_t a = uint32_t(c.y * 320 + c.x);
        v.WriteMemory(kA000 + a, c.colour);
        EXPECT_EQ(v.Plane(int(a & 3), a & ~3u), c.colour) << a;
        EXPECT_EQ(v.ReadMemory(kA000 + a), c.colour) << a;
    }
    EXPECT_EQ(v.Plane(0, 320), 0);  // the other planes at that plane offset are untouched
    const VgaFrame f = v.RenderNow();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    for (const Case& c : cases) EXPECT_EQ(ColourOf(Pixel(f, c.x, c.y)), c.colour) << c.x << "," << c.y;
    EXPECT_EQ(ColourOf(Pixel(f, 4, 0)), 0);
}

TEST(VgaMemory, MapMaskSelectsThePlanesOfAnUnchainedWrite) {
    Vga v;
    SetPlanarMode(v);
    struct Case { uint8_t mask; uint32_t offset; uint8_t value; std::array<uint8_t, 4> planes; };
    const Case cases[] = {
        {0x01, 100, 0x11, {0x11, 0, 0, 0}},
        {0x02, 101, 0x22, {0, 0x22, 0, 0}},
        {0x04, 102, 0x33, {0, 0, 0x33, 0}},
        {0x08, 103, 0x44, {0, 0, 0, 0x44}},
        {0x0F, 104, 0x55, {0x55, 0x55, 0x55, 0x55}},
        {0x05, 0xFFFF, 0x66, {0x66, 0, 0x66, 0}},
        {0x00, 105, 0x77, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        OutIdx(v, Vga::kSeqIndex, 0x02, c.mask);
        v.WriteMemory(kA000 + c.offset, c.value);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(v.Plane(p, c.offset), c.planes[size_t(p)]) << "mask " << int(c.mask) << " plane " << p;
    }
}

TEST(VgaMemory, ReadMapSelectAndColourCompareChooseWhatAReadReturns) {
    Vga v;
    SetPlanarMode(v);
    const uint8_t bytes[4] = {0xF0, 0xCC, 0xAA, 0x0F};
    for (int p = 0; p < 4; ++p) {
        OutIdx(v, Vga::kSeqIndex, 0x02, uint8_t(1 << p));
        v.WriteMemory(kA000 + 500, bytes[p]);
    }
    for (int p = 0; p < 4; ++p) {
        OutIdx(v, Vga::kGcIndex, 0x04, uint8_t(p));
        EXPECT_EQ(v.ReadMemory(kA000 + 500), bytes[p]) << p;
    }
    // Read mode 1: a bit is 1 where the pixel's colour equals Colour Compare on the planes
    // that Colour Don't Care keeps. Bit 7 has colour 0111b, bit 0 colour 1000b.
    OutIdx(v, Vga::kGcIndex, 0x05, 0x08);
    OutIdx(v, Vga::kGcIndex, 0x07, 0x0F);
    OutIdx(v, Vga::kGcIndex, 0x02, 0x07);
    EXPECT_EQ(v.ReadMemory(kA000 + 500), 0x80);
    OutIdx(v, Vga::kGcIndex, 0x07, 0x01);  // only plane 0 compared: colour bit 0 = 1
    EXPECT_EQ(v.ReadMemory(kA000 + 500), 0xF0);
}

TEST(VgaMemory, WriteModeOneCopiesTheLatchesOfAllPlanes) {
    Vga v;
    SetPlanarMode(v);
    for (int p = 0; p < 4; ++p) {
        OutIdx(v, Vga::kSeqIndex, 0x02, uint8_t(1 << p));
        v.WriteMemory(kA000 + 1000, uint8_t(0x10 + p));
    }
    OutIdx(v, Vga::kSeqIndex, 0x02, 0x0F);
    OutIdx(v, Vga::kGcIndex, 0x05, 0x01);
    v.ReadMemory(kA000 + 1000);
    v.WriteMemory(kA000 + 2000, 0xEE);  // the CPU's byte does not matter
    for (int p = 0; p < 4; ++p) EXPECT_EQ(v.Plane(p, 2000), 0x10 + p) << p;
    // The map mask still guards the planes.
    OutIdx(v, Vga::kSeqIndex, 0x02, 0x02);
    v.WriteMemory(kA000 + 3000, 0);
    EXPECT_EQ(v.Plane(0, 3000), 0);
    EXPECT_EQ(v.Plane(1, 3000), 0x11);
}

// Mode 10h's write pipeline: set/reset, rotate, logical operation, bit mask, write modes 2, 3.
TEST(VgaMemory, PlanarWriteModesCombineCpuDataLatchesAndBitMask) {
    struct Case {
        const char* name;
        uint8_t mode, setReset, enableSetReset, rotateOp, bitMask, value;
        std::array<uint8_t, 4> expected;  // planes before: 0x0F, 0x33, 0x55, 0xFF
    };
    const Case cases[] = {
        {"mode 0 plain", 0, 0, 0, 0x00, 0xFF, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}},
        {"mode 0 bit mask keeps latch", 0, 0, 0, 0x00, 0xF0, 0x00, {0x0F, 0x03, 0x05, 0x0F}},
        {"mode 0 rotate by 1", 0, 0, 0, 0x01, 0xFF, 0x01, {0x80, 0x80, 0x80, 0x80}},
        {"mode 0 set/reset on 0 and 2", 0, 0x05, 0x0F, 0x00, 0x80, 0x00, {0x8F, 0x33, 0xD5, 0x7F}},
        {"mode 0 and", 0, 0, 0, 0x08, 0xFF, 0xF0, {0x00, 0x30, 0x50, 0xF0}},
        {"mode 0 or", 0, 0, 0, 0x10, 0xFF, 0xF0, {0xFF, 0xF3, 0xF5, 0xFF}},
        {"mode 0 xor", 0, 0, 0, 0x18, 0xFF, 0xFF, {0xF0, 0xCC, 0xAA, 0x00}},
        {"mode 2 colour 1010b", 2, 0, 0, 0x00, 0x0F, 0x0A, {0x00, 0x3F, 0x50, 0xFF}},
        {"mode 3 colour 0011b", 3, 0x03, 0, 0x00, 0x3C, 0xF0, {0x3F, 0x33, 0x45, 0xCF}},
    };
    for (const Case& c : cases) {
        Vga v;
        v.BiosSetMode(0x10);
        const uint8_t before[4] = {0x0F, 0x33, 0x55, 0xFF};
        for (int p = 0; p < 4; ++p) {
            OutIdx(v, Vga::kSeqIndex, 0x02, uint8_t(1 << p));
            v.WriteMemory(kA000 + 40, before[p]);
        }
        OutIdx(v, Vga::kSeqIndex, 0x02, 0x0F);
        OutIdx(v, Vga::kGcIndex, 0x00, c.setReset);
        OutIdx(v, Vga::kGcIndex, 0x01, c.enableSetReset);
        OutIdx(v, Vga::kGcIndex, 0x03, c.rotateOp);
        OutIdx(v, Vga::kGcIndex, 0x05, c.mode);
        OutIdx(v, Vga::kGcIndex, 0x08, c.bitMask);
        v.ReadMemory(kA000 + 40);  // load the latches
        v.WriteMemory(kA000 + 40, c.value);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(v.Plane(p, 40), c.expected[size_t(p)]) << c.name << ", plane " << p;
    }
}

TEST(VgaMemory, ModeTenPixelGoesThroughPaletteRegistersToTheDac) {
    Vga v;
    v.BiosSetMode(0x10);
    // Pixel (9, 2): byte 2 × 80 + 1, bit 6; colour 6 through write mode 2.
    OutIdx(v, Vga::kGcIndex, 0x05, 0x02);
    OutIdx(v, Vga::kGcIndex, 0x08, 0x40);
    v.ReadMemory(kA000 + 161);
    v.WriteMemory(kA000 + 161, 0x06);
    VgaFrame f = v.RenderNow();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 350);
    EXPECT_EQ(Pixel(f, 9, 2), (Rgb{170, 85, 0}));  // palette register 6 = 14h: brown
    EXPECT_EQ(Pixel(f, 8, 2), (Rgb{0, 0, 0}));
    // The BIOS call that loads all palette registers redirects colour 6.
    uint8_t table[17] = {0, 1, 2, 3, 4, 5, 0x3F, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
    v.BiosSetAttrPalette(table);
    f = v.RenderNow();
    EXPECT_EQ(Pixel(f, 9, 2), (Rgb{255, 255, 255}));
}

// ---------------------------------------------------------------------------------------

TEST(VgaRegisters, DacIndexAdvancesAfterEveryThirdComponent) {
    Vga v;
    v.WritePort(Vga::kDacWriteIndex, 254);
    for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8, 0xFF}) v.WritePort(Vga::kDacData, b);
    EXPECT_EQ(v.Dac(254), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(v.Dac(255), (std::array<uint8_t, 3>{4, 5, 6}));
    EXPECT_EQ(v.Dac(0), (std::array<uint8_t, 3>{7, 8, 63}));  // wrapped, 6 bits kept
    EXPECT_EQ(v.ReadPort(Vga::kDacWriteIndex), 1);

    // An entry changes only with its third component.
    SetDac(v, 10, 9, 9, 9);
    v.WritePort(Vga::kDacWriteIndex, 10);
    v.WritePort(Vga::kDacData, 30);
    v.WritePort(Vga::kDacData, 31);
    EXPECT_EQ(v.Dac(10), (std::array<uint8_t, 3>{9, 9, 9}));

    v.WritePort(Vga::kDacReadIndex, 254);
    EXPECT_EQ(v.ReadPort(Vga::kDacReadIndex), 0x03);
    std::vector<uint8_t> read;
    for (int i = 0; i < 9; ++i) read.push_back(v.ReadPort(Vga::kDacData));
    EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 63}));
}

TEST(VgaRegisters, CrtcZeroToSevenAreProtectedByBitSevenOfRegisterEleven) {
    Vga v;
    v.BiosSetMode(0x13);
    ASSERT_TRUE(v.Crtc(0x11) & 0x80);
    OutIdx(v, Vga::kCrtcIndex, 0x00, 0x12);
    OutIdx(v, Vga::kCrtcIndex, 0x06, 0x34);
    OutIdx(v, Vga::kCrtcIndex, 0x07, 0x0F);  // only line compare bit 8 (bit 4) goes in
    OutIdx(v, Vga::kCrtcIndex, 0x13, 0x50);  // not protected
    EXPECT_EQ(v.Crtc(0x00), 0x5F);
    EXPECT_EQ(v.Crtc(0x06), 0xBF);
    EXPECT_EQ(v.Crtc(0x07), 0x0F);
    EXPECT_EQ(v.Crtc(0x13), 0x50);

    // The planar mode's table: protection lifted, 00h..18h written, set again by 11h = 8Eh.
    SetPlanarMode(v);
    EXPECT_EQ(v.Crtc(0x07), 0x1F);
    EXPECT_EQ(v.Crtc(0x09), 0x80);
    EXPECT_EQ(v.Crtc(0x11), 0x8E);
    OutIdx(v, Vga::kCrtcIndex, 0x01, 0x00);
    EXPECT_EQ(v.Crtc(0x01), 0x4F);
}

TEST(VgaRegisters, ReadingInputStatusResetsTheAttributeFlipFlop) {
    Vga v;
    v.BiosSetMode(0x13);
    v.WritePort(Vga::kAttrPort, 0x13);  // index; the next write would be data
    v.ReadPort(Vga::kInputStatus1);
    v.WritePort(Vga::kAttrPort, 0x33);  // so this is an index again: 13h with the screen on
    v.WritePort(Vga::kAttrPort, 0x06);
    EXPECT_EQ(v.Attr(0x13), 0x06);
    EXPECT_EQ(v.ReadPort(Vga::kAttrPort), 0x33);
    EXPECT_EQ(v.ReadPort(Vga::kAttrRead), 0x06);
}

// ---------------------------------------------------------------------------------------

TEST(VgaPicture, FrameSizeFollowsTheMode) {
    struct Case { const char* name; void (*set)(Vga&); int width, height; };
    const Case cases[] = {
        {"text 3", [](Vga& v) { v.BiosSetMode(3); }, 720, 400},
        {"mode 10h", [](Vga& v) { v.BiosSetMode(0x10); }, 640, 350},
        {"mode 13h", [](Vga& v) { v.BiosSetMode(0x13); }, 320, 200},
        {"planar, doubled", [](Vga& v) { SetPlanarMode(v); }, 320, 200},
        {"unchained, 400 single lines",
         [](Vga& v) {
             SetPlanarMode(v);
             OutIdx(v, Vga::kCrtcIndex, 0x09, 0x00);
         },
         320, 400},
    };
    for (const Case& c : cases) {
        Vga v;
        c.set(v);
        const VgaFrame now = v.RenderNow();
        EXPECT_EQ(now.width, c.width) << c.name;
        EXPECT_EQ(now.height, c.height) << c.name;
        v.AdvanceTo(v.NextEventAt() + 3 * v.FramePeriod());
        EXPECT_EQ(v.LastFrame().width, c.width) << c.name;
        EXPECT_EQ(v.LastFrame().height, c.height) << c.name;
        EXPECT_EQ(v.LastFrame().rgb.size(), size_t(c.width * c.height * 3)) << c.name;
    }
}

TEST(VgaMemory, BiosModeSetClearsEveryPlane) {
    Vga v;
    SetPlanarMode(v);
    OutIdx(v, Vga::kSeqIndex, 0x02, 0x0F);
    for (uint32_t a : {0u, 0x7FFFu, 0xFFFFu}) v.WriteMemory(kA000 + a, 0x5A);
    v.BiosSetMode(0x13);
    for (int p = 0; p < 4; ++p)
        for (uint32_t a : {0u, 0x7FFFu, 0xFFFFu}) EXPECT_EQ(v.Plane(p, a), 0) << p << " " << a;
    // Text mode comes back with blank cells and its font.
    v.BiosSetMode(3);
    EXPECT_EQ(v.ReadMemory(0xB8000 + 3998), ' ');
    EXPECT_EQ(v.ReadMemory(0xB8000 + 3999), 0x07);
    EXPECT_NE(v.Plane(2, 'A' * 32 + 4), 0);
}

TEST(VgaPicture, DacValuesAreWidenedToEightBits) {
    Vga v;
    v.BiosSetMode(0x13);
    SetDac(v, 7, 63, 21, 1);
    for (uint32_t a = 0; a < 64000; ++a) v.WriteMemory(kA000 + a, 7);
    EXPECT_EQ(Pixel(v.RenderNow(), 100, 100), (Rgb{255, 85, 4}));
}

TEST(VgaPicture, StartAddressAndPixelPanningShiftThePicture) {
    Vga v;
    SetPlanarMode(v);
    NumberedDac(v);
    for (int x = 0; x < 320; ++x) PutPlanar(v, 0, x, 0, uint8_t(x & 0xFF));
    PutPlanar(v, 0, 320, 0, 77);  // the byte past the row, reached by panning
    struct Case { uint16_t start; uint8_t pan; int shift; };
    for (Case c : {Case{0, 0, 0}, Case{0, 2, 1}, Case{0, 6, 3}, Case{1, 0, 4}, Case{1, 4, 6}, Case{20, 2, 81}}) {
        OutIdx(v, Vga::kCrtcIndex, 0x0C, uint8_t(c.start >> 8));
        OutIdx(v, Vga::kCrtcIndex, 0x0D, uint8_t(c.start));
        v.ReadPort(Vga::kInputStatus1);
        for (uint8_t b : {uint8_t(0x13), c.pan, uint8_t(0x20)}) v.WritePort(Vga::kAttrPort, b);
        const VgaFrame f = v.RenderNow();
        for (int x : {0, 1, 100, 200})
            EXPECT_EQ(ColourOf(Pixel(f, x, 0)), (x + c.shift) & 0xFF) << "start " << c.start << " pan " << int(c.pan) << " x " << x;
    }
    EXPECT_EQ(ColourOf(Pixel(v.RenderNow(), 319 - 80, 0)), 77);  // start 20, pan 2: pixel 320
}

TEST(VgaPicture, LineCompareShowsAddressZeroBelowTheSplit) {
    Vga v;
    SetPlanarMode(v);
    NumberedDac(v);
    FillRowsPlanar(v, 0x0000, 200, 0);    // page 0: row y has colour y
    FillRowsPlanar(v, 0x4000, 200, 100);  // page 1: row y has colour y + 100
    OutIdx(v, Vga::kCrtcIndex, 0x0C, 0x40);
    OutIdx(v, Vga::kCrtcIndex, 0x0D, 0x00);
    v.ReadPort(Vga::kInputStatus1);
    for (uint8_t b : {0x13, 0x04, 0x20}) v.WritePort(Vga::kAttrPort, b);  // pan 2 pixels
    // FAh with bit 8 from the Overflow compares past the last line: no split.
    VgaFrame f = v.RenderNow();
    EXPECT_EQ(ColourOf(Pixel(f, 0, 199)), (199 + 100) & 0xFF);

    // Line compare 200: scan lines 0..200 come from the start address, the split starts on
    // the line after, at address 0, with the scan doubling starting afresh (rows 101..199
    // of the frame show rows 0..98 of page 0). Bit 8 of the Overflow stays writable under
    // the protection.
    OutIdx(v, Vga::kCrtcIndex, 0x18, 200);
    OutIdx(v, Vga::kCrtcIndex, 0x07, 0x0F);
    f = v.RenderNow();
    EXPECT_EQ(ColourOf(Pixel(f, 5, 0)), 100);
    EXPECT_EQ(ColourOf(Pixel(f, 5, 100)), 200);
    EXPECT_EQ(ColourOf(Pixel(f, 5, 101)), 0);
    EXPECT_EQ(ColourOf(Pixel(f, 5, 199)), 98);
    // Attribute mode bit 5 turns panning off below the split: pixel 0 there is pixel 0.
    PutPlanar(v, 0, 0, 0, 250);
    PutPlanar(v, 0, 2, 0, 251);
    f = v.RenderNow();
    EXPECT_EQ(ColourOf(Pixel(f, 0, 101)), 250);
}

TEST(VgaPicture, DoublewordAddressingWithChainFourOffSpacesCellsFourBytesApart) {
    // Mode 13h unchained with 8 scan lines per row: the cell at row r, column c is the
    // byte at r × 320 + c × 4 of every plane, 4 pixels wide and 8 scan lines high.
    Vga v;
    v.BiosSetMode(0x13);
    NumberedDac(v);
    OutIdx(v, Vga::kSeqIndex, 0x04, 0x06);
    OutIdx(v, Vga::kCrtcIndex, 0x09, uint8_t((v.Crtc(0x09) & 0xE0) | 7));
    OutIdx(v, Vga::kSeqIndex, 0x02, 0x0F);
    v.WriteMemory(kA000 + 0x0DBC, 31);                // row 10, column 79
    v.WriteMemory(kA000 + 11 * 320 + 0 * 4, 32);      // row 11, column 0
    v.WriteMemory(kA000 + 11 * 320 + 1, 99);          // never shown
    const VgaFrame f = v.RenderNow();
    ASSERT_EQ(f.height, 200);
    for (int y = 40; y < 44; ++y)
        for (int x = 316; x < 320; ++x) EXPECT_EQ(ColourOf(Pixel(f, x, y)), 31) << x << "," << y;
    EXPECT_EQ(ColourOf(Pixel(f, 315, 40)), 0);
    EXPECT_EQ(ColourOf(Pixel(f, 316, 39)), 0);
    EXPECT_EQ(ColourOf(Pixel(f, 316, 44)), 0);
    EXPECT_EQ(ColourOf(Pixel(f, 3, 47)), 32);
    EXPECT_EQ(ColourOf(Pixel(f, 4, 44)), 0);
}

TEST(VgaPicture, TextModeDrawsGlyphsInTheirAttributeColours) {
    Vga v;  // text mode 3 from power-on
    v.WriteMemory(0xB8000, 'H');
    v.WriteMemory(0xB8001, 0x1E);  // yellow on blue
    OutIdx(v, Vga::kCrtcIndex, 0x0A, 0x20);  // cursor off
    const VgaFrame f = v.RenderNow();
    ASSERT_EQ(f.width, 720);
    const Rgb yellow{255, 255, 85}, blue{0, 0, 170}, black{0, 0, 0};
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            const Rgb px = Pixel(f, x, y);
            EXPECT_TRUE(px == yellow || px == blue) << x << "," << y;
            lit += px == yellow;
        }
    EXPECT_GT(lit, 20);
    EXPECT_EQ(Pixel(f, 8, 8), blue);   // the ninth column of a letter is background
    EXPECT_EQ(Pixel(f, 0, 0), blue);   // the top row of a cell is empty
    EXPECT_EQ(Pixel(f, 12, 8), black);  // the next cell: a space in light grey on black
    // The left and right strokes of H on a middle row.
    EXPECT_EQ(Pixel(f, 1, 4), yellow);
    EXPECT_EQ(Pixel(f, 5, 4), yellow);
    EXPECT_EQ(Pixel(f, 3, 4), blue);
}

// ---------------------------------------------------------------------------------------

TEST(VgaTiming, RetraceComesAtSeventyHertzAndLastsTwoLines) {
    Vga v;
    v.BiosSetMode(0x13);
    Nanos t = 0;
    WaitStatus(v, t, Vga::kStatusVerticalRetrace, false);
    const Nanos rise1 = WaitStatus(v, t, Vga::kStatusVerticalRetrace, true);
    const uint64_t retraces = v.RetraceCount();
    const Nanos fall = WaitStatus(v, t, Vga::kStatusVerticalRetrace, false);
    const Nanos rise2 = WaitStatus(v, t, Vga::kStatusVerticalRetrace, true);
    EXPECT_NEAR(double(rise2 - rise1), 14'268'123.0, 200.0);  // 800 × 449 dots at 25.175 MHz
    EXPECT_NEAR(double(fall - rise1), 2 * 31'777.6, 200.0);
    EXPECT_EQ(v.RetraceCount(), retraces + 1);
    EXPECT_EQ(v.LastFrame().number, retraces);
    // The beam announces the retrace it is heading for.
    EXPECT_NEAR(double(v.NextEventAt()), double(rise2 + v.FramePeriod()), 200.0);
}

TEST(VgaTiming, DisplayDisabledBitMarksBlankingOfEveryLine) {
    Vga v;
    v.BiosSetMode(0x13);
    const Nanos frame = NextFrame(v);
    struct Case { int line, dot; uint8_t status; };
    const Case cases[] = {
        {0, 10, 0x00},  {0, 639, 0x00}, {0, 641, 0x01}, {0, 799, 0x01}, {1, 0, 0x00},
        {399, 600, 0x00}, {400, 10, 0x01}, {411, 100, 0x01}, {412, 1, 0x09}, {413, 700, 0x09},
        {414, 1, 0x01}, {448, 799, 0x01},
    };
    for (const Case& c : cases) {
        v.AdvanceTo(BeamTime(frame, c.line, c.dot));
        EXPECT_EQ(v.ReadPort(Vga::kInputStatus1) & 0x09, c.status) << "line " << c.line << " dot " << c.dot;
    }
}

TEST(VgaTiming, StartAddressTakesEffectAtTheNextRetrace) {
    Vga v;
    SetPlanarMode(v);
    NumberedDac(v);
    FillRowsPlanar(v, 0, 201, 0);  // row y has colour y
    const Nanos frame = NextFrame(v);
    v.AdvanceTo(BeamTime(frame, 100, 0));
    OutIdx(v, Vga::kCrtcIndex, 0x0C, 0x00);
    OutIdx(v, Vga::kCrtcIndex, 0x0D, 80);  // one row down, written mid-frame
    v.AdvanceTo(BeamTime(frame, 412, 5));
    EXPECT_EQ(ColourOf(Pixel(v.LastFrame(), 0, 0)), 0);
    EXPECT_EQ(ColourOf(Pixel(v.LastFrame(), 0, 150)), 150);
    v.AdvanceTo(BeamTime(frame + v.FramePeriod(), 412, 5));
    EXPECT_EQ(ColourOf(Pixel(v.LastFrame(), 0, 0)), 1);
    EXPECT_EQ(ColourOf(Pixel(v.LastFrame(), 0, 199)), 200);
}

TEST(VgaTiming, OffsetWrittenInHorizontalBlankingMovesTheNextLine) {
    // The waving picture's trick: 400 single scan lines, the Offset rewritten after a line
    // is shown decides where the next one starts; 0 repeats the row.
    Vga v;
    SetPlanarMode(v);
    OutIdx(v, Vga::kCrtcIndex, 0x09, 0x00);
    NumberedDac(v);
    FillRowsPlanar(v, 0, 400, 0);
    const Nanos frame = NextFrame(v);
    const uint8_t perLine[8] = {40, 40, 0, 0, 40, 0, 40, 40};  // written after lines 0..7
    for (int line = 0; line < 8; ++line) {
        v.AdvanceTo(BeamTime(frame, line, 700));
        ASSERT_TRUE(v.ReadPort(Vga::kInputStatus1) & Vga::kStatusDisplayDisabled);
        OutIdx(v, Vga::kCrtcIndex, 0x13, perLine[line]);
    }
    v.AdvanceTo(BeamTime(frame, 412, 5));
    const VgaFrame& f = v.LastFrame();
    ASSERT_EQ(f.height, 400);
    const int expected[10] = {0, 1, 2, 2, 2, 3, 3, 4, 5, 6};
    for (int y = 0; y < 10; ++y) EXPECT_EQ(ColourOf(Pixel(f, 10, y)), expected[y]) << "line " << y;
}

}  // namespace
}  // namespace pc
