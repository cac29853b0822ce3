// The bytes a module claims to be, for the tools that load one out of a file: the demo's
// loader does not notice a file that ends early (its reads leave the rest as it was), so a
// cut module would trace or render as a quieter song without a word. Shared by modtrace
// and modrender.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "music/mod_loader.h"

namespace modextent {

// Before the load: the file must exist and hold something from `offset` on. "" when it does.
inline std::string BeforeLoad(const std::string& path, uint64_t offset) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot be read";
    if (size == 0) return "is empty";
    if (offset >= size)
        return "offset " + std::to_string(offset) + " lies past the end (" + std::to_string(size) + " bytes)";
    return "";
}

// After a load that succeeded: header, patterns and samples as the header counts them.
inline uint64_t ClaimedBytes() {
    uint64_t bytes = uint64_t(Song.headerSize) + uint64_t(Song.patternCount) * Song.patternSize;
    for (uint8_t s = 1; s <= Song.sampleCount; ++s) bytes += 2u * uint64_t(SampleField16(s, SampleLengthField));
    return bytes;
}

// "" when the file holds the whole module from `offset`; otherwise how much is missing.
inline std::string Shortfall(const std::string& path, uint64_t offset) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    const uint64_t claimed = ClaimedBytes();
    if (!ec && size > offset && size - offset >= claimed) return "";
    return "holds " + std::to_string(ec || size < offset ? 0 : size - offset) + " bytes from offset " +
           std::to_string(offset) + ", shorter than the " + std::to_string(claimed) +
           " bytes the module claims (--allow-short goes on with what is there)";
}

}  // namespace modextent
