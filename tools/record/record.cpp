/*
 * Turns the rig's frames, samples and trace lines into what an encoder takes, and feeds that
 * encoder. Frame numbers and sample times are both converted by integer arithmetic from one frame
 * rate, which keeps picture and sound together. Scaling, audio placement, stage tracking and
 * hashing are plain single-threaded state, while the worker and the child process each own a
 * thread with a bounded queue, so a slow consumer blocks the producer and does not fill memory. A
 * child process must be started, written to and finished in that order.
 */
#include "tools/record/record.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "container/container_map.h"

namespace record {

// Computed from n each time, multiplying before dividing, so that rounding down loses less than a
// nanosecond and never adds up from frame to frame.
pc::Nanos FrameStart(uint64_t n) { return n * kFrameRateDen * pc::kNanosPerSecond / kFrameRateNum; }

// Rounded to the nearest sample over the whole length, not frame by frame. At 20,000 Hz one frame
// is 285.35 samples and gives 285, but two give 571, not 570.
uint64_t SamplesForFrames(uint64_t frames, uint32_t rate) {
    return (frames * kFrameRateDen * rate + kFrameRateNum / 2) / kFrameRateNum;
}

// ---- scaling ----

// Source pixel j spans [j * out, (j + 1) * out) and output pixel i spans [i * source,
// (i + 1) * source) on a common axis; a tap's weight is their overlap, scaled so that an
// output pixel's weights add up to exactly 256: one tap of 256 copies a pixel, and a plain
// area stays plain.
void Scaler::Build(Axis& a, int source, int out) {
    // Tables for one axis: output pixel i uses count[i] entries of tap and weight from first[i]
    // on. From 720 to 640, pixel 0 spans 0 to 720; source pixel 0 covers 640 of that and pixel 1
    // the other 80, which gives the weights 228 and 28.
    a.source = source;
    a.first.assign(size_t(out), 0);
    a.count.assign(size_t(out), 0);
    a.tap.clear();
    a.weight.clear();
    const uint64_t s = uint64_t(source), o = uint64_t(out);
    for (uint64_t i = 0; i < o; ++i) {
        const uint64_t lo = i * s, hi = (i + 1) * s;
        a.first[i] = uint32_t(a.tap.size());
        uint32_t given = 0;
        // lo / o is the source pixel that contains the left edge; the loop ends with the last one
        // that begins before the right edge.
        for (uint64_t j = lo / o; j * o < hi; ++j) {
            const uint64_t overlap = std::min(hi, (j + 1) * o) - std::max(lo, j * o);
            const uint32_t w = uint32_t((overlap * kUnit + s / 2) / s);
            a.tap.push_back(uint32_t(j));
            a.weight.push_back(w);
            given += w;
        }
        a.count[i] = uint32_t(a.tap.size()) - a.first[i];
        // The rounding goes to the largest tap, which has at least kUnit / count to give.
        const auto begin = a.weight.begin() + a.first[i];
        *std::max_element(begin, a.weight.end()) += kUnit - given;
    }
    // With a single tap everywhere its weight is the full 256, so Scale can skip the sums along
    // this axis.
    a.copies = std::all_of(a.count.begin(), a.count.end(), [](uint32_t c) { return c == 1; });
}

void Scaler::Scale(const pc::VgaFrame& frame, std::vector<uint8_t>& rgb) {
    // Black first, so that a frame with no size or too little data still yields a full picture of
    // the right length.
    rgb.assign(size_t(kOutWidth) * kOutHeight * 3, 0);
    const int w = frame.width, h = frame.height;
    if (w <= 0 || h <= 0 || frame.rgb.size() < size_t(w) * size_t(h) * 3) return;
    // The tables depend only on the size, so they are rebuilt just when the mode's width or height
    // changes.
    if (x_.source != w) Build(x_, w, kOutWidth);
    if (y_.source != h) Build(y_, h, kOutHeight);

    // Horizontal pass into 256ths of a level (at most 255 * 256: 16 bits).
    constexpr size_t kRow = size_t(kOutWidth) * 3;
    rows_.resize(size_t(h) * kRow);
    for (int sy = 0; sy < h; ++sy) {
        const uint8_t* src = &frame.rgb[size_t(sy) * size_t(w) * 3];
        uint16_t* dst = &rows_[size_t(sy) * kRow];
        if (x_.copies) {  // the 320- and 640-wide modes: every output pixel is one source pixel
            for (int ox = 0; ox < kOutWidth; ++ox) {
                const uint8_t* p = src + size_t(x_.tap[size_t(ox)]) * 3;
                dst[ox * 3] = uint16_t(p[0] * kUnit);
                dst[ox * 3 + 1] = uint16_t(p[1] * kUnit);
                dst[ox * 3 + 2] = uint16_t(p[2] * kUnit);
            }
            continue;
        }
        for (int ox = 0; ox < kOutWidth; ++ox) {
            uint32_t r = 0, g = 0, b = 0;
            for (uint32_t t = x_.first[ox], e = t + x_.count[ox]; t < e; ++t) {
                const uint8_t* p = src + size_t(x_.tap[t]) * 3;
                r += x_.weight[t] * p[0];
                g += x_.weight[t] * p[1];
                b += x_.weight[t] * p[2];
            }
            dst[ox * 3] = uint16_t(r);
            dst[ox * 3 + 1] = uint16_t(g);
            dst[ox * 3 + 2] = uint16_t(b);
        }
    }
    // Vertical pass: whole rows at a time, then one rounding shift.
    uint32_t sum[kRow];
    for (int oy = 0; oy < kOutHeight; ++oy) {
        // Both passes multiply by 256, so a sum is in 65536ths of a level; starting at half of
        // that makes the shift round to nearest. The largest sum, 255 * 65536 + 32768, fits 32
        // bits and still gives 255.
        std::fill(sum, sum + kRow, uint32_t(kUnit * kUnit / 2));
        for (uint32_t t = y_.first[oy], e = t + y_.count[oy]; t < e; ++t) {
            const uint16_t* row = &rows_[size_t(y_.tap[t]) * kRow];
            const uint32_t wt = y_.weight[t];
            for (size_t i = 0; i < kRow; ++i) sum[i] += wt * row[i];
        }
        uint8_t* dst = &rgb[size_t(oy) * kRow];
        for (size_t i = 0; i < kRow; ++i) dst[i] = uint8_t(sum[i] >> 16);
    }
}

// ---- audio ----

void AudioTimeline::Add(const std::vector<pc::SoundBlaster::PlayedSample>& played, uint32_t cardRate) {
    // Leaves before the rate is chosen: the first batch that holds samples fixes the timeline's
    // rate, and later changes of the card's rate do not alter it.
    if (played.empty()) return;
    if (!rate_) rate_ = cardRate ? cardRate : kDefaultRate;
    for (const auto& s : played) {
        // The sample's place follows from its time alone: at 20,000 Hz a slot is 50,000 ns, so a
        // sample at 1 ms goes to slot 20.
        const uint64_t slot = s.at_ns * rate_ / pc::kNanosPerSecond;
        if (slot < samples_.size()) {
            samples_[slot] = s.value;  // two samples in one slot (the card a little faster): the later
        } else {
            // One empty slot after a sample is the card a little slower than the timeline: hold
            // the sample over it. A longer gap is the card stopped: silence.
            const bool hold = any_ && slot == lastSlot_ + 2;
            samples_.resize(slot, hold ? samples_.back() : kSilence);
            samples_.push_back(s.value);
        }
        lastSlot_ = slot;
        any_ = true;
    }
}

// Cuts what was played after the last frame, or fills up with silence, so that the audio lasts as
// long as the video.
void AudioTimeline::Finish(uint64_t frames) { samples_.resize(SamplesForFrames(frames, Rate()), kSilence); }

// ---- stages ----

const std::vector<Stage>& DemoStages() {
    // Events as the rig traces them; the Container offsets name the objects each stage reads.
    auto seek = [](ContainerOffset at) { return "seek handle * " + std::to_string(at); };
    // A stage begins when its events have come in this order, with any others between them
    // ignored. The first has none because the tracker starts in it; every later one needs at least
    // one, since Feed indexes the list without a check.
    static const std::vector<Stage> stages = {
        {"sound dialog", {}},
        {"first picture", {seek(FirstPictureOffset)}},
        {"second picture", {seek(SecondPictureOffset)}},
        {"star field", {"mode *", "mode *"}},  // the picture's own mode set, then the effect's
        {"point scenes", {seek(PointsPartOffset)}},
        {"texture floor", {seek(FloorPartOffset)}},
        {"glow trails", {"exit * psp *", "mode *"}},
        {"flame field", {seek(FlamePartOffset)}},
        {"change of music", {"exit * psp *"}},
        {"animation", {seek(AnimationOffset)}},
        {"credits", {seek(CreditsFontOffset)}},
        {"waving picture", {seek(WavePartOffset)}},
        {"farewell", {"exit * psp *", "mode 03"}},
    };
    return stages;
}

// Compares word by word; * stands for exactly one word. "mode *" matches "mode 03", but neither
// "mode" alone nor an event with a third word.
bool EventMatches(std::string_view pattern, std::string_view event) {
    auto word = [](std::string_view& s) {
        const size_t n = s.find(' ');
        std::string_view w = s.substr(0, n);
        s = n == std::string_view::npos ? std::string_view{} : s.substr(n + 1);
        return w;
    };
    while (!pattern.empty() || !event.empty()) {
        if (pattern.empty() || event.empty()) return false;
        const std::string_view p = word(pattern), e = word(event);
        if (p != "*" && p != e) return false;
    }
    return true;
}

// Takes lines of the form time, "stage", event, and looks only at the next stage, so stages cannot
// be skipped or come back. For the star field the first mode line sets matched_ to 1 and returns
// false; the second returns true.
bool StageTracker::Feed(std::string_view line) {
    const size_t kindAt = line.find(' ');
    if (kindAt == std::string_view::npos) return false;
    std::string_view rest = line.substr(kindAt + 1);
    if (rest.substr(0, 6) != "stage ") return false;
    rest.remove_prefix(6);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    if (index_ + 1 >= stages_.size()) return false;
    const Stage& next = stages_[index_ + 1];
    if (!EventMatches(next.events[matched_], rest)) return false;
    if (++matched_ < next.events.size()) return false;
    ++index_;
    matched_ = 0;
    // The start is the leading number of the line with the last event needed, in the nanoseconds
    // that StartedAt gives out.
    startedAt_ = 0;
    for (char c : line.substr(0, kindAt)) {
        if (c < '0' || c > '9') break;
        startedAt_ = startedAt_ * 10 + pc::Nanos(c - '0');
    }
    return true;
}

// ---- hashing ----

void Hash64::Add(const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // Eight bytes at a time, copied so that data needs no alignment. The word has the
        // machine's byte order, so hashes compare only between machines of the same order.
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        h_ = (h_ ^ word) * 0x100000001b3ull;
    }
    for (; i < size; ++i) h_ = (h_ ^ data[i]) * 0x100000001b3ull;
    // Mixing in the size makes the borders between blocks count: the same bytes added in two calls
    // hash differently than in one.
    h_ = (h_ ^ size) * 0x100000001b3ull;
}

