// The seed corpus, made in code: small modules that between them reach every layout, every
// effect and the corners the loader must refuse or repair.
#include "tests/fuzz/mod_fuzz.h"
#include "tests/music/mod_file.h"

namespace modfuzz {

using modtest::ModFile;

std::vector<std::vector<uint8_t>> SeedModules() {
    std::vector<std::vector<uint8_t>> seeds;

    // Four channels, every effect and every extended effect once, notes over the table.
    ModFile all;
    all.songLength = 2;
    all.orders[1] = 1;
    all.Sample(1, 40, 64, 10, 20);
    all.Sample(2, 30, 50);
    all.Sample(3, 60, 64, 0, 60, 9);
    for (int e = 0; e < 16; ++e) {
        all.Put(0, e, e & 3, uint8_t(1 + e % 3), uint16_t(856 - 40 * e), uint8_t(e), uint8_t(0x21 + 7 * e));
        all.Put(1, e, e & 3, uint8_t(1 + e % 3), uint16_t(113 + 30 * e), 0xE, uint8_t(e << 4 | 2));
    }
    all.Put(1, 63, 0, 0, 0, 0xB, 0x60);  // jump beyond the song length
    seeds.push_back(all.Bytes());

    // Fifteen samples, no signature.
    ModFile old;
    old.signature = "";
    old.Sample(1, 20, 64, 2, 8);
    old.Put(0, 0, 0, 1, 428, 0x3, 0x08);
    old.Put(0, 1, 1, 2, 214, 0x4, 0x8F);  // sample 2 has no data
    seeds.push_back(old.Bytes());

    // Six channels: pattern loop and pattern delay across channels, sample change without note.
    ModFile six;
    six.signature = "6CHN";
    six.Sample(1, 16, 64, 0, 16);
    six.Sample(2, 200, 40, 100, 100);
    six.Put(0, 0, 0, 1, 428);
    six.Put(0, 1, 5, 0, 0, 0xE, 0x60);
    six.Put(0, 2, 0, 2, 0, 0xE, 0x93);
    six.Put(0, 3, 5, 0, 0, 0xE, 0x63);
    six.Put(0, 4, 2, 0, 0, 0xE, 0xE3);
    seeds.push_back(six.Bytes());

    // Eight channels: offsets beyond the end, note delays, cuts, a loop reaching past the end.
    ModFile eight;
    eight.signature = "8CHN";
    eight.Sample(1, 100, 64, 90, 40);
    eight.Sample(2, 8, 64);
    for (int c = 0; c < 8; ++c) {
        eight.Put(0, c, c, uint8_t(1 + (c & 1)), 214, 0x9, uint8_t(c * 0x20));
        eight.Put(0, 8 + c, c, 2, 0, 0xE, uint8_t(0xD0 | c));
        eight.Put(0, 16 + c, c, 0, 428, 0xE, uint8_t(0xC0 | c));
    }
    seeds.push_back(eight.Bytes());

    // FLT8 read as four channels; order entries at 127 and above 127; finetune rows 8..15.
    ModFile flt;
    flt.signature = "FLT8";
    flt.songLength = 0;
    flt.orders[127] = 2;
    flt.orders[3] = 0xC0;
    for (int s = 1; s <= 8; ++s) flt.Sample(s, uint16_t(4 * s), 64, 0, 0, uint8_t(7 + s));
    for (int r = 0; r < 64; ++r) flt.Put(2, r, r & 3, uint8_t(1 + (r & 7)), uint16_t(120 - r), 0x0, 0xFF);
    seeds.push_back(flt.Bytes());

    return seeds;
}

}  // namespace modfuzz
