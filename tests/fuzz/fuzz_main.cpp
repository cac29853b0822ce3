// The module fuzz target without libFuzzer (see fuzz_check.h). Most changes land in the header
// and the first pattern, where the loader and the sequencer look.
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/mod_fuzz.h"

int main(int argc, char** argv) {
    return fuzzcheck::Main(argc, argv, "mod_fuzz_check", ".mod", modfuzz::SeedModules(), 0x9E3779B9u,
                           {8, 2200, 3, false});
}