// ---- the worker ----

SerialWorker::SerialWorker() : thread_(&SerialWorker::Loop, this) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        // Loop returns only when the queue is empty, so jobs already posted still run before the
        // join.
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

// Blocks while the queue is full. Jobs run one at a time in the order posted, and must not throw,
// as nothing on the worker's thread would catch it.
void SerialWorker::Post(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.size() < kMaxQueued; });
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

void SerialWorker::Drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: a job leaves it before it runs, and busy_ covers that time.
    changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void SerialWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // Room in the queue: wakes a waiting Post. One condition variable serves every kind of
        // waiter, hence notify_all throughout.
        changed_.notify_all();
        // The job runs without the lock, so that Post can go on queueing meanwhile.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

// ---- the child process ----

ChildProcess::~ChildProcess() {
    // A thread still joinable at destruction would end the program, so a child that was not
    // finished is finished here.
    if (pid_ > 0) {
        std::string ignored;
        Finish(ignored);
    }
}

// True means only that the fork succeeded; a program that cannot be executed shows up in Finish.
bool ChildProcess::Start(const std::vector<std::string>& argv, bool withInput, std::string& error) {
    name_ = argv.empty() ? "" : argv[0];
    int fds[2] = {-1, -1};
    if (withInput) {
        // Close-on-exec keeps the write end out of the child, which would otherwise hold its own
        // input open and never see its end.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // room for a frame or so; a smaller pipe also works
        signal(SIGPIPE, SIG_IGN);               // a child that dies shows up as a write error
    }
    // Built before the fork: with other threads running, the child should not allocate memory
    // before exec.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        const int in = withInput ? fds[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        execvp(args[0], args.data());
        // Reached only if exec failed; Finish turns 127 into "could not be started".
        _exit(127);
    }
    if (withInput) {
        // With the read end still open here, writing to a dead child would fill the pipe and block
        // instead of failing.
        close(fds[0]);
        input_ = fds[1];
        feeder_ = std::thread(&ChildProcess::Feed, this);
    }
    return true;
}

