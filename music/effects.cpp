// Notes and effects of one channel: the row tick (ChannelRow, RowEffects), the continuing
// ticks (ChannelTick) and the extended effects E0y..EFy.
//
// Every voice is kept inside the block it plays: the loop points of a new sample reach the
// voice only when they fit the block the voice is playing, otherwise they wait for the next
// note start; a restart on an older block is held to that block's length.
#include "music/mod_loader.h"
#include "music/replay.h"
#include "music/tables.h"

namespace {
enum : uint8_t {
    MaxVolume = 64,
    PeriodNotFound = PeriodRowLength,
    NoLoopBelowWords = 4,  // a repeat length of 1..3 words means no loop
};
enum : uint16_t {
    LowestPeriod = 113,
    HighestPeriod = 856,
    PeriodBits = 0x0FFF,
};

enum : uint8_t {
    FxArpeggio = 0x0,
    FxPortaUp = 0x1,
    FxPortaDown = 0x2,
    FxTonePorta = 0x3,
    FxVibrato = 0x4,
    FxTonePortaVolSlide = 0x5,
    FxVibratoVolSlide = 0x6,
    FxTremolo = 0x7,
    FxSampleOffset = 0x9,
    FxVolumeSlide = 0xA,
    FxPositionJump = 0xB,
    FxSetVolume = 0xC,
    FxPatternBreak = 0xD,
    FxExtended = 0xE,
    FxSetSpeed = 0xF,
};
enum : uint8_t {
    ExFinePortaUp = 0x1,
    ExFinePortaDown = 0x2,
    ExGlissando = 0x3,
    ExVibratoWave = 0x4,
    ExFinetune = 0x5,
    ExPatternLoop = 0x6,
    ExTremoloWave = 0x7,
    ExRetrigger = 0x9,
    ExFineVolumeUp = 0xA,
    ExFineVolumeDown = 0xB,
    ExNoteCut = 0xC,
    ExNoteDelay = 0xD,
    ExPatternDelay = 0xE,
    ExFunkSpeed = 0xF,
};

inline uint8_t EffectOf(const ModChannel& ch) { return uint8_t((ch.cellEffect >> 8) & 0x0F); }
inline uint8_t ParamOf(const ModChannel& ch) { return uint8_t(ch.cellEffect); }
inline uint8_t HighNibble(uint8_t v) { return uint8_t(v >> 4); }
inline uint8_t LowNibble(uint8_t v) { return uint8_t(v & 0x0F); }

// First entry of a PeriodTable row at or below the period, or PeriodNotFound.
uint8_t FindPeriod(uint8_t row, uint16_t period) {
    const uint16_t* entries = &PeriodTable[(row & 15u) * PeriodRowLength];
    for (uint8_t i = 0; i < PeriodRowLength; ++i)
        if (entries[i] <= period) return i;
    return PeriodNotFound;
}

// A cell stores its note as the period of finetune 0, whatever the sample's finetune: the
// note is found by its place in row 0, and the same place in the sample's own row gives the
// pitch it sounds at.
uint16_t NoteLookup(const ModChannel& ch, uint16_t cellPeriod) {
    uint8_t i = FindPeriod(0, cellPeriod);
    if (i == PeriodNotFound) i = PeriodRowLength - 1;
    return PeriodTable[ch.finetune * PeriodRowLength + i];
}

// The slide target, unlike the note, is searched in the sample's own row. Rows 8..15
// (finetunes -8..-1) lie below row 0 by up to a semitone: row 8 is row 0 moved one place on
// (907, 856, 808, ...). A finetune-0 period is therefore met one place further along such a
// row than in row 0, and the step back lands on the place the note lookup takes: the slide
// ends on the pitch the note itself would sound at (428 at finetune -8: 453 both ways).
uint16_t TargetLookup(const ModChannel& ch, uint16_t cellPeriod) {
    uint8_t i = FindPeriod(ch.finetune, cellPeriod);
    if (i == PeriodNotFound) i = PeriodRowLength - 1;
    if (ch.finetune >= 8 && i > 0) i = uint8_t(i - 1);
    return PeriodTable[ch.finetune * PeriodRowLength + i];
}

uint16_t GlissandoRound(const ModChannel& ch, uint16_t period) {
    uint8_t i = FindPeriod(ch.finetune, period);
    if (i == PeriodNotFound) i = PeriodRowLength - 1;
    return PeriodTable[ch.finetune * PeriodRowLength + i];
}

void Arpeggio(uint8_t c, uint8_t n) {
    const ModChannel& ch = ModChannels[c];
    const uint8_t i = FindPeriod(ch.finetune, ch.period);
    if (i == PeriodNotFound) return;
    // Counting on past the last row would leave the table: the step stays.
    const uint16_t at = uint16_t(ch.finetune * PeriodRowLength + i + n);
    if (at >= PeriodTableLength) return;
    SetVoiceStep(MixVoices[c], PeriodTable[at]);
}

void PortamentoUp(uint8_t c, uint8_t param) {
    ModChannel& ch = ModChannels[c];
    const uint8_t amount = uint8_t(param & SlideMask);
    SlideMask = 0xFF;
    ch.period = uint16_t(ch.period - amount);
    if ((ch.period & PeriodBits) < LowestPeriod) ch.period = uint16_t((ch.period & ~PeriodBits) | LowestPeriod);
    SetVoiceStep(MixVoices[c], uint16_t(ch.period & PeriodBits));
}

void PortamentoDown(uint8_t c, uint8_t param) {
    ModChannel& ch = ModChannels[c];
    const uint8_t amount = uint8_t(param & SlideMask);
    SlideMask = 0xFF;
    ch.period = uint16_t(ch.period + amount);
    if ((ch.period & PeriodBits) >= HighestPeriod) ch.period = uint16_t((ch.period & ~PeriodBits) | HighestPeriod);
    SetVoiceStep(MixVoices[c], uint16_t(ch.period & PeriodBits));
}

void SlideStep(uint8_t c) {
    ModChannel& ch = ModChannels[c];
    if (ch.portaTarget == 0) return;
    if (ch.portaDirection == 0) {
        ch.period = uint16_t(ch.period + ch.portaSpeed);
        if (int16_t(ch.period) >= int16_t(ch.portaTarget)) {
            ch.period = ch.portaTarget;
            ch.portaTarget = 0;
        }
    } else {
        ch.period = uint16_t(ch.period - ch.portaSpeed);
        if (int16_t(ch.period) <= int16_t(ch.portaTarget)) {
            ch.period = ch.portaTarget;
            ch.portaTarget = 0;
        }
    }
    if (LowNibble(ch.glissFunk) != 0)
        SetVoiceStep(MixVoices[c], GlissandoRound(ch, ch.period));
    else
        SetVoiceStep(c);
}

uint8_t WaveValue(uint8_t waveform, uint8_t index, uint8_t rampPos) {
    switch (waveform & 3) {
        case 0: return VibratoTable[index];
        case 1: return uint8_t((rampPos & 0x80) ? 255 - index * 8 : index * 8);
        default: return 255;
    }
}

void VibratoStep(uint8_t c) {
    ModChannel& ch = ModChannels[c];
    const uint8_t index = uint8_t((ch.vibratoPos >> 2) & 31);
    const uint8_t w = WaveValue(ch.waveControl, index, ch.vibratoPos);
    const uint16_t delta = uint16_t(w * LowNibble(ch.vibratoCmd) / 128);
    const uint16_t p = (ch.vibratoPos & 0x80) ? uint16_t(ch.period - delta) : uint16_t(ch.period + delta);
    SetVoiceStep(MixVoices[c], p);
    ch.vibratoPos = uint8_t(ch.vibratoPos + HighNibble(ch.vibratoCmd) * 4);
}

void TremoloStep(uint8_t c) {
    ModChannel& ch = ModChannels[c];
    const uint8_t index = uint8_t((ch.tremoloPos >> 2) & 31);
    // The ramp's direction follows the vibrato position.
    const uint8_t w = WaveValue(uint8_t(ch.waveControl >> 4), index, ch.vibratoPos);
    const int16_t delta = int16_t(w * LowNibble(ch.tremoloCmd) / 64);
    int16_t level = (ch.tremoloPos & 0x80) ? int16_t(ch.channelVolume - delta) : int16_t(ch.channelVolume + delta);
    if (level < 0) level = 0;
    if (level > MaxVolume) level = MaxVolume;
    UpdateVoiceVolume(c, uint8_t(level));
    ch.tremoloPos = uint8_t(ch.tremoloPos + HighNibble(ch.tremoloCmd) * 4);
}

void RaiseVolume(uint8_t c, uint8_t by) {
    ModChannel& ch = ModChannels[c];
    const uint16_t v = uint16_t(ch.channelVolume + by);
    ch.channelVolume = uint8_t(v > MaxVolume ? MaxVolume : v);
    UpdateVoiceVolume(c, ch.channelVolume);
}

void LowerVolume(uint8_t c, uint8_t by) {
    ModChannel& ch = ModChannels[c];
    ch.channelVolume = uint8_t(ch.channelVolume > by ? ch.channelVolume - by : 0);
    UpdateVoiceVolume(c, ch.channelVolume);
}

void VolumeSlide(uint8_t c, uint8_t param) {
    if (HighNibble(param) != 0)
        RaiseVolume(c, HighNibble(param));
    else
        LowerVolume(c, LowNibble(param));
}

void PatternLoop(uint8_t c, uint8_t y) {
    ModChannel& ch = ModChannels[c];
    if (y == 0) {
        ch.loopRow = uint8_t(RowOffset / Song.rowSize);
        return;
    }
    if (ch.loopCount == 0) {
        ch.loopCount = y;
    } else {
        ch.loopCount = uint8_t(ch.loopCount - 1);
        if (ch.loopCount == 0) return;
    }
    BreakRow = ch.loopRow;
    LoopJump = 1;
}

// The sample change of a cell: channel fields, volume, and the loop points (see the top).
void ChangeSample(uint8_t c, uint8_t s) {
    ModChannel& ch = ModChannels[c];
    MixVoice& voice = MixVoices[c];
    ch.sampleNumber = s;
    ch.sampleBlock = SampleBlocks[s - 1];
    ch.sampleWords = SampleField16(s, SampleLengthField);
    ch.finetune = uint8_t(SampleField8(s, SampleFinetuneField) & 15);
    const uint8_t volume = SampleField8(s, SampleVolumeField);
    ch.channelVolume = volume > MaxVolume ? uint8_t(MaxVolume) : volume;
    UpdateVoiceVolume(c, ch.channelVolume);
    const uint16_t repeatLength = SampleField16(s, SampleRepeatLengthField);
    if (repeatLength >= NoLoopBelowWords) {
        const uint16_t start = SampleField16(s, SampleRepeatStartField);
        ch.repeatStart = uint16_t(2 * start);
        ch.repeatWords = repeatLength;
        // Three bytes short of the loop's last byte, so each pass plays 2 x words - 3 bytes
        // rather than 2 x words: the mixer tests the end before it reads a byte, and this
        // replay's loops have always wrapped there. A looped note's timbre and the length
        // of each pass depend on it, so the formula stays; RestartVoice uses the same.
        ch.loopEndValue = uint16_t(2 * start + 2 * repeatLength - 3);
    } else {
        ch.repeatStart = 0;
        ch.repeatWords = ch.sampleWords;
        ch.loopEndValue = 0;
    }
    if (voice.sampleSegment == 0 || ch.loopEndValue <= uint32_t(2) * ch.playingWords) {
        voice.loopStart = ch.repeatStart;
        voice.loopEnd = ch.loopEndValue;
    }
}

void StartNote(uint8_t c) {
    ModChannel& ch = ModChannels[c];
    MixVoice& voice = MixVoices[c];
    if (ch.waveControl & 0x04) ch.vibratoPos = 0;
    if (ch.waveControl & 0x40) ch.tremoloPos = 0;
    voice.sampleSegment = ch.sampleBlock;
    voice.position = 0;
    voice.end = uint16_t(2 * ch.sampleWords);
    voice.loopStart = ch.repeatStart;
    voice.loopEnd = ch.loopEndValue;
    ch.playingWords = ch.sampleWords;
    SetVoiceStep(c);
}
}  // namespace

