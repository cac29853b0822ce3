// The point scenes' picture and palette.
#include <cmath>

#include "assets/pictures/pictures.h"
#include "tools/picgen/render.h"

namespace pictures {

namespace {

constexpr int CycleFirst = 65, CycleLength = 191;  // entries 65..255

void Put(qa::DacPalette& p, int i, const pic::V3& c) {
    p[size_t(i) * 3] = uint8_t(std::lround(pic::Clamp01(c.x) * 63));
    p[size_t(i) * 3 + 1] = uint8_t(std::lround(pic::Clamp01(c.y) * 63));
    p[size_t(i) * 3 + 2] = uint8_t(std::lround(pic::Clamp01(c.z) * 63));
}

// The cyclic ramp at phase t (0..1): black at 0 and 1, through deep blue, violet, rose and
// teal; dim enough that even the dimmest point is brighter than nearly all of it (a luma
// of 62 at most, against 90 and more for the points).
pic::V3 Cycle(double t) {
    const pic::V3 stops[] = {pic::Rgb(0, 0, 0),    pic::Rgb(8, 15, 70),  pic::Rgb(52, 22, 108), pic::Rgb(112, 30, 92),
                             pic::Rgb(46, 15, 62), pic::Rgb(8, 60, 84),  pic::Rgb(15, 30, 62),  pic::Rgb(0, 0, 0)};
    const int n = int(sizeof stops / sizeof stops[0]) - 1;
    double x = t * n;
    int i = std::min(n - 1, int(x));
    double f = x - i;
    f = f * f * (3 - 2 * f);
    return pic::Mix(stops[i], stops[i + 1], f);
}

}  // namespace

qa::IndexedPicture PointsPicture() {
    qa::IndexedPicture p;
    p.width = 320;
    p.height = 200;
    // The points: 1 deep amber to 64 white-gold, every one of them well above the swirl.
    for (int i = 1; i <= 64; ++i) {
        double t = (i - 1) / 63.0;
        Put(p.palette, i, pic::V3(0.62 + 0.38 * t, 0.3 + 0.68 * std::pow(t, 1.1), 0.06 + 0.82 * std::pow(t, 2.2)));
    }
    for (int k = 0; k < CycleLength; ++k) Put(p.palette, CycleFirst + k, Cycle(double(k) / CycleLength));
    Put(p.palette, 255, pic::V3());
    Put(p.palette, 0, pic::V3());
    // The tunnel: depth 1 / r and two turns of spiral round it. The phase is taken at the
    // pixel's centre: the ramp itself is smooth, so neighbouring pixels differ by a step or
    // two and the flow has no seams. Near the centre the depth is softened so it does not
    // alias into noise.
    p.pixels.resize(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            double dx = (x + 0.5 - 160) / 160.0 * (4.0 / 3.0), dy = (y + 0.5 - 100) / 100.0;
            double r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            double depth = 0.42 / std::sqrt(r * r + 0.03);
            double swirl = 2.0 * a / (2 * M_PI) + 0.08 * std::sin(a * 3 + depth * 2.0);
            double phase = depth + swirl;
            phase -= std::floor(phase);
            p.pixels[size_t(y) * 320 + x] = uint8_t(CycleFirst + std::min(CycleLength - 1, int(phase * CycleLength)));
        }
    return p;
}

}  // namespace pictures
