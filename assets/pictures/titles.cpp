// The two title pictures, ray-marched.
#include <cmath>

#include "assets/pictures/pictures.h"
#include "tools/fontgen/font.h"
#include "tools/picgen/render.h"

namespace pictures {

using pic::V3;

std::string FontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }
std::string FontDescriptionPath() { return QUIB_FONT_DESCRIPTION; }

namespace {

// The screen is 4:3 for 320 x 200 pixels, so a pixel is 1.2 times as tall as it is wide.
constexpr double Aspect = 4.0 / 3.0;

// Builds a right-handed set of axes from the eye and a point to look at. With forward along +z,
// right comes out as +x and up as +y. The view must not be straight up or down, because the cross
// product with the vertical would then be zero and right would have no direction.
struct Camera {
    V3 eye, forward, right, up;
    double tanHalf;
    Camera(V3 e, V3 target, double fovDegrees) : eye(e) {
        forward = pic::Normalize(target - e);
        right = pic::Normalize(pic::Cross(V3(0, 1, 0), forward));
        up = pic::Cross(forward, right);
        // Dividing by 360 rather than 180 halves the angle as it turns to radians, so the field of
        // view is the vertical one: 46 degrees gives tan 23 = 0.424, and Aspect widens that to
        // 0.566 across.
        tanHalf = std::tan(fovDegrees * M_PI / 360.0);
    }
    // At v = 1 the ray leaves half the field of view below the axis: v grows downwards like
    // picture rows, hence the minus sign.
    V3 Ray(double u, double v) const {
        return pic::Normalize(forward + right * (u * tanHalf * Aspect) + up * (-v * tanHalf));
    }
};

// Depends on the direction alone, so a given star stays put whatever point the ray starts from.
// Cells are 1/180 of a radian wide, about a third of a degree.
V3 Stars(const V3& d, double density) {
    // Cells on the sky sphere, one possible star in each.
    double a = std::atan2(d.x, d.z) * 180.0, b = std::asin(std::clamp(d.y, -1.0, 1.0)) * 180.0;
    int ix = int(std::floor(a)), iy = int(std::floor(b));
    double h = pic::Hash(ix, iy, 7);
    // A cell is left empty when its hash exceeds the density, so a larger density gives more
    // stars.
    if (h > density) return {};
    double fx = a - ix - pic::Hash(ix, iy, 8), fy = b - iy - pic::Hash(ix, iy, 9);
    double r = fx * fx + fy * fy;
    // Cubing the hash makes faint stars common and bright ones rare; the 0.15 keeps the faintest
    // from vanishing.
    double bright = std::pow(pic::Hash(ix, iy, 10), 3.0) * 1.6 + 0.15;
    double glow = bright * std::exp(-r * 40.0);
    double tint = pic::Hash(ix, iy, 11);
    return V3(0.8 + 0.2 * tint, 0.85, 1.0 - 0.2 * tint) * glow;
}

// ---- The name ----------------------------------------------------------------------------

struct NameScene {
    pic::DistanceField df;
    double scale = 0;  // world units per bitmap pixel
    double halfDepth = 0.16, bevel = 0.05;
    double floorY = -0.48;
    double turn = -0.21;  // the letters turned a little about the vertical

    NameScene() {
        qa::TextStyle style;
        style.pixelHeight = 260;
        style.spacing = 14;
        style.margin = 40;
        qa::GreyBitmap text = qa::RenderText(FontPath(), "QUIB II", style);
        // The distance field is made once here and then sampled at every marching step, so a
        // single scene object should serve the whole picture.
        df = pic::MakeDistanceField(text);
        // The text without its margins spans 3 world units, whatever width the font gives the
        // bitmap.
        scale = 3.0 / (text.width - 2 * style.margin);
    }

    V3 ToText(const V3& p) const {
        double c = std::cos(turn), s = std::sin(turn);
        return {c * p.x - s * p.z, p.y, s * p.x + c * p.z};
    }

