/*
 * Supplies the picture programs with repeatable noise, distances to a shape's edge, and a sampler
 * that turns a colour function into an image. Noise blends hashed lattice values, and the fractal
 * sums stack it at doubling frequencies. A distance field takes two exact transforms, one from the
 * ink and one from the paper, and is then read between pixels. Rendering deals rows out to
 * threads, so the colour function runs on several at once and must not change shared state
 * unguarded.
 */
#include "tools/picgen/render.h"

#include <limits>
#include <thread>

namespace pic {

// Unsigned arithmetic wraps, so negative lattice points hash as well as positive ones. The low 24
// bits scale to 0..1, both ends included.
double Hash(int x, int y, int z) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ uint32_t(z) * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    h ^= h >> 16;
    return double(h & 0xFFFFFF) / double(0xFFFFFF);
}

namespace {
// The slope is zero at 0 and 1, so neighbouring noise cells join without a crease.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
}  // namespace

double Noise2(double x, double y) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    double fx = Fade(x - ix), fy = Fade(y - iy);
    double a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

double Noise3(double x, double y, double z) {
    int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
    double fx = Fade(x - ix), fy = Fade(y - iy), fz = Fade(z - iz);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    double v[2];
    for (int k = 0; k < 2; ++k) {
        double a = Hash(ix, iy, iz + k), b = Hash(ix + 1, iy, iz + k);
        double c = Hash(ix, iy + 1, iz + k), d = Hash(ix + 1, iy + 1, iz + k);
        v[k] = lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
    }
    return lerp(v[0], v[1], fz);
}

double Fbm2(double x, double y, int octaves, double gain) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise2(x, y);
        norm += amp;
        // Rotate between octaves so the lattice does not show.
        double nx = 1.6 * x + 1.2 * y + 17.3, ny = -1.2 * x + 1.6 * y + 5.1;
        x = nx, y = ny;
        amp *= gain;
    }
    // Dividing by the summed weights keeps the result in the noise's own 0..1. At least one octave
    // is needed, or this is 0 / 0.
    return sum / norm;
}

double Fbm3(double x, double y, double z, int octaves, double gain) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise3(x, y, z);
        norm += amp;
        // The x, y rotation also scales by 2, since 1.6 and 1.2 squared sum to 4, which matches
        // the factor on z.
        double nx = 1.6 * x + 1.2 * y + 3.7, ny = -1.2 * x + 1.6 * y + 9.1, nz = 2.0 * z + 1.3;
        x = nx, y = ny, z = nz;
        amp *= gain;
    }
    return sum / norm;
}