void UpdateVoiceVolume(uint8_t c, uint8_t level) {
    VolumeLevel[c] = level;
    MixVoices[c].volume = int8_t((level * ModChannels[c].gain) >> 8);
}

void FunkStep(uint8_t c) {
    ModChannel& ch = ModChannels[c];
    const uint8_t speed = HighNibble(ch.glissFunk);
    if (speed == 0) return;
    // The counter runs 0..127 and starts over. In the trackers this effect comes from,
    // each overflow inverts one byte of the sample's loop ("invert loop"); this replay keeps
    // the counter and its reset, as the channel record has always carried them, but never
    // writes sample data, so the effect is silent.
    ch.funkCounter = uint8_t(ch.funkCounter + FunkTable[speed]);
    if (ch.funkCounter & 0x80) ch.funkCounter = 0;
}

void RestartVoice(uint8_t c) {
    ModChannel& ch = ModChannels[c];
    MixVoice& voice = MixVoices[c];
    uint16_t end = uint16_t(2 * ch.sampleWords);
    bool loopFits = true;
    if (voice.sampleSegment != ch.sampleBlock) {
        // A sample number without a note left the voice on an earlier sample's block.
        const uint32_t limit = uint32_t(2) * ch.playingWords;
        if (end > limit) end = uint16_t(limit);
        loopFits = ch.loopEndValue <= limit;
    }
    voice.position = 0;
    voice.end = end;
    // A sample without a loop ends after a restart, as after a note start.
    if (loopFits) {
        voice.loopStart = ch.repeatStart;
        voice.loopEnd = ch.loopEndValue;
    }
}

