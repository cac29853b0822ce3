// The credits text as the scroller reads it: rows of 20 characters, each followed by CR LF,
// then a row that begins with "/".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace credits {

// The characters the font has a glyph for, in glyph order.
inline constexpr char CreditCharset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ:.,!- */";
inline constexpr int CreditColumns = 20;
inline constexpr int CreditRows = 124;

// Glyph number of a character, or -1 when the font has none.
int GlyphOf(char c);

// Turns the source (one row per line, lines beginning with '#' skipped, each centred in 20
// columns) into the stored text. Throws std::invalid_argument, naming the line, when a row is
// too long, holds a character outside CreditCharset or when there are not exactly `rows` rows.
std::vector<uint8_t> MakeCreditsText(const std::string& source, int rows = CreditRows);

}  // namespace credits
