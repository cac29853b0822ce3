// What quibpc leaves behind: WAV, PNG, contact sheet, and the command line's files and
// exit codes.
#include "rig/outputs.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as written. A file that cannot be opened reads as an empty string,
// so a missing output shows up as a failed size or find check in the test.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Asking libpng for PNG_FORMAT_RGB makes it convert whatever the file stores to three bytes a
// pixel, and a row stride of 0 means rows packed without gaps, the layout of VgaFrame::rgb. Any
// failure gives an Image of width 0, which the callers' size checks catch before a pixel is
// indexed.
Image ReadPng(const fs::path& p) {
    Image img;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, p.c_str())) return img;
    png.format = PNG_FORMAT_RGB;
    img.width = int(png.width);
    img.height = int(png.height);
    img.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, img.rgb.data(), 0, nullptr)) img = {};
    return img;
}

// The process id and the test's name keep concurrent runs apart. The destructor removes the
// directory even when an ASSERT leaves the test early.
struct TempDir {
    fs::path path = fs::temp_directory_path() /
                    ("rig_outputs_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// Each char goes through uint8_t so that bytes from 0x80 up are not sign-extended, and the top
// byte is widened before its shift to stay out of an int's sign bit. Bytes 20 4E 00 00 give 0x4E20
// = 20000. The caller must know that at + 3 is inside the string.
uint32_t Le32(const std::string& s, size_t at) {
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST(RigOutputs, WavHoldsExactlyThePlayedBytes) {
    TempDir dir;
    const std::vector<pc::SoundBlaster::PlayedSample> played = {{0, 0x80}, {50'000, 0x00}, {100'000, 0xFF}};
    ASSERT_TRUE(rig::WriteWav((dir.path / "a.wav").string(), played, 20000));
    const std::string f = ReadFile(dir.path / "a.wav");
    // Asserted, not expected, because the fixed offsets below index into these 48 bytes.
    ASSERT_EQ(f.size(), 44u + 3 + 1);  // an odd data chunk is padded
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8-byte header but counts the pad byte: 48 - 8 = 40.
    EXPECT_EQ(Le32(f, 4), f.size() - 8);
    EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(f, 24), 20000u);  // sample rate
    EXPECT_EQ(Le32(f, 28), 20000u);  // bytes per second: 8-bit mono
    EXPECT_EQ(uint8_t(f[34]), 8);    // bits per sample
    EXPECT_EQ(f.substr(36, 4), "data");
    // The chunk's size is that of the samples alone, without the pad byte.
    EXPECT_EQ(Le32(f, 40), 3u);
    // The length is given because the literal holds a zero byte, which would otherwise end the
    // string after 0x80.
    EXPECT_EQ(f.substr(44, 3), std::string("\x80\x00\xFF", 3));
}

TEST(RigOutputs, FramePngAndContactSheetKeepThePixels) {
    TempDir dir;
    pc::VgaFrame f;
    f.width = 320;
    f.height = 200;
    f.rgb.resize(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* p = &f.rgb[size_t(y * 320 + x) * 3];
            p[0] = x < 160 ? 255 : 0;  // left half red, right half blue, a green bottom row band
            p[1] = y >= 190 ? 255 : 0;
            p[2] = x < 160 ? 0 : 255;
        }
    ASSERT_TRUE(rig::WritePng((dir.path / "f.png").string(), f));
    Image back = ReadPng(dir.path / "f.png");
    ASSERT_EQ(back.width, 320);
    ASSERT_EQ(back.height, 200);
    EXPECT_EQ(back.rgb, f.rgb);

    rig::ContactSheet sheet;
    // Twelve frames at ten to a row fill one row and start a second with two cells.
    for (int i = 0; i < 12; ++i) sheet.Add(f);
    ASSERT_TRUE(sheet.Write((dir.path / "s.png").string()));
    Image s = ReadPng(dir.path / "s.png");
    // Each cell carries a 2-pixel gap, and one more gap closes the far edge, hence the + 2 in both
    // sizes.
    const int cellW = rig::ContactSheet::kCellWidth + 2, cellH = rig::ContactSheet::kCellHeight + 2;
    ASSERT_EQ(s.width, 10 * cellW + 2);
    ASSERT_EQ(s.height, 2 * cellH + 2);
    auto at = [&](int x, int y) {
        const uint8_t* p = &s.rgb[size_t(y * s.width + x) * 3];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    // The twelfth frame: second row, second cell; halves and the bottom band where they belong.
    const int x0 = 2 + cellW, y0 = 2 + cellH;
    EXPECT_EQ(at(x0 + 10, y0 + 10), (std::array<uint8_t, 3>{255, 0, 0}));
    // In the full-size frame x = 150 is still red and row 98 lies above the green band, so this
    // check and the next pass only if the frame was scaled down, not cropped.
    EXPECT_EQ(at(x0 + 150, y0 + 10), (std::array<uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(at(x0 + 10, y0 + 98), (std::array<uint8_t, 3>{255, 255, 0}));
    EXPECT_EQ(at(2 + 2 * cellW + 10, y0 + 10), (std::array<uint8_t, 3>{64, 64, 64}));  // no thirteenth
}

const std::string kQuibpc = std::string(QUIB_OUT_DIR) + "/bin/quibpc";
const std::string kRigTest = std::string(QUIB_OUT_DIR) + "/dos/rigtest.exe";

// The arguments pass through the shell, so characters such as < need quotes. A shell that did not
// exit normally gives -1, which matches no expected code.
int RunQuibpc(const std::string& args) {
    const int status = std::system((kQuibpc + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RigCommandLine, WritesTheChosenOutputsAndTellsHowTheRunEnded) {
    ASSERT_TRUE(fs::exists(kQuibpc) && fs::exists(kRigTest)) << "build quibpc and the DOS programs first";
    TempDir dir;
    const std::string d = dir.path.string();
    ASSERT_EQ(RunQuibpc("--tail masked --frames " + d + "/frames --frame-at 5,7 --state " + d +
                        "/state.txt --trace " + d + "/trace.txt --frame-stats " + d + "/stats.txt --console " +
                        d + "/console.txt " + kRigTest),
              0);
    std::vector<std::string> frames;
    for (const auto& e : fs::directory_iterator(dir.path / "frames")) frames.push_back(e.path().filename().string());
    // Directory iteration has no set order.
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<std::string>{"frame-000005.png", "frame-000007.png"}));
    EXPECT_EQ(ReadPng(dir.path / "frames" / "frame-000005.png").width, 720);  // text mode, 9-dot cells
    const std::string state = ReadFile(dir.path / "state.txt");
    EXPECT_EQ(state.find("[start]\nvideo-mode 03\n"), 0u);
    EXPECT_NE(state.find("[end]\nvideo-mode 03\n"), std::string::npos);
    EXPECT_NE(ReadFile(dir.path / "trace.txt").find(" irq 08 "), std::string::npos);
    EXPECT_NE(ReadFile(dir.path / "console.txt").find("ticks-masked 0"), std::string::npos);
    std::istringstream stats(ReadFile(dir.path / "stats.txt"));
    uint64_t number = 0, at = 0, instructions = 0, lines = 0;
    while (stats >> number >> at >> instructions) ++lines;
    EXPECT_GT(lines, 30u);  // 40 retraces of waiting
    // The failed read at the end of the file leaves the variables alone, so this is the count from
    // the last line.
    EXPECT_GT(instructions, 0u);

    // No key is scripted, so the limit of 0.05 s ends the wait. A program that cannot be loaded
    // also gives 125, while a command line that is refused, be it for an option or a key name,
    // gives 126.
    EXPECT_EQ(RunQuibpc("--time-limit 0.05 --tail keys " + kRigTest), 125);  // ended by the rig
    EXPECT_EQ(RunQuibpc(d + "/no-such.exe"), 125);
    EXPECT_EQ(RunQuibpc("--no-such-option " + kRigTest), 126);
    EXPECT_EQ(RunQuibpc("--keys '<nokey>' " + kRigTest), 126);
}

}  // namespace