void ChannelRow(uint8_t c, uint16_t cellNote, uint16_t cellEffect) {
    ModChannel& ch = ModChannels[c];
    if (ch.cellNote == 0 && ch.cellEffect == 0) SetVoiceStep(c);
    ch.cellNote = cellNote;
    ch.cellEffect = cellEffect;

    const uint8_t sample = uint8_t(((cellNote >> 8) & 0xF0) | (cellEffect >> 12));
    // Numbers beyond the module's samples name no sample: the cell changes none.
    if (sample != 0 && sample <= Song.sampleCount) ChangeSample(c, sample);

    const uint16_t cellPeriod = uint16_t(cellNote & PeriodBits);
    const uint8_t effect = EffectOf(ch);
    const uint8_t param = ParamOf(ch);
    if (cellPeriod != 0) {
        bool start = true;
        if (effect == FxExtended && HighNibble(param) == ExFinetune) {
            ch.finetune = LowNibble(param);
        } else if (effect == FxTonePorta || effect == FxTonePortaVolSlide) {
            const uint16_t target = TargetLookup(ch, cellPeriod);
            ch.portaDirection = 0;
            if (target == ch.period) {
                ch.portaTarget = 0;
            } else if (target > ch.period) {
                ch.portaTarget = target;
            } else {
                ch.portaTarget = target;
                ch.portaDirection = 1;
            }
            start = false;
        }
        if (start) {
            ch.period = NoteLookup(ch, cellPeriod);
            if (!(effect == FxExtended && HighNibble(param) == ExNoteDelay)) StartNote(c);
        }
    }
    RowEffects(c);
}

