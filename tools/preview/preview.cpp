// quibpreview ASSETS_DIR OUT_DIR: renders the Container's generated objects for eyes and ears.
//   modules  music1.wav, music2.wav (libopenmpt, one pass of the song, stereo 44.1 kHz) and
//            their figures: duration, peak and loudness per order position
//   pictures each picture as PNG through its own palette (or the palette it is shown with),
//            the font as a sheet, the animation as frames and a contact sheet
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/assetkit/anim.h"
#include "tools/assetkit/image.h"
#include "tools/assetkit/modfile.h"
#include "tools/assetkit/quantize.h"
#include "tools/assetkit/wav.h"
#include "tools/credits/credits.h"
#include "tools/fontgen/font.h"
#include "tools/modrender/render.h"
#include "tools/preview/anim_play.h"
#include "parts/floor/floor.h"

namespace fs = std::filesystem;

namespace {

void Fft(std::vector<std::complex<double>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w(std::cos(-2 * M_PI / len), std::sin(-2 * M_PI / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> x(1);
            for (size_t k = 0; k < len / 2; ++k, x *= w) {
                auto u = a[i + k], v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// A spectrogram: one column per tenth of a second, frequency up the picture on a log scale
// from 40 Hz to 11 kHz, level in brightness.
void WriteSpectrogram(const fs::path& out, const std::vector<int16_t>& stereo, int rate) {
    const size_t n = 2048, hop = size_t(rate / 10);
    const int height = 300;
    size_t columns = stereo.size() / 2 / hop;
    std::vector<uint8_t> rgb(columns * height * 3, 0);
    std::vector<std::complex<double>> a(n);
    for (size_t c = 0; c < columns; ++c) {
        for (size_t i = 0; i < n; ++i) {
            size_t at = c * hop + i;
            double v = 2 * at + 1 < stereo.size() ? (stereo[2 * at] + stereo[2 * at + 1]) / 65536.0 : 0.0;
            a[i] = v * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
        }
        Fft(a);
        for (int y = 0; y < height; ++y) {
            double f = 40.0 * std::pow(11000.0 / 40.0, double(y) / (height - 1));
            size_t bin = std::min(n / 2 - 1, size_t(f * n / rate));
            double db = 20 * std::log10(std::abs(a[bin]) / (n / 4.0) + 1e-9);  // 0 dB: a full-scale sine
            double level = std::clamp((db + 80.0) / 80.0, 0.0, 1.0);
            uint8_t* px = &rgb[((height - 1 - y) * columns + c) * 3];
            px[0] = uint8_t(255 * std::min(1.0, level * 1.6));
            px[1] = uint8_t(255 * level * level);
            px[2] = uint8_t(255 * std::min(1.0, 0.4 + level) * (1 - level) * level * 2);
        }
    }
    qa::WritePng(out.string(), int(columns), height, rgb);
}

// The score as a piano roll: one pixel column per row, the 36 notes up the picture, a colour
// per channel, the order positions marked.
void WriteRoll(const fs::path& in, const fs::path& out, const std::vector<uint8_t>& bytes) {
    qa::ModModule m;
    std::string error;
    if (!qa::ReadMod(bytes, m, error)) throw std::runtime_error(in.string() + ": piano roll: " + error);
    const int noteHeight = 4, lane = 36 * noteHeight;
    const int width = int(m.orders.size()) * 64 * 2, height = lane;
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 12);
    const uint8_t colours[4][3] = {{230, 90, 80}, {90, 200, 110}, {100, 140, 255}, {250, 220, 90}};
    for (size_t o = 0; o < m.orders.size(); ++o) {
        for (int y = 0; y < height; ++y)
            for (int k = 0; k < 3; ++k) rgb[(size_t(y) * width + o * 128) * 3 + k] = 70;
        const qa::ModPattern& p = m.patterns[m.orders[o]];
        for (int ch = 0; ch < 4; ++ch) {
            int note = -1;
            for (int r = 0; r < 64; ++r) {
                const qa::ModCell& c = p.rows[r][ch];
                if (c.period) {
                    note = -1;
                    for (int i = 0; i < 36; ++i)
                        if (qa::ModPeriods[size_t(i)] == c.period) note = i;
                } else if (c.sample && m.samples[c.sample - 1].volume == 0) {
                    note = -1;
                }
                if (note < 0) continue;
                for (int x = 0; x < 2; ++x)
                    for (int y = 0; y < noteHeight - 1; ++y) {
                        int px = int(o) * 128 + r * 2 + x, py = height - 1 - (note * noteHeight + y);
                        for (int k = 0; k < 3; ++k) rgb[(size_t(py) * width + px) * 3 + k] = colours[ch][k];
                    }
            }
        }
    }
    qa::WritePng(out.string(), width, height, rgb);
}

void PreviewModule(const fs::path& in, const fs::path& out) {
    std::vector<uint8_t> bytes = qa::ReadFile(in.string());
    std::ostringstream log;
    std::unique_ptr<openmpt::module> loaded;
    try {
        loaded = std::make_unique<openmpt::module>(bytes, log);
    } catch (const std::exception& e) {
        throw std::runtime_error(in.string() + ": " + e.what());
    }
    openmpt::module& mod = *loaded;
    const int rate = 44100;
    mod.set_repeat_count(0);
    double duration = mod.get_duration_seconds();
    std::vector<int16_t> pcm;
    std::vector<int16_t> buffer(2 * 1024);
    // Loudness per order position: the order is read at the start of every block.
    std::vector<double> sum(256, 0.0);
    std::vector<size_t> count(256, 0);
    int peak = 0;
    while (true) {
        int order = mod.get_current_order();
        size_t frames = mod.read_interleaved_stereo(rate, 1024, buffer.data());
        if (frames == 0) break;
        for (size_t i = 0; i < 2 * frames; ++i) {
            peak = std::max(peak, std::abs(int(buffer[i])));
            sum[size_t(order & 255)] += double(buffer[i]) * buffer[i];
        }
        count[size_t(order & 255)] += 2 * frames;
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + long(2 * frames));
    }
    qa::WriteWav(out.string(), rate, 2, pcm);
    // The same song through the demo's own loader, replay and mixer at 20,000 Hz: what the
    // card gets, with its peak distance from silence (127 would be the edge of the 8-bit range).
    const uint16_t demoRate = 20000;
    modrender::RenderResult demo = modrender::Render(in.string(), 0, demoRate, uint32_t(demoRate * (duration + 4.0)));
    if (demo.ok) {
        fs::path demoWav = out;
        demoWav.replace_filename(out.stem().string() + "_demo.wav");
        if (!qa::WriteWav8(demoWav.string(), demoRate, demo.samples))
            throw std::runtime_error("cannot write " + demoWav.string());
        int demoPeak = 0;
        for (uint8_t b : demo.samples) demoPeak = std::max(demoPeak, std::abs(int(b) - 128));
        std::printf("%s through the demo's mixer: peak %d of 127\n", in.filename().c_str(), demoPeak);
    } else {
        std::printf("%s through the demo's mixer: %s\n", in.filename().c_str(), demo.error.c_str());
    }
    fs::path stem = out;
    stem.replace_extension();
    WriteSpectrogram(stem.string() + "_spectrum.png", pcm, rate);
    WriteRoll(in, stem.string() + "_roll.png", bytes);
    std::printf("%s: %.2f s, peak %.1f dBFS%s\n", in.filename().c_str(), duration,
                20.0 * std::log10(std::max(1, peak) / 32768.0), log.str().empty() ? "" : ", with log:");
    if (!log.str().empty()) std::printf("%s", log.str().c_str());
    std::printf("  loudness by order position (RMS dBFS):");
    for (int o = 0; o < 256; ++o)
        if (count[size_t(o)])
            std::printf(" %d:%.1f", o, 10.0 * std::log10(std::max(1e-9, sum[size_t(o)] / count[size_t(o)]) / (32768.0 * 32768.0)));
    std::printf("\n");
}

}  // namespace

void PreviewRix(const fs::path& in, const fs::path& out) {
    qa::IndexedPicture picture;
    std::string error;
    if (!qa::ReadRix256(qa::ReadFile(in.string()), picture, error)) throw std::runtime_error(in.string() + ": " + error);
    qa::WriteIndexedPng(out.string(), picture, 2, 2);
    std::printf("%s: %d x %d, %d colours used\n", in.filename().c_str(), picture.width, picture.height,
                qa::ColoursUsed(picture));
}

// The font as a sheet of its 34 glyphs, and the credits text set in it as the scroller shows
// it (one picture of the whole roll), both with rows stretched to the 640 x 350 mode's
// pixel shape (three picture rows for every two screen rows).
void PreviewFont(const fs::path& fontFile, const fs::path& creditsFile, const fs::path& out) {
    std::vector<uint8_t> f = qa::ReadFile(fontFile.string());
    if (f.size() != size_t(font::FontPictureSize))
        throw std::runtime_error(fontFile.string() + ": font picture of the wrong size");
    auto glyph = [&](int g) { return font::FromPlanar(f.data() + font::GlyphDataOffset + g * font::GlyphBytes); };
    auto draw = [&](const std::vector<int>& glyphs, int columns, const fs::path& png) {
        int rows = int((glyphs.size() + columns - 1) / columns);
        int w = columns * font::GlyphWidth, h = rows * font::GlyphHeight;
        int outH = h * 3 / 2;
        std::vector<uint8_t> rgb(size_t(w) * outH * 3);
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < w; ++x) {
                int sy = y * 2 / 3, cell = (sy / font::GlyphHeight) * columns + x / font::GlyphWidth;
                uint8_t c = 0;
                if (size_t(cell) < glyphs.size() && glyphs[size_t(cell)] >= 0)
                    c = glyph(glyphs[size_t(cell)])[size_t((sy % font::GlyphHeight) * font::GlyphWidth + x % font::GlyphWidth)];
                for (int k = 0; k < 3; ++k) rgb[(size_t(y) * w + x) * 3 + k] = qa::Dac8(f[10 + c * 3 + k]);
            }
        qa::WritePng(png.string(), w, outH, rgb);
    };
    std::vector<int> all;
    for (int g = 0; g < 34; ++g) all.push_back(g);
    draw(all, 12, out / "font_sheet.png");
    std::printf("font.rix: %zu bytes, 34 glyphs of 32 x 28\n", f.size());
    if (fs::exists(creditsFile)) {
        std::vector<uint8_t> t = qa::ReadFile(creditsFile.string());
        std::vector<int> text;
        for (size_t row = 0; row * 22 < t.size() && t[row * 22] != '/'; ++row)
            for (int k = 0; k < 20; ++k) text.push_back(credits::GlyphOf(char(t[row * 22 + k])));
        // Pages of the 12 and a half rows a screen holds.
        const size_t page = 20 * 12;
        for (size_t at = 0, n = 1; at < text.size(); at += page, ++n)
            draw(std::vector<int>(text.begin() + long(at), text.begin() + long(std::min(text.size(), at + page))), 20,
                 out / ("credits_" + std::to_string(n) + ".png"));
        std::printf("credits.txt: %zu bytes, %zu rows\n", t.size(), text.size() / 20);
    }
}

// The animation played by the demo's own player: every shown frame as a PNG and a contact
// sheet of all of them, six to a row, at half size.
void PreviewAnim(const fs::path& in, const fs::path& out) {
    std::vector<uint8_t> file = qa::ReadFile(in.string());
    const animplay::Played played = animplay::Play(file);
    if (played.exitCode >= 0)
        throw std::runtime_error(in.string() + ": the player ended the program with code " +
                                 std::to_string(played.exitCode));
    const std::vector<animplay::ShownFrame>& frames = played.frames;
    fs::create_directories(out / "anim");
    const int columns = 6, tw = 160, th = 100;
    int rows = int((frames.size() + columns - 1) / columns);
    std::vector<uint8_t> sheet(size_t(columns * tw) * rows * th * 3, 40);
    for (size_t i = 0; i < frames.size(); ++i) {
        qa::IndexedPicture p{qa::AnimWidth, qa::AnimHeight, frames[i].palette, frames[i].pixels};
        char name[32];
        std::snprintf(name, sizeof name, "frame%02zu.png", i + 1);
        qa::WriteIndexedPng((out / "anim" / name).string(), p, 2, 2);
        int ox = int(i % columns) * tw, oy = int(i / columns) * th;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                uint8_t c = p.pixels[size_t(y * 2) * qa::AnimWidth + x * 2];
                for (int k = 0; k < 3; ++k)
                    sheet[(size_t(oy + y) * columns * tw + ox + x) * 3 + k] = qa::Dac8(p.palette[c * 3 + k]);
            }
    }
    qa::WritePng((out / "anim_sheet.png").string(), columns * tw, rows * th, sheet);
    std::printf("anim.bin: %zu bytes, %zu frames shown\n", file.size(), frames.size());
}

