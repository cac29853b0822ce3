/*
 * Fills module pattern cells from compact strings. Line handles melodic tokens with lengths and
 * effects, Steps handles drum rows with one character per row, and Effect patches a single cell
 * afterwards. They write straight into the caller's pattern, so later calls override earlier ones,
 * and cells written before an error stay written.
 */
#include "tools/modgen/score.h"

#include <stdexcept>

namespace score {

namespace {

[[noreturn]] void Bad(std::string_view what, std::string_view token) {
    throw std::invalid_argument(std::string(what) + " in '" + std::string(token) + "'");
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Adds the letter's semitone, the accidental and 12 per octave: "F#1" is 5 + 1 = 6 and "Bb3" is 11
// - 1 + 24 = 34. "Cb1" would be -1 and is refused, while "B#1" is 12, the same as "C2".
int NoteIndex(std::string_view name) {
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') Bad("not a note", name);
    int n = letters[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') ++n, ++i;
    else if (name[i] == 'b') --n, ++i;
    // Exactly one character, the octave digit, must be left. The length is tested first, so "A#"
    // is refused without reading past its end.
    if (i + 1 != name.size() || name[i] < '1' || name[i] > '3') Bad("not a note", name);
    n += (name[i] - '1') * 12;
    if (n < 0 || n >= qa::ModNotes) Bad("note outside C-1..B-3", name);
    return n;
}

int Line(qa::ModPattern& pattern, int channel, int row, const Voice& voice, std::string_view tokens) {
    // Declared outside the loop because a length carries over to the tokens that follow.
    int length = 4;
    size_t pos = 0;
    while (pos < tokens.size()) {
        while (pos < tokens.size() && tokens[pos] == ' ') ++pos;
        if (pos == tokens.size()) break;
        size_t end = tokens.find(' ', pos);
        if (end == std::string_view::npos) end = tokens.size();
        std::string_view token = tokens.substr(pos, end - pos);
        pos = end;

        size_t at = token.find('@');
        std::string_view effect = at == std::string_view::npos ? std::string_view() : token.substr(at + 1);
        std::string_view head = token.substr(0, at);
        size_t colon = head.find(':');
        if (colon != std::string_view::npos) {
            length = 0;
            for (char c : head.substr(colon + 1)) {
                if (c < '0' || c > '9') Bad("bad length", token);
                length = length * 10 + (c - '0');
            }
            // Also catches a colon with no digits behind it, which leaves the length at 0.
            if (length < 1) Bad("bad length", token);
            head = head.substr(0, colon);
        }
        // Checked before the token writes a cell, which keeps the repeat loop below inside the
        // pattern. A length of 4 at row 60 just fits.
        if (row < 0 || row + length > qa::ModRows) Bad("line runs past row 63", token);
        if (head != "-") {
            qa::ModCell& cell = pattern.rows[row][channel];
            // Clearing first means that "~" wipes an earlier note, whereas "-" leaves the cell
            // alone. Without '*', the token's remaining rows are not touched.
            cell = qa::ModCell{};
            if (head == "r") {
                cell.sample = voice.rest;
            } else if (head != "~") {
                int note = NoteIndex(head) + voice.transpose;
                if (note < 0 || note >= qa::ModNotes) Bad("note outside C-1..B-3 after transposition", token);
                cell.sample = voice.sample;
                cell.period = qa::ModPeriods[note];
            }
            bool every = !effect.empty() && effect[0] == '*';
            if (every) effect.remove_prefix(1);
            if (!effect.empty()) {
                if (effect.size() != 3 || Hex(effect[0]) < 0 || Hex(effect[1]) < 0 || Hex(effect[2]) < 0)
                    Bad("bad effect", token);
                // "@40F" becomes effect 4 with parameter 0x0F.
                cell.effect = uint8_t(Hex(effect[0]));
                cell.param = uint8_t(Hex(effect[1]) << 4 | Hex(effect[2]));
                // Starts at 1 because the first row is already done. The following cells are
                // cleared, so notes that stood there are lost.
                for (int r = 1; every && r < length; ++r) {
                    qa::ModCell& next = pattern.rows[row + r][channel];
                    next = qa::ModCell{};
                    next.effect = cell.effect;
                    next.param = cell.param;
                }
            }
        } else if (!effect.empty()) {
            Bad("a hold takes no effect", token);
        }
        row += length;
    }
    return row;
}

// Unlike in Line, a space is not a separator here: it takes up a row and needs its own entry in
// the kit.
void Steps(qa::ModPattern& pattern, int channel, int row, std::string_view steps, const std::map<char, Hit>& kit) {
    if (row < 0 || row + int(steps.size()) > qa::ModRows) Bad("steps run past row 63", steps);
    for (char c : steps) {
        if (c != '.') {
            auto hit = kit.find(c);
            if (hit == kit.end()) Bad("no hit for a step", steps);
            if (hit->second.note < 0 || hit->second.note >= qa::ModNotes) Bad("hit note out of range", steps);
            // Replaces the whole cell, including an effect set earlier.
            pattern.rows[row][channel] = qa::ModCell{hit->second.sample, qa::ModPeriods[hit->second.note],
                                                     hit->second.effect, hit->second.param};
        }
        ++row;
    }
}

// Belongs after the Line and Steps calls for the same cell, since they would overwrite the effect.
// The caller keeps channel and row within the pattern.
void Effect(qa::ModPattern& pattern, int channel, int row, uint8_t effect, uint8_t param) {
    qa::ModCell& cell = pattern.rows[row][channel];
    cell.effect = effect;
    cell.param = param;
}

}  // namespace score