void RowEffects(uint8_t c) {
    FunkStep(c);
    ModChannel& ch = ModChannels[c];
    MixVoice& voice = MixVoices[c];
    const uint8_t param = ParamOf(ch);
    switch (EffectOf(ch)) {
        case FxSampleOffset: {
            if (param != 0) ch.offsetMemory = param;
            const uint16_t offset = uint16_t(ch.offsetMemory << 8);
            if (offset < voice.end)
                voice.position = offset;
            else
                voice.end = voice.position;
            break;
        }
        case FxPositionJump:
            OrderPos = uint8_t(param - 1);
            BreakRow = 0;
            PositionJump = 1;
            break;
        case FxSetVolume:
            ch.channelVolume = param > MaxVolume ? uint8_t(MaxVolume) : param;
            UpdateVoiceVolume(c, ch.channelVolume);
            break;
        case FxPatternBreak: {
            uint8_t row = uint8_t(HighNibble(param) * 10 + LowNibble(param));
            if (row > 63) row = 0;
            BreakRow = row;
            PositionJump = 1;
            break;
        }
        case FxExtended: ExtendedEffects(c); break;
        case FxSetSpeed:
            if (param >= 1 && param <= 31) {
                TickCounter = 0;
                Speed = param;
            }
            break;
        default: SetVoiceStep(c); break;
    }
}

