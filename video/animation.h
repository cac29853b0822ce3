// The animation player: a header and block table of its own around frames coded as in the
// FLI format, read block by block into up to four buffers and decoded into a frame buffer
// that is copied to mode 13h every five retraces. Every read stays inside its frame and
// block and every write inside the frame buffer.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "core/fatal_end.h"
#include "platform/platform.h"

enum : uint16_t {
    AnimHeaderBytes = 18,
    AnimMaxBlocks = 500,
    AnimBufferCount = 4,
    AnimFrameBytes = 64000,
    AnimShowRetraces = 5,
};
enum : uint8_t {
    AnimExitMalformed = ExitAnimationMalformed,   // wrong magic or size, frame magic, unknown chunk type
    AnimExitTypeBeyond = ExitAnimationChunkType,  // a chunk type above 1000
    AnimExitFileError = ExitAnimationUnreadable,  // open, seek or read failed or came back short
};

struct BlockEntry {
    uint16_t size;    // bytes, at most 65,535
    uint16_t frames;  // whole frames in the block
};

extern uint16_t AnimBlockCount;
extern BlockEntry AnimBlocks[AnimMaxBlocks];
extern plat::FarPtr FrameBuffer;
extern plat::FarPtr BlockBuffers[AnimBufferCount];
extern uint32_t StreamPos;

// Decodes the frame at `offset` of `buffer`, whose valid bytes end at `limit`, and shows it
// as its chunks ask. Returns the frame's size, or 0 when the frame cannot be walked any
// further inside the block (too short a header or size, or a size that runs past it).
uint16_t DecodeFrame(plat::FarPtr buffer, uint16_t offset, uint16_t limit);
// Block i (from 1) of the table: read from StreamPos into its buffer; its frames played.
void LoadBlock(uint16_t i);
void PlayBlock(uint16_t i);
