// The pieces of `quibrec`, the recorder of a whole run: frames of any VGA shape scaled to
// one output size, the card's samples laid on a timeline that keeps pace with the frames,
// the stage the demo is in (from the rig's stage trace), and ffmpeg run as a child process.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace record {

// One video frame per vertical retrace. Every mode the demo uses runs the VGA at 449 lines
// of 800 dots of 25.175 MHz (the 720-dot text mode's 28.322 MHz comes to the same rate to
// within 4 ppm): 25,175,000 / 359,200 = 125,875 / 1,796 frames a second, about 70.09.
inline constexpr uint64_t kFrameRateNum = 125'875, kFrameRateDen = 1'796;
inline constexpr int kOutWidth = 640, kOutHeight = 400;

// When output frame n begins, in virtual ns.
pc::Nanos FrameStart(uint64_t n);

// The audio samples at `rate` Hz that cover `frames` output frames, to the nearest sample.
uint64_t SamplesForFrames(uint64_t frames, uint32_t rate);

// Scales a frame to kOutWidth x kOutHeight by area: each output pixel is the mean of the
// source pixels under it, weighted by how much of each it covers. Whole-number ratios (the
// 320- and 640-wide modes, 200 and 400 rows) copy pixels exactly; 720-wide text and the
// 350 rows of mode 10h blend the one source pixel an output pixel shares with its neighbour.
class Scaler {
public:
    // rgb gets kOutWidth * kOutHeight * 3 bytes; an empty frame gives black.
    void Scale(const pc::VgaFrame& frame, std::vector<uint8_t>& rgb);

private:
    struct Axis {
        int source = 0;
        std::vector<uint32_t> first, count;  // per output pixel: its taps
        std::vector<uint32_t> tap, weight;   // source index and its share of kUnit
        bool copies = false;                 // one tap for every output pixel
    };
    static constexpr uint32_t kUnit = 256;  // the weights of an output pixel add up to this
    static void Build(Axis& a, int source, int out);
    Axis x_, y_;
    std::vector<uint16_t> rows_;  // horizontally scaled source rows, in 256ths
};

// The samples the card played, placed by their virtual time on a timeline of fixed rate
// that starts at power-on: slot k covers [k / rate, (k + 1) / rate). The rate is the card's
// when it first plays; until then and wherever the card is silent the slots hold 80h.
class AudioTimeline {
public:
    static constexpr uint32_t kDefaultRate = 20'000;  // when nothing is ever played
    static constexpr uint8_t kSilence = 0x80;

    void Add(const std::vector<pc::SoundBlaster::PlayedSample>& played, uint32_t cardRate);
    // Cuts or pads (with silence) to exactly the samples of `frames` output frames.
    void Finish(uint64_t frames);
    uint32_t Rate() const { return rate_ ? rate_ : kDefaultRate; }
    const std::vector<uint8_t>& Samples() const { return samples_; }

private:
    uint32_t rate_ = 0;
    std::vector<uint8_t> samples_;
    uint64_t lastSlot_ = 0;
    bool any_ = false;
};

// The stage the demo is in, followed through its fixed sequence from the rig's `stage`
// trace lines ("<ns> stage <event>"). A stage begins once its events have all been seen,
// in order, after the previous stage began; `*` in an event stands for one word.
struct Stage {
    const char* name;
    std::vector<std::string> events;
};
const std::vector<Stage>& DemoStages();

class StageTracker {
public:
    explicit StageTracker(const std::vector<Stage>& stages = DemoStages()) : stages_(stages) {}
    // One trace line; true when it began the next stage.
    bool Feed(std::string_view line);
    size_t Index() const { return index_; }
    size_t Count() const { return stages_.size(); }
    const char* Name() const { return stages_[index_].name; }
    pc::Nanos StartedAt() const { return startedAt_; }

private:
    const std::vector<Stage>& stages_;
    size_t index_ = 0, matched_ = 0;
    pc::Nanos startedAt_ = 0;
};

// Whole-word match of `event` against `pattern` ("seek handle * 124000").
bool EventMatches(std::string_view pattern, std::string_view event);

// FNV-1a's step over 64-bit words (and the length of every block added), to compare two
// recordings' frames and samples.
class Hash64 {
public:
    void Add(const uint8_t* data, size_t size);
    void Add(const std::vector<uint8_t>& v) { Add(v.data(), v.size()); }
    uint64_t Value() const { return h_; }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// Runs jobs one after another, in the order posted, on a thread of its own: the frames are
// scaled and hashed there while the emulation goes on.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    // Waits while kMaxQueued jobs are waiting.
    void Post(std::function<void()> job);
    // Returns once every job posted has run.
    void Drain();

private:
    static constexpr size_t kMaxQueued = 8;
    void Loop();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false, stopping_ = false;
    std::thread thread_;
};

// A child process (ffmpeg) fed on its standard input by a thread of its own, so that the
// emulation runs on while the encoder takes the frames before.
class ChildProcess {
public:
    ~ChildProcess();
    // withInput: a pipe to the child's standard input, else /dev/null.
    bool Start(const std::vector<std::string>& argv, bool withInput, std::string& error);
    // Queued; waits while kMaxQueued blocks are waiting. Dropped once the child stopped reading.
    void Write(std::vector<uint8_t> block);
    // Closes the input and waits for the child; true when it exited with 0.
    bool Finish(std::string& error);

private:
    static constexpr size_t kMaxQueued = 16;
    void Feed();
    pid_t pid_ = -1;
    int input_ = -1;
    std::string name_;
    std::thread feeder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> queue_;
    bool closing_ = false, broken_ = false;
};

}  // namespace record
