// The software double against the host's hardware double: the same bits for add, subtract
// and multiply, and sine and cosine within their stated error of an extended-precision
// reference.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "video/soft_float.h"

namespace {

// These casts carry bit patterns, not values, so signed zeros and subnormals pass between the two
// types unchanged.
SoftDouble S(double v) { return SoftDouble{std::bit_cast<uint64_t>(v)}; }
double D(SoftDouble v) { return std::bit_cast<double>(v.bits); }
uint64_t B(double v) { return std::bit_cast<uint64_t>(v); }

// Any NaN stands for NaN; otherwise the bits must agree (signed zeros included).
void ExpectSame(double want, SoftDouble got, const char* op, double a, double b) {
    // A NaN's sign and payload are left out of the comparison; only being a NaN counts.
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(D(got))) << op << "(" << a << ", " << b << ")";
        return;
    }
    // ASSERT_EQ leaves only this helper, so after a mismatch the caller's loop still goes on to
    // its next operation.
    ASSERT_EQ(B(want), got.bits) << std::hexfloat << op << "(" << a << ", " << b << ") = " << want
                                 << ", got " << D(got);
}

// Operands that reach every path: random magnitudes over the whole range, neighbours of
// each other (cancellation), subnormals, powers of two and halfway products.
double RandomOperand(std::mt19937_64& rng) {
    switch (rng() % 6) {
    // The exponent field is cleared and refilled with 0 to 7FEh. 7FFh is never drawn, so this case
    // gives no infinity or NaN.
    case 0: return std::bit_cast<double>(rng() & ~(uint64_t(0x7FF) << 52) | (uint64_t(rng() % 0x7FF) << 52));
    case 1: return std::bit_cast<double>(rng() & 0x800FFFFFFFFFFFFFull);  // subnormal
    case 2: return std::ldexp(double(int32_t(rng())), int(rng() % 80) - 40);
    // The exponent runs from -1075 to 1024: the lowest rounds to zero and the highest overflows to
    // infinity, so both ends of the range come up too.
    case 3: return std::ldexp(1.0, int(rng() % 2100) - 1075);
    case 4: return double(int64_t(rng() % 2001) - 1000) / 64.0;
    // Exponent fields 1023 to 1030 give magnitudes from 1 to just under 256, so two such operands
    // overlap in most of their bits.
    default: return std::bit_cast<double>((rng() & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 + rng() % 8) << 52));
    }
}

TEST(SoftFloat, ArithmeticIsBitExact) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double special[] = {0.0, -0.0, 1.0, -1.0, inf, -inf, nan, 0x1p-1074, -0x1p-1074,
                              0x1p-1022, 0x1.fffffffffffffp1023, 0x1.fffffffffffffp-1023, 6.28318,
                              0.02123, 1.0 + 0x1p-52, 0x1p+53, 3.0};
    for (double a : special)
        for (double b : special) {
            ExpectSame(a + b, SfAdd(S(a), S(b)), "add", a, b);
            ExpectSame(a - b, SfSub(S(a), S(b)), "sub", a, b);
            ExpectSame(a * b, SfMul(S(a), S(b)), "mul", a, b);
        }
    std::mt19937_64 rng(5);
    for (int i = 0; i < 400000; ++i) {
        double a = RandomOperand(rng), b = RandomOperand(rng);
        // b becomes the double next to a. For i = 0, 8, 16 it keeps its sign and a - b cancels;
        // for i = 4, 12, 20 it is negated and a + b cancels.
        if (i % 4 == 0) b = std::nextafter(a, a > 0 ? 0.0 : 1.0) * (i % 8 ? -1 : 1);  // near-cancellation
        // Shrinks b by up to 59 binary places, more than the 53 significant bits of a double, to
        // reach sums whose smaller operand only affects the rounding.
        if (i % 4 == 1) b = std::ldexp(b, -int(rng() % 60));
        ExpectSame(a + b, SfAdd(S(a), S(b)), "add", a, b);
        ExpectSame(a - b, SfSub(S(a), S(b)), "sub", a, b);
        ExpectSame(a * b, SfMul(S(a), S(b)), "mul", a, b);
    }
}

