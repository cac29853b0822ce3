// GRAPH256: the point scenes' drawing in mode 13h.
#include "parts/points/graph256.h"

#include "parts/common/part.h"

namespace points {
namespace {
// The row table: row y starts at y * 320.
struct RowTable {
    uint16_t start[200];
};
constexpr RowTable MakeRows() {
    RowTable t{};
    for (int y = 0; y < 200; ++y) t.start[y] = uint16_t(y * 320);
    return t;
}
constexpr RowTable Rows = MakeRows();
uint16_t At(int16_t x, int16_t y) { return uint16_t(Rows.start[y] + x); }
void Put(int16_t x, int16_t y, uint8_t c) { part::Fs8(At(x, y), c); }
void Back(int16_t x, int16_t y) { part::Fs8(At(x, y), part::GsGet8(At(x, y))); }
}  // namespace

void use_segments(uint16_t picture) {
    plat::SetFs(VideoSegment);
    plat::SetGs(picture);
}

// Out of the retrace first, then into the next one: a frame whose work ends inside a retrace
// still waits for the following one. Each half gives up after 65,534 reads, so a status port
// that never changes cannot hold the scene.
void frame() {
    uint16_t status = uint16_t(plat::FarRead16(BiosDataSegment, BiosCrtcBase) + 6);
    for (uint16_t n = 0; n < 65534 && (part::Port8(status) & InputStatusVerticalRetrace); ++n) {
    }
    for (uint16_t n = 0; n < 65534 && !(part::Port8(status) & InputStatusVerticalRetrace); ++n) {
    }
}

void color_cycle(const uint8_t* palette, uint8_t first, uint16_t count) { part::LoadDac(palette, first, count); }

void fast_point(int16_t x, int16_t y, uint8_t c) { Put(x, y, c); }

void four_points(int16_t x, int16_t y, uint8_t c) {
    Put(x, y, c);
    Put(int16_t(x + 1), y, c);
    Put(x, int16_t(y + 1), c);
    Put(int16_t(x + 1), int16_t(y + 1), c);
}

void five_points(int16_t x, int16_t y, uint8_t c) {
    Put(int16_t(x - 1), y, c);
    Put(x, y, c);
    Put(int16_t(x + 1), y, c);
    Put(x, int16_t(y - 1), c);
    Put(x, int16_t(y + 1), c);
}

void restore_one(int16_t x, int16_t y) { Back(x, y); }

void restore_four(int16_t x, int16_t y) {
    Back(x, y);
    Back(int16_t(x + 1), y);
    Back(x, int16_t(y + 1));
    Back(int16_t(x + 1), int16_t(y + 1));
}

// A little more than the cross covers: x - 1 to x + 2 of its row, x and x + 1 above and below.
void restore_five(int16_t x, int16_t y) {
    for (int16_t dx = -1; dx <= 2; ++dx) Back(int16_t(x + dx), y);
    for (int16_t dx = 0; dx <= 1; ++dx) {
        Back(int16_t(x + dx), int16_t(y - 1));
        Back(int16_t(x + dx), int16_t(y + 1));
    }
}

}  // namespace points
