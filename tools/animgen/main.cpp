// animgen OUT: the animation file, its frames packed into blocks of at most 65,535 bytes.
#include <cstdio>
#include <exception>

#include "assets/anim/anim.h"
#include "tools/assetkit/image.h"

// Returns 2 for a wrong argument count, 1 when building or writing throws, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: animgen OUT\n");
        return 2;
    }
    try {
        animation::Frames frames = animation::MakeFrames();
        std::vector<std::vector<uint8_t>> coded;
        for (size_t i = 0; i < frames.screens.size(); ++i) {
            // Only the first frame carries the palette and a whole picture. Each later one holds
            // just its changes against the screen before it, so frames must be decoded in order
            // from the first.
            if (i == 0)
                coded.push_back(qa::Frame({qa::ColourChunk(frames.palette), qa::ByteRunChunk(frames.screens[0])}));
            else
                coded.push_back(qa::Frame({qa::LineChangeChunk(frames.screens[i - 1], frames.screens[i])}));
        }
        // Blocks are filled in frame order. With no frames at all there are no blocks either, and
        // WriteAnim throws, so no file is written.
        std::vector<qa::AnimBlock> blocks = qa::PackBlocks(coded);
        std::vector<uint8_t> file = qa::WriteAnim(blocks);
        qa::WriteFile(argv[1], file);
        std::printf("animgen: %s: %zu bytes, %zu frames in %zu blocks (", argv[1], file.size(), coded.size(),
                    blocks.size());
        for (size_t b = 0; b < blocks.size(); ++b)
            std::printf("%s%zu bytes/%u frames", b ? ", " : "", blocks[b].bytes.size(), blocks[b].frames);
        std::printf(")\nanimgen: frame sizes:");
        for (const auto& c : coded) std::printf(" %zu", c.size());
        std::printf("\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "animgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