TEST(SoftFloat, CompareConvertAndTruncate) {
    const double nan = std::nan("");
    const struct {
        double a, b;
        bool greater;
    } compares[] = {{1.0, 0.5, true},   {0.5, 1.0, false}, {-1.0, -2.0, true}, {-2.0, -1.0, false},
                    {0.0, -0.0, false}, {-0.0, 0.0, false}, {1.0, -1.0, true}, {-1.0, 1.0, false},
                    {6.28319, 6.28318, true}, {6.28318, 6.28318, false}, {nan, 1.0, false},
                    {1.0, nan, false},  {0x1p-1074, 0.0, true}};
    for (const auto& c : compares) EXPECT_EQ(SfGreater(S(c.a), S(c.b)), c.greater) << c.a << " > " << c.b;

    // The lowest value is written as a difference because 2147483648 does not fit an int, and the
    // braced list needs one common type.
    for (int32_t v : {0, 1, -1, 120, -80, 2147483647, -2147483647 - 1, 12345678})
        EXPECT_EQ(SfFromInt(v).bits, B(double(v))) << v;

    // Fractions are cut towards zero, so -79.5 gives -79. Values beyond the int32_t range stop at
    // its nearer end, and NaN gives 0.
    const struct {
        double v;
        int32_t t;
    } truncs[] = {{0.0, 0},       {0.99, 0},    {-0.99, 0},   {1.5, 1},         {-1.5, -1},
                  {119.9999, 119}, {-79.5, -79}, {1e-300, 0}, {2147483647.9, 2147483647},
                  {-2147483648.0, -2147483647 - 1}, {1e20, 2147483647}, {-1e20, -2147483647 - 1},
                  {nan, 0}};
    for (const auto& c : truncs) EXPECT_EQ(SfTrunc(S(c.v)), c.t) << c.v;
}

// Error of `got` in units in the last place of the double, against a long double reference.
long double UlpError(SoftDouble got, long double exact) {
    const double g = D(got);
    // The step is taken towards +infinity, so the unit is 2^-52 at 1.0 but 2^-53 at -1.0.
    const double up = std::nextafter(g, std::numeric_limits<double>::infinity());
    return std::fabs((long double)g - exact) / ((long double)up - (long double)g);
}

TEST(SoftFloat, SineAndCosineStayWithinTheirErrorBound) {
    std::mt19937_64 rng(7);
    std::vector<double> args = {0.0, -0.0, 0x1p-30, 1e-8, 0.5, 0.7853981633974483, 1.5707963267948966,
                                3.141592653589793, 4.71238898038469, 6.283185307179586, 25.0,
                                -3.0, 1e6, 355.0, 103993.0, 0x1.fffffffffffffp29};
    for (int i = 0; i < 200000; ++i) {
        const int kind = i % 4;
        if (kind == 0) args.push_back(std::uniform_real_distribution<double>(0.0, 26.0)(rng));
        if (kind == 1) args.push_back(std::uniform_real_distribution<double>(-7.0, 7.0)(rng));
        if (kind == 2) args.push_back(std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(rng),
                                                 int(rng() % 57) - 27));
        if (kind == 3) {  // just beside a multiple of pi/2, where the reduction cancels most
            const double k = double(rng() % 1000000);
            // k = 0 is drawn as well and gives either 0 itself or the smallest subnormal.
            args.push_back(std::nextafter(k * 1.5707963267948966, rng() % 2 ? 0.0 : 1e9));
        }
    }
    long double worst = 0;
    double worstArg = 0;
    for (double x : args) {
        const long double xs = x;
        for (int f = 0; f < 2; ++f) {
            const SoftDouble got = f ? SfCos(S(x)) : SfSin(S(x));
            const long double exact = f ? cosl(xs) : sinl(xs);
            // A zero reference is compared directly. This accepts 0.0 and -0.0 alike, so the sign
            // for -0.0 is checked by its bits after the loop.
            if (exact == 0) {
                EXPECT_EQ(D(got), 0.0) << x;
                continue;
            }
            const long double e = UlpError(got, exact);
            if (e > worst) {
                worst = e;
                worstArg = x;
            }
        }
    }
    // Rounding the exact value to a double can already cost half a unit, so the bound leaves about
    // 0.02 for the calculation itself.
    EXPECT_LT(worst, 0.52L) << "worst at " << std::hexfloat << worstArg;
    RecordProperty("worst_ulp", std::to_string(double(worst)));

    // Tiny arguments come back as they are (sin) or as 1 (cos); the edges of the range.
    EXPECT_EQ(SfSin(S(-0.0)).bits, B(-0.0));
    EXPECT_EQ(SfSin(S(0x1p-1074)).bits, B(0x1p-1074));
    // The cosine of 1e-9 is 1 - 5e-19, far nearer to 1 than to the double below it, which is
    // 1.1e-16 away.
    EXPECT_EQ(SfCos(S(1e-9)).bits, B(1.0));
    // Magnitudes from 2^30 up give NaN; the last entry of args above is the largest double still
    // inside the range.
    for (double out : {0x1p30, -0x1p31, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_TRUE(std::isnan(D(SfSin(S(out))))) << out;
        EXPECT_TRUE(std::isnan(D(SfCos(S(out))))) << out;
    }
}

}  // namespace
