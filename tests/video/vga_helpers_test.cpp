// The VGA register and palette helpers against the VGA model: registers, planes, DAC, beam.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/pc_ports.h"
#include "tests/support/host_fixture.h"
#include "video/palette.h"
#include "video/vga_regs.h"

namespace {

// Gives the tests direct access to the VGA model, so they check registers, planes and the DAC
// without going through the helpers under test.
class VgaHelpersTest : public quibtest::HostTest {
protected:
    pc::Vga& V() { return M().vga; }
    bool InRetrace() { return V().ReadPort(VgaInputStatus1) & InputStatusVerticalRetrace; }
    // A DOS block for far data (tables, pictures).
    uint16_t Block(uint16_t paragraphs) {
        // A failed allocation is only recorded, as ASSERT_TRUE cannot be used in a function that
        // returns a value; the test then goes on with whatever segment was set.
        uint16_t seg = 0, largest = 0;
        EXPECT_TRUE(plat::DosAllocate(paragraphs, seg, largest));
        return seg;
    }
};

TEST_F(VgaHelpersTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    // Called outside a retrace: the next one. Called inside one: the one after it.
    WaitRetrace();
    // The first wait ends inside a retrace, so the second call starts inside one. It has to let
    // that retrace pass and return in the next, which raises the count by exactly one.
    const uint64_t first = V().RetraceCount();
    EXPECT_TRUE(InRetrace());
    WaitRetrace();
    EXPECT_TRUE(InRetrace());
    EXPECT_EQ(V().RetraceCount(), first + 1);
    const pc::Nanos sinceFrame = M().Now() - V().FrameStartedAt();
    EXPECT_GT(sinceFrame, V().FramePeriod() * 9 / 10) << "the retrace lies at the frame's end";
}

TEST_F(VgaHelpersTest, PlanarModeRegistersScreenAndClearedMemory) {
    SetBiosMode(BiosMode320x200x256);
    // The 256-colour BIOS mode spreads consecutive addresses over the four planes, so this one
    // loop leaves something to clear in each of them.
    for (uint32_t a = 0; a < 64000; ++a) M().Write8(0xA0000 + a, 0x5A);  // leftovers to clear
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);

    EXPECT_EQ(V().Seq(SeqMemoryMode), SeqMemoryUnchained);
    EXPECT_EQ(V().Seq(SeqMapMask), MapMaskAllPlanes);
    EXPECT_EQ(V().Attr(AttrModeControl), AttrModeGraphics256Panning);
    EXPECT_EQ(V().Attr(AttrOverscan), 0);
    // 00h-07h are only written while the protection is lifted; 11h ends protecting again.
    const std::array<uint8_t, 25> expected = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                              0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                              0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFA};
    for (uint8_t i = 0; i < 25; ++i) EXPECT_EQ(V().Crtc(i), expected[i]) << "CRTC " << int(i);
    // The palette is black after the mode set, so a picture stays invisible until its colours are
    // loaded.
    for (int e = 0; e < 256; ++e) EXPECT_EQ(V().Dac(uint8_t(e)), (std::array<uint8_t, 3>{0, 0, 0}));
    // The odd step reaches offsets of every alignment: 66 samples in each plane, the last at
    // 64805.
    for (int p = 0; p < 4; ++p)
        for (uint32_t o = 0; o < 0x10000; o += 997) EXPECT_EQ(V().Plane(p, o), 0) << p << ":" << o;

    const pc::VgaFrame f = V().RenderNow();
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
}

TEST_F(VgaHelpersTest, CopyPictureToPlanesSpreadsPixelsAcrossThePlanes) {
    // Neighbours in a row differ by 7 and pixels one above the other by 193 (320 * 7 + 1, modulo
    // 256), so a slip of one plane or one row shows up.
    const auto pixel = [](uint16_t i) { return uint8_t(i * 7 + i / 320); };
    // 4096 paragraphs are 65,536 bytes, so the 64,000 pixels fit in one segment from offset 0.
    const uint16_t seg = Block(4096);
    for (uint16_t i = 0; i < 64000; ++i) plat::FarWrite8(seg, i, pixel(i));
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    CopyPictureToPlanes({0, seg}, PlanarRowWords, PlanarPage1, 200);
    // Each plane holds every fourth pixel: (157, 1) lies in plane 1 at offset 80 + 39 of the page.
    for (int y : {0, 1, 99, 199})
        for (int x : {0, 1, 2, 3, 4, 157, 318, 319})
            EXPECT_EQ(V().Plane(x % 4, PlanarPage1 + y * 80 + x / 4), pixel(uint16_t(y * 320 + x)))
                << x << "," << y;
    EXPECT_EQ(V().Plane(3, PlanarPage1 - 1), 0) << "nothing before the destination";
    EXPECT_EQ(V().Plane(0, PlanarPage1 + 16000), 0) << "nothing after 200 rows";
    // A wider row: 41 words leave two bytes between rows.
    CopyPictureToPlanes({0, seg}, 41, 0, 2);
    // 41 words make 82 bytes, of which a row fills the first 80. The bytes at 80 and 81 keep the
    // zero left by the mode set.
    EXPECT_EQ(V().Plane(1, 82), pixel(321)) << "row 1, pixel 1 at 82";
    EXPECT_EQ(V().Plane(1, 80), 0) << "the skipped bytes stay";
}

