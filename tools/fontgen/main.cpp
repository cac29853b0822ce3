// fontgen DESCRIPTION OUT [SHEET.png]: the credits font picture from its description.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/assetkit/image.h"
#include "tools/fontgen/font.h"

// Returns 2 for too few arguments and 1 when a step throws, with the message on stderr.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fontgen DESCRIPTION OUT [SHEET.png]\n");
        return 2;
    }
    try {
        std::vector<uint8_t> src = qa::ReadFile(argv[1]);
        font::FontDescription d = font::ParseDescription(std::string(src.begin(), src.end()));
        // Drawing and packing finish before the output is opened, so a bad description or font
        // leaves an existing OUT unchanged.
        std::vector<uint8_t> bytes = font::WriteFontPicture(font::DrawGlyphs(d), d.palette);
        qa::WriteFile(argv[2], bytes);
        std::printf("fontgen: %s: %zu bytes\n", argv[2], bytes.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