    // Signed distance from a world point to the letters: the flat outline's distance, extruded to
    // halfDepth on either side of z = 0 and rounded by bevel. Both axes are first pulled in by
    // bevel, which is taken off again at the end. On the front face, deep inside a stroke, wy =
    // 0.16 - 0.16 + 0.05 and the result is 0; at the outline's edge on that face it is 0.071 -
    // 0.05 = 0.021, so the corner is rounded away.
    double Letters(const V3& world) const {
        V3 p = ToText(world);
        // Bitmap rows run downwards, so y is flipped; the 0.02 lifts the letters slightly above
        // the world's origin.
        double bx = p.x / scale + df.width / 2.0, by = df.height / 2.0 - (p.y - 0.02) / scale;
        double d2 = df.at(bx, by) * scale;
        double wx = d2 + bevel, wy = std::fabs(p.z) - halfDepth + bevel;
        double outside = std::hypot(std::max(wx, 0.0), std::max(wy, 0.0));
        return std::min(std::max(wx, wy), 0.0) + outside - bevel;
    }

    // The gradient of Letters by central differences, which costs six samples; March needs only
    // one per step, so this is left for the point that was hit.
    V3 Normal(const V3& p) const {
        const double e = 0.002;
        return pic::Normalize(V3(Letters(p + V3(e, 0, 0)) - Letters(p - V3(e, 0, 0)),
                                 Letters(p + V3(0, e, 0)) - Letters(p - V3(0, e, 0)),
                                 Letters(p + V3(0, 0, e)) - Letters(p - V3(0, 0, e))));
    }

    // Sphere tracing: each step goes as far as the distance says is free. On a miss t holds only
    // where the search stopped, so callers must check the result before using it.
    bool March(const V3& o, const V3& d, double& t) const {
        t = 0;
        for (int i = 0; i < 220 && t < 12; ++i) {
            double h = Letters(o + d * t);
            if (h < 0.0008) return true;
            // Steps are cut to 85 per cent because the sampled, extruded field is only an
            // approximate distance, and a full step could jump through a thin edge.
            t += h * 0.85;
        }
        return false;
    }

    V3 Sky(const V3& d) const {
        double y = d.y;
        V3 top = pic::Rgb(6, 4, 26), mid = pic::Rgb(60, 20, 90), low = pic::Rgb(235, 90, 70), glow = pic::Rgb(255, 190, 110);
        // The two blends meet at y = 0.25, where both give mid, so there is no visible seam.
        V3 c = y > 0.25 ? pic::Mix(mid, top, pic::Smooth(0.25, 0.8, y))
                        : pic::Mix(low, mid, pic::Smooth(-0.02, 0.25, y));
        // The sun just under the horizon behind the letters.
        V3 sun = pic::Normalize(V3(0.15, 0.02, 1.0));
        double s = std::max(0.0, pic::Dot(d, sun));
        c += glow * (0.6 * std::pow(s, 40.0) + 0.25 * std::pow(s, 6.0));
        // Thin bands of cloud near the horizon.
        double band = pic::Fbm2(d.x / std::max(0.05, d.y + 0.08) * 1.2, d.y * 40.0, 4);
        // The edges 0.35 and 0.05 are given in falling order, so the clouds are full near the
        // horizon and gone above 0.35.
        c = pic::Mix(c, c * V3(1.2, 0.75, 0.9), pic::Smooth(0.55, 0.75, band) * pic::Smooth(0.35, 0.05, y));
        if (y > 0.1) c += Stars(d, 0.16) * pic::Smooth(0.1, 0.5, y);
        return c;
    }

