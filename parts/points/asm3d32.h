// ASM3D32: fixed-point sine and cosine of angles in 1/400 of a turn, the rotation of the
// three axes and the 3-D transformation, in 32-bit arithmetic.
#pragma once
#include <stdint.h>

namespace points {

struct Rotated {
    int32_t x, y, z;
};
struct Projected {
    int16_t x, y;  // screen position
    int32_t z;     // depth of the rotated point (negative in front of the viewer)
};

extern const int16_t cos32768_table[101];
extern int32_t sr1, cr1, sr2, cr2, sr3, cr3;  // scale 8,192
extern int32_t mx, my, mz;

int16_t cos32768(int16_t a);  // scale 32,768
int16_t sin32768(int16_t a);
void rotation(int16_t angle, int32_t& cosine, int32_t& sine);  // scale 8,192
Rotated calc3d(int32_t x, int32_t y, int32_t z);
Projected calc_3d(int32_t x, int32_t y, int32_t z);

}  // namespace points
