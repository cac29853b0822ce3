// The MZ executable layout our writer produces: a header of at least 32 paragraphs with the
// relocation table at 3Eh, then the load image. Shared by mzwrite and the tests that read
// what it wrote.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mz {

struct Relocation {
    uint16_t seg;  // relative to the load segment
    uint16_t off;
};

struct Layout {
    std::vector<uint8_t> image;  // load image, from load segment offset 0
    std::vector<Relocation> relocations;
    uint16_t ss = 0, sp = 0, cs = 0, ip = 0;
    uint16_t minAlloc = 0, maxAlloc = 0xFFFF;

    static constexpr uint16_t kRelocTableOffset = 0x3E;
    static constexpr uint16_t kMinHeaderParagraphs = 32;

    uint16_t HeaderParagraphs() const {
        uint32_t bytes = kRelocTableOffset + 4u * relocations.size();
        uint32_t paras = (bytes + 15) / 16;
        return uint16_t(paras < kMinHeaderParagraphs ? kMinHeaderParagraphs : paras);
    }
    uint32_t HeaderBytes() const { return HeaderParagraphs() * 16u; }

    // Memory the program needs from its load segment on, in bytes (image + bss + stack).
    void SetExtent(uint32_t extentBytes, bool maxEqualsMin) {
        uint32_t extra = extentBytes > image.size() ? extentBytes - uint32_t(image.size()) : 0;
        minAlloc = uint16_t((extra + 15) / 16);
        maxAlloc = maxEqualsMin ? minAlloc : 0xFFFF;
    }
};

inline void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
inline uint16_t Get16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }

inline std::vector<uint8_t> Write(const Layout& l) {
    std::vector<uint8_t> out(l.HeaderBytes(), 0);
    out.insert(out.end(), l.image.begin(), l.image.end());
    if (out.size() > 512u * 0xFFFFu) throw std::runtime_error("image too large for an MZ header");
    uint32_t size = uint32_t(out.size());
    out[0] = 'M';
    out[1] = 'Z';
    Put16(out, 0x02, uint16_t(size % 512));
    Put16(out, 0x04, uint16_t((size + 511) / 512));
    Put16(out, 0x06, uint16_t(l.relocations.size()));
    Put16(out, 0x08, l.HeaderParagraphs());
    Put16(out, 0x0A, l.minAlloc);
    Put16(out, 0x0C, l.maxAlloc);
    Put16(out, 0x0E, l.ss);
    Put16(out, 0x10, l.sp);
    Put16(out, 0x12, 0);
    Put16(out, 0x14, l.ip);
    Put16(out, 0x16, l.cs);
    Put16(out, 0x18, Layout::kRelocTableOffset);
    Put16(out, 0x1A, 0);
    for (size_t i = 0; i < l.relocations.size(); ++i) {
        Put16(out, Layout::kRelocTableOffset + 4 * i, l.relocations[i].off);
        Put16(out, Layout::kRelocTableOffset + 4 * i + 2, l.relocations[i].seg);
    }
    return out;
}

}  // namespace mz
