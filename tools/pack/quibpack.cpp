// quibpack: write the Container — the demo's MZ image followed by every object at its fixed
// offset — from a manifest of "offset path name" lines (# starts a comment).
//
//   quibpack MANIFEST OUT [--root DIR] [--allow-missing]
//
// Paths are relative to DIR (default: the current directory). Every fault stops the build
// with a message naming the manifest line or the file and a non-zero exit: a bad line, an
// empty manifest, an offset past any Container, a path that is missing, a directory or
// unreadable, an object that would run into the next object's region. --allow-missing packs
// zeros in place of missing objects, on purpose, and reports each. The output depends on
// nothing but the inputs.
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
    bool allowMissing = false, usage = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) root = argv[++i];
        else if (a == "--allow-missing") allowMissing = true;
        else if (a.rfind("--", 0) == 0) usage = true;
        else if (manifestPath.empty()) manifestPath = a;
        else if (outPath.empty()) outPath = a;
        else usage = true;
    }
    if (usage || manifestPath.empty() || outPath.empty()) {
        std::fprintf(stderr, "usage: quibpack MANIFEST OUT [--root DIR] [--allow-missing]\n");
        return 2;
    }
    std::ifstream mf(manifestPath);
    if (!mf || std::filesystem::is_directory(manifestPath)) {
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
    if (!pack::LoadObjects(entries, root, allowMissing, error)) {
        std::fprintf(stderr, "quibpack: %s: %s\n", manifestPath.c_str(), error.c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    std::vector<std::string> report;
    if (!pack::Pack(entries, out, report, error)) {
        std::fprintf(stderr, "quibpack: %s: %s\n", manifestPath.c_str(), error.c_str());
        return 1;
    }
    for (const auto& line : report) std::printf("%s\n", line.c_str());
    std::ofstream o(outPath, std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    o.close();  // a full disk may show only when the last bytes go out
    if (!o) {
        std::fprintf(stderr, "quibpack: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("quibpack: %s, %zu bytes\n", outPath.c_str(), out.size());
    return 0;
}
