/*
 * Reduces an RGB picture to a limited set of colours through libimagequant and hands back one
 * index byte per pixel with a palette in DAC range. The library numbers its colours from 0, so
 * both the palette slots and the pixel bytes are moved up by firstEntry to stay in step.
 */
#include "tools/assetkit/quantize.h"

#include <libimagequant.h>

#include <stdexcept>

extern "C" void omp_set_num_threads(int);

namespace qa {

IndexedPicture Quantize(const RgbImage& image, const QuantizeOptions& o) {
    if (o.colours < 2 || o.firstEntry < 0 || o.firstEntry + o.colours > 256)
        throw std::runtime_error("quantize: bad palette range");
    // One OpenMP thread keeps the order of the library's floating-point sums, and with it the
    // output bytes, fixed.
    omp_set_num_threads(1);
    std::vector<uint8_t> rgba = ToRgba8(image);
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, o.colours);
    // These are the two low bits that the shifts by 2 drop from the palette below.
    liq_set_min_posterization(attr, 2);
    liq_set_speed(attr, 1);
    liq_image* img = liq_image_create_rgba(attr, rgba.data(), image.width, image.height, 0);
    liq_result* res = nullptr;
    if (!img || liq_image_quantize(img, attr, &res) != LIQ_OK) {
        if (img) liq_image_destroy(img);
        liq_attr_destroy(attr);
        throw std::runtime_error("quantize: libimagequant failed");
    }
    liq_set_dithering_level(res, o.dither);
    IndexedPicture out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(size_t(image.width) * image.height);
    liq_write_remapped_image(res, img, out.pixels.data(), out.pixels.size());
    // Read after the remapping, because libimagequant may still adjust the palette while it
    // remaps.
    const liq_palette* pal = liq_get_palette(res);
    for (unsigned i = 0; i < pal->count; ++i) {
        out.palette[(o.firstEntry + i) * 3 + 0] = pal->entries[i].r >> 2;
        out.palette[(o.firstEntry + i) * 3 + 1] = pal->entries[i].g >> 2;
        out.palette[(o.firstEntry + i) * 3 + 2] = pal->entries[i].b >> 2;
    }
    // With firstEntry 16, index 3 becomes 19; the range check at the top keeps the sum within a
    // byte.
    for (uint8_t& p : out.pixels) p = uint8_t(p + o.firstEntry);
    liq_result_destroy(res);
    liq_image_destroy(img);
    liq_attr_destroy(attr);
    return out;
}

int ColoursUsed(const IndexedPicture& picture) {
    bool seen[256] = {};
    int n = 0;
    for (uint8_t p : picture.pixels)
        if (!seen[p]) seen[p] = true, ++n;
    return n;
}

}  // namespace qa
