// parttables: writes what the part programs carry.
//   parttables stretch-curve|cos-table|floor-map OUT.inc   a C++ initializer list (stored)
//   parttables wave-picture OUT.bin                       768-byte palette + 64,000 pixels
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "parts/tools/part_tables.h"

namespace {

// `row` > 0 puts every `row` entries in braces of their own (a two-dimensional table).
template <typename T>
bool WriteList(const std::string& path, const std::vector<T>& v, size_t perLine, const char* what, size_t row = 0) {
    std::ofstream o(path);
    o << "// " << what << "; written by parttables, do not edit.\n";
    for (size_t i = 0; i < v.size(); ++i) {
        if (row && i % row == 0) o << "{\n";
        o << unsigned(v[i]) << (i + 1 < v.size() && !(row && (i + 1) % row == 0) ? "," : "");
        o << ((i + 1) % perLine == 0 || i + 1 == v.size() ? "\n" : " ");
        if (row && (i + 1) % row == 0) o << (i + 1 < v.size() ? "},\n" : "}\n");
    }
    return bool(o);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: parttables stretch-curve|cos-table|floor-map|wave-picture OUT\n";
        return 2;
    }
    std::string what = argv[1], out = argv[2];
    bool ok = false;
    if (what == "stretch-curve") {
        ok = WriteList(out, parttables::StretchCurve(), 16, "StretchCurve: round(100 - 100 cos(2 pi i / 2048))");
    } else if (what == "cos-table") {
        ok = WriteList(out, parttables::Cos32768Table(), 8, "cos32768: round(32768 cos(i pi / 200)), entry 0 at 32767");
    } else if (what == "floor-map") {
        ok = WriteList(out, parttables::FloorMap(), 16, "FloorMap: 45 rows x 256 texture offsets v * 256 + u", 256);
    } else if (what == "wave-picture") {
        auto pic = parttables::WavePicture();
        std::ofstream o(out, std::ios::binary);
        o.write(reinterpret_cast<const char*>(pic.data()), std::streamsize(pic.size()));
        ok = bool(o);
    } else {
        std::cerr << "parttables: unknown table " << what << "\n";
        return 2;
    }
    if (!ok) {
        std::cerr << "parttables: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
