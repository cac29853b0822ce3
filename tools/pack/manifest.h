// The Container manifest and the packing rule: each object lies at its offset and may fill
// its region up to the next object's offset, not into it (the map has objects that touch:
// a 64,000-byte picture at 272000 ends where its palette begins); missing objects leave zeros.
// The executables' own slots are stricter ("under N bytes") and are checked by mzwrite.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace pack {

struct Entry {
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
        if (!(ls >> e.path)) {
            error = "line " + std::to_string(lineNo) + ": no path";
            return false;
        }
        std::getline(ls >> std::ws, e.name);
        if (e.name.empty()) e.name = e.path;
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].offset == out[i - 1].offset) {
            error = "two objects at offset " + std::to_string(out[i].offset);
            return false;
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
            std::snprintf(buf, sizeof buf, "%8u  %-28s not generated yet: zero-filled", e.offset, e.name.c_str());
            report.push_back(buf);
            continue;
        }
        uint64_t objEnd = uint64_t(e.offset) + e.bytes.size();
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
