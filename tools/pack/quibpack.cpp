// quibpack: write the Container — the demo's MZ image followed by every object at its fixed
// offset — from a manifest of "offset path name" lines (# starts a comment).
//
//   quibpack MANIFEST OUT [--root DIR]
//
// Paths are relative to DIR (default: the current directory). An object that would run into
// the next object's region stops the build with a message naming both. A missing object leaves
// its region zero-filled and is reported. The output depends on nothing but the inputs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/pack/manifest.h"

int main(int argc, char** argv) {
    std::string manifestPath, outPath, root = ".";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) root = argv[++i];
        else if (manifestPath.empty()) manifestPath = a;
        else outPath = a;
    }
    if (manifestPath.empty() || outPath.empty()) {
        std::fprintf(stderr, "usage: quibpack MANIFEST OUT [--root DIR]\n");
        return 2;
    }
    std::ifstream mf(manifestPath);
    if (!mf) {
        std::fprintf(stderr, "quibpack: cannot open manifest %s\n", manifestPath.c_str());
        return 1;
    }
    std::stringstream text;
    text << mf.rdbuf();
    std::string error;
    std::vector<pack::Entry> entries;
    if (!pack::ParseManifest(text.str(), entries, error)) {
        std::fprintf(stderr, "quibpack: %s: %s\n", manifestPath.c_str(), error.c_str());
        return 1;
    }
    for (auto& e : entries) {
        std::ifstream f(std::filesystem::path(root) / e.path, std::ios::binary);
        if (!f) continue;
        e.present = true;
        e.bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<uint8_t> out;
    std::vector<std::string> report;
    if (!pack::Pack(entries, out, report, error)) {
        std::fprintf(stderr, "quibpack: %s\n", error.c_str());
        return 1;
    }
    for (const auto& line : report) std::printf("%s\n", line.c_str());
    std::ofstream o(outPath, std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!o) {
        std::fprintf(stderr, "quibpack: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("quibpack: %s, %zu bytes\n", outPath.c_str(), out.size());
    return 0;
}
