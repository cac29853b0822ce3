// What a run leaves behind as files: frames as PNG, a contact sheet of frames, the card's
// samples as WAV.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace rig {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
bool WritePng(const std::string& path, const pc::VgaFrame& frame);

// Frames shrunk into cells of a grid, in the order added, for a look at a whole run.
class ContactSheet {
public:
    static constexpr int kCellWidth = 160, kCellHeight = 100, kColumns = 10;
    void Add(const pc::VgaFrame& frame);
    size_t Count() const { return cells_.size(); }
    bool Write(const std::string& path) const;

private:
    std::vector<std::vector<uint8_t>> cells_;  // kCellWidth * kCellHeight * 3 each
};

// 8-bit unsigned mono: exactly the bytes the DSP played, in order, at `rate` Hz.
bool WriteWav(const std::string& path, const std::vector<pc::SoundBlaster::PlayedSample>& samples,
              uint32_t rate);

}  // namespace rig