void ChannelTick(uint8_t c) {
    FunkStep(c);
    ModChannel& ch = ModChannels[c];
    const uint8_t effect = EffectOf(ch);
    const uint8_t param = ParamOf(ch);
    if (effect == 0 && param == 0) {
        SetVoiceStep(c);
        return;
    }
    switch (effect) {
        case FxArpeggio:
            switch (TickCounter % 3) {
                case 0: SetVoiceStep(c); break;
                case 1: Arpeggio(c, HighNibble(param)); break;
                default: Arpeggio(c, LowNibble(param)); break;
            }
            break;
        case FxPortaUp: PortamentoUp(c, param); break;
        case FxPortaDown: PortamentoDown(c, param); break;
        case FxTonePorta:
            if (param != 0) ch.portaSpeed = param;
            SlideStep(c);
            break;
        case FxVibrato:
            if (LowNibble(param) != 0) ch.vibratoCmd = uint8_t((ch.vibratoCmd & 0xF0) | LowNibble(param));
            if (HighNibble(param) != 0) ch.vibratoCmd = uint8_t((ch.vibratoCmd & 0x0F) | (param & 0xF0));
            VibratoStep(c);
            break;
        case FxTonePortaVolSlide:
            SlideStep(c);
            VolumeSlide(c, param);
            break;
        case FxVibratoVolSlide:
            VibratoStep(c);
            VolumeSlide(c, param);
            break;
        case FxTremolo:
            SetVoiceStep(c);
            if (LowNibble(param) != 0) ch.tremoloCmd = uint8_t((ch.tremoloCmd & 0xF0) | LowNibble(param));
            if (HighNibble(param) != 0) ch.tremoloCmd = uint8_t((ch.tremoloCmd & 0x0F) | (param & 0xF0));
            TremoloStep(c);
            break;
        case FxVolumeSlide:
            SetVoiceStep(c);
            VolumeSlide(c, param);
            break;
        case FxExtended: ExtendedEffects(c); break;
        default: SetVoiceStep(c); break;
    }
}

void ExtendedEffects(uint8_t c) {
    ModChannel& ch = ModChannels[c];
    MixVoice& voice = MixVoices[c];
    const uint8_t param = ParamOf(ch);
    const uint8_t y = LowNibble(param);
    const bool rowTick = TickCounter == 0;
    switch (HighNibble(param)) {
        case ExFinePortaUp:
            if (rowTick) {
                SlideMask = 0x0F;
                PortamentoUp(c, param);
            }
            break;
        case ExFinePortaDown:
            if (rowTick) {
                SlideMask = 0x0F;
                PortamentoDown(c, param);
            }
            break;
        case ExGlissando: ch.glissFunk = uint8_t((ch.glissFunk & 0xF0) | y); break;
        case ExVibratoWave: ch.waveControl = uint8_t((ch.waveControl & 0xF0) | y); break;
        case ExFinetune: ch.finetune = y; break;
        case ExPatternLoop:
            if (rowTick) PatternLoop(c, y);
            break;
        case ExTremoloWave: ch.waveControl = uint8_t((ch.waveControl & 0x0F) | (y << 4)); break;
        case ExRetrigger:
            if (y != 0 && TickCounter % y == 0) RestartVoice(c);
            break;
        case ExFineVolumeUp:
            if (rowTick) RaiseVolume(c, y);
            break;
        case ExFineVolumeDown:
            if (rowTick) LowerVolume(c, y);
            break;
        case ExNoteCut:
            if (TickCounter == y) {
                ch.channelVolume = 0;
                UpdateVoiceVolume(c, 0);
            }
            break;
        case ExNoteDelay:
            if (TickCounter == y && ch.cellNote != 0) {
                voice.sampleSegment = ch.sampleBlock;
                ch.playingWords = ch.sampleWords;
                SetVoiceStep(c);
                RestartVoice(c);
            }
            break;
        case ExPatternDelay:
            if (rowTick && DelayCount == 0) DelayRequest = uint8_t(y + 1);
            break;
        case ExFunkSpeed:
            if (rowTick) {
                ch.glissFunk = uint8_t((ch.glissFunk & 0x0F) | (y << 4));
                if (y != 0) FunkStep(c);
            }
            break;
        default: break;  // E0y filter, E8y: nothing
    }
}
