// The picture programs: every picture of the Container, rendered in full colour (or, for the
// pictures shown through a fixed palette, straight to palette entries).
#pragma once
#include <string>

#include "tools/assetkit/image.h"
#include "tools/assetkit/rix.h"

namespace pictures {

// The font file every picture and the credits font take their letters from.
std::string FontPath();

// The first title: the name, QUIB II, in chrome over a mirror floor at dusk.
qa::RgbImage TitleName();
// The second title: a ringed planet rising over mountains and a still lake.
qa::RgbImage TitleMood();

}  // namespace pictures
