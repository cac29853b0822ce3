// The Container manifest and the packing rule: each object lies at its offset and may fill
// its region up to the next object's offset, not into it (the map has objects that touch:
// a 64,000-byte picture at 272000 ends where its palette begins). A missing object stops the
// build unless placeholders are asked for, which leave zeros.
// The executables' own slots are stricter ("under N bytes") and are checked by mzwrite.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pack {

// No Container comes near this (the map ends under 1 MB): an offset past it is a typing error,
// not a request for gigabytes of zeros.
constexpr uint64_t MaxContainerBytes = 16u << 20;

struct Entry {
    int line = 0;  // in the manifest
    uint32_t offset = 0;
    std::string path;
    std::string name;
    bool present = false;
    std::vector<uint8_t> bytes;
};

inline bool ParseManifest(const std::string& text, std::vector<Entry>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        auto hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        Entry e;
        std::string off;
        if (!(ls >> off)) continue;
        try {
            size_t used = 0;
            unsigned long v = std::stoul(off, &used, 10);
            if (used != off.size() || v > 0xFFFFFFFFul) throw std::out_of_range("offset");
            e.offset = uint32_t(v);
        } catch (const std::exception&) {
            error = "line " + std::to_string(lineNo) + ": bad offset '" + off + "'";
            return false;
        }
        if (e.offset >= MaxContainerBytes) {
            error = "line " + std::to_string(lineNo) + ": offset " + off + " lies past " +
                    std::to_string(MaxContainerBytes) + " bytes, beyond any Container";
            return false;
        }
        e.line = lineNo;
        if (!(ls >> e.path)) {
            error = "line " + std::to_string(lineNo) + ": no path";
            return false;
        }
        std::getline(ls >> std::ws, e.name);
        if (e.name.empty()) e.name = e.path;
        out.push_back(std::move(e));
    }
    if (out.empty()) {
        error = "no objects: the manifest has no offset-path lines";
        return false;
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].offset == out[i - 1].offset) {
            error = "two objects at offset " + std::to_string(out[i].offset);
            return false;
        }
    return true;
}

// Reads each entry's file under `root`. A path that is missing stops the load unless
// `allowMissing` (the entry then stays absent: zeros in the Container); one that is a
// directory or cannot be read always does. Errors name the manifest line and the path.
inline bool LoadObjects(std::vector<Entry>& entries, const std::filesystem::path& root, bool allowMissing,
                        std::string& error) {
    for (auto& e : entries) {
        const std::filesystem::path path = root / e.path;
        const std::string where = "line " + std::to_string(e.line) + ": " + path.string();
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (!std::filesystem::exists(status)) {
            if (allowMissing) continue;
            error = where + ": no such file (--allow-missing packs zeros in its place)";
            return false;
        }
        if (!std::filesystem::is_regular_file(status)) {
            error = where + ": not a file";
            return false;
        }
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            error = where + ": cannot be read";
            return false;
        }
        e.bytes.assign(std::istreambuf_iterator<char>(f), {});
        e.present = true;
    }
    return true;
}

// Entries sorted by offset, bytes loaded where present.
inline bool Pack(const std::vector<Entry>& entries, std::vector<uint8_t>& out, std::vector<std::string>& report,
                 std::string& error) {
    uint64_t end = entries.empty() ? 0 : entries.back().offset;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        char buf[256];
        if (!e.present) {
            std::snprintf(buf, sizeof buf, "%8u  %-28s missing: zero-filled placeholder", e.offset, e.name.c_str());
            report.push_back(buf);
            continue;
        }
        uint64_t objEnd = uint64_t(e.offset) + e.bytes.size();
        if (objEnd > MaxContainerBytes) {
            error = e.name + " (" + std::to_string(e.bytes.size()) + " bytes at " + std::to_string(e.offset) +
                    ") would end past " + std::to_string(MaxContainerBytes) + " bytes, beyond any Container";
            return false;
        }
        if (i + 1 < entries.size()) {
            const Entry& next = entries[i + 1];
            if (objEnd > next.offset) {
                error = e.name + " (" + std::to_string(e.bytes.size()) + " bytes at " + std::to_string(e.offset) +
                        ") would run into " + next.name + " at offset " + std::to_string(next.offset) +
                        ": it must stay within " + std::to_string(next.offset - e.offset) + " bytes";
                return false;
            }
            std::snprintf(buf, sizeof buf, "%8u  %-28s %7zu bytes, %7llu bytes of headroom before %u", e.offset,
                          e.name.c_str(), e.bytes.size(), (unsigned long long)(next.offset - objEnd), next.offset);
        } else {
            std::snprintf(buf, sizeof buf, "%8u  %-28s %7zu bytes (last object)", e.offset, e.name.c_str(),
                          e.bytes.size());
        }
        report.push_back(buf);
        end = std::max(end, objEnd);
    }
    out.assign(size_t(end), 0);
    for (const Entry& e : entries)
        if (e.present) std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + e.offset);
    return true;
}

}  // namespace pack
