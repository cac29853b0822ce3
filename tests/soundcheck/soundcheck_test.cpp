// The card's sound against the host build, sample for sample.
//
// quib2.exe runs in the rig with music at 20,000 Hz. Its port trace gives the DMA count that
// every MixPump call read (flip-flop reset, then the low and the high byte of channel 1's
// count port). The host build of the same shell, loader, replay and mixer then starts the
// same module out of the same file and, before each of its MixPump calls, puts the count the
// DOS build read into its own DMA channel, so that its pump cuts the stream into the same
// pieces: the mixer's running remainder restarts in every piece, and another cut changes
// bytes by one at the seams. Every byte the card played after it had been written must equal
// that stream.
//
// Tracing every port read makes the rig about twice as slow, so the trace runs in two
// windows: the first 18 s (the pre-fill, the picture show, the star field), and from the
// start of the third part program to the end of the first module (its pumps, the fade-out,
// the wait for one pass of the ring). Between them the host mixes the same number of samples
// in pieces of its own. The replay and the voices do not depend on the cut, only the output
// bytes do, so the stream is in step again as soon as a traced pump shows where the DOS
// build's write position stands; the bytes mixed in the gap are not compared.
//
// The second module gets a run of its own, traced from the first one's fade-out to 20 s
// after its start, with no Esc that would shorten the animation or the credits under it. Its
// channel records keep what the first module left in them, so the host build plays the first
// module (in pieces of its own) before it starts the second.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "container/container_map.h"
#include "music/music_control.h"
#include "music/replay.h"
#include "platform/host/host_machine.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"
#include "rig/rig.h"
#include "rig/trace_lines.h"
#include "shell/shell.h"
#include "shell/sound_dialog.h"
#include "sound/mixer.h"
#include "sound/ring.h"
#include "sound/sound_output.h"

namespace {

using pc::Nanos;
constexpr Nanos kSecond = pc::kNanosPerSecond;
constexpr Nanos kNever = ~Nanos(0);
constexpr uint16_t kRate = 20000;                // the dialog's answer 4
constexpr uint16_t kDsp = 0x22C;                 // the rig's card at 220h
constexpr uint16_t kChannel = 1;                 // the dialog's default DMA channel
constexpr uint32_t kPass = 0x10000;              // one DMA pass over the ring
constexpr uint16_t kLastOffset = 0xFFFF;         // TransferLength: the count at the pass's start
constexpr uint32_t kLead = kPass - RingMargin;   // a pump leaves the stream this far ahead of the card
constexpr uint16_t kFadeSteps = 127;             // FadeOutMusic: 254 down to 0, 2 a retrace
constexpr uint16_t kFullGain = 254;              // DefaultGain of a 4-channel module
constexpr Nanos kFirstWindowEnd = 18 * kSecond;  // its pumps' bytes are played until about 21 s
constexpr Nanos kSecondModuleWindow = 20 * kSecond;  // of the second module, from its start
constexpr Nanos kLastEscForSecondModule = 102 * kSecond;  // the third part program runs then
const std::string kDemo = std::string(QUIB_OUT_DIR) + "/quib2.exe";

struct CountRead {
    Nanos at, lowAt, highAt;  // flip-flop reset, low byte, high byte
    uint16_t count;
    bool timerPump;  // right after a timer interrupt was taken: MixTimerHandler's pump
};
struct Retrace {
    Nanos at;          // a main-line WaitRetrace saw the retrace begin
    Nanos nextPollAt;  // the status poll after it: the fade's gain step lies in between
};

// The facts of the trace that the check needs, gathered line by line as the rig writes them
// (a whole trace of port reads would take gigabytes).
class TraceFacts : public rig::TraceLines {
public:
    std::vector<CountRead> reads;
    std::vector<Nanos> exits;        // a program ended
    std::vector<Retrace> retraces;   // every main-line retrace wait seen (none inside interrupts)
    Nanos transferStart = kNever;    // the module's first 14h FFh FFh: the card plays the ring
    Nanos prefillEnd = kNever;       // the 50 Hz timer rate after it: the pre-fill is done
    Nanos halt = kNever;             // the DSP's first D0h after that: MusicStop

