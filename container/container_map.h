// Where every object lies inside the Container (quib2.exe itself). There is no directory in
// the file: each reader knows its object's offset as one of these constants.
#pragma once
#include <stdint.h>

typedef uint32_t ContainerOffset;

// The name the demo opens its own file by, relative to the current directory.
extern const char ContainerFileName[];  // "quib2.exe"

enum : ContainerOffset {
    ShellImageOffset = 0,           // the demo's own MZ image, under ShellImageLimit bytes
    FloorPartOffset = 40000,        // texture floor part program (run second)
    PointsPartOffset = 104000,      // point scenes part program (run first)
    FirstPictureOffset = 124000,    // RIX3 320x200x256
    SecondPictureOffset = 189000,   // RIX3 320x200x256
    CreditsTextOffset = 254000,     // rows of 20 characters + CR LF, "/" row ends it
    PointsPictureOffset = 272000,   // raw 320x200 pixels for the point scenes
    PointsPaletteOffset = 336000,   // 768-byte palette for the point scenes
    FloorTextureOffset = 337000,    // RIX3 256x256 texture for the floor
    CreditsFontOffset = 405000,     // RIX3 16-colour font picture
    FloorBackdropOffset = 430000,   // RIX3 320x200 backdrop for the floor
    SecondModuleOffset = 495000,    // MOD, the animation's and credits' music
    FirstModuleOffset = 575000,     // MOD, the opening music
    AnimationOffset = 725000,       // animation file, magic 1313h
    FlamePartOffset = 845000,       // flame field part program (run third)
    WavePartOffset = 855000,        // waving picture part program (closing)
    ContainerEndOffset = 923496,
};

enum : uint32_t { ShellImageLimit = FloorPartOffset };

// Inside a RIX3 object: a 10-byte header, the palette (768 bytes for 256 colours, 48 for 16),
// then the pixels.
enum : uint16_t { RixPaletteAt = 10, RixPixels256At = 10 + 768 };
