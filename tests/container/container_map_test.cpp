// The offsets the demo's readers use (container_map.h) against those quibpack puts the objects
// at (container.manifest). Both lists are kept by hand; if they drift apart, a reader gets
// another object's bytes and nothing else notices.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "container/container_map.h"
#include "tools/pack/manifest.h"

namespace {

TEST(ContainerMap, EveryObjectLiesWhereItsReaderLooks) {
    const std::map<std::string, ContainerOffset> readers = {
        {"dos/shell.exe", ShellImageOffset},
        {"parts/floor.exe", FloorPartOffset},
        {"parts/points.exe", PointsPartOffset},
        {"assets/title1.rix", FirstPictureOffset},
        {"assets/title2.rix", SecondPictureOffset},
        {"assets/credits.txt", CreditsTextOffset},
        {"assets/points_pic.raw", PointsPictureOffset},
        {"assets/points_pal.bin", PointsPaletteOffset},
        {"assets/floor_tex.rix", FloorTextureOffset},
        {"assets/font.rix", CreditsFontOffset},
        {"assets/floor_back.rix", FloorBackdropOffset},
        {"assets/music2.mod", SecondModuleOffset},
        {"assets/music1.mod", FirstModuleOffset},
        {"assets/anim.bin", AnimationOffset},
        {"parts/flame.exe", FlamePartOffset},
        {"parts/wave.exe", WavePartOffset},
    };
    std::ifstream in(QUIB_SOURCE_DIR "/container/container.manifest");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<pack::Entry> entries;
    std::string error;
    ASSERT_TRUE(pack::ParseManifest(text.str(), entries, error)) << error;
    std::map<std::string, ContainerOffset> packed;
    for (const pack::Entry& e : entries) packed[e.path] = e.offset;
    EXPECT_EQ(packed, readers);
}

}  // namespace