    // Tracing stops or starts: nothing half-seen carries over.
    void Break() {
        readStep_ = 0;
        lastWasTimerIrq_ = false;
        sawRetraceClear_ = false;
    }

protected:
    void OnLine(const std::string& line) override { Line(line); }

private:
    static uint32_t Number(std::string_view text, int base) {
        uint32_t v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v, base);
        return v;
    }

    void Line(std::string_view line) {
        std::string_view f[4];
        for (int i = 0; i < 4 && !line.empty(); ++i) {
            const size_t space = line.find(' ');
            f[i] = line.substr(0, space);
            line = space == line.npos ? std::string_view() : line.substr(space + 1);
        }
        Nanos at = 0;
        std::from_chars(f[0].data(), f[0].data() + f[0].size(), at);
        const bool afterTimerIrq = lastWasTimerIrq_;
        lastWasTimerIrq_ = false;
        if (f[1] == "irq") {
            lastWasTimerIrq_ = f[2] == "08";
        } else if (f[1] == "stage") {
            if (f[2] == "exit") {
                exits.push_back(at);
                sawRetraceClear_ = false;
            }
        } else if (f[1] == "out") {
            const uint32_t port = Number(f[2], 16), value = Number(f[3], 16);
            readStep_ = 0;
            if (port == DmaFlipFlopReset) {
                read_ = {at, 0, 0, 0, afterTimerIrq};
                readStep_ = 1;
            } else if (port == kDsp) {
                Dsp(at, uint8_t(value));
            } else if (port == PitControl && value == PitCh0LoHiMode3 && transferStart != kNever &&
                       prefillEnd == kNever) {
                prefillEnd = at;
            }
        } else if (f[1] == "in") {
            const uint32_t port = Number(f[2], 16), value = Number(f[3], 16);
            if (port == DmaCountPort(kChannel) && readStep_ == 1) {
                read_.lowAt = at;
                read_.count = uint16_t(value);
                readStep_ = 2;
                return;
            }
            if (port == DmaCountPort(kChannel) && readStep_ == 2) {
                read_.highAt = at;
                read_.count = uint16_t(read_.count | value << 8);
                reads.push_back(read_);
            }
            readStep_ = 0;
            if (port == VgaInputStatus1) Status(at, uint8_t(value));
        }
    }

    void Dsp(Nanos at, uint8_t value) {
        dsp_[0] = dsp_[1];
        dsp_[1] = dsp_[2];
        dsp_[2] = value;
        if (transferStart == kNever && dsp_[0] == 0x14 && dsp_[1] == 0xFF && dsp_[2] == 0xFF) transferStart = at;
        // A halt before the pre-fill's end stops a module that began before the trace did (its
        // interrupt handler starts every pass with 14h FFh FFh too): the next start is ours.
        if (value == 0xD0 && prefillEnd == kNever) transferStart = kNever;
        if (halt == kNever && prefillEnd != kNever && value == 0xD0) halt = at;
    }

    // WaitRetrace returns on the first read with the retrace bit set after one without it.
    void Status(Nanos at, uint8_t value) {
        if (!retraces.empty() && retraces.back().nextPollAt == kNever) retraces.back().nextPollAt = at;
        const bool retrace = value & 0x08;
        if (retrace && sawRetraceClear_) retraces.push_back({at, kNever});
        sawRetraceClear_ = !retrace;
    }

    CountRead read_{};
    int readStep_ = 0;
    bool lastWasTimerIrq_ = false;
    bool sawRetraceClear_ = false;
    uint8_t dsp_[3] = {};
};

std::string Hex2(uint8_t v) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[v >> 4], digits[v & 15]};
}

enum class Module { kFirst, kSecond };

// What the rig gives: the trace's facts, the card's samples of the module, and when the
// trace's windows began and ended.
struct CardRun {
    rig::RunResult result;
    TraceFacts facts;
    std::vector<pc::SoundBlaster::PlayedSample> played;  // from the module's first 14h to its end
    std::vector<pc::SoundBlaster::PlayedSample> before;  // the second module: all the card played before it
    Nanos secondWindowAt = kNever;  // the first module: the third part program began
    Nanos windowEnd = kNever;       // the second module: the trace stopped
};