// The texture floor's screen as the part program shows it, frame by frame: the gradient,
// the backdrop with colour 0 transparent, and the floor through FloorMap at the frame's
// slide position, shaded by row; all through FloorPalette with entry 250 at the frame's grey,
// both taken from the program's own sequences. Frames 1, 26 and 51 show the darkest, the
// middle and the lightest grey. The texture alone as well.
const uint16_t FloorMap[45][256] = {
#include "parts/floor/floor_map.inc"
};

void PreviewFloor(const fs::path& tex, const fs::path& back, const fs::path& out) {
    qa::IndexedPicture t, b;
    std::string error;
    if (!qa::ReadRix256(qa::ReadFile(tex.string()), t, error)) throw std::runtime_error(tex.string() + ": " + error);
    if (!qa::ReadRix256(qa::ReadFile(back.string()), b, error)) throw std::runtime_error(back.string() + ": " + error);
    qa::DacPalette pal;
    std::copy(std::begin(floorpal::FloorPalette.rgb), std::end(floorpal::FloorPalette.rgb), pal.begin());
    qa::IndexedPicture screen{320, 200, pal, std::vector<uint8_t>(64000, 0)};
    for (int y = 0; y < 150; ++y)
        for (int x = 32; x < 288; ++x) screen.pixels[size_t(y) * 320 + x] = uint8_t(114 - y / 3);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t c = b.pixels[size_t(y) * 320 + x];
            if (c) screen.pixels[size_t(y + 25) * 320 + x + 32] = c;
        }
    texfloor::FloorReset();
    for (int frame = 1; frame <= 51; ++frame) {
        const uint8_t grey = texfloor::NextGrey();
        const uint16_t slide = texfloor::NextSlide();
        if (frame != 1 && frame != 26 && frame != 51) continue;
        for (int k = 0; k < 3; ++k) screen.palette[texfloor::GreyEntry * 3 + k] = grey;
        for (int k = 0; k < 45; ++k)
            for (int x = 0; x < 256; ++x)
                screen.pixels[size_t(155 + k) * 320 + 32 + x] = uint8_t(t.pixels[uint16_t(FloorMap[k][x] + slide)] + k);
        qa::WriteIndexedPng((out / ("floor_frame_" + std::to_string(frame) + ".png")).string(), screen, 2, 2);
    }
    int pulsing = 0;
    for (uint8_t c : screen.pixels) pulsing += c == texfloor::GreyEntry;
    t.palette = pal;
    qa::WriteIndexedPng((out / "floor_texture.png").string(), t, 2, 2);
    std::printf("floor_tex.rix: %d colours used; floor_back.rix: %d colours used; %d pixels of the screen in entry %d\n",
                qa::ColoursUsed(t), qa::ColoursUsed(b), pulsing, int(texfloor::GreyEntry));
}

