// A small IEEE 754 double in software, for the glow trails' angles: a plain 386 has no
// coprocessor and the DOS build has no floating-point library. Values are the binary64 bit
// patterns, so a constant written as a decimal literal is rounded by the compiler exactly
// as the host's `double` would be.
//
// Add, subtract and multiply are correctly rounded (to nearest, ties to even), with signed
// zeros, subnormals, infinities and NaNs. SfSin and SfCos reduce the argument with a
// 192-bit 2/pi, evaluate in 64-bit fixed point and round once: the error is below 0.52 ulp
// for |x| < 2^30 (beyond that they give NaN, as for infinities and NaNs).
#pragma once
#include <stdint.h>

struct SoftDouble {
    uint64_t bits;
};

// Compile-time only: no floating-point instruction or library call is ever emitted.
consteval SoftDouble SoftConst(double v) { return SoftDouble{__builtin_bit_cast(uint64_t, v)}; }

SoftDouble SfAdd(SoftDouble a, SoftDouble b);
SoftDouble SfSub(SoftDouble a, SoftDouble b);
SoftDouble SfMul(SoftDouble a, SoftDouble b);
bool SfGreater(SoftDouble a, SoftDouble b);  // a > b; false when either is NaN
SoftDouble SfFromInt(int32_t v);             // exact
// Towards zero; values beyond the 32-bit range saturate, NaN gives 0.
int32_t SfTrunc(SoftDouble a);
SoftDouble SfSin(SoftDouble x);
SoftDouble SfCos(SoftDouble x);