// The first module is traced over its first 18 s and from the third part program to its
// halt. The second module is traced from the end of the third part program (the first one's
// fade-out, then its start) to kSecondModuleWindow after its transfer began; its own fade-out
// takes the same path as the first one's.
void RunCard(CardRun& run, Module module) {
    rig::RigOptions options;
    options.program = kDemo;
    std::string error;
    rig::KeyEvent dialog;
    ASSERT_TRUE(rig::ParseKeys("y4~~", dialog.codes, error)) << error;
    options.keys.push_back(dialog);
    // Esc ends the star field and the glow trails; the part programs run their own time. The
    // second module's window needs the animation and the credits at their full length (an
    // Esc in the credits would start its fade-out), so its run has no Esc after the glow.
    std::vector<uint8_t> esc;
    ASSERT_TRUE(rig::ParseKeys("<esc>", esc, error)) << error;
    if (module == Module::kFirst) {
        options.repeatCodes = esc;
        options.repeatEvery = options.repeatFrom = 3 * kSecond;
    } else {
        for (Nanos at = 3 * kSecond; at <= kLastEscForSecondModule; at += 3 * kSecond)
            options.keys.push_back({rig::KeyEvent::Clock::kTime, at, esc});
    }
    // The first module stops at about 112 s; the second one's window ends about 20 s later.
    options.timeLimit = (module == Module::kFirst ? 118 : 150) * kSecond;
    options.traceMask = rig::kTraceOut | rig::kTraceIn | rig::kTraceIrq | rig::kTraceStage;
    rig::Rig rig(options);
    std::ostream out(&run.facts);
    rig.trace = module == Module::kFirst ? &out : nullptr;
    uint16_t demoPsp = 0;
    int children = 0;
    bool inChild = false;
    bool windowDone = false;
    rig.onFrame = [&](const pc::VgaFrame&) {
        pc::Machine& m = rig.Machine();
        const uint16_t psp = m.dos.CurrentPsp();
        if (demoPsp == 0) demoPsp = psp;
        if (psp != demoPsp && !inChild) ++children;
        inChild = psp != demoPsp;
        bool want;
        if (module == Module::kFirst) {
            want = (m.Now() < kFirstWindowEnd || children >= 3) && run.facts.halt == kNever;
        } else {
            const Nanos start = run.facts.transferStart;
            want = !windowDone && children >= 3 && !inChild &&
                   (start == kNever || m.Now() < start + kSecondModuleWindow);
            if (!want && rig.trace && children >= 3) {
                windowDone = true;
                run.windowEnd = m.Now();
            }
        }
        if (want == (rig.trace != nullptr)) return;
        run.facts.Break();
        rig.trace = want ? &out : nullptr;
        if (want && module == Module::kFirst && run.secondWindowAt == kNever) run.secondWindowAt = m.Now();
    };
    run.result = rig.Run();
    rig.trace = nullptr;
    const Nanos end = module == Module::kFirst ? run.facts.halt : run.windowEnd;
    for (const auto& s : rig.Machine().sb.Played()) {
        if (s.at_ns >= run.facts.transferStart && s.at_ns < end) run.played.push_back(s);
        if (module == Module::kSecond && s.at_ns < run.facts.transferStart) run.before.push_back(s);
    }
}

// The host build's stream: the same start as the shell's, then one MixPump per count read.
class HostStream {
public:
    struct Piece {
        uint32_t begin, end;  // stream indices; ring offset = index mod 65,536
        Nanos from, by;       // the DOS build wrote these bytes between these rig times
        bool known;           // false: mixed in pieces of the host's own (a trace gap)
    };
    std::vector<uint8_t> bytes;
    std::vector<Piece> pieces;

    // The second module as the demo starts it: after the first one has mixed `firstLength`
    // bytes, faded to nothing and stopped. The channel records keep what the first module
    // left in them (vibrato, tremolo, effect memories), and that part of the replay does
    // not depend on how the stream was cut, so the host mixes the first module in pieces
    // of its own.
    bool StartAfterFirst(uint32_t firstLength, std::string& error) {
        if (!Start(FirstModuleOffset, error)) return false;
        MixTo(firstLength);
        SetFadeGain(0);
        MusicStop();
        DosFree(MusicBlock);
        bytes.clear();
        pieces.clear();
        taken_ = 0;
        return StartModule(SecondModuleOffset, error);
    }

