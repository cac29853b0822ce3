/*
 * Writes the results of a run to disk: frames as RGB PNGs through libpng, many frames tiled on one
 * sheet, and sound samples as a WAV. Single frames and sheets both end in the raw-pixel WritePng,
 * which opens and closes the file. ContactSheet keeps shrunken copies until Write lays them out,
 * so a frame need not outlive Add.
 */
#include "rig/outputs.h"

#include <png.h>

#include <cstdio>

#include "tools/assetkit/wav.h"

namespace rig {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // Rows are tightly packed, three bytes a pixel; a longer buffer is accepted and its tail
    // ignored.
    if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in the calls below also
    // ends up in this branch.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(y) * size_t(width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only on closing, so the close decides success too.
    return std::fclose(f) == 0;
}

bool WritePng(const std::string& path, const pc::VgaFrame& frame) {
    return WritePng(path, frame.width, frame.height, frame.rgb);
}

// Takes the nearest pixel and ignores proportions: from a 320 by 200 frame, cell pixel (159, 99)
// takes (318, 198). An empty frame still adds a black cell.
void ContactSheet::Add(const pc::VgaFrame& frame) {
    std::vector<uint8_t> cell(size_t(kCellWidth) * kCellHeight * 3, 0);
    if (frame.width > 0 && frame.height > 0) {
        for (int y = 0; y < kCellHeight; ++y) {
            const int sy = y * frame.height / kCellHeight;
            for (int x = 0; x < kCellWidth; ++x) {
                const int sx = x * frame.width / kCellWidth;
                const uint8_t* p = &frame.rgb[(size_t(sy) * size_t(frame.width) + size_t(sx)) * 3];
                uint8_t* q = &cell[(size_t(y) * kCellWidth + size_t(x)) * 3];
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
        }
    }
    cells_.push_back(std::move(cell));
}

bool ContactSheet::Write(const std::string& path) const {
    if (cells_.empty()) return false;
    const int columns = int(cells_.size()) < kColumns ? int(cells_.size()) : kColumns;
    // Rounds up: 23 cells make 3 rows and a sheet of 1622 by 308, with cell 12 at (326, 104).
    const int rows = (int(cells_.size()) + kColumns - 1) / kColumns;
    const int gap = 2;
    const int width = columns * (kCellWidth + gap) + gap, height = rows * (kCellHeight + gap) + gap;
    std::vector<uint8_t> sheet(size_t(width) * size_t(height) * 3, 64);
    for (size_t i = 0; i < cells_.size(); ++i) {
        const int cx = gap + int(i % kColumns) * (kCellWidth + gap);
        const int cy = gap + int(i / kColumns) * (kCellHeight + gap);
        for (int y = 0; y < kCellHeight; ++y)
            for (int x = 0; x < kCellWidth * 3; ++x)
                sheet[(size_t(cy + y) * size_t(width)) * 3 + size_t(cx) * 3 + size_t(x)] =
                    cells_[i][size_t(y) * kCellWidth * 3 + size_t(x)];
    }
    return WritePng(path, width, height, sheet);
}

bool WriteWav(const std::string& path, const std::vector<pc::SoundBlaster::PlayedSample>& samples,
              uint32_t rate) {
    // One byte per sample, back to back: a pause between samples leaves no silence.
    std::vector<uint8_t> bytes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) bytes[i] = samples[i].value;
    return qa::WriteWav8(path, rate, bytes);
}

}  // namespace rig
