// DEMO3D: the point scenes part program.
#include "parts/points/demo3d.h"

#include "parts/common/part.h"
#include "parts/common/runtime.h"
#include "parts/points/graph256.h"

namespace points {

// Plays five scenes of moving points over a picture read from disk. For each frame show() advances
// the angles, calculate() moves the last points to the old arrays and fills the new ones, and
// after the retrace wait the old points are erased and the new drawn. Angles, phases and colour
// position are globals that run on between scenes, so PointsReset() and the allocations must come
// before the first show().
int16_t r1, r2, r3;
uint16_t r2_twice;
uint8_t flag;
uint8_t* tintas2;
uint8_t* tintas;
plat::FarPtr screen;
uint16_t seg_screen;
ScreenPoint* newp;
ScreenPoint* oldp;
uint8_t* newsize;
uint8_t* oldsize;
uint8_t* color;
uint8_t* mask;
int16_t t1, t2;
uint8_t fade_in, fade_out;
uint16_t cycle_position;

namespace {
// QUIB - 2 in block letters: Q, U, I, B seven positions wide at 0, 8, 16 and 24, a dash at
// 33 on rows 4 and 5, the 2 at 40. 134 ones.
constexpr const char* SpiralText[SpiralRows] = {
    ".#####..#.....#.#######.######...........#####..",
    "#.....#.#.....#....#....#.....#.........#.....#.",
    "#.....#.#.....#....#....#.....#...............#.",
    "#.....#.#.....#....#....#.....#...............#.",
    "#.....#.#.....#....#....######...#####.......#..",
    "#.....#.#.....#....#....#.....#..#####......#...",
    "#..#..#.#.....#....#....#.....#............#....",
    "#...#.#.#.....#....#....#.....#...........#.....",
    ".####...#.....#....#....#.....#..........#......",
    "......#..#####..#######.######..........#######.",
};
// Built at compile time; the comparison stores exactly 1 or 0, and calculate() draws only where
// the mask is 1.
constexpr SpiralTable MakeSpiral() {
    SpiralTable t{};
    for (int r = 0; r < SpiralRows; ++r)
        for (int c = 0; c < SpiralColumns; ++c) t.bytes[r * SpiralColumns + c] = SpiralText[r][c] == '#';
    return t;
}
}  // namespace

const SpiralTable spiral = MakeSpiral();

void PointsReset() {
    r1 = 362;
    r2 = 399;
    r2_twice = 2 * 399;
    r3 = 369;
    // With zero factors every point would land on the centre, so rotacion() must run before
    // calculate().
    sr1 = cr1 = sr2 = cr2 = sr3 = cr3 = 0;
    mx = 0;
    my = 0;
    mz = -600;
    flag = 0;
    t1 = t2 = 0;
    fade_in = 1;
    fade_out = 63;
    cycle_position = 65;
}

void rotacion() {
    rotation(r1, cr1, sr1);
    rotation(r2, cr2, sr2);
    rotation(r3, cr3, sr3);
}

uint16_t calculate(uint8_t type) {
    int16_t aFirst = -100, aStep = 16, aCount = 13, bFirst = -100, bStep = 16, bCount = 13;
    // Type 3 lays 10 rows of 48 over the lettered mask, 480 positions; the other types use 13 x 13
    // = 169, from -100 to 92.
    if (type == 3) aFirst = -29, aStep = 6, aCount = 10, bFirst = -143, bStep = 6, bCount = 48;
    t1 = int16_t(t1 + 2);
    // The phases wrap at 800, two turns, because type 1 halves them: wrapping at 400 would make
    // its surface jump by half a turn.
    if (t1 > 800) t1 = int16_t(t1 - 800);
    t2 = int16_t(t2 + 3);
    if (t2 > 800) t2 = int16_t(t2 - 800);
    uint16_t n = 0, k = 0;
    for (int16_t i = 0; i < aCount; ++i) {
        int16_t a = int16_t(aFirst + i * aStep);
        for (int16_t j = 0; j < bCount; ++j, ++k) {
            int16_t b = int16_t(bFirst + j * bStep);
            // k advances on skipped positions too, so it stays in step with the mask, while n
            // counts only the points kept.
            if (mask[k] != 1 || n >= MaxPoints) continue;
            int16_t y;
            uint16_t c;
            if (type == 0) {
                y = 0;
                c = n / 2 + 1;
            } else if (type == 1) {
                // The 16-bit sum can wrap, which folds the peaks back: 20,000 + 20,000 becomes
                // -25,536, so y is 99 and the colour 50.
                int16_t s = int16_t(cos32768(int16_t((a + t1) >> 1)) + cos32768(int16_t((b + t2) >> 1)));
                y = int16_t((s < 0 ? -int32_t(s) : s) >> 8);
                c = uint16_t((y >> 1) + 1);
            } else {
                // Halving each cosine first keeps the sum within 16 bits, so y runs from -128 to
                // 127.
                y = int16_t(((cos32768(int16_t(a + t1)) >> 1) + (cos32768(int16_t(b + t2)) >> 1)) >> 8);
                c = uint16_t(((y < 0 ? -y : y) >> 1) + 1);
            }
            if (c > 64) c = 64;  // type 1 too: a sum wrapped to -32,768 gives 65, the swirl's first entry
            Projected p = calc_3d(a, y, b);
            // Position and size must be saved before they are overwritten; the erasing pass needs
            // both to cover the shape drawn last frame.
            oldp[n] = newp[n];
            oldsize[n] = newsize[n];
            newp[n] = {p.x, p.y};
            color[n] = uint8_t(c);
            // Nearer points are drawn larger: depth -500 gives the cross, -600 the square of four,
            // -700 a single pixel.
            newsize[n] = p.z > -530 ? 2 : p.z > -645 ? 1 : 0;
            ++n;
        }
    }
    return n;
}

namespace {
void Scale(uint8_t factor) {
    // The factor is in 64ths and stops at 63, so a full component of 63 ends the fade-in at 62.
    for (uint16_t i = 0; i < 768; ++i) tintas[i] = uint8_t((tintas2[i] * factor) >> 6);
}
}  // namespace

void black2color() {
    Scale(fade_in);
    // The 63rd call uses factor 63 and then clears flag, which stops show() from calling again.
    if (++fade_in == 64) {
        fade_in = 1;
        flag = 0;
    }
}

void color2black() {
    Scale(fade_out);
    if (--fade_out == 0) {
        fade_out = 63;
        flag = 1;
    }
}

// Entries 0 to 64 stay; 65 to 255 show `tintas` rotated by the position, in one stream of
// the DAC's auto-incrementing index.
void plasma_cycle() {
    // At position 100, DAC entries 65 to 220 show colours 100 to 255, and entries 221 to 255 show
    // 65 to 99.
    uint16_t p = cycle_position;
    color_cycle(tintas, 0, 65);
    part::LoadDacContinue(tintas + p * 3, uint16_t(256 - p));
    if (p > 65) part::LoadDacContinue(tintas + 65 * 3, uint16_t(p - 65));
    if (++cycle_position > 255) cycle_position = 65;
}

uint8_t SceneType(uint8_t scene) {
    switch (scene) {
        case 1: return 0;
        case 3: return 1;
        case 5: return 3;
        default: return 2;
    }
}

namespace {

void Draw(uint16_t n, const ScreenPoint* at, const uint8_t* size, bool erase) {
    use_segments(seg_screen);
    for (uint16_t i = 0; i < n; ++i) {
        int16_t x = at[i].x, y = at[i].y;
        // The larger shapes reach one row up or down, so y must stay within 1 to 198 for the
        // 200-entry row table.
        if (y <= 0 || y >= 199) continue;
        switch (size[i]) {
            case 0: erase ? restore_one(x, y) : fast_point(x, y, color[i]); break;
            case 1: erase ? restore_four(x, y) : four_points(x, y, color[i]); break;
            default: erase ? restore_five(x, y) : five_points(x, y, color[i]); break;
        }
    }
}

}  // namespace

void show(uint8_t scene) {
    int32_t v = 282;
    mz = -20610;
    flag = 2;
    uint8_t type = SceneType(scene);
    uint16_t n = 0;
    for (uint16_t f = 0; f < SceneFrames; ++f) {
        // The approach adds 282, 280 and so on down to 2, in all 20,022, and halts at depth -588.
        // From frame 580 the steps grow again from 0 and the points recede.
        if (f < 141) mz += v, v -= 2;
        if (f > 579) mz -= v, v += 2;
        if (++r1 > 400) r1 = int16_t(r1 - 400);
        if (scene != 2) {
            // This is 1.5 steps a frame: 798 becomes 801, wraps to 1, and r2 is 0.
            r2_twice = uint16_t(r2_twice + 3);
            if (r2_twice > 800) r2_twice = uint16_t(r2_twice - 800);
            r2 = int16_t(r2_twice / 2);
            r3 = int16_t(r3 + 2);
            if (r3 > 400) r3 = int16_t(r3 - 400);
        }
        rotacion();
        n = calculate(type);
        CallService(ServiceMixNow);
        frame();
        // Erasing comes first, since restoring the picture afterwards would cut holes in new
        // points that overlap old ones.
        Draw(n, oldp, oldsize, true);
        Draw(n, newp, newsize, false);
        if (flag == 2 && scene == 1) black2color();
        else if (f > 656 && scene == 5) color2black();
        plasma_cycle();
    }
    // Removes the last points, so the next scene starts on the bare picture.
    Draw(n, newp, newsize, true);
}

namespace {

// Messages go out through DOS function 09h, so each ends with '$'.
void Say(const char* line) { plat::DosWriteString(line); }

void* allocate(uint16_t bytes) {
    // Callers use the result untested, because a failed allocation ends the program here.
    void* p = partrt::malloc(bytes);
    if (!p) {
        Say("ERROR: There is not enough memory to run this program\n\r$");
        Say("Try to unload some TSR programs\n\r$");
        partrt::exit(ExitNoMemory);
    }
    return p;
}

// 0, or the DOS error of the first call that fails (the file then stays open). The
// destination is a far segment (offset 0) or, when `nearDst` is set, a near buffer.
uint16_t DOS_disk(const char* name, uint16_t size, uint32_t offset, uint16_t seg, void* nearDst) {
    uint16_t handle, got;
    if (!plat::DosOpenRead(name, handle)) return 2;
    if (!plat::DosSeek(handle, offset)) return 1;
    bool read = nearDst ? plat::DosReadNear(handle, nearDst, size, got) : plat::DosRead(handle, seg, 0, size, got);
    if (!read) return 1;
    plat::DosClose(handle);
    return 0;
}

void Fail(uint8_t code) {
    Say("ERROR while reading QUIB2.EXE...bad luck!!!\n\r$");
    partrt::exit(code);
}

}  // namespace

void PointsMain() {
    PointsReset();
    tintas = static_cast<uint8_t*>(allocate(768));
    tintas2 = static_cast<uint8_t*>(allocate(768));
    oldp = static_cast<ScreenPoint*>(allocate(MaxPoints * sizeof(ScreenPoint)));
    newp = static_cast<ScreenPoint*>(allocate(MaxPoints * sizeof(ScreenPoint)));
    color = static_cast<uint8_t*>(allocate(MaxPoints));
    oldsize = static_cast<uint8_t*>(allocate(MaxPoints));
    newsize = static_cast<uint8_t*>(allocate(MaxPoints));
    mask = static_cast<uint8_t*>(allocate(MaskBytes));
    for (uint16_t i = 0; i < MaskBytes; ++i) mask[i] = 1;
    screen = partrt::farmalloc(PictureBytes + 16);
    if (screen.seg == 0) {
        Say("\n\rError: There is no enough memory to run this program.\n\r$");
        Say("Try to unload some TSR programs\n\r$");
        partrt::exit(ExitNoMemory);
    }
    // Rounds up to a paragraph so the picture starts at offset 0: offset 4 moves on 12 bytes,
    // which the 16 spare bytes cover. The original pointer is kept for farfree().
    seg_screen = uint16_t(screen.seg + (screen.off + 15) / 16);
    const char* name = "QUIB2.EXE";
    // Both reads come before the mode change, so an error message still appears on the text
    // screen.
    if (DOS_disk(name, PictureBytes, PictureOffset, seg_screen, nullptr)) Fail(ExitNoPicture);
    if (DOS_disk(name, 768, PaletteOffset, 0, tintas2)) Fail(ExitNoPalette);

    plat::BiosSetMode(0x13);
    for (uint16_t i = 0; i < 3; ++i) tintas2[i] = tintas2[765 + i] = 0;
    for (uint16_t i = 0; i < 768; ++i) tintas[i] = 0;
    // The DAC goes black before the picture is copied, so it first appears through scene 1's fade.
    color_cycle(tintas, 0, 256);
    plat::FarCopy(VideoSegment, 0, seg_screen, 0, PictureBytes);

    CallService(ServiceMaskTimer);
    show(1);
    r1 = 0;
    r2 = 0;
    // Scene 3 derives r2 from this value, so it must be reset together with r2. Scene 2 leaves r2
    // and r3 fixed and turns only r1.
    r2_twice = 0;
    r3 = 100;
    rotacion();
    show(2);
    show(3);
    show(4);
    for (uint16_t i = 0; i < SpiralRows * SpiralColumns; ++i) mask[i] = spiral.bytes[i];
    show(5);
    CallService(ServiceUnmaskTimer);
    partrt::farfree(screen);
    partrt::free(mask);
    partrt::free(newsize);
    partrt::free(oldsize);
    partrt::free(color);
    partrt::free(newp);
    partrt::free(oldp);
    partrt::free(tintas2);
    partrt::free(tintas);
    partrt::exit(0);
}

}  // namespace points