    // The demo's start: the music unit's defaults, then StartModule.
    bool Start(ContainerOffset module, std::string& error) {
        pc::MachineConfig config;
        config.driveC = QUIB_OUT_DIR;
        config.soundBlaster.present = false;  // nothing moves the count but this replay
        plat::host::Reset(config);
        plat::DisableInterrupts();  // the pump runs only when the replay calls it
        ModulesInit();
        MusicEnabled = 1;
        OutputMode = 1;
        DialogSampleRate = kRate;
        return StartModule(module, error);
    }
    // StartModule as the demo calls it: the loader, MusicStart, the pre-fill.
    bool StartModule(ContainerOffset module, std::string& error) {
        try {
            ::StartModule(ContainerFileName, module);
        } catch (const plat::host::ProgramExit& e) {
            error = "the host build ended with code " + std::to_string(e.code);
            return false;
        }
        if (RingBlock.off != 0 || RingWritePos == 0) {
            error = "the ring was not placed or not pre-filled";
            return false;
        }
        return true;
    }
    void Pump(uint16_t count) {
        plat::Out8(DmaSingleMask, uint8_t(DmaMaskSet + kChannel));
        plat::Out8(DmaFlipFlopReset, 0);
        plat::Out8(DmaCountPort(kChannel), uint8_t(count));
        plat::Out8(DmaCountPort(kChannel), uint8_t(count >> 8));
        MixPump();
    }
    void SetFadeGain(uint16_t gain) {
        if (FadeGain == gain) return;
        FadeGain = gain;
        ApplyFadeGain();
    }
    // The ring bytes mixed since the last call, as one piece.
    void Take(Nanos from, Nanos by, bool known) {
        const uint32_t begin = uint32_t(bytes.size());
        const uint8_t* ring = plat::host::Machine().Ram() + (uint32_t(RingBlock.seg) << 4);
        for (uint16_t i = taken_; i != RingWritePos; ++i) bytes.push_back(ring[i]);
        taken_ = RingWritePos;
        if (bytes.size() > begin) pieces.push_back({begin, uint32_t(bytes.size()), from, by, known});
    }
    // Mixes on to `length` in pieces of the host's own (the pump finds what a count allows).
    void MixTo(uint32_t length) {
        while (bytes.size() < length) {
            const uint16_t n = uint16_t(std::min<size_t>(length - bytes.size(), 30000));
            Pump(uint16_t(TransferLength - RingWritePos - n - RingMargin));
            Take(0, kNever, false);
        }
    }
    const Piece* PieceOf(uint32_t index) const {
        auto it = std::upper_bound(pieces.begin(), pieces.end(), index,
                                   [](uint32_t i, const Piece& p) { return i < p.begin; });
        if (it == pieces.begin()) return nullptr;
        --it;
        return index < it->end ? &*it : nullptr;
    }

private:
    uint16_t taken_ = 0;
};


using Card = std::vector<pc::SoundBlaster::PlayedSample>;

// A port read at t finds the DMA transfers of time t done.
uint32_t PlayedBy(const Card& card, Nanos t) {
    return uint32_t(std::upper_bound(card.begin(), card.end(), t,
                                     [](Nanos at, const auto& s) { return at < s.at_ns; }) -
                    card.begin());
}

// After a pump the DOS build's write position lies a margin short of the play position, a
// pass less a margin ahead of the card: the length of the stream it has mixed by then.
uint32_t StreamLengthAfterPump(const Card& card, const CountRead& pump) {
    const uint32_t played = PlayedBy(card, pump.at);
    return uint32_t(played + kLead + int16_t(uint16_t(kLastOffset - pump.count) - played));
}

// The count reads of the module, after its transfer began and before `end`.
std::vector<CountRead> ReadsBefore(const TraceFacts& facts, Nanos end) {
    std::vector<CountRead> reads;
    for (const CountRead& r : facts.reads)
        if (r.at > facts.transferStart && r.at < end) reads.push_back(r);
    return reads;
}