TEST_F(VgaHelpersTest, StartAddressPanningAndFlips) {
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    SetStartAddress(0x1234);
    EXPECT_EQ(V().Crtc(CrtcStartHigh), 0x12);
    EXPECT_EQ(V().Crtc(CrtcStartLow), 0x34);

    // Only the low two bits count, doubled; the screen stays on.
    const struct {
        uint8_t pan, reg;
    } pans[] = {{0, 0}, {1, 2}, {3, 6}, {5, 2}, {0xFF, 6}};
    for (const auto& c : pans) {
        SetPixelPanning(c.pan);
        EXPECT_EQ(V().Attr(AttrHorizontalPanning), c.reg) << int(c.pan);
    }
    std::vector<plat::host::PortAccess> log;
    // The log takes in port accesses only between the two SetPortLog calls. It must be detached
    // before the vector goes out of scope.
    plat::host::SetPortLog(&log);
    SetPixelPanning(2);
    plat::host::SetPortLog(nullptr);
    // The status read makes the attribute port expect an index next. Index 13h turns the display
    // off while the value 2 * 2 is written, and the final 20h turns it on again. The status byte
    // depends on the beam, so it is taken from the log itself.
    const std::vector<plat::host::PortAccess> panSequence = {{VgaInputStatus1, log[0].value, false},
                                                             {VgaAttrAddress, 0x13, true},
                                                             {VgaAttrAddress, 0x04, true},
                                                             {VgaAttrAddress, 0x20, true}};
    EXPECT_EQ(log, panSequence);

    uint16_t back = PlanarPage0, front = PlanarPage1;
    const uint64_t retraces = V().RetraceCount();
    // The page passed as back is shown and the two variables trade places, so the caller's next
    // drawing goes to the page just hidden. The call returns inside the retrace it waited for.
    FlipPages(back, front);
    EXPECT_EQ(back, PlanarPage1);
    EXPECT_EQ(front, PlanarPage0);
    EXPECT_EQ(V().Crtc(CrtcStartHigh) << 8 | V().Crtc(CrtcStartLow), PlanarPage0);
    EXPECT_EQ(V().RetraceCount(), retraces + 1);
    EXPECT_TRUE(InRetrace());
}

TEST_F(VgaHelpersTest, PlaneSelectionRowTableAndClear) {
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    for (uint8_t p = 0; p < 4; ++p) {
        SelectPlane(p);
        // Reading takes a plane number but writing takes a bit mask: plane 2 gives 2 in one
        // register and 4 in the other.
        EXPECT_EQ(V().Gc(GcReadMapSelect), p);
        EXPECT_EQ(V().Seq(SeqMapMask), 1 << p);
    }
    SelectPlane2();
    EXPECT_EQ(V().Seq(SeqMapMask), 0x04);
    SelectAllPlanes();
    EXPECT_EQ(V().Seq(SeqMapMask), 0x0F);

    // 32 paragraphs are 512 bytes; the table needs 400, one word for each of the 200 rows.
    const uint16_t seg = Block(32);
    FillRowTable({0, seg}, PlanarRowWords, 200);
    EXPECT_EQ(plat::FarRead16(seg, 0), 0);
    EXPECT_EQ(plat::FarRead16(seg, 2), 80);
    EXPECT_EQ(plat::FarRead16(seg, 2 * 199), 15920);

    // Every byte of the window gets 77h, then the clear: all but FFFFh of each plane is 0.
    plat::FarFill(VideoSegment, 0, 0x77, 0xFFFF);
    // A count of FFFFh ends at offset FFFEh, so the last byte needs its own write. All planes are
    // still selected here, so each of them receives 77h.
    plat::FarWrite8(VideoSegment, 0xFFFF, 0x77);
    // Narrowing the mask first proves that ClearVideo selects all planes itself; otherwise just
    // one plane would be cleared.
    SelectPlane1();
    ClearVideo();
    EXPECT_EQ(V().Seq(SeqMapMask), 0x0F);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(V().Plane(p, 0), 0);
        EXPECT_EQ(V().Plane(p, 0xFFFE), 0);
        EXPECT_EQ(V().Plane(p, 0xFFFF), 0x77) << "plane " << p;
    }
}

