// The video effects' cost on the DOS build, in the rig: the whole demo with music at
// 20,000 Hz on a 386DX-33, and for each of the star field, the glow trails and the credits
// the instructions of its worst frame without the retrace polling, as a share of one 70 Hz
// frame of that processor (86,700 instructions), and the frames in which it missed a retrace.
//   video_bench [PROGRAM]       (default build/quib2.exe)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "rig/rig.h"
#include "rig/trace_lines.h"

namespace {

// Instructions of one poll of Input Status 1 inside WaitRetrace: mov, call, mov, in, ret,
// test, jump (the platform's In8 is a function of its own).
constexpr uint64_t kPollInstructions = 7;
constexpr double kFrame386 = 86700;

struct FrameWork {
    uint64_t number, instructions, polls;
};

// Reads the trace line by line as the rig writes it; nothing is kept but the counts.
class TraceReader : public rig::TraceLines {
public:
    std::map<std::string, std::vector<FrameWork>> effects;

private:
    void OnLine(const std::string& line) override {
        const char* s = line.c_str();
        const char* kind = std::strchr(s, ' ');
        if (!kind) return;
        ++kind;
        if (std::strncmp(kind, "in 03DA", 7) == 0) {
            ++polls_;
        } else if (std::strncmp(kind, "frame ", 6) == 0) {
            unsigned long long n = 0, k = 0;
            std::sscanf(kind, "frame %llu instructions %llu", &n, &k);
            if (inside_) effects[effect_].push_back({n, k, polls_});
            polls_ = 0;
        } else if (std::strncmp(kind, "stage mode 13", 13) == 0) {
            ++mode13_;
            if (mode13_ == 3) next_ = "star field";
            if (exits_ == 2 && next_.empty() && effects.count("glow trails") == 0) next_ = "glow trails";
        } else if (std::strncmp(kind, "stage mode 10", 13) == 0) {
            if (effects.count("credits") == 0) next_ = "credits";
        } else if (std::strncmp(kind, "stage exit", 10) == 0) {
            ++exits_;
        } else if (std::strncmp(kind, "int 1C ax=0003", 14) == 0 && !next_.empty()) {
            effect_ = next_;
            inside_ = true;
        } else if (std::strncmp(kind, "int 1C ax=0004", 14) == 0 && inside_) {
            inside_ = false;
            if (effect_ != "glow trails" || effects[effect_].size() >= 3000) next_.clear();
        }
    }
    std::string effect_, next_;
    uint64_t polls_ = 0;
    int mode13_ = 0, exits_ = 0;
    bool inside_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    rig::RigOptions o;
    o.program = argc > 1 ? argv[1] : "build/quib2.exe";
    o.instructionsPerSecond = rig::kSpeed386Dx33;
    o.traceMask = rig::kTraceIn | rig::kTraceFrame | rig::kTraceStage | rig::kTraceInt;
    o.timeLimit = 300ull * pc::kNanosPerSecond;
    std::string error;
    rig::KeyEvent dialog, last;
    rig::ParseKeys("y4~~", dialog.codes, error);   // music at 20,000 Hz, default channel and IRQ
    rig::ParseKeys("<space>", last.codes, error);  // ends the closing part
    last.at = 280ull * pc::kNanosPerSecond;
    o.keys = {dialog, last};

    TraceReader reader;
    std::ostream trace(&reader);
    rig::Rig r(o);
    r.trace = &trace;
    const rig::RunResult result = r.Run();
    trace.flush();
    std::printf("run: %s, %.1f s virtual, music with card\n", rig::RunEndName(result.end),
                double(result.virtualTime) / double(pc::kNanosPerSecond));
    int status = 0;
    for (const char* name : {"star field", "glow trails", "credits"}) {
        const auto it = reader.effects.find(name);
        if (it == reader.effects.end() || it->second.size() < 3) {
            std::printf("%-12s not seen\n", name);
            status = 1;
            continue;
        }
        // The first frame of a bracket holds the set-up before the loop; the rest are frames.
        const std::vector<FrameWork>& f = it->second;
        uint64_t worst = 0, worstFrame = 0, missed = 0;
        std::vector<uint64_t> work;
        for (size_t i = 1; i < f.size(); ++i) {
            const uint64_t w = f[i].instructions - std::min(f[i].instructions, kPollInstructions * f[i].polls);
            work.push_back(w);
            if (f[i].polls == 0) ++missed;
            if (w > worst) {
                worst = w;
                worstFrame = f[i].number;
            }
        }
        std::sort(work.begin(), work.end());
        std::printf("%-12s %5zu frames, worst %6llu instructions (frame %llu) = %5.1f %% of a 386DX-33 frame,"
                    " median %6llu, frames without a retrace wait %llu\n",
                    name, work.size(), (unsigned long long)worst, (unsigned long long)worstFrame,
                    100.0 * double(worst) / kFrame386, (unsigned long long)work[work.size() / 2],
                    (unsigned long long)missed);
    }
    return status;
}
