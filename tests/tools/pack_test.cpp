// The packing rule: objects at their offsets, regions that touch but never overlap, zeros for
// what is missing, and a message that names both objects when one runs into the next.
#include <gtest/gtest.h>

#include "tools/pack/manifest.h"

namespace {

pack::Entry Obj(uint32_t offset, const char* name, size_t size, bool present = true) {
    pack::Entry e;
    e.offset = offset;
    e.name = name;
    e.present = present;
    e.bytes.assign(present ? size : 0, uint8_t(offset & 0xFF) | 1);
    return e;
}

TEST(PackTest, RegionsMayTouchButNotOverlap) {
    struct Case {
        const char* name;
        size_t firstSize;
        bool ok;
    } cases[] = {{"with headroom", 90, true}, {"fills its region exactly", 100, true},
                 {"one byte into the next", 101, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        std::vector<std::string> report;
        std::string error;
        bool ok = pack::Pack({Obj(0, "picture", c.firstSize), Obj(100, "palette", 10)}, out, report, error);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!ok) {
            EXPECT_NE(error.find("picture"), std::string::npos) << error;
            EXPECT_NE(error.find("palette"), std::string::npos) << error;
        } else {
            ASSERT_EQ(out.size(), 110u);
            EXPECT_EQ(out[99], c.firstSize == 100 ? 1 : 0) << c.name;
            EXPECT_EQ(out[100], 101) << c.name;
        }
    }
}

TEST(PackTest, MissingObjectsLeaveZerosAndAreReported) {
    std::vector<uint8_t> out;
    std::vector<std::string> report;
    std::string error;
    ASSERT_TRUE(pack::Pack({Obj(0, "exe", 8), Obj(16, "music", 0, false), Obj(32, "last", 4)}, out, report, error));
    ASSERT_EQ(out.size(), 36u);
    for (size_t i = 8; i < 32; ++i) EXPECT_EQ(out[i], 0) << i;
    ASSERT_EQ(report.size(), 3u);
    EXPECT_NE(report[1].find("not generated yet"), std::string::npos);
}

TEST(PackTest, ManifestErrorsAreNamed) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {{"12x a.bin first\n", "bad offset"},
                 {"0 a.bin\n0 b.bin\n", "two objects at offset 0"},
                 {"100\n", "no path"}};
    for (const auto& c : cases) {
        std::vector<pack::Entry> entries;
        std::string error;
        EXPECT_FALSE(pack::ParseManifest(c.text, entries, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
