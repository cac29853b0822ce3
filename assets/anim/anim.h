// The animation before the credits: the name assembling letter by letter, a zoom, a burst.
#pragma once
#include <vector>

#include "tools/assetkit/anim.h"
#include "tools/assetkit/rix.h"

namespace animation {

struct Frames {
    qa::DacPalette palette{};          // one palette for the whole piece
    std::vector<qa::Screen> screens;   // 320 x 200 colour numbers, one per frame
};

// The 23 frames; the last one stays on screen through the pause before the credits.
Frames MakeFrames();

}  // namespace animation