// The rig's DMA count against its card: each byte read says how many samples have been
// played, modulo one pass.
void ExpectCountsFollowTheCard(const Card& card, const std::vector<CountRead>& reads) {
    int wrong = 0;
    std::string first;
    for (const CountRead& r : reads) {
        const uint16_t low = uint16_t(kLastOffset - PlayedBy(card, r.lowAt));
        const uint16_t high = uint16_t(kLastOffset - PlayedBy(card, r.highAt));
        const uint16_t want = uint16_t((high & 0xFF00) | (low & 0x00FF));
        if (r.count != want && wrong++ == 0)
            first = "at " + std::to_string(r.at) + " ns the count read " + std::to_string(r.count) +
                    " after " + std::to_string(PlayedBy(card, r.lowAt)) + " samples played";
    }
    EXPECT_EQ(wrong, 0) << "count reads that disagree with the card's samples; the first " << first;
}

// Card against host: every sample whose byte had been written when it was played is the new
// byte; one whose byte was not yet rewritten is the byte of the pass before.
enum Verdict : uint8_t { kSkipped, kNew, kOld };
struct Comparison {
    std::vector<uint8_t> verdict;
    uint32_t compared = 0, previousPass = 0, wrong = 0;
    std::string mismatches;
};
template <typename OnCompared>
Comparison CompareWithHost(const Card& card, const HostStream& host, OnCompared onCompared) {
    Comparison c;
    c.verdict.assign(card.size(), kSkipped);
    for (uint32_t n = 0; n < card.size(); ++n) {
        const Nanos at = card[n].at_ns;
        const HostStream::Piece* p = host.PieceOf(n);
        uint32_t index = n;
        if (p && p->known && p->by <= at) {
            c.verdict[n] = kNew;
        } else if ((!p || p->from > at) && n >= kPass) {
            const HostStream::Piece* q = host.PieceOf(n - kPass);
            if (!q || !q->known || q->by > at) continue;
            c.verdict[n] = kOld;
            ++c.previousPass;
            index = n - kPass;
            p = q;
        } else {
            continue;
        }
        ++c.compared;
        onCompared(*p);
        if (card[n].value != host.bytes[index] && c.wrong++ < 10)
            c.mismatches += "\n  sample " + std::to_string(n) + " at " + std::to_string(at) + " ns: card " +
                            Hex2(card[n].value) + ", host " + Hex2(host.bytes[index]) + " (stream index " +
                            std::to_string(index) + ", written " + std::to_string(p->from) + ".." +
                            std::to_string(p->by) + " ns)";
    }
    return c;
}

// The check has teeth: one piece per tick, as modrender cuts the stream, gives the same music
// but other bytes at the seams of the DOS build's pieces. Counts the new samples, of pieces
// written before `before`, that differ.
uint32_t DifferFromOnePiecePerTick(const Card& card, const Comparison& c, const HostStream& host,
                                   ContainerOffset module, Nanos before, std::string& error) {
    HostStream ticks;
    if (!ticks.Start(module, error)) return 0;
    ticks.Take(0, 0, true);
    uint32_t differ = 0;
    for (uint32_t n = 0; n < card.size(); ++n) {
        if (c.verdict[n] != kNew || host.PieceOf(n)->from >= before) continue;
        while (ticks.bytes.size() <= n) {
            MixChunk(TickSamplesLeft);
            TickAdvance();
            ticks.Take(0, 0, true);
        }
        if (ticks.bytes[n] != card[n].value) ++differ;
    }
    return differ;
}

