// Software binary64: integer arithmetic only (32 x 32 -> 64 products, 64-bit shifts), no
// division at run time.
#include "video/soft_float.h"

namespace {

constexpr uint64_t SignBit = uint64_t(1) << 63;
constexpr uint64_t FracMask = (uint64_t(1) << 52) - 1;
constexpr uint64_t ImplicitBit = uint64_t(1) << 52;
constexpr uint64_t QuietNan = 0x7FF8000000000000ull;
constexpr uint64_t Infinity = 0x7FF0000000000000ull;
constexpr int32_t ExpMax = 0x7FF;
// Working mantissas carry the implicit bit at bit 62 and ten rounding bits below the 52.
constexpr int WorkShift = 10;
constexpr uint64_t WorkTop = uint64_t(1) << 62;
constexpr uint64_t RoundHalf = uint64_t(1) << (WorkShift - 1);
constexpr uint64_t RoundMask = (uint64_t(1) << WorkShift) - 1;

int Clz64(uint64_t v) { return __builtin_clzll(v); }  // v != 0
// The helpers below stay out of line: in 16-bit code each 64-bit product or shift inlined
// costs dozens of bytes.

__attribute__((noinline)) uint64_t ShiftRightSticky(uint64_t m, int n) {
    if (n <= 0) return m;
    if (n >= 63) return m != 0 ? 1 : 0;
    return (m >> n) | ((m & ((uint64_t(1) << n) - 1)) != 0 ? 1 : 0);
}

// value = m * 2^(e - 1085), m < 2^63 and, when e > 1, m >= 2^62 (e = 1 with a smaller m is
// a subnormal). Rounds to nearest, ties to even.
SoftDouble RoundPack(uint64_t sign, int32_t e, uint64_t m) {
    if (e >= ExpMax) return {sign | Infinity};
    const uint64_t rest = m & RoundMask;
    m >>= WorkShift;
    if (rest > RoundHalf || (rest == RoundHalf && (m & 1))) ++m;
    // The implicit bit lands in the exponent field; a rounding carry moves it up by one.
    uint64_t bits = (uint64_t(e - 1) << 52) + m;
    if ((bits >> 52) >= uint64_t(ExpMax)) bits = Infinity;
    return {sign | bits};
}

struct Unpacked {
    uint64_t sign;
    int32_t exp;    // biased; 1 for subnormals
    uint64_t mant;  // with the implicit bit for normal numbers
};

Unpacked Unpack(SoftDouble a) {
    const int32_t e = int32_t((a.bits >> 52) & ExpMax);
    const uint64_t f = a.bits & FracMask;
    return {a.bits & SignBit, e == 0 ? 1 : e, e == 0 ? f : (f | ImplicitBit)};
}

// Subnormals: the leading bit to 52, the exponent below 1 to match.
void Normalise(Unpacked& u) {
    const int n = Clz64(u.mant) - 11;
    u.mant <<= n;
    u.exp -= n;
}

bool IsNan(SoftDouble a) { return (a.bits & ~SignBit) > Infinity; }
bool IsInf(SoftDouble a) { return (a.bits & ~SignBit) == Infinity; }
bool IsZero(SoftDouble a) { return (a.bits & ~SignBit) == 0; }

__attribute__((noinline)) void Mul64(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const uint32_t a0 = uint32_t(a), a1 = uint32_t(a >> 32), b0 = uint32_t(b), b1 = uint32_t(b >> 32);
    const uint64_t p00 = uint64_t(a0) * b0, p01 = uint64_t(a0) * b1;
    const uint64_t p10 = uint64_t(a1) * b0, p11 = uint64_t(a1) * b1;
    const uint64_t mid = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
    lo = (mid << 32) | uint32_t(p00);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

__attribute__((noinline)) uint64_t Mul64Hi(uint64_t a, uint64_t b) {
    uint64_t hi, lo;
    Mul64(a, b, hi, lo);
    return hi;
}

}  // namespace

SoftDouble SfAdd(SoftDouble a, SoftDouble b) {
    if (IsNan(a) || IsNan(b)) return {QuietNan};
    if (IsInf(a) || IsInf(b)) {
        if (IsInf(a) && IsInf(b) && ((a.bits ^ b.bits) & SignBit)) return {QuietNan};
        return IsInf(a) ? a : b;
    }
    if (IsZero(a) && IsZero(b)) return {a.bits & b.bits & SignBit};  // -0 only from -0 + -0
    if (IsZero(a)) return b;
    if (IsZero(b)) return a;

    Unpacked x = Unpack(a), y = Unpack(b);
    if (x.exp < y.exp || (x.exp == y.exp && x.mant < y.mant)) {
        const Unpacked t = x;
        x = y;
        y = t;
    }
    const uint64_t mx = x.mant << WorkShift;
    const uint64_t my = ShiftRightSticky(y.mant << WorkShift, x.exp - y.exp);
    int32_t e = x.exp;
    uint64_t m;
    if (x.sign == y.sign) {
        m = mx + my;
        if (m >> 63) {
            m = ShiftRightSticky(m, 1);
            ++e;
        }
    } else {
        m = mx - my;
        if (m == 0) return {0};  // exact cancellation gives +0
    }
    if (m < WorkTop) {  // normalise, but not below the subnormal exponent
        int n = Clz64(m) - 1;
        if (n > e - 1) n = e - 1;
        m <<= n;
        e -= n;
    }
    return RoundPack(x.sign, e, m);
}

SoftDouble SfSub(SoftDouble a, SoftDouble b) { return SfAdd(a, SoftDouble{b.bits ^ SignBit}); }

SoftDouble SfMul(SoftDouble a, SoftDouble b) {
    const uint64_t sign = (a.bits ^ b.bits) & SignBit;
    if (IsNan(a) || IsNan(b)) return {QuietNan};
    if (IsInf(a) || IsInf(b)) {
        if (IsZero(a) || IsZero(b)) return {QuietNan};
        return {sign | Infinity};
    }
    if (IsZero(a) || IsZero(b)) return {sign};

    Unpacked x = Unpack(a), y = Unpack(b);
    Normalise(x);
    Normalise(y);
    uint64_t hi, lo;
    Mul64(x.mant << 11, y.mant << 11, hi, lo);
    int32_t e = x.exp + y.exp - 1023;
    uint64_t m = hi | (lo != 0 ? 1 : 0);
    if (m >> 63) {
        m = ShiftRightSticky(m, 1);
        ++e;
    }
    if (e < 1) {
        m = ShiftRightSticky(m, 1 - e);
        e = 1;
    }
    return RoundPack(sign, e, m);
}

bool SfGreater(SoftDouble a, SoftDouble b) {
    if (IsNan(a) || IsNan(b)) return false;
    if (IsZero(a) && IsZero(b)) return false;
    // Sign-magnitude to an ordered unsigned key.
    const uint64_t ka = (a.bits & SignBit) ? ~a.bits : (a.bits | SignBit);
    const uint64_t kb = (b.bits & SignBit) ? ~b.bits : (b.bits | SignBit);
    return ka > kb;
}

SoftDouble SfFromInt(int32_t v) {
    if (v == 0) return {0};
    const uint64_t sign = v < 0 ? SignBit : 0;
    const uint64_t mag = v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
    const int n = Clz64(mag) - 11;  // leading bit to 52: exact, 32 bits fit in 53
    return {sign | (uint64_t(1075 - n) << 52) | ((mag << n) & FracMask)};
}

int32_t SfTrunc(SoftDouble a) {
    if (IsNan(a)) return 0;
    const int32_t e = int32_t((a.bits >> 52) & ExpMax) - 1023;
    const bool negative = (a.bits & SignBit) != 0;
    if (e < 0) return 0;
    if (e >= 31) return negative ? INT32_MIN : INT32_MAX;  // -2^31 itself lands here too
    const uint64_t mag = ((a.bits & FracMask) | ImplicitBit) >> (52 - e);
    return negative ? int32_t(-int64_t(mag)) : int32_t(mag);
}

// ---- sine and cosine ----
namespace {

// 2/pi to 192 bits, most significant word first: 2/pi = 0.A2F9836E 4E441529 ...
constexpr uint32_t TwoOverPi[6] = {0xA2F9836E, 0x4E441529, 0xFC2757D1,
                                   0xF534DDC0, 0xDB629599, 0x3C439041};
constexpr uint64_t PiHalfQ62 = 0x6487ED5110B4611Aull;  // pi/2 * 2^62
constexpr int32_t SmallExp = 1023 - 27;  // below 2^-27: sin x = x and cos x = 1 when rounded
constexpr int32_t LargeExp = 1023 + 30;  // from 2^30 on: outside the supported range

// 1/n! in 0.64 fixed point, n = 0..21 (the first two stand for 1).
struct Factorials {
    uint64_t inv[22];
};
constexpr Factorials MakeFactorials() {
    Factorials f{};
    f.inv[0] = f.inv[1] = ~uint64_t(0);
    for (int n = 2; n < 22; ++n) f.inv[n] = f.inv[n - 1] / uint64_t(n);
    return f;
}
constexpr Factorials InvFactorial = MakeFactorials();

// Bits [low, low + 32) of the 256-bit little-endian product.
uint32_t Bits32(const uint32_t* p, int low) {
    if (low < 0) return 0;
    const int w = low >> 5, s = low & 31;
    const uint32_t a = w < 8 ? p[w] : 0;
    const uint32_t b = w + 1 < 8 ? p[w + 1] : 0;
    return s == 0 ? a : ((a >> s) | (b << (32 - s)));
}

// sin or cos of r in [0, pi/4], r = R * 2^-(64 + s) with R's top bit set; the result is a
// 64-bit fraction M and a scale sM with value M * 2^-(64 + sM), M's top bit set.
void SinOrCosReduced(uint64_t R, int s, bool wantCos, uint64_t& M, int& sM) {
    const uint64_t one = ~uint64_t(0);
    const uint64_t z = 2 * s >= 64 ? 0 : (Mul64Hi(R, R) >> (2 * s));  // r^2, 0.64
    if (wantCos) {
        uint64_t acc = InvFactorial.inv[20];
        for (int n = 18; n >= 2; n -= 2) acc = InvFactorial.inv[n] - Mul64Hi(z, acc);
        M = one - Mul64Hi(z, acc);  // >= cos(pi/4): top bit set
        sM = 0;
        return;
    }
    uint64_t acc = InvFactorial.inv[21];
    for (int n = 19; n >= 3; n -= 2) acc = InvFactorial.inv[n] - Mul64Hi(z, acc);
    const uint64_t series = one - Mul64Hi(z, acc);  // sin(r) / r, above 0.9
    M = Mul64Hi(R, series);
    sM = s;
    const int n = Clz64(M);
    M <<= n;
    sM += n;
}

// The sine of x, or its cosine as the sine a quarter turn on.
SoftDouble SinCos(SoftDouble x, bool wantCos) {
    const int32_t exp = int32_t((x.bits >> 52) & ExpMax);
    const bool negative = (x.bits & SignBit) != 0;
    if (exp >= LargeExp) return {QuietNan};  // also infinities and NaNs
    if (exp < SmallExp) return wantCos ? SoftConst(1.0) : x;

    // |x| * 2/pi = m * W * 2^(q - 192): the units bit of the product is bit 192 - q.
    const uint64_t m = (x.bits & FracMask) | ImplicitBit;
    const int q = exp - 1075;
    uint32_t p[8] = {};
    const uint32_t mw[2] = {uint32_t(m), uint32_t(m >> 32)};
    for (int i = 0; i < 2; ++i) {
        uint64_t carry = 0;
        for (int j = 5; j >= 0; --j) {  // lowest word first, so the carry runs upwards
            const int k = i + (5 - j);
            const uint64_t t = uint64_t(mw[i]) * TwoOverPi[j] + p[k] + carry;
            p[k] = uint32_t(t);
            carry = t >> 32;
        }
        for (int k = i + 6; carry != 0 && k < 8; ++k) {
            const uint64_t t = uint64_t(p[k]) + carry;
            p[k] = uint32_t(t);
            carry = t >> 32;
        }
    }
    const int units = 192 - q;
    uint32_t quadrant = Bits32(p, units) & 3;
    uint64_t fracHi = uint64_t(Bits32(p, units - 32)) << 32 | Bits32(p, units - 64);
    uint64_t fracLo = uint64_t(Bits32(p, units - 96)) << 32 | Bits32(p, units - 128);

    // Fold the fraction into [0, 1/2]: x = quadrant * pi/2 + r, or (quadrant + 1) * pi/2 - r.
    bool mirrored = false;
    if (fracHi >> 63) {
        fracLo = ~fracLo + 1;
        fracHi = ~fracHi + (fracLo == 0 ? 1 : 0);
        ++quadrant;
        mirrored = true;
    }
    if (wantCos) ++quadrant;  // cos x = sin(x + pi/2); |x| is what was reduced, and cos is even
    quadrant &= 3;
    // Which of sin r / cos r, and the sign: for x = k*pi/2 + r the row is S, C, -S, -C; for
    // x = k*pi/2 - r it is -S, C, S, -C.
    const bool useCos = (quadrant & 1) != 0;
    bool resultNegative = (quadrant >= 2) != (mirrored && !useCos);
    if (negative && !wantCos) resultNegative = !resultNegative;

    if (fracHi == 0 && fracLo == 0) return useCos ? SoftConst(1.0) : SoftDouble{0};
    int s;
    uint64_t F;
    if (fracHi != 0) {
        s = Clz64(fracHi);
        F = s == 0 ? fracHi : ((fracHi << s) | (fracLo >> (64 - s)));
    } else {
        s = 64 + Clz64(fracLo);
        F = fracLo << (s - 64);
    }
    // r = f * pi/2 = H * 2^-(62 + s); normalise H (its top bit is 61 or 62).
    uint64_t R = Mul64Hi(F, PiHalfQ62);
    const int n = Clz64(R);
    R <<= n;
    const int sR = s + n - 2;

    uint64_t M;
    int sM;
    SinOrCosReduced(R, sR, useCos, M, sM);
    // M * 2^-(64 + sM) as a working mantissa at bit 62: e = 1022 - sM.
    return RoundPack(resultNegative ? SignBit : 0, 1022 - sM, ShiftRightSticky(M, 1));
}

}  // namespace

SoftDouble SfSin(SoftDouble x) { return SinCos(x, false); }
SoftDouble SfCos(SoftDouble x) { return SinCos(x, true); }
