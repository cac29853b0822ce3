// The two modules of the Container, composed in music1.cpp and music2.cpp.
#pragma once
#include "tools/assetkit/modfile.h"

// The first module: calm and wide, 22 patterns, 25 order positions (88 and a half bars,
// 170 s, longer than it plays), speed 6 and no effect but the breaks that end short patterns; the music of
// the pictures, the star field, three part programs and the trails, its sections changing
// with the stages.
qa::ModModule ComposeFirstModule();
// The second module: driving, 11 patterns, 13 order positions, speed 3 set on row 0 of every
// pattern, the last pattern jumping back to order position 3; the animation and the credits.
qa::ModModule ComposeSecondModule();
