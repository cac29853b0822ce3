/*
 * Converts working images to bytes and PNG files, and moves whole files between disk and memory.
 * WriteIndexedPng expands palette indices to RGB and hands the result to WritePng, the one place
 * here that drives libpng. ToRgba8, ReadFile and WriteFile each work alone. No state survives a
 * call, and failures are thrown as std::runtime_error.
 */
#include "tools/assetkit/image.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qa {

std::vector<uint8_t> ToRgba8(const RgbImage& image) {
    std::vector<uint8_t> out;
    out.reserve(image.px.size() * 4);
    // fmax runs first, so a NaN channel becomes 0 before the scaling. Halves round up: 0.5 gives
    // 127.5 and is stored as 128.
    auto q = [](float v) { return uint8_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f)); };
    for (const Rgb& p : image.px) {
        out.push_back(q(p.r));
        out.push_back(q(p.g));
        out.push_back(q(p.b));
        out.push_back(255);
    }
    return out;
}

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    if (rgb.size() != size_t(width) * size_t(height) * 3) throw std::runtime_error("PNG: wrong pixel count");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in a png_ call below
    // also runs this cleanup and becomes an exception.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("PNG: libpng failed on " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out the last buffered bytes, so a full disk may show only here.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

void WriteIndexedPng(const std::string& path, const IndexedPicture& pic, int scaleX, int scaleY) {
    int w = pic.width * scaleX, h = pic.height * scaleY;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division repeats source pixels: with scaleX 2, columns 4 and 5 both read
            // source column 2.
            uint8_t c = pic.pixels[size_t(y / scaleY) * pic.width + x / scaleX];
            for (int k = 0; k < 3; ++k) rgb[(size_t(y) * w + x) * 3 + k] = Dac8(pic.palette[c * 3 + k]);
        }
    WritePng(path, w, h, rgb);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing before the test brings out write errors that the destructor would swallow; a failed
    // open is caught here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace qa
