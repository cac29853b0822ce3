/*
 * Packs a 256-colour picture into RIX3 bytes and unpacks it again, both sides sharing one layout:
 * header, palette, pixels. The writer throws on a picture that the format cannot hold, while the
 * reader returns false and puts the reason into error.
 */
#include "tools/assetkit/rix.h"

#include <stdexcept>

namespace qa {

// Sizes go low byte first: 320 is 0x0140 and is stored as 0x40, 0x01. Bits above the low 16 are
// cut off, so callers check the range beforehand.
std::vector<uint8_t> RixHeader(int width, int height, uint8_t paletteType, uint8_t storageType) {
    return {'R', 'I', 'X', '3', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
            paletteType, storageType};
}

std::vector<uint8_t> WriteRix256(const IndexedPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 0xFFFF || picture.height > 0xFFFF)
        throw std::invalid_argument("RIX3: bad picture size");
    if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        throw std::invalid_argument("RIX3: pixel count does not match width x height");
    for (uint8_t c : picture.palette)
        if (c > 63) throw std::invalid_argument("RIX3: palette component above 63");
    std::vector<uint8_t> out = RixHeader(picture.width, picture.height, RixPalette256, RixStorageLinear);
    out.insert(out.end(), picture.palette.begin(), picture.palette.end());
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
    return out;
}

bool ReadRix256(const std::vector<uint8_t>& bytes, IndexedPicture& out, std::string& error) {
    // The length test comes first, so the header bytes are read only when they exist.
    if (bytes.size() < RixHeaderSize + 768 || bytes[0] != 'R' || bytes[1] != 'I' || bytes[2] != 'X' ||
        bytes[3] != '3') {
        error = "not a RIX3 file";
        return false;
    }
    if (bytes[8] != RixPalette256 || bytes[9] != RixStorageLinear) {
        error = "not the 256-colour linear form";
        return false;
    }
    out.width = bytes[4] | bytes[5] << 8;
    out.height = bytes[6] | bytes[7] << 8;
    // A 320 x 200 picture needs 10 + 768 + 64000 = 64778 bytes; trailing bytes are refused as well
    // as missing ones. On a mismatch, out already has the new width and height but still its old
    // palette and pixels.
    size_t want = RixHeaderSize + 768 + size_t(out.width) * size_t(out.height);
    if (bytes.size() != want) {
        error = "size " + std::to_string(bytes.size()) + " where the header asks for " + std::to_string(want);
        return false;
    }
    std::copy(bytes.begin() + RixHeaderSize, bytes.begin() + RixHeaderSize + 768, out.palette.begin());
    out.pixels.assign(bytes.begin() + RixHeaderSize + 768, bytes.end());
    return true;
}

}  // namespace qa