    // The mirror floor with a grid of light, seen at `p` from direction `d`.
    V3 Floor(const V3& p, const V3& d, int depth) const {
        // Distance to the nearest grid line, one every 0.5 units: x = 0.6 gives 0.85 mod 0.5 =
        // 0.35, less 0.25 = 0.1, the distance to the line at 0.5. The 10 added to z below is a
        // multiple of 0.5, so it does not move the lines.
        double gx = std::fabs(std::fmod(std::fabs(p.x) + 0.25, 0.5) - 0.25);
        double gz = std::fabs(std::fmod(std::fabs(p.z + 10.0) + 0.25, 0.5) - 0.25);
        double dist = pic::Length(p - V3(0, floorY, 0));
        // Lines widen with distance to make up for perspective, which would otherwise thin them to
        // less than a pixel and make them flicker along their length.
        double width = 0.006 + 0.004 * dist;
        double line = std::max(pic::Smooth(width, 0.0, gx), pic::Smooth(width, 0.0, gz));
        double fade = std::exp(-dist * 0.18);
        V3 grid = pic::Rgb(255, 70, 200) * (line * fade * 0.9);
        V3 base = pic::Rgb(10, 4, 22);
        V3 r = pic::Reflect(d, V3(0, 1, 0));
        double fresnel = 0.25 + 0.75 * std::pow(1.0 - std::fabs(d.y), 5.0);
        // The start is lifted by 0.001 to clear the floor. The mirrored ray climbs, so it can meet
        // only letters or sky, and the falling depth bounds the recursion; at depth 0 the sky
        // stands in for the reflection.
        V3 mirrored = depth > 0 ? Trace(p + V3(0, 0.001, 0), r, depth - 1) : Sky(r);
        return base + grid + mirrored * (0.45 * fresnel);
    }

    V3 Chrome(const V3& p, const V3& d, int depth) const {
        V3 n = Normal(p);
        V3 r = pic::Reflect(d, n);
        V3 env;
        // A downward reflection is followed straight to the floor without marching, so letters do
        // not mirror one another. Floor gets depth 0, which ends the chain there with the sky.
        if (r.y < 0 && depth > 0) {
            double t = (floorY - p.y) / r.y;
            env = Floor(p + r * t, r, 0);
        } else {
            env = Sky(r);
        }
        // Chrome: a bright reflection, tinted faintly warm, with a key light from the upper left.
        V3 key = pic::Normalize(V3(-0.5, 0.8, -0.6));
        double specular = std::pow(std::max(0.0, pic::Dot(r, key)), 60.0);
        double diffuse = std::max(0.0, pic::Dot(n, key));
        double fresnel = 0.6 + 0.4 * std::pow(1.0 - std::fabs(pic::Dot(n, d)), 3.0);
        V3 tint(1.0, 0.93, 0.85);
        V3 side = pic::Rgb(90, 40, 160) * (0.25 * std::max(0.0, -n.x));  // the face away from the sun
        V3 fill = pic::Normalize(V3(0.7, 0.3, -0.6));
        double specularFill = std::pow(std::max(0.0, pic::Dot(r, fill)), 30.0);
        return env * tint * (1.25 * fresnel) + V3(1, 1, 1) * (2.0 * specular) + pic::Rgb(255, 120, 220) * (0.6 * specularFill) +
               pic::Rgb(40, 30, 60) * (0.3 * diffuse) + side;
    }

    // The nearest of letters, floor and sky. A ray that does not descend gets a floor distance of
    // 1e9, beyond March's limit of 12, so any hit on the letters wins.
    V3 Trace(const V3& o, const V3& d, int depth) const {
        double tFloor = d.y < 0 ? (floorY - o.y) / d.y : 1e9;
        double t;
        bool hit = March(o, d, t);
        if (hit && t < tFloor) return Chrome(o + d * t, d, depth);
        if (d.y < 0) return Floor(o + d * tFloor, d, depth);
        return Sky(d);
    }
};

// ---- The mood ----------------------------------------------------------------------------

struct MoodScene {
    V3 planetCentre = V3(-0.9, 0.55, 4.0) * 10.0;
    double planetRadius = 11.0;
    V3 sunDir = pic::Normalize(V3(0.7, 0.25, 0.4));
    V3 planetLight = pic::Normalize(V3(0.9, 0.35, -0.35));  // from the right, a little in front

    // Ground height, with the lake's surface at y = 0: whatever falls below that is lake bed.
    // Nearer than z = 6 the ridge and the final rise are both zero, so land shows only where h
    // exceeds 0.42 + 0.6 / 3.2 = 0.61.
    double Height(double x, double z) const {
        double h = pic::Fbm2(x * 0.18, z * 0.18, 7, 0.5);
        // Folding the noise about 0.5 turns its middle values into sharp crests; squaring the
        // result below narrows them further.
        double ridge = 1.0 - std::fabs(2.0 * pic::Fbm2(x * 0.09 + 3.1, z * 0.09 + 1.7, 5) - 1.0);
        double far = pic::Smooth(6.0, 22.0, z);
        return (h - 0.42) * 3.2 + ridge * ridge * 4.5 * far - 0.6 + 1.2 * pic::Smooth(10.0, 40.0, z);
    }

