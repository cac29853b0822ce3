// Small tools of the picture programs: vectors, hashed noise, distance fields, supersampling.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/assetkit/glyphs.h"
#include "tools/assetkit/image.h"

namespace pic {

struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double a, double b, double c) : x(a), y(b), z(c) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    V3 operator*(const V3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    V3 operator/(double s) const { return {x / s, y / s, z / s}; }
    V3& operator+=(const V3& o) { return *this = *this + o; }
};
inline double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(const V3& a) { return std::sqrt(Dot(a, a)); }
inline V3 Normalize(const V3& a) { return a / Length(a); }
inline V3 Mix(const V3& a, const V3& b, double t) { return a + (b - a) * t; }
inline V3 Reflect(const V3& d, const V3& n) { return d - n * (2 * Dot(d, n)); }
inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double Smooth(double a, double b, double v) {
    double t = Clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}
inline V3 Rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// Hashed value noise and its fractal sum; the same numbers on every build.
double Hash(int x, int y, int z = 0);
double Noise2(double x, double y);
double Noise3(double x, double y, double z);
double Fbm2(double x, double y, int octaves, double gain = 0.5);
double Fbm3(double x, double y, double z, int octaves, double gain = 0.5);

// Signed distance, in pixels, to the 50 % edge of a bitmap's ink: negative inside.
struct DistanceField {
    int width = 0, height = 0;
    std::vector<float> d;
    // Bilinear; outside the bitmap the distance grows with the distance to its border.
    double at(double x, double y) const;
};
DistanceField MakeDistanceField(const qa::GreyBitmap& bitmap);

// An image of `width` x `height` with `ss` x `ss` samples a pixel, each sample given by
// `shade(u, v)` with u, v from -1..1 over the width and the height. Rows run in parallel
// only across independent pixels, so the result is the same with any number of threads.
qa::RgbImage Render(int width, int height, int ss, const std::function<V3(double, double)>& shade);

// Tone mapping: a soft shoulder above 1 and a gamma for the DAC's roughly linear steps.
V3 Tone(const V3& c);

}  // namespace pic
