// The sound set-up dialog on the text console, before the demo takes over the machine.
#pragma once
#include <stdint.h>

extern uint8_t MusicEnabled;
extern uint16_t DialogSampleRate;  // the dialog's chosen sample rate, 12000 unless answered
extern uint16_t OutputMode;        // always 1, Sound Blaster

void SoundDialog();  // one key per question, read through ConsoleReadKey (core/keys.h)
