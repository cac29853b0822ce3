// The picture programs: every picture of the Container, rendered in full colour (or, for the
// pictures shown through a fixed palette, straight to palette entries).
#pragma once
#include <string>

#include "tools/assetkit/image.h"
#include "tools/assetkit/quantize.h"
#include "tools/assetkit/rix.h"

namespace pictures {

// The font file every picture and the credits font take their letters from.
std::string FontPath();

// The first title: the name, QUIB II, in chrome over a mirror floor at dusk.
qa::RgbImage TitleName();
// The second title: a ringed planet rising over mountains and a still lake.
qa::RgbImage TitleMood();
// The closing picture, carried by the closing part program: the planet's lake at night with
// a line of thanks in the credits' chrome letters; only rows 26 to 131 are ever shown, so
// everything lies in them, the letters' baseline on ClosingTextBaseline. Quantized with
// ClosingColours: entry 0, which fills the screen below the shown rows, stays black.
qa::RgbImage ClosingPicture();
constexpr int ClosingTextBaseline = 120;
constexpr qa::QuantizeOptions ClosingColours{255, 1.0f, 1};
// The credits font's description, whose face and colours the closing picture's letters use.
std::string FontDescriptionPath();

}  // namespace pictures

namespace pictures {

// The point scenes' picture and palette: entries 0..64 the points' ramp (1 dark to 64
// bright), entries 65..255 a cyclic ramp that the program turns one place a frame, and the
// picture a spiral tunnel drawn in phases of that ramp, so it flows down the tunnel as the
// colours turn. Entries 0 and 255 are black (255 is the cycle's darkest point).
qa::IndexedPicture PointsPicture();

// The texture floor's texture (256 x 256) and backdrop (320 x 200), in FloorPalette's
// numbers. Texels lie low in their ramps, so the row shading of 0..44 stays inside them;
// the backdrop's colour 0 lets the gradient show through.
qa::IndexedPicture FloorTexture();
qa::IndexedPicture FloorBackdrop();

}  // namespace pictures
