// The animation fuzz target without libFuzzer (see tests/fuzz/fuzz_check.h). Sizes, counts and
// types are where a broken file hurts: most changes land on the header, the table and the
// frame and chunk headers near the front, and some nudge a byte by one.
#include "tests/fuzz/fuzz_check.h"
#include "tests/video/fuzz/anim_fuzz.h"

int main(int argc, char** argv) {
    return fuzzcheck::Main(argc, argv, "anim_fuzz_check", ".anim", animfuzz::SeedAnimations(), 0x2545F491u,
                           {6, 120, 1, true});
}