// The point scenes' picture at three turns of its colour cycle (the program moves entries
// 65..255 one place a frame), with entries 0 and 255 black as the program sets them.
void PreviewPoints(const fs::path& picFile, const fs::path& palFile, const fs::path& out) {
    std::vector<uint8_t> px = qa::ReadFile(picFile.string()), pal = qa::ReadFile(palFile.string());
    if (px.size() != 64000) throw std::runtime_error(picFile.string() + ": not 64,000 pixels");
    if (pal.size() != 768) throw std::runtime_error(palFile.string() + ": not a 768-byte palette");
    for (int turn : {0, 64, 128}) {
        qa::IndexedPicture p{320, 200, {}, px};
        std::copy(pal.begin(), pal.end(), p.palette.begin());
        for (int k = 0; k < 3; ++k) p.palette[k] = p.palette[765 + k] = 0;
        qa::DacPalette base = p.palette;
        for (int e = 65; e < 256; ++e)
            for (int k = 0; k < 3; ++k) p.palette[size_t(e) * 3 + k] = base[size_t(65 + (e - 65 + turn) % 191) * 3 + k];
        qa::WriteIndexedPng((out / ("points_" + std::to_string(turn) + ".png")).string(), p, 2, 2);
    }
    qa::IndexedPicture p{320, 200, {}, px};
    std::printf("points_pic.raw: %d colours used\n", qa::ColoursUsed(p));
}

