/*
 * Turns an editable credits source into the fixed-width text with its end mark. Each kept line is
 * trimmed, checked against the glyph set and centred, and the bytes are put together only once the
 * number of rows is right.
 */
#include "tools/credits/credits.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace credits {

int GlyphOf(char c) {
    // strchr would also find the terminating zero, so a zero character is sorted out first.
    const char* at = c ? std::strchr(CreditCharset, c) : nullptr;
    return at ? int(at - CreditCharset) : -1;
}

std::vector<uint8_t> MakeCreditsText(const std::string& source, int rows) {
    std::istringstream in(source);
    std::string line;
    std::vector<std::string> out;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skipped lines still count in lineNo, so messages match the source. An empty line is not
        // skipped: it becomes a row of 20 spaces.
        if (!line.empty() && line[0] == '#') continue;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const std::string where = "credits line " + std::to_string(lineNo) + ": ";
        if (line.size() > size_t(CreditColumns)) throw std::invalid_argument(where + "longer than 20 characters");
        for (char c : line)
            if (GlyphOf(c) < 0) throw std::invalid_argument(where + "'" + std::string(1, c) + "' has no glyph");
        if (!line.empty() && line[0] == '/') throw std::invalid_argument(where + "a row beginning with '/' ends the text");
        // An odd remainder goes to the right: 5 characters get 7 spaces before and 8 after.
        size_t left = (CreditColumns - line.size()) / 2;
        out.push_back(std::string(left, ' ') + line + std::string(CreditColumns - left - line.size(), ' '));
    }
    if (int(out.size()) != rows)
        throw std::invalid_argument("credits: " + std::to_string(out.size()) + " rows where " + std::to_string(rows) +
                                    " are wanted");
    std::vector<uint8_t> bytes;
    for (const std::string& row : out) {
        bytes.insert(bytes.end(), row.begin(), row.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    bytes.push_back('/');
    return bytes;
}

}  // namespace credits
