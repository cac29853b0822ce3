// picgen: renders one picture of the Container.
//   picgen WHAT OUT [PREVIEW.png]
// WHAT: title1 | title2 (RIX3 320 x 200, 256 colours)
#include <cstdio>
#include <exception>
#include <string>

#include "assets/pictures/pictures.h"
#include "tools/assetkit/image.h"
#include "tools/assetkit/quantize.h"
#include "tools/assetkit/rix.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picgen title1|title2 OUT [PREVIEW.png]\n");
        return 2;
    }
    const std::string what = argv[1], out = argv[2];
    try {
        qa::IndexedPicture picture;
        if (what == "title1" || what == "title2") {
            qa::RgbImage art = what == "title1" ? pictures::TitleName() : pictures::TitleMood();
            picture = qa::Quantize(art, {256, 1.0f, 0});
            qa::WriteFile(out, qa::WriteRix256(picture));
        } else {
            std::fprintf(stderr, "picgen: no picture '%s'\n", what.c_str());
            return 2;
        }
        if (argc > 3) qa::WriteIndexedPng(argv[3], picture, 2, 2);
        std::printf("picgen: %s: %d x %d, %d colours used\n", out.c_str(), picture.width, picture.height,
                    qa::ColoursUsed(picture));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