    // Takes no ray origin: the planet is met as if seen from the world's origin, so it lies at the
    // same direction for the camera and for rays off the water.
    V3 Sky(const V3& d, bool withPlanet) const {
        double y = std::max(-0.05, d.y);
        V3 c = pic::Mix(pic::Rgb(250, 150, 110), pic::Rgb(90, 60, 140), pic::Smooth(0.0, 0.22, y));
        c = pic::Mix(c, pic::Rgb(8, 10, 40), pic::Smooth(0.2, 0.75, y));
        double s = std::max(0.0, pic::Dot(d, sunDir));
        c += pic::Rgb(255, 200, 140) * (0.35 * std::pow(s, 8.0) + 0.8 * std::pow(s, 300.0));
        c += Stars(d, 0.22) * pic::Smooth(0.15, 0.6, y);
        if (!withPlanet) return c;
        // The planet: a lit sphere with bands, a thin atmosphere, and its rings.
        V3 oc = V3(0, 0, 0) - planetCentre;
        double b = pic::Dot(oc, d), cc = pic::Dot(oc, oc) - planetRadius * planetRadius;
        // The usual quadratic with the factor 2 cancelled, which holds only while d has unit
        // length. Negative means that the ray misses the sphere.
        double disc = b * b - cc;
        V3 ringNormal = pic::Normalize(V3(0.25, 1.0, -0.35));
        // Where the ray crosses the plane of the rings, which passes through the planet's centre.
        double tRing = -pic::Dot(oc, ringNormal) / pic::Dot(d, ringNormal);
        V3 ringColour;
        double ringAlpha = 0;
        if (tRing > 0) {
            V3 q = d * tRing - planetCentre;
            // Measured in planet radii, so the rings keep their proportions when planetRadius
            // changes.
            double r = pic::Length(q) / planetRadius;
            if (r > 1.35 && r < 2.3) {
                double bands = 0.5 + 0.5 * std::sin(r * 38.0) * std::sin(r * 11.0 + 1.0);
                ringAlpha = 0.75 * pic::Smooth(1.35, 1.45, r) * pic::Smooth(2.3, 2.1, r) * (0.35 + 0.65 * bands);
                ringColour = pic::Rgb(230, 200, 170) * (0.35 + 0.65 * std::max(0.0, pic::Dot(ringNormal, planetLight)) + 0.2);
            }
        }
        bool ringInFront = true;
        if (disc > 0) {
            double t = -b - std::sqrt(disc);
            // The ring is hidden where its plane is crossed beyond the planet's near surface; the
            // blend after the planet is shaded relies on this.
            if (tRing > 0 && tRing > t) ringInFront = false;
            V3 n = pic::Normalize(d * t - planetCentre);
            double light = std::max(0.0, pic::Dot(n, planetLight));
            double lat = n.y * 0.9 + n.x * 0.2;
            double bands = pic::Fbm2(lat * 9.0, n.x * 1.5 + n.z, 5);
            V3 surface = pic::Mix(pic::Rgb(120, 90, 160), pic::Rgb(240, 180, 140), bands);
            double rim = std::pow(1.0 - std::fabs(pic::Dot(n, d)), 2.0);
            V3 planet = surface * (0.05 + 0.95 * light) + pic::Rgb(120, 170, 255) * (0.5 * rim * (0.3 + light));
            c = planet;
        } else {
            // Atmosphere halo just outside the disc.
            double miss = std::sqrt(std::max(0.0, -disc)) / planetRadius;
            c += pic::Rgb(110, 150, 255) * (0.5 * std::exp(-miss * 6.0));
        }
        if (ringAlpha > 0 && (ringInFront || disc <= 0)) c = pic::Mix(c, ringColour, ringAlpha);
        return c;
    }