TEST(SoundCheck, CardPlaysWhatTheHostBuildMixesInTheSamePieces) {
    ASSERT_TRUE(std::filesystem::exists(kDemo)) << kDemo << " is missing: build and pack the demo first";
    CardRun run;
    RunCard(run, Module::kFirst);
    const TraceFacts& facts = run.facts;
    ASSERT_NE(facts.transferStart, kNever) << "the card was never started";
    ASSERT_NE(facts.prefillEnd, kNever) << "the timer was never set to 50 Hz after the start";
    ASSERT_NE(facts.halt, kNever) << "the first module did not stop within the run: "
                                  << rig::RunEndName(run.result.end) << " " << run.result.detail;
    ASSERT_NE(run.secondWindowAt, kNever) << "the third part program never started";
    const Card& card = run.played;

    const std::vector<CountRead> reads = ReadsBefore(facts, facts.halt);
    ASSERT_FALSE(reads.empty());
    ExpectCountsFollowTheCard(card, reads);

    // The fade-out: 127 retraces after the last part program's end, each lowering the gain
    // by 2; then the shell's own count reads (not pumps) until the ring has played round.
    Nanos fadeFrom = kNever;
    for (Nanos e : facts.exits)
        if (e < facts.halt) fadeFrom = e;
    ASSERT_NE(fadeFrom, kNever) << "no part program ended before the module stopped";
    std::vector<Retrace> steps;
    for (const Retrace& r : facts.retraces)
        if (r.at > fadeFrom && steps.size() <= kFadeSteps) steps.push_back(r);
    ASSERT_EQ(steps.size(), size_t(kFadeSteps) + 1) << "the fade's retrace waits are missing";
    const Nanos fadeEnd = steps[kFadeSteps - 1].at;
    auto shellRead = [&](const CountRead& r) { return !r.timerPump && r.at > fadeFrom; };
    {
        auto wait = std::find_if(reads.begin(), reads.end(), shellRead);
        ASSERT_NE(wait, reads.end()) << "the shell never waited for the ring to play round";
        EXPECT_GT(wait->at, fadeEnd) << "the shell read the count before the gain reached 0";
        EXPECT_LT(wait->at, steps[kFadeSteps].at) << "the shell's wait began a retrace late";
    }

    // The host build, fed the same counts.
    HostStream host;
    std::string error;
    ASSERT_TRUE(host.Start(FirstModuleOffset, error)) << error;
    host.Take(facts.transferStart, facts.prefillEnd, true);
    bool resynced = false;
    for (size_t i = 0; i < reads.size(); ++i) {
        const CountRead& r = reads[i];
        if (shellRead(r)) continue;
        const Nanos by = i + 1 < reads.size() ? reads[i + 1].at : facts.halt;  // the pump had ended
        if (r.at >= run.secondWindowAt && !resynced) {
            // The first pump of the second window shows where the DOS build's stream stands.
            const uint32_t length = StreamLengthAfterPump(card, r);
            ASSERT_GE(length, host.bytes.size()) << "the host build is ahead of the card";
            host.MixTo(length);
            resynced = true;
            continue;
        }
        uint16_t stepsDone = 0;
        while (stepsDone < kFadeSteps && steps[stepsDone].at < r.at) ++stepsDone;
        if (stepsDone > 0) {
            EXPECT_GT(r.at, steps[stepsDone - 1].nextPollAt)
                << "a pump at " << r.at << " ns struck between a retrace and its gain step";
            host.SetFadeGain(uint16_t(kFullGain - 2 * stepsDone));
        }
        host.Pump(r.count);
        host.Take(r.at, by, true);
    }
    ASSERT_TRUE(resynced) << "no pump was traced in the second window";

    uint32_t firstWindow = 0, fading = 0, faded = 0;
    const Comparison c = CompareWithHost(card, host, [&](const HostStream::Piece& p) {
        if (p.from < run.secondWindowAt) ++firstWindow;
        if (p.from > steps[0].at && p.from < fadeEnd) ++fading;
        if (p.from > fadeEnd) ++faded;
    });
    // The fade's end: what was mixed after the last gain step is silence, held notes too, and
    // the last tenth of a second before the card stops is played at that level.
    uint32_t loudAfterFade = 0, peak = 0;
    for (uint32_t n = 0; n < card.size(); ++n) {
        const HostStream::Piece* p = host.PieceOf(n);
        if (c.verdict[n] == kNew && p->from > fadeEnd && card[n].value != 0x80) ++loudAfterFade;
        if (card[n].at_ns + kSecond / 10 >= facts.halt)
            peak = std::max<uint32_t>(peak, uint32_t(std::abs(int(card[n].value) - 0x80)));
    }
    std::cout << "the fade's end: the card's last 0.1 s before the halt peaks " << peak
              << " from silence (128); samples mixed after the last gain step " << faded
              << ", not silent " << loudAfterFade << "\n";
    EXPECT_GE(faded, kRate / 10) << "hardly anything mixed after the fade's end was compared";
    EXPECT_EQ(loudAfterFade, 0u) << "the music sounds on after the fade reached gain 0";
    EXPECT_EQ(peak, 0u) << "the music is cut at the halt instead of faded out";
    std::cout << "card samples of the first module: " << card.size() << ", compared " << c.compared
              << " (played before their rewrite " << c.previousPass << ", first window " << firstWindow
              << ", mixed during the fade " << fading << "), host pieces " << host.pieces.size()
              << "; the rig took " << run.result.wallSeconds << " s\n";
    EXPECT_EQ(c.wrong, 0u) << "card samples that differ from the host build's stream:" << c.mismatches;
    EXPECT_GE(firstWindow, 20u * kRate) << "less than 20 s of the module compared";
    EXPECT_GE(fading, uint32_t(kFadeSteps) * kRate / 70 * 9 / 10) << "the fade-out was hardly compared";

    EXPECT_GT(DifferFromOnePiecePerTick(card, c, host, FirstModuleOffset, run.secondWindowAt, error), 0u)
        << "one piece per tick gives the card's stream too: the pieces were not tested " << error;
}