// Blocks while the queue is full. Once the child has stopped reading, blocks are dropped without a
// word, and Finish reports it.
void ChildProcess::Write(std::vector<uint8_t> block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kMaxQueued || broken_; });
    if (broken_ || input_ < 0) return;
    queue_.push_back(std::move(block));
    changed_.notify_all();
}

void ChildProcess::Feed() {
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
            // Closing ends the thread only after every queued block was written.
            if (queue_.empty()) return;
            block = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = write(input_, block.data() + done, block.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::lock_guard lock(mutex_);
                // Clearing the queue and waking everyone frees a Write that waits for room which
                // this thread will no longer make.
                broken_ = true;
                queue_.clear();
                changed_.notify_all();
                return;
            }
            done += size_t(n);
        }
    }
}

// The order matters: the feeder must write its last blocks before the pipe is closed, and the pipe
// must be closed before the wait, or a child reading to the end of its input would never exit. A
// second call returns "not started".
bool ChildProcess::Finish(std::string& error) {
    if (pid_ <= 0) {
        error = "not started";
        return false;
    }
    if (feeder_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            changed_.notify_all();
        }
        feeder_.join();
    }
    if (input_ >= 0) close(input_);
    input_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        error = name_ + " could not be started";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = name_ + " failed";
        return false;
    }
    // Even a child that exited with 0 has failed if it did not take all its input.
    if (broken_) {
        error = name_ + " stopped reading its input";
        return false;
    }
    return true;
}

}  // namespace record
