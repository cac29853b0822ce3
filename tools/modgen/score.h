// Writing a module's patterns from short note lines instead of cell by cell.
//
// A line is a sequence of tokens separated by spaces; each token fills `length` rows:
//   D2 F#1 Bb3   a note (letter, optional # or b, octave 1..3 as in the tracker's C-1..B-3),
//                 played with the line's sample and transposition
//   r             a rest: the silent sample's number alone, which sets the channel's volume
//                 to that sample's 0 and so ends the sound without an effect
//   ~             no note: only the token's effect (if any) goes into the cell
//   -             hold: the rows are left as they are
// followed by ":n" to set the length in rows (it carries over to the next tokens; 4 at
// first) and by "@xyy" for an effect (x one hex digit, yy the parameter in hex), for example
// "A2:8@40F" or "~:2@C10"; "@*xyy" repeats the effect on every row of the token (a vibrato
// or arpeggio that lasts the whole note).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tools/assetkit/modfile.h"

namespace score {

struct Voice {
    uint8_t sample = 0;   // written on every note
    uint8_t rest = 0;     // the silent sample, for "r"; 0 makes "r" leave the rows empty
    int transpose = 0;    // semitones added to every note of the line
};

// Writes the tokens into channel `channel` of `pattern` from row `row`; returns the row after
// the last token. Throws std::invalid_argument on a bad token, a note outside C-1..B-3 after
// transposition, or a line that runs past row 63.
int Line(qa::ModPattern& pattern, int channel, int row, const Voice& voice, std::string_view tokens);

// One drum hit: the sample and the note it is played at.
struct Hit {
    uint8_t sample = 0;
    int note = 12;  // C-2
    uint8_t effect = 0, param = 0;
};
// One character per row from `row`: '.' leaves the row, any other character plays its hit.
// Throws std::invalid_argument for a character without a hit or steps past row 63.
void Steps(qa::ModPattern& pattern, int channel, int row, std::string_view steps, const std::map<char, Hit>& kit);

// Puts an effect into a cell, keeping its note and sample.
void Effect(qa::ModPattern& pattern, int channel, int row, uint8_t effect, uint8_t param);

// The note index 0..35 of a name such as "D2", "F#1", "Bb3"; throws on anything else.
int NoteIndex(std::string_view name);

}  // namespace score
