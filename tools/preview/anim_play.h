// The animation played by the demo's own player (video/animation.cpp) on the host platform,
// every frame it shows kept with the colours it is shown in: what the preview draws and what
// the writer's tests compare with the pictures they coded. The player is the one built with
// its retrace waits handed to AnimPlayerWaitRetrace (CMakeLists.txt, quib_anim_player).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace animplay {

struct ShownFrame {
    std::vector<uint8_t> pixels;        // 64,000, y * 320 + x
    std::array<uint8_t, 768> palette;   // the DAC as the frame is shown, 0..63 each
};

struct Played {
    std::vector<ShownFrame> frames;
    int exitCode = -1;  // the code the player ended the program with; -1: it returned
};

// Plays `file` (the animation alone) from its Container offset in a scratch quib2.exe.
Played Play(const std::vector<uint8_t>& file);

}  // namespace animplay