TEST_F(VgaHelpersTest, FadeStepMovesDifferingBytesByOneAndUploadsAll) {
    const struct {
        const char* name;
        std::array<uint8_t, 3> current, target;
        uint8_t step;
        std::array<uint8_t, 3> after;
    } cases[] = {
        {"fade-in step", {0, 10, 63}, {0, 20, 63}, FadeUp, {0, 11, 63}},
        {"fade-out step towards black", {0, 10, 63}, {0, 0, 0}, FadeDown, {0, 9, 62}},
        {"equal palettes change nothing", {5, 6, 7}, {5, 6, 7}, FadeUp, {5, 6, 7}},
        {"the direction is not checked", {9, 9, 9}, {0, 0, 0}, FadeUp, {10, 10, 10}},
    };
    for (const auto& c : cases) {
        DacPalette cur{}, tgt{};
        // Bytes 0 to 2 are DAC entry 0 and bytes 765 to 767 are entry 255, so both ends of the
        // upload are checked. The bytes between are zero in both palettes and stay as they are.
        for (int i = 0; i < 3; ++i) {
            cur.rgb[i] = c.current[i];
            cur.rgb[765 + i] = c.current[i];
            tgt.rgb[i] = c.target[i];
            tgt.rgb[765 + i] = c.target[i];
        }
        FadeStep(cur, tgt, DacPaletteBytes, c.step);
        EXPECT_EQ((std::array<uint8_t, 3>{cur.rgb[0], cur.rgb[1], cur.rgb[2]}), c.after) << c.name;
        EXPECT_EQ(V().Dac(0), c.after) << c.name << ": uploaded from entry 0";
        EXPECT_EQ(V().Dac(255), c.after) << c.name;
    }
    // 384 bytes reach only the first 128 entries.
    DacPalette cur{}, tgt{};
    // The whole target differs from the black current palette, so byte 384 stays 0 only because
    // the count ends before it.
    for (auto& b : tgt.rgb) b = 40;
    FadeStep(cur, tgt, DacHalfBytes, FadeUp);
    EXPECT_EQ(V().Dac(127), (std::array<uint8_t, 3>{1, 1, 1}));
    EXPECT_EQ(cur.rgb[384], 0);

    // 63 steps bring black up to full and back.
    PalSource = tgt;
    for (auto& b : PalSource.rgb) b = 63;
    // After this call PalCurrent starts from black, as 62 steps up leave it at 62.
    PrepareFade();
    for (int i = 0; i < 62; ++i) FadeStep(PalCurrent, PalTarget, DacPaletteBytes, FadeUp);
    EXPECT_EQ(PalCurrent.rgb[100], 62);
    FadeStep(PalCurrent, PalTarget, DacPaletteBytes, FadeUp);
    EXPECT_EQ(V().Dac(200), (std::array<uint8_t, 3>{63, 63, 63}));
    // The fade-out counts PalTarget itself down to black, so PrepareFade has to run again before
    // another fade-in.
    for (int i = 0; i < 63; ++i) FadeStep(PalTarget, PalBlack, DacPaletteBytes, FadeDown);
    EXPECT_EQ(V().Dac(200), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(VgaHelpersTest, SixteenColourPaletteAndRamps) {
    SetBiosMode(BiosMode640x350x16);
    uint8_t colours[48];
    // All 48 components differ and stay below 64, the DAC's range, so swapped colours or
    // components are noticed. Entry 2 gets 7, 8, 9.
    for (int i = 0; i < 48; ++i) colours[i] = uint8_t(i + 1);
    SetPalette16(NearFar(colours));
    for (uint8_t i = 0; i < 16; ++i) {
        // Each attribute register must hold its own number, or colour i would be looked up in
        // another DAC entry.
        EXPECT_EQ(V().Attr(i), i) << "palette register " << int(i);
        EXPECT_EQ(V().Dac(i), (std::array<uint8_t, 3>{uint8_t(3 * i + 1), uint8_t(3 * i + 2),
                                                      uint8_t(3 * i + 3)}));
    }
    EXPECT_EQ(V().Attr(AttrOverscan), 0);

    SetGreenRamp();
    EXPECT_EQ(V().Dac(0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(V().Dac(40), (std::array<uint8_t, 3>{0, 40, 0}));
    EXPECT_EQ(V().Dac(63), (std::array<uint8_t, 3>{0, 63, 0}));
    // The ramp reaches full level at entry 63 and stays there up to 255.
    EXPECT_EQ(V().Dac(255), (std::array<uint8_t, 3>{0, 63, 0}));
    SetRedRamp();
    // Entry 200 held full green just before, so the zero shows that a ramp also clears the other
    // two components.
    EXPECT_EQ(V().Dac(200), (std::array<uint8_t, 3>{63, 0, 0}));
    SetBlueRamp();
    EXPECT_EQ(V().Dac(7), (std::array<uint8_t, 3>{0, 0, 7}));
}

}  // namespace
