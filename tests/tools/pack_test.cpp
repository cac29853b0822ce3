// The packing rule: objects at their offsets, regions that touch but never overlap, zeros for
// what is missing only when asked for, and a message for every fault that names its line, its
// file or both objects when one runs into the next.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/pack/manifest.h"

namespace {

// Builds an entry in memory, so Pack can be tested without a manifest or files. The fill byte is
// the offset's low byte with bit 0 set, so it is never zero and object bytes can be told from
// padding: offset 0 fills with 1, offset 100 with 101. An entry that is not present gets no bytes,
// whatever size is passed.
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
        // Whether Pack must accept a first object of this size when the next one starts at offset
        // 100.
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
            // At 90 bytes the picture stops at offset 89, so byte 99 is padding and zero; at 100
            // bytes it is the picture's own last byte, 1.
            EXPECT_EQ(out[99], c.firstSize == 100 ? 1 : 0) << c.name;
            EXPECT_EQ(out[100], 101) << c.name;
        }
    }
}

TEST(PackTest, MissingObjectsLeaveZerosAndAreReported) {
    std::vector<uint8_t> out;
    std::vector<std::string> report;
    std::string error;
    // The output ends with the last object, 32 + 4 = 36 bytes. Bytes 8 to 15 are the gap behind
    // "exe", and 16 to 31 stand in for the absent "music".
    ASSERT_TRUE(pack::Pack({Obj(0, "exe", 8), Obj(16, "music", 0, false), Obj(32, "last", 4)}, out, report, error));
    ASSERT_EQ(out.size(), 36u);
    for (size_t i = 8; i < 32; ++i) EXPECT_EQ(out[i], 0) << i;
    ASSERT_EQ(report.size(), 3u);
    EXPECT_NE(report[1].find("zero-filled placeholder"), std::string::npos);
}

TEST(PackTest, ManifestErrorsAreNamed) {
    struct Case {
        const char* text;
        // A part of the expected message, so the wording around it may change.
        const char* error;
    } cases[] = {{"12x a.bin first\n", "bad offset"},
                 {"0 a.bin\n0 b.bin\n", "two objects at offset 0"},
                 {"100\n", "no path"},
                 {"", "no objects"},
                 {"# only a comment\n\n", "no objects"},
                 {"0 a.bin\n4000000000 b.bin\n", "line 2: offset 4000000000 lies past"}};
    // The last offset, 4000000000, still fits in 32 bits, so it has to be refused by a limit and
    // not by integer overflow.
    for (const auto& c : cases) {
        std::vector<pack::Entry> entries;
        std::string error;
        EXPECT_FALSE(pack::ParseManifest(c.text, entries, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// What each manifest line names must be a file: a missing one stops the load unless zeros are
// asked for, a directory always does; each message names the line and the path.
TEST(PackTest, ObjectsThatAreNoFilesAreNamed) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quibpack-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "assets");
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // LoadObjects reads them.
    std::ofstream(root / "a.bin") << "abc";
    struct Case {
        const char* text;
        bool allowMissing;
        const char* error;  // nullptr: loads
    } cases[] = {
        {"0 a.bin\n16 gone.bin\n", false, "line 2: "},
        {"0 a.bin\n16 gone.bin\n", true, nullptr},
        {"0 a.bin\n16 assets\n", false, "assets: not a file"},
        {"0 a.bin\n16 assets\n", true, "assets: not a file"},
    };
    for (const auto& c : cases) {
        std::vector<pack::Entry> entries;
        std::string error;
        // Parsing sees only the text, so it must succeed even for paths that do not exist; the
        // disk matters first in LoadObjects.
        ASSERT_TRUE(pack::ParseManifest(c.text, entries, error)) << error;
        const bool ok = pack::LoadObjects(entries, root, c.allowMissing, error);
        EXPECT_EQ(ok, c.error == nullptr) << c.text << error;
        if (c.error) EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (ok) EXPECT_FALSE(entries[1].present);
        // The first case's table entry checks only the line number; this adds the path and the
        // reason.
        if (!ok && !c.allowMissing && std::string(c.text).find("gone") != std::string::npos)
            EXPECT_NE(error.find("gone.bin: no such file"), std::string::npos) << error;
    }
    std::filesystem::remove_all(root);
}

TEST(PackTest, AnObjectEndingPastAnyContainerIsRefused) {
    std::vector<uint8_t> out;
    std::vector<std::string> report;
    std::string error;
    // The start lies inside the limit but the end is 4 bytes past it, so checking offsets alone
    // would not catch this.
    EXPECT_FALSE(pack::Pack({Obj(0, "exe", 8), Obj(uint32_t(pack::MaxContainerBytes - 4), "huge", 8)}, out,
                            report, error));
    EXPECT_NE(error.find("huge"), std::string::npos) << error;
}

}  // namespace