// The second module starts where the first one's fade-out left the shell, with the channel
// records as the first module left them. Its first 20 s on the card must be what the host
// build mixes from it in the same pieces after the same first module.
TEST(SoundCheck, SecondModuleAfterTheFirstPlaysWhatTheHostBuildMixes) {
    ASSERT_TRUE(std::filesystem::exists(kDemo)) << kDemo << " is missing: build and pack the demo first";
    CardRun run;
    RunCard(run, Module::kSecond);
    const TraceFacts& facts = run.facts;
    ASSERT_NE(facts.transferStart, kNever) << "the second module never started the card: "
                                           << rig::RunEndName(run.result.end) << " " << run.result.detail;
    ASSERT_NE(facts.prefillEnd, kNever) << "the timer was never set to 50 Hz after the start";
    ASSERT_NE(run.windowEnd, kNever) << "the run ended inside the window: "
                                     << rig::RunEndName(run.result.end) << " " << run.result.detail;
    const Card& card = run.played;

    const std::vector<CountRead> reads = ReadsBefore(facts, run.windowEnd);
    ASSERT_FALSE(reads.empty());
    ExpectCountsFollowTheCard(card, reads);

    // How far the first module got: its last pump (one the timer made: the fade's wait reads
    // the count too).
    const CountRead* lastPump = nullptr;
    for (const CountRead& r : facts.reads)
        if (r.timerPump && r.at < facts.transferStart) lastPump = &r;
    ASSERT_NE(lastPump, nullptr) << "no pump of the first module was traced";
    const uint32_t firstLength = StreamLengthAfterPump(run.before, *lastPump);

    HostStream host;
    std::string error;
    ASSERT_TRUE(host.StartAfterFirst(firstLength, error)) << error;
    host.Take(facts.transferStart, facts.prefillEnd, true);
    for (size_t i = 0; i < reads.size(); ++i) {
        const Nanos by = i + 1 < reads.size() ? reads[i + 1].at : run.windowEnd;
        host.Pump(reads[i].count);
        host.Take(reads[i].at, by, true);
    }

    const Comparison c = CompareWithHost(card, host, [](const HostStream::Piece&) {});
    std::cout << "card samples of the second module: " << card.size() << ", compared " << c.compared
              << " (played before their rewrite " << c.previousPass << "), host pieces " << host.pieces.size()
              << "; the rig took " << run.result.wallSeconds << " s\n";
    EXPECT_EQ(c.wrong, 0u) << "card samples that differ from the host build's stream:" << c.mismatches;
    EXPECT_GE(c.compared, 15u * kRate) << "less than 15 s of the module compared";

    EXPECT_GT(DifferFromOnePiecePerTick(card, c, host, SecondModuleOffset, run.windowEnd, error), 0u)
        << "one piece per tick gives the card's stream too: the pieces were not tested " << error;
}

}  // namespace
