// The sound set-up dialog on the text console, before the demo takes over the machine.
#pragma once
#include <stdint.h>

extern uint8_t MusicEnabled;
extern uint16_t DialogSampleRate;  // the dialog's chosen sample rate, 12000 unless answered
extern uint16_t OutputMode;        // always 1, Sound Blaster

void SoundDialog();
// The console's key test: a key in the BIOS buffer, or the second character of an extended
// key that the dialog has not read yet (the animation player ends on either).
bool ConsoleKeyPressed();
