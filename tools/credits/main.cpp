// credits SOURCE OUT: the credits text from its source.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/assetkit/image.h"
#include "tools/credits/credits.h"

// Returns 2 for wrong usage and 1 for a failure, with the reason on stderr.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: credits SOURCE OUT\n");
        return 2;
    }
    try {
        std::vector<uint8_t> src = qa::ReadFile(argv[1]);
        // The text is complete before the output file is touched, so a faulty source leaves an
        // existing OUT as it was.
        std::vector<uint8_t> text = credits::MakeCreditsText(std::string(src.begin(), src.end()));
        qa::WriteFile(argv[2], text);
        std::printf("credits: %s: %zu bytes, %d rows\n", argv[2], text.size(), credits::CreditRows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "credits: %s\n", e.what());
        return 1;
    }
    return 0;
}