// The closing picture as the closing program shows it before the ripple: rows 26 to 131,
// each doubled.
void PreviewClosing(const fs::path& in, const fs::path& out) {
    std::vector<uint8_t> b = qa::ReadFile(in.string());
    if (b.size() != 768 + 64000) throw std::runtime_error(in.string() + ": closing picture of the wrong size");
    qa::IndexedPicture p{320, 212, {}, {}};
    std::copy(b.begin(), b.begin() + 768, p.palette.begin());
    for (int y = 0; y < 212; ++y)
        p.pixels.insert(p.pixels.end(), b.begin() + 768 + (26 + y / 2) * 320, b.begin() + 768 + (27 + y / 2) * 320);
    qa::WriteIndexedPng((out / "closing.png").string(), p, 2, 1);
    qa::IndexedPicture whole{320, 200, p.palette, std::vector<uint8_t>(b.begin() + 768, b.end())};
    std::printf("wave_pic.bin: %zu bytes, %d colours used\n", b.size(), qa::ColoursUsed(whole));
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quibpreview ASSETS_DIR OUT_DIR\n");
        return 2;
    }
    fs::path in = argv[1], out = argv[2];
    try {
        fs::create_directories(out);
        for (const char* name : {"music1", "music2"})
            if (fs::exists(in / (std::string(name) + ".mod")))
                PreviewModule(in / (std::string(name) + ".mod"), out / (std::string(name) + ".wav"));
        for (const char* name : {"title1", "title2"})
            if (fs::exists(in / (std::string(name) + ".rix")))
                PreviewRix(in / (std::string(name) + ".rix"), out / (std::string(name) + ".png"));
        if (fs::exists(in / "floor_tex.rix") && fs::exists(in / "floor_back.rix"))
            PreviewFloor(in / "floor_tex.rix", in / "floor_back.rix", out);
        if (fs::exists(in / "points_pic.raw") && fs::exists(in / "points_pal.bin"))
            PreviewPoints(in / "points_pic.raw", in / "points_pal.bin", out);
        if (fs::exists(in / "wave_pic.bin")) PreviewClosing(in / "wave_pic.bin", out);
        if (fs::exists(in / "anim.bin")) PreviewAnim(in / "anim.bin", out);
        if (fs::exists(in / "font.rix")) PreviewFont(in / "font.rix", in / "credits.txt", out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quibpreview: %s\n", e.what());
        return 1;
    }
    return 0;
}