    // Haze thickens exponentially, covering half the colour at t = 20 (1 - e^-0.7). Its tint
    // follows the ray's height so that distant land melts into the sky behind it.
    V3 Fog(const V3& c, double t, const V3& d) const {
        double f = 1.0 - std::exp(-t * 0.035);
        V3 fogColour = pic::Mix(pic::Rgb(200, 120, 130), pic::Rgb(70, 50, 110), pic::Smooth(0.0, 0.3, d.y + 0.1));
        return pic::Mix(c, fogColour, f);
    }

    V3 Terrain(const V3& p, const V3& d, double t) const {
        const double e = 0.02;
        // Differences are taken as left minus right, so the normal leans downhill; its y part is 1
        // on level ground and nears 0 on a cliff.
        V3 n = pic::Normalize(V3(Height(p.x - e, p.z) - Height(p.x + e, p.z), 2 * e, Height(p.x, p.z - e) - Height(p.x, p.z + e)));
        double light = std::max(0.0, pic::Dot(n, sunDir));
        double slope = n.y;
        V3 rock = pic::Mix(pic::Rgb(50, 40, 60), pic::Rgb(120, 90, 100), pic::Fbm2(p.x * 2.0, p.z * 2.0, 3));
        V3 moss = pic::Rgb(40, 70, 70);
        V3 base = pic::Mix(rock, moss, pic::Smooth(0.75, 0.9, slope) * pic::Smooth(2.0, 0.0, p.y));
        V3 snow = pic::Rgb(230, 220, 240);
        // Level ground holds snow lower down: it is fully white from p.y = 2.4, while a sheer face
        // needs 3.0.
        base = pic::Mix(base, snow, pic::Smooth(2.2, 3.0, p.y + 0.6 * slope));
        V3 lit = base * (pic::Rgb(255, 190, 150) * (1.1 * light) + pic::Rgb(70, 70, 130) * 0.35);
        return Fog(lit, t, d);
    }

    bool MarchTerrain(const V3& o, const V3& d, double& t) const {
        t = 0.05;
        double prevH = 0, prevT = t;
        for (int i = 0; i < 400 && t < 80; ++i) {
            V3 p = o + d * t;
            double h = p.y - Height(p.x, p.z);
            if (h < 0) {
                // Interpolates linearly between the last point above ground and the first below:
                // clearances 0.03 and -0.01 put the hit at 3/4 of the step. If the very first
                // sample is already underground, prevH is 0 and t stays at its start.
                t = prevT + (t - prevT) * prevH / (prevH - h);
                return true;
            }
            prevH = h, prevT = t;
            // The clearance is vertical, not the distance to the nearest slope, so only 0.4 of it
            // is stepped. The 0.01 floor keeps grazing rays moving, and steps lengthen with
            // distance, where less detail shows.
            t += std::max(0.01, 0.4 * h) * (1.0 + t * 0.02);
        }
        return false;
    }

    // The nearest of land, water and sky. Marching ignores the water and may find the lake bed, so
    // the hit counts only if it comes before tWater.
    V3 Trace(const V3& o, const V3& d, bool reflected) const {
        double t;
        double tWater = d.y < 0 ? (0.0 - o.y) / d.y : 1e9;
        bool hit = MarchTerrain(o, d, t);
        if (hit && t < tWater) return Terrain(o + d * t, d, t);
        if (d.y < 0 && !reflected) {
            V3 p = o + d * tWater;
            // Still water: a mirror with faint ripples, darker the steeper one looks down.
            double ripple = (pic::Noise2(p.x * 6.0, p.z * 18.0) - 0.5) * 0.02;
            V3 r = pic::Normalize(V3(d.x + ripple, -d.y, d.z));
            // Nearly level rays mirror in full and steep ones little: d.y = -0.5 gives 0.3 + 0.7 /
            // 64 = 0.31.
            double fresnel = 0.3 + 0.7 * std::pow(1.0 + d.y, 6.0);
            // Passing true stops a second bounce off the water, so the recursion is one level
            // deep.
            V3 mirrored = Trace(p + V3(0, 0.001, 0), r, true);
            V3 deep = pic::Rgb(10, 20, 40);
            return Fog(pic::Mix(deep, mirrored, fresnel * 0.85), tWater, d);
        }
        if (hit) return Terrain(o + d * t, d, t);
        return Sky(d, true);
    }
};

}  // namespace

