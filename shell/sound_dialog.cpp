// The sound set-up dialog: one key press per question, no echo of digits, no confirmation.
#include "shell/sound_dialog.h"

#include "core/keys.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "sound/sound_output.h"

// Asks on the text console whether to play music and, only after a yes, for the sample rate, DMA
// channel and IRQ. The answers stay in globals: StartModule reads the switch, mode and rate, so
// the dialog must run before it. No question is repeated; an unexpected key keeps the value
// already set.
uint8_t MusicEnabled;
uint16_t DialogSampleRate;
uint16_t OutputMode;

namespace {
enum : uint16_t { DefaultDialogRate = 12000 };

char WaitKey() {
    // Polls with no time limit, so the dialog waits here until a key arrives.
    while (!ConsoleKeyPressed()) {
    }
    return ConsoleReadKey();
}
}  // namespace

void SoundDialog() {
    ConsoleWriteLine("Welcome to QUIB 2 - a 1994 intro by the QUIB crew");
    ConsoleWriteLine("");
    ConsoleWrite("Do you want soundblaster muzak (y/n)? ");
    OutputMode = 1;
    DialogSampleRate = DefaultDialogRate;
    // Music is off until a yes: any key but Y or y counts as no, though only N or n echoes "No".
    MusicEnabled = 0;
    char c = WaitKey();
    if (c == 'Y' || c == 'y') {
        MusicEnabled = 1;
        OutputMode = 1;
        ConsoleWriteLine("Yes");
    } else if (c == 'N' || c == 'n') {
        ConsoleWriteLine("No");
    }
    if (MusicEnabled == 0) return;

    ConsoleWriteLine("Sampling rate -> 1:8000, 2:12000, 3:16000, 4:20000");
    switch (WaitKey()) {
        case '1': DialogSampleRate = 8000; break;
        case '2': DialogSampleRate = 12000; break;
        case '3': DialogSampleRate = 16000; break;
        case '4': DialogSampleRate = 20000; break;
        default: break;
    }
    ConsoleWriteLine("Dma Channel -> 0:0, 1:1, 2:2, 3:3 (RET : Default)");
    c = WaitKey();
    // The digit's character code becomes the number, '3' - '0' = 3; any other key, not just
    // Return, leaves DmaChannel as it was.
    if (c >= '0' && c <= '3') DmaChannel = uint16_t(c - '0');
    ConsoleWriteLine("Soundblaster Irq -> 0:0, 1:1, 2:2, 3:3, 4:4, 5:5, 6:6, 7:7 (RET: Default)");
    c = WaitKey();
    if (c >= '0' && c <= '7') CardIrq = uint16_t(c - '0');
}
