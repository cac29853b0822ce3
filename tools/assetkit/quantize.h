// Quantizing full-colour pictures to the DAC's 256 6-bit colours with libimagequant.
#pragma once
#include "tools/assetkit/image.h"
#include "tools/assetkit/rix.h"

namespace qa {

struct QuantizeOptions {
    int colours = 256;     // at most this many palette entries
    float dither = 1.0f;   // 0 = none, 1 = full Floyd-Steinberg
    int firstEntry = 0;    // the palette is placed from this entry on; the rest stays black
};

// The picture in at most `colours` entries from `firstEntry`, each component a multiple of 4
// before it is turned into 0..63, so the palette loses nothing in the DAC. Single-threaded and
// so the same bytes on every run. Throws std::runtime_error when the quantizer fails.
IndexedPicture Quantize(const RgbImage& image, const QuantizeOptions& options = {});

// Number of distinct palette entries that the pixels use.
int ColoursUsed(const IndexedPicture& picture);

}  // namespace qa
