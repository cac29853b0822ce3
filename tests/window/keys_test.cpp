// The player's host keys against the rig's key scripts: two tables of set-1 codes written
// apart, which must agree on every key both know.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/rig.h"
#include "rig/window.h"

namespace {

TEST(WindowKeys, HostKeysGiveTheScriptsScanCodes) {
    // Each pair holds a key's spelling in a script and its SDL name; the script's "~" stands for
    // Return.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"-", "-"},           {"=", "="},          {"[", "["},           {"]", "]"},
        {";", ";"},           {"'", "'"},          {"`", "`"},           {"\\", "\\"},
        {",", ","},           {".", "."},          {"/", "/"},           {"~", "Return"},
        {"<esc>", "Escape"},  {"<space>", "Space"}, {"<tab>", "Tab"},    {"<backspace>", "Backspace"},
        {"<f1>", "F1"},       {"<f10>", "F10"},    {"<kp+>", "Keypad +"}, {"<kp->", "Keypad -"},
        {"<up>", "Up"},       {"<down>", "Down"},  {"<left>", "Left"},   {"<right>", "Right"},
        {"<lshift>", "Left Shift"}, {"<alt>", "Left Alt"}, {"<ctrl>", "Left Ctrl"},
    };
    // Letters are paired in lower case for the script and upper case for SDL, so no Shift code
    // enters either sequence.
    for (char c = 'a'; c <= 'z'; ++c) keys.push_back({std::string(1, c), std::string(1, char(c - 'a' + 'A'))});
    for (char c = '0'; c <= '9'; ++c) keys.push_back({std::string(1, c), std::string(1, c)});
    for (const auto& [script, sdlName] : keys) {
        SCOPED_TRACE(script);
        std::vector<uint8_t> fromScript;
        std::string error;
        ASSERT_TRUE(rig::ParseKeys(script, fromScript, error)) << error;
        const SDL_Scancode sc = SDL_GetScancodeFromName(sdlName.c_str());
        ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN) << sdlName;
        uint8_t code = 0;
        bool extended = false;
        ASSERT_TRUE(rig::Set1ScanCode(sc, code, extended));
        std::vector<uint8_t> fromHost;
        // A script key is a press and a release: the scan code, then the same code with bit 7 set.
        // An extended key has E0h before both, so Up gives E0 48 E0 C8. The cast keeps both list
        // elements uint8_t, as the braced list needs one type.
        for (uint8_t c : {code, uint8_t(code | 0x80)}) {
            if (extended) fromHost.push_back(0xE0);
            fromHost.push_back(c);
        }
        EXPECT_EQ(fromHost, fromScript);
    }
    uint8_t code = 0;
    bool extended = false;
    // A key missing from the host table must be refused, not given a made-up code.
    EXPECT_FALSE(rig::Set1ScanCode(SDL_SCANCODE_PRINTSCREEN, code, extended));
}

}  // namespace
