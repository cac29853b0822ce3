// The credits text and the font picture, as the credits scroller reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tools/assetkit/image.h"
#include "tools/credits/credits.h"
#include "tools/fontgen/font.h"

namespace {

std::string Source(const char* relative) {
    std::vector<uint8_t> b = qa::ReadFile(std::string(QUIB_SOURCE_DIR) + "/" + relative);
    return std::string(b.begin(), b.end());
}

TEST(CreditsText, StoredFormFromTheSource) {
    std::vector<uint8_t> t = credits::MakeCreditsText(Source("assets/credits/credits.txt"));
    ASSERT_EQ(t.size(), 124u * 22 + 1);
    for (size_t row = 0; row < 124; ++row) {
        for (size_t k = 0; k < 20; ++k)
            EXPECT_GE(credits::GlyphOf(char(t[row * 22 + k])), 0) << "row " << row << " column " << k;
        EXPECT_EQ(t[row * 22 + 20], '\r') << "row " << row;
        EXPECT_EQ(t[row * 22 + 21], '\n') << "row " << row;
        EXPECT_NE(t[row * 22], '/') << "row " << row;
    }
    EXPECT_EQ(t[2728], '/');
    // A real roll: the name comes first, on the first row, so text is on screen as soon as the
    // scroller's one blank line has passed, and again at the close, still in view at the end.
    std::string text(t.begin(), t.end());
    EXPECT_LT(text.find("QUIB II"), 20u);
    EXPECT_GT(text.rfind("QUIB II"), 22u * 112);
}

TEST(CreditsText, RowsAreCentredAndCommentsSkipped) {
    std::vector<uint8_t> t = credits::MakeCreditsText("# a note\nAB\n\nODD\n", 3);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 22), "         AB         \r\n");
    EXPECT_EQ(std::string(t.begin() + 22, t.begin() + 44), std::string(20, ' ') + "\r\n");
    EXPECT_EQ(std::string(t.begin() + 44, t.begin() + 66), "        ODD         \r\n");
    EXPECT_EQ(t.size(), 3u * 22 + 1);
}

TEST(CreditsText, RefusesWhatTheFontCannotShow) {
    const char* bad[] = {
        "ABCDEFGHIJKLMNOPQRSTU\n",  // 21 characters
        "ROW 2\n",                  // no digits in the font
        "lower case\n",
        "IT'S\n",
        "/ENDS TOO SOON\n",         // would end the roll here
        "A\tB\n",
    };
    for (const char* s : bad) EXPECT_THROW(credits::MakeCreditsText(s, 1), std::invalid_argument) << s;
    EXPECT_THROW(credits::MakeCreditsText("A\nB\n", 3), std::invalid_argument) << "too few rows";
    EXPECT_EQ(credits::GlyphOf('A'), 0);
    EXPECT_EQ(credits::GlyphOf(':'), 26);
    EXPECT_EQ(credits::GlyphOf(' '), 31);
    EXPECT_EQ(credits::GlyphOf('/'), 33);
    EXPECT_EQ(credits::GlyphOf('\0'), -1);
}

TEST(FontPicture, PlanarRowsPutPlanePAsBitP) {
    font::GlyphPixels g{};
    g[0] = 5;        // row 0, x 0: planes 0 and 2
    g[9] = 8;        // row 0, x 9: plane 3, second byte
    g[31] = 15;      // row 0, x 31: every plane, last byte
    g[32 + 3] = 2;   // row 1, x 3: plane 1
    auto row0 = font::PlanarRow(g, 0), row1 = font::PlanarRow(g, 1);
    const std::array<uint8_t, 16> want0 = {0x80, 0, 0, 0x01, 0, 0, 0, 0x01, 0x80, 0, 0, 0x01, 0, 0x40, 0, 0x01};
    EXPECT_EQ(row0, want0);
    EXPECT_EQ(row1[4], 0x10);
    std::vector<uint8_t> raw(448, 0);
    std::copy(row0.begin(), row0.end(), raw.begin());
    std::copy(row1.begin(), row1.end(), raw.begin() + 16);
    font::GlyphPixels back = font::FromPlanar(raw.data());
    EXPECT_EQ(back, g);
}

TEST(FontPicture, LayoutFromTheDescription) {
    font::FontDescription d = font::ParseDescription(Source("assets/font/font.txt"));
    std::vector<font::GlyphPixels> glyphs = font::DrawGlyphs(d);
    std::vector<uint8_t> f = font::WriteFontPicture(glyphs, d.palette);
    ASSERT_EQ(f.size(), 23258u);
    const uint8_t header[10] = {'R', 'I', 'X', '3', 0x40, 0x01, 0xC8, 0x00, 0xAB, 0x04};
    EXPECT_EQ(0, std::memcmp(f.data(), header, 10));
    EXPECT_TRUE(std::equal(d.palette.begin(), d.palette.end(), f.begin() + 10));
    EXPECT_EQ(f[10], 0);  // colour 0, the background, is black
    EXPECT_EQ(f[11], 0);
    EXPECT_EQ(f[12], 0);
    // The blank glyph, and everything behind the 34 glyphs, is zero.
    EXPECT_TRUE(std::all_of(f.begin() + 58 + 34 * 448, f.end(), [](uint8_t b) { return b == 0; }));
    for (int g = 0; g < 34; ++g) {
        font::GlyphPixels px = font::FromPlanar(f.data() + 58 + g * 448);
        EXPECT_EQ(px, glyphs[size_t(g)]) << "glyph " << g;
        int ink = int(std::count_if(px.begin(), px.end(), [](uint8_t c) { return c >= 2; }));
        if (credits::CreditCharset[g] == ' ') EXPECT_EQ(ink, 0);
        else EXPECT_GT(ink, 4) << "glyph " << g << " '" << credits::CreditCharset[g] << "' is empty";
        // Nothing touches the cell's left and right edges, so letters never run together.
        for (int y = 0; y < 28; ++y) {
            EXPECT_EQ(px[size_t(y * 32)], 0) << "glyph " << g;
            EXPECT_EQ(px[size_t(y * 32 + 31)], 0) << "glyph " << g;
        }
    }
}

TEST(FontPicture, DescriptionErrorsNameTheLine) {
    const char* bad[] = {
        "colour 16 0 0 0\n",
        "colour 1 64 0 0\n",
        "baseline 40\n",
        "size 12\n",
    };
    for (const char* s : bad) {
        try {
            font::ParseDescription(std::string("font x.ttf\n") + s);
            ADD_FAILURE() << s;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(font::ParseDescription("colour 0 0 0 0\n"), std::invalid_argument) << "no font, colours missing";
}

}  // namespace