namespace {

// Felzenszwalb and Huttenlocher's exact squared distance transform along one line.
void Edt1(const std::vector<double>& f, std::vector<double>& d) {
    // Builds the lower envelope of the parabolas f[p] + (x - p)^2: v holds the positions p, and
    // parabola v[k] is lowest from z[k] to z[k + 1].
    size_t n = f.size();
    std::vector<int> v(n);
    std::vector<double> z(n + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (size_t q = 1; q < n; ++q) {
        double s;
        while (true) {
            // s is where the new parabola crosses the last one kept; at or before that one's
            // start, the last is nowhere lowest and is dropped. With f = 0, 4, 0, q = 2 gives s =
            // -0.5 against a start of 2.5, so parabola 1 goes and d becomes 0, 1, 0.
            s = ((f[q] + double(q) * q) - (f[size_t(v[size_t(k)])] + double(v[size_t(k)]) * v[size_t(k)])) /
                (2.0 * q - 2.0 * v[size_t(k)]);
            if (s <= z[size_t(k)] && k > 0) --k;
            else break;
        }
        ++k;
        v[size_t(k)] = int(q);
        z[size_t(k)] = s;
        z[size_t(k) + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (size_t q = 0; q < n; ++q) {
        while (z[size_t(k) + 1] < double(q)) ++k;
        double dq = double(q) - v[size_t(k)];
        d[q] = dq * dq + f[size_t(v[size_t(k)])];
    }
}

std::vector<double> Edt(const std::vector<bool>& seed, int w, int h) {
    // Large but finite, because true infinities would subtract to NaN in Edt1.
    const double inf = 1e20;
    std::vector<double> g(size_t(w) * h);
    for (size_t i = 0; i < g.size(); ++i) g[i] = seed[i] ? 0.0 : inf;
    std::vector<double> f(size_t(std::max(w, h))), d(f.size());
    for (int x = 0; x < w; ++x) {
        f.resize(size_t(h)), d.resize(size_t(h));
        for (int y = 0; y < h; ++y) f[size_t(y)] = g[size_t(y) * w + x];
        Edt1(f, d);
        for (int y = 0; y < h; ++y) g[size_t(y) * w + x] = d[size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        f.resize(size_t(w)), d.resize(size_t(w));
        for (int x = 0; x < w; ++x) f[size_t(x)] = g[size_t(y) * w + x];
        Edt1(f, d);
        for (int x = 0; x < w; ++x) g[size_t(y) * w + x] = d[size_t(x)];
    }
    return g;
}

}  // namespace

DistanceField MakeDistanceField(const qa::GreyBitmap& b) {
    std::vector<bool> inside(b.px.size()), outside(b.px.size());
    for (size_t i = 0; i < b.px.size(); ++i) inside[i] = b.px[i] >= 128, outside[i] = !inside[i];
    std::vector<double> toInk = Edt(inside, b.width, b.height), toPaper = Edt(outside, b.width, b.height);
    DistanceField df;
    df.width = b.width;
    df.height = b.height;
    df.d.resize(b.px.size());
    // Pixel centres on either side of an edge are 1 apart, so the half pixel gives -0.5 and 0.5
    // and puts zero on the edge between them.
    for (size_t i = 0; i < b.px.size(); ++i)
        df.d[i] = inside[i] ? float(-std::sqrt(toPaper[i]) + 0.5) : float(std::sqrt(toInk[i]) - 0.5);
    return df;
}

double DistanceField::at(double x, double y) const {
    double cx = std::clamp(x, 0.0, double(width - 1)), cy = std::clamp(y, 0.0, double(height - 1));
    double outside = std::hypot(x - cx, y - cy);
    // Stopping at width - 2 keeps the right-hand neighbour in range: the last column is read with
    // fx = 1. The bitmap must be at least 2 x 2.
    int ix = std::min(int(cx), width - 2), iy = std::min(int(cy), height - 2);
    double fx = cx - ix, fy = cy - iy;
    auto v = [&](int a, int b) { return double(d[size_t(iy + b) * width + ix + a]); };
    double top = v(0, 0) + (v(1, 0) - v(0, 0)) * fx, bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * fx;
    return top + (bottom - top) * fy + outside;
}

qa::RgbImage Render(int width, int height, int ss, const std::function<V3(double, double)>& shade) {
    qa::RgbImage img(width, height);
    // hardware_concurrency may return 0, hence the lower bound.
    unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int y = int(t); y < height; y += int(threads))
                for (int x = 0; x < width; ++x) {
                    V3 sum;
                    for (int sy = 0; sy < ss; ++sy)
                        for (int sx = 0; sx < ss; ++sx) {
                            double u = ((x + (sx + 0.5) / ss) / width) * 2 - 1;
                            double v = ((y + (sy + 0.5) / ss) / height) * 2 - 1;
                            sum += shade(u, v);
                        }
                    V3 c = sum / double(ss * ss);
                    img.at(x, y) = {float(c.x), float(c.y), float(c.z)};
                }
        });
    // The threads hold references to img and shade, so all must finish before the return.
    for (auto& th : pool) th.join();
    return img;
}

V3 Tone(const V3& c) {
    auto f = [](double v) {
        v = std::max(0.0, v);
        // Values above 0.8 bend towards 1 with no jump in slope: 1.0 becomes about 0.926 before
        // the gamma.
        v = v < 0.8 ? v : 0.8 + 0.2 * (1 - std::exp(-(v - 0.8) / 0.2));
        return std::pow(v, 1 / 1.25);
    };
    return {f(c.x), f(c.y), f(c.z)};
}

}  // namespace pic