qa::RgbImage TitleName() {
    NameScene scene;
    Camera cam(V3(0.25, 0.02, -3.7), V3(0, -0.02, 0), 46.0);
    return pic::Render(320, 200, 3, [&](double u, double v) {
        // Depth 2 is just enough for a floor that mirrors letters which themselves mirror the
        // floor: Floor at 2, Chrome at 1, Floor at 0.
        return pic::Tone(scene.Trace(cam.eye, cam.Ray(u, v), 2));
    });
}

qa::RgbImage TitleMood() {
    MoodScene scene;
    Camera cam(V3(0.0, 0.9, -6.0), V3(0.0, 1.6, 6.0), 58.0);
    return pic::Render(320, 200, 3, [&](double u, double v) {
        return pic::Tone(scene.Trace(cam.eye, cam.Ray(u, v), false));
    });
}

qa::RgbImage ClosingPicture() {
    MoodScene scene;
    // Only the planet is moved and shrunk; terrain, sun and light stay those of the mood picture,
    // and the lower camera changes the view.
    scene.planetCentre = V3(0.6, 0.42, 4.0) * 10.0;
    scene.planetRadius = 8.0;
    Camera cam(V3(0.0, 0.7, -6.0), V3(0.0, 1.05, 6.0), 52.0);
    qa::RgbImage img = pic::Render(320, 200, 3, [&](double u, double v) {
        return pic::Tone(scene.Trace(cam.eye, cam.Ray(u, v), false));
    });
    // The line of thanks in the credits' own chrome letters (their face, shading and 16
    // colours), over the dark foreground near the foot of the shown rows, which is the middle
    // of the screen; a soft dark halo keeps it clear of the picture behind.
    const std::vector<uint8_t> description = qa::ReadFile(FontDescriptionPath());
    const font::FontDescription face = font::ParseDescription(std::string(description.begin(), description.end()));
    qa::TextStyle style;
    style.pixelHeight = 17;
    style.widthScale = 1.2f;  // the screen's pixels are 1.2 times as tall as wide
    style.spacing = 1;
    style.margin = 3;
    qa::GreyBitmap text = qa::RenderText(face.fontPath, "THANKS FOR WATCHING", style);
    std::vector<float> cov(text.px.size());
    // Start from the opposite extremes so that the scan can narrow them. Baseline is one past the
    // last row with solid ink, and the text must stay free of descenders, which would push it
    // down.
    int capTop = text.height, baseline = 0;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            cov[size_t(y * text.width + x)] = text.at(x, y) / 255.0f;
            // Only pixels at least 45 per cent covered (115 of 255) count, so faint antialiased
            // fringes do not stretch the letters' height.
            if (text.at(x, y) >= 115) capTop = std::min(capTop, y), baseline = std::max(baseline, y + 1);
        }
    const std::vector<uint8_t> chrome = font::ShadeChrome(cov, text.width, text.height, capTop, baseline);
    pic::DistanceField df = pic::MakeDistanceField(text);
    // Puts the last inked row at 119, just above ClosingTextBaseline. The bitmap with its margins
    // must fit within 320 columns, since the loop below writes every pixel without clipping.
    const int left = (320 - text.width) / 2, top = ClosingTextBaseline - baseline;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            qa::Rgb& px = img.at(left + x, top + y);
            // Full inside the letters and fading out by 5 pixels; it must darken the picture
            // before the letter's colour overwrites the pixel.
            double halo = pic::Smooth(5.0, 0.0, df.at(x, y)) * 0.65;
            px = {float(px.r * (1 - halo)), float(px.g * (1 - halo)), float(px.b * (1 - halo))};
            const uint8_t c = chrome[size_t(y * text.width + x)];
            // Index 0 means no letter here, so the darkened picture shows through.
            if (c) {
                // Palette components run 0..63 and the picture's 0..1, hence the division.
                const auto dac = [&](int k) { return float(face.palette[size_t(c) * 3 + size_t(k)] / 63.0); };
                px = {dac(0), dac(1), dac(2)};
            }
        }
    return img;
}

}  // namespace pictures
