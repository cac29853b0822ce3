// picgen: renders one picture of the Container.
//   picgen WHAT OUT [PREVIEW.png]
// WHAT: title1 | title2          RIX3 320 x 200, 256 colours
//       points-pic | points-pal  the point scenes' raw 64,000 pixels and 768-byte palette
//       floor-tex | floor-back   RIX3 256 x 256 and 320 x 200 in FloorPalette's numbers
//       closing                  768 palette bytes and 64,000 pixels for the closing program
#include <cstdio>
#include <exception>
#include <string>

#include "assets/pictures/pictures.h"
#include "tools/assetkit/image.h"
#include "tools/assetkit/quantize.h"
#include "tools/assetkit/rix.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picgen title1|title2|points-pic|points-pal|floor-tex|floor-back|closing OUT [PREVIEW.png]\n");
        return 2;
    }
    const std::string what = argv[1], out = argv[2];
    try {
        qa::IndexedPicture picture;
        if (what == "title1" || what == "title2") {
            qa::RgbImage art = what == "title1" ? pictures::TitleName() : pictures::TitleMood();
            picture = qa::Quantize(art, {256, 1.0f, 0});
            qa::WriteFile(out, qa::WriteRix256(picture));
        } else if (what == "closing") {
            picture = qa::Quantize(pictures::ClosingPicture(), pictures::ClosingColours);
            std::vector<uint8_t> bytes(picture.palette.begin(), picture.palette.end());
            bytes.insert(bytes.end(), picture.pixels.begin(), picture.pixels.end());
            qa::WriteFile(out, bytes);
        } else if (what == "points-pic" || what == "points-pal") {
            picture = pictures::PointsPicture();
            if (what == "points-pic") qa::WriteFile(out, picture.pixels);
            else qa::WriteFile(out, std::vector<uint8_t>(picture.palette.begin(), picture.palette.end()));
        } else if (what == "floor-tex" || what == "floor-back") {
            picture = what == "floor-tex" ? pictures::FloorTexture() : pictures::FloorBackdrop();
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
