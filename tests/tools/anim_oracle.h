// An independent decoder of the animation file, kept only as a test oracle: written from the
// format, not from the player, and stricter than the player (which bounds what this refuses),
// so that the writer's files are checked for a clean layout and the demo's player for the
// same pictures. Nothing outside the tests uses it; the preview plays the demo's own player.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetkit/anim.h"

namespace animoracle {

// Every frame of the file, the screen after each frame that shows something, and the colours
// at that moment. False with a reason on a file the player would refuse or one that breaks the
// layout (a chunk or packet reaching past its frame or past the picture, a block whose frames
// do not fill it exactly, a colour component above 63).
struct DecodedFrame {
    qa::Screen screen;
    qa::DacPalette palette{};
};
bool DecodeAnim(const std::vector<uint8_t>& file, std::vector<DecodedFrame>& shown, std::string& error);

}  // namespace animoracle
