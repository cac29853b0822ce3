// RIX3 pictures: the writer's exact form and the generated pictures' sizes and palettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "assets/pictures/pictures.h"
#include "tools/assetkit/quantize.h"
#include "tools/assetkit/rix.h"

namespace {

TEST(RixWriter, ExactFormAndRoundTrip) {
    struct Case {
        int w, h;
        size_t size;
    };
    for (const Case& c : {Case{320, 200, 64778}, Case{256, 256, 66314}}) {
        qa::IndexedPicture p;
        p.width = c.w, p.height = c.h;
        p.pixels.resize(size_t(c.w) * c.h);
        for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 7);
        for (size_t i = 0; i < 768; ++i) p.palette[i] = uint8_t(i % 64);
        std::vector<uint8_t> b = qa::WriteRix256(p);
        ASSERT_EQ(b.size(), c.size);
        const uint8_t header[10] = {'R', 'I', 'X', '3', uint8_t(c.w), uint8_t(c.w >> 8), uint8_t(c.h), uint8_t(c.h >> 8),
                                    0xAF, 0x00};
        EXPECT_EQ(0, std::memcmp(b.data(), header, 10));
        EXPECT_EQ(b[10 + 767], 767 % 64);  // palette from offset 10
        EXPECT_EQ(b[778 + 1], 7);          // pixels from offset 778
        qa::IndexedPicture back;
        std::string error;
        ASSERT_TRUE(qa::ReadRix256(b, back, error)) << error;
        EXPECT_EQ(back.pixels, p.pixels);
        EXPECT_EQ(back.palette, p.palette);
    }
}

TEST(RixWriter, RefusesWhatTheDacOrTheLayoutCannotHold) {
    qa::IndexedPicture p;
    p.width = 320, p.height = 200;
    p.pixels.resize(64000);
    p.palette[5] = 64;
    EXPECT_THROW(qa::WriteRix256(p), std::invalid_argument);
    p.palette[5] = 63;
    p.pixels.pop_back();
    EXPECT_THROW(qa::WriteRix256(p), std::invalid_argument);
}

// The quantized titles: the picture show's exact size, every colour within the DAC's range,
// and a real spread of colours rather than a handful.
TEST(TitlePictures, QuantizedToTheShowsForm) {
    for (auto make : {&pictures::TitleName, &pictures::TitleMood}) {
        qa::IndexedPicture p = qa::Quantize(make(), {256, 1.0f, 0});
        std::vector<uint8_t> b = qa::WriteRix256(p);
        EXPECT_EQ(b.size(), 64778u);
        EXPECT_GT(qa::ColoursUsed(p), 200);
        for (size_t i = 10; i < 778; ++i) ASSERT_LE(b[i], 63);
    }
}

TEST(ClosingPicture, ThanksClearOfTheShownRowsEdgesOverABlackFill) {
    qa::IndexedPicture p = qa::Quantize(pictures::ClosingPicture(), pictures::ClosingColours);
    EXPECT_GT(qa::ColoursUsed(p), 200);
    for (uint8_t c : p.palette) ASSERT_LE(c, 63);
    // The program fills the screen below the shown rows with colour 0: black, and no pixel of
    // the picture is in it.
    EXPECT_EQ(p.palette[0] + p.palette[1] + p.palette[2], 0);
    EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), 0), 0);
    // The letters' rows (many bright pixels across) lie well inside rows 26..131, the rows
    // shown, clear of both edges; nothing bright lies above them.
    auto bright = [&](int y) {
        int n = 0;
        for (int x = 0; x < 320; ++x) {
            const uint8_t* c = &p.palette[size_t(p.pixels[size_t(y) * 320 + x]) * 3];
            n += c[0] + c[1] > 100;
        }
        return n;
    };
    int letterRows = 0;
    for (int y = 0; y < 200; ++y) {
        if (bright(y) <= 100) continue;
        ++letterRows;
        EXPECT_GE(y, 26 + 16) << "letters too near the top of the shown rows";
        EXPECT_LE(y, 131 - 6) << "letters too near the foot of the shown rows";
    }
    EXPECT_GE(letterRows, 2);
    for (int y = 0; y < 26; ++y) EXPECT_LT(bright(y), 20) << "row " << y;
}

TEST(Quantizer, SameBytesEveryRun) {
    qa::RgbImage img(64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) img.at(x, y) = {x / 64.0f, y / 40.0f, float((x * y) % 17) / 17.0f};
    qa::IndexedPicture a = qa::Quantize(img, {64, 1.0f, 10}), b = qa::Quantize(img, {64, 1.0f, 10});
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.palette, b.palette);
    // Placed from entry 10 on: nothing below it is used.
    for (uint8_t px : a.pixels) {
        EXPECT_GE(px, 10);
        EXPECT_LT(px, 74);
    }
}

}  // namespace
