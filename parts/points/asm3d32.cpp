// ASM3D32: the point scenes' integer geometry.
#include "parts/points/asm3d32.h"

namespace points {

// Projects 3-D points with integers alone. The sine and cosine fold an angle into a quarter-wave
// table, rotation() cuts their scale to 8,192, and calc3d() applies the three shared factor pairs
// before the offset mx, my, mz. The factors must be set before a point is transformed.
const int16_t cos32768_table[101] = {
#include "parts/points/cos32768.inc"
};
int32_t sr1, cr1, sr2, cr2, sr3, cr3;
int32_t mx, my, mz;

namespace {
int16_t Reduce(int32_t a) {
    while (a >= 400) a -= 400;
    return int16_t(a);
}
}  // namespace

int16_t cos32768(int16_t angle) {
    int16_t a = Reduce(angle < 0 ? -int32_t(angle) : angle);
    if (a <= 100) return cos32768_table[a];
    if (a <= 200) return int16_t(-cos32768_table[200 - a]);
    if (a <= 300) return int16_t(-cos32768_table[a - 200]);
    return cos32768_table[400 - a];
}

int16_t sin32768(int16_t angle) {
    // Uses sin(-a) = sin(200 + a): -100 becomes 300 and gives -32,767.
    int16_t a = Reduce(angle < 0 ? 200 - int32_t(angle) : angle);
    if (a <= 100) return cos32768_table[100 - a];
    if (a <= 200) return cos32768_table[a - 100];
    if (a <= 300) return int16_t(-cos32768_table[300 - a]);
    return int16_t(-cos32768_table[a - 300]);
}

void rotation(int16_t angle, int32_t& cosine, int32_t& sine) {
    cosine = cos32768(angle) >> 2;
    sine = sin32768(angle) >> 2;
}

Rotated calc3d(int32_t x, int32_t y, int32_t z) {
    int32_t x1 = (cr1 * -x - sr1 * z) >> 13;
    int32_t z1 = (cr1 * z + sr1 * -x) >> 13;
    int32_t x2 = (cr2 * x1 + sr2 * y) >> 13;
    int32_t y2 = (cr2 * y - sr2 * x1) >> 13;
    int32_t z3 = (cr3 * z1 - sr3 * y2) >> 13;
    int32_t y3 = (cr3 * y2 + sr3 * z1) >> 13;
    return {x2 + mx, y3 + my, z3 + mz};
}

Projected calc_3d(int32_t x, int32_t y, int32_t z) {
    Rotated r = calc3d(x, y, z);
    int32_t rz = r.z != 0 ? r.z : -1;  // never 0 in the scenes; no division by it regardless
    // Dividing by a negative depth undoes the -x in calc3d(): unrotated, x = 100 at depth -600
    // gives -48,000 / -600 + 160 = 240.
    return {int16_t(r.x * 480 / rz + 160), int16_t(r.y * 384 / rz + 100), r.z};
}

}  // namespace points
