// quibrec: a whole run of the demo in the rig, as a video. Every vertical retrace becomes a
// frame at the VGA's 70.09 Hz, scaled to 640 x 400 and shown at 4:3 as on the monitor; the
// samples the card played become the audio track, placed by their virtual time. ffmpeg
// encodes H.264 and AAC into an MP4. See tools/record/README.md.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "rig/cli.h"
#include "rig/rig.h"
#include "rig/trace_lines.h"
#include "tools/record/record.h"

namespace {

// Scripts can tell a run that failed (125) from a command line that was refused (126).
constexpr int kExitFailed = 125, kExitUsage = 126;

const char kUsage[] =
    "usage: quibrec [options] [PROGRAM]   (PROGRAM defaults to build/quib2.exe)\n"
    "  -o FILE                    the MP4 to write (without it nothing is encoded)\n"
    "  --keys KEYS                keys typed at the start (the dialog's answers), e.g. y4~~\n"
    "  --key-at SECONDS KEYS      keys at a virtual time\n"
    "  --key-every SECONDS KEYS   keys again and again, the first time after SECONDS\n"
    "  --stage-key STAGE SECONDS KEYS\n"
    "                             keys SECONDS after the stage STAGE began (e.g. 'waving picture')\n"
    "  --seconds S                record only the first S seconds of virtual time\n"
    "  --speed NAME|N             the processor, as quibpc's --speed\n"
    "  --preset NAME  --crf N     the H.264 encoder's preset (default medium) and quality (18)\n"
    "  --hash                     print hashes of the frames and samples handed to the encoder\n"
    "  --audio-raw FILE           the audio track as it is before encoding: unsigned 8-bit mono\n"
    "                             at the card's rate, 80h where the card was silent\n"
    "  --quiet                    no progress bar\n";

// Hands every complete trace line to a callback.
class LineBuf : public rig::TraceLines {
public:
    explicit LineBuf(std::function<void(std::string_view)> f) : f_(std::move(f)) {}

protected:
    void OnLine(const std::string& line) override { f_(line); }

private:
    std::function<void(std::string_view)> f_;
};

// Minutes, then seconds padded to four characters with one decimal: 75.3 gives 1:15.3 and 5 gives
// 0:05.0.
std::string Clock(double seconds) {
    char b[32];
    const int m = int(seconds / 60);
    std::snprintf(b, sizeof b, "%d:%04.1f", m, seconds - 60.0 * m);
    return b;
}

// One --stage-key option. The codes are queued once the stage has lasted for the time in after, in
// nanoseconds; given is then set, so that later frames of the same stage do not type them again.
struct StageKey {
    std::string stage;
    pc::Nanos after = 0;
    std::vector<uint8_t> codes;
    bool given = false;
};

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Stream durations of the written file, as ffprobe reads them.
bool ProbeDurations(const std::string& path, double& video, double& audio, std::string& detail) {
    // popen hands the command to a shell, hence the quoted path. ffprobe prints the fields in its
    // own order, codec name before codec type, and the loop reads them in that order, not in the
    // order of the option.
    const std::string cmd = "ffprobe -v error -show_entries stream=codec_type,codec_name,duration "
                            "-of csv=p=0 " + ShellQuoted(path);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[256];
    // -1 means that no such stream was seen; if either track is still missing at the end, the
    // result is false.
    video = audio = -1;
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        std::stringstream ss(s);
        std::string codec, type, duration;
        std::getline(ss, codec, ',');
        std::getline(ss, type, ',');
        std::getline(ss, duration, ',');
        if (type == "video") video = std::atof(duration.c_str());
        if (type == "audio") audio = std::atof(duration.c_str());
        detail += (detail.empty() ? "" : ", ") + codec;
    }
    // pclose comes first in the condition so that the child is waited for even when a stream is
    // missing.
    return pclose(p) == 0 && video >= 0 && audio >= 0;
}

}  // namespace

// Parses the options, starts the video encoder if there is an output, and runs the rig with two
// callbacks: one follows the stages in the trace, the other takes each frame and the samples
// played since the last. After the run the queued frames are drained, the audio is fitted to the
// frame count, and the hashes, the raw audio and the MP4 are written in that order.
int main(int argc, char** argv) {
    rig::RigOptions options;
    // Stage events are the only trace lines that StageTracker::Feed acts on.
    options.traceMask = rig::kTraceStage;
    std::string output, preset = "medium", audioRawPath;
    int crf = 18;
    bool hash = false, quiet = false, limited = false;
    std::vector<StageKey> stageKeys;
    bool programGiven = false;

    // Returns the exit code, so that a caller can write return usage(...). An empty reason prints
    // the help text alone.
    auto usage = [](const std::string& why) {
        if (!why.empty()) std::fprintf(stderr, "quibrec: %s\n", why.c_str());
        std::fputs(kUsage, stderr);
        return kExitUsage;
    };
    auto keysOf = [](const char* text, std::vector<uint8_t>& codes) {
        std::string error;
        if (rig::ParseKeys(text, codes, error)) return true;
        std::fprintf(stderr, "quibrec: %s: %s\n", text, error.c_str());
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // True if n more arguments follow. An option with too few fails its own test and falls
        // through to the last branch, which reports it as incomplete.
        auto need = [&](int n) { return i + n < argc; };
        std::string keyError;
        // The key options go first; kNotMine means the argument is something else, and the chain
        // below looks at it.
        if (const auto taken = rig::TakeKeyOption(argc, argv, i, options, keyError);
            taken != rig::OptionResult::kNotMine) {
            if (taken == rig::OptionResult::kBad) return usage(keyError);
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-o" && need(1)) {
            output = argv[++i];
        } else if (a == "--stage-key" && need(3)) {
            StageKey k;
            k.stage = argv[i + 1];
            bool known = false;
            // An unknown name has to be refused here: it would never equal the current stage's
            // name in onFrame, and its keys would silently never be typed.
            for (const record::Stage& s : record::DemoStages()) known = known || k.stage == s.name;
            if (!known) return usage("no stage called " + k.stage);
            if (!rig::ParseSeconds(argv[i + 2], k.after)) return usage("bad time " + std::string(argv[i + 2]));
            if (!keysOf(argv[i + 3], k.codes)) return kExitUsage;
            // The three arguments were read relative to i, so i moves only after all of them were
            // accepted.
            i += 3;
            stageKeys.push_back(k);
        } else if (a == "--seconds" && need(1)) {
            if (!rig::ParseSeconds(argv[++i], options.timeLimit) || options.timeLimit == 0)
                return usage("bad length");
            // Remembers that the limit was asked for; only then does reaching it count as a good
            // end of the run.
            limited = true;
        } else if (a == "--speed" && need(1)) {
            const std::string s = argv[++i];
            if (!rig::ParseSpeed(s, options.instructionsPerSecond)) return usage("bad speed " + s);
        } else if (a == "--preset" && need(1)) {
            preset = argv[++i];
        } else if (a == "--crf" && need(1)) {
            crf = std::atoi(argv[++i]);
            if (crf < 0 || crf > 51) return usage("bad crf");
        } else if (a == "--audio-raw" && need(1)) {
            audioRawPath = argv[++i];
        } else if (a == "--hash") {
            hash = true;
        } else if (a == "--quiet") {
            // Only the first plain argument is the program. A second one lands in the error
            // branch, since programGiven is set by then.
            quiet = true;
        } else if (!a.empty() && a[0] != '-' && !programGiven) {
            options.program = a;
            programGiven = true;
        } else {
            return usage("unknown or incomplete option " + a);
        }
    }
    if (output.empty() && !hash && audioRawPath.empty()) return usage("nothing to do: give -o FILE, --hash or --audio-raw FILE");
    if (!std::filesystem::exists(options.program)) {
        std::fprintf(stderr, "quibrec: %s: no such file\n", options.program.c_str());
        return kExitFailed;
    }

    // The video goes to a file of its own while the run goes on; the audio is complete only
    // at the end, and a second, short ffmpeg run puts the two together.
    const std::string videoPath = output + ".video.mp4", audioPath = output + ".audio.u8",
                      chaptersPath = output + ".chapters.txt";
    // Called on the failure paths and after the final mux. The error_code overloads keep quiet
    // about a file that was not yet written.
    auto removeTemporaries = [&] {
        std::error_code ec;
        std::filesystem::remove(videoPath, ec);
        std::filesystem::remove(audioPath, ec);
        std::filesystem::remove(chaptersPath, ec);
    };
    record::ChildProcess video;
    std::string error;
    if (!output.empty()) {
        char size[32], rate[32];
        std::snprintf(size, sizeof size, "%dx%d", record::kOutWidth, record::kOutHeight);
        // The rate is passed as a fraction, not as a rounded 70.09, so that the encoder's clock
        // does not drift from FrameStart over a long run.
        std::snprintf(rate, sizeof rate, "%llu/%llu", static_cast<unsigned long long>(record::kFrameRateNum),
                      static_cast<unsigned long long>(record::kFrameRateDen));
        // Raw RGB frames arrive on standard input with no headers, so size and rate must match
        // exactly what emit writes. With the rate's numerator as the track's timescale a frame
        // lasts a whole number of ticks, the denominator.
        const std::vector<std::string> args = {
            "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate", rate, "-i", "-",
            "-c:v", "libx264", "-preset", preset, "-crf", std::to_string(crf), "-pix_fmt", "yuv420p",
            // 640 x 400 shown at 4:3, as the VGA's 400 lines filled the monitor: pixels 5:6.
            "-aspect", "4:3", "-video_track_timescale", std::to_string(record::kFrameRateNum),
            videoPath};
        if (!video.Start(args, true, error)) {
            std::fprintf(stderr, "quibrec: %s\n", error.c_str());
            return kExitFailed;
        }
    }

    rig::Rig rig(options);
    record::StageTracker stage;
    // Each stage's name and when it began: the file's chapters.
    std::vector<std::pair<std::string, pc::Nanos>> chapters = {{stage.Name(), 0}};
    const bool tty = !quiet && isatty(2);
    const auto wallStart = std::chrono::steady_clock::now();
    auto lastShown = wallStart;
    pc::Nanos virtualNow = 0;
    // Progress on stderr, at most every 100 ms unless forced. On a terminal one line is redrawn in
    // place; elsewhere only forced calls print, which gives a log one line for each new stage.
    auto show = [&](bool force) {
        if (quiet) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastShown < std::chrono::milliseconds(100)) return;
        lastShown = now;
        const double wall = std::chrono::duration<double>(now - wallStart).count();
        const double virt = double(virtualNow) / 1e9;
        if (tty) {
            constexpr int kBar = 24;
            // The index counts from 0, so one is added: with 13 stages the first fills 24 / 13 = 1
            // mark and the last all 24.
            const int filled = int((stage.Index() + 1) * kBar / stage.Count());
            std::fprintf(stderr, "\r[%s%s] %2zu/%zu %-16s %s virtual, %s wall (%.1fx)\033[K",
                         std::string(size_t(filled), '#').c_str(), std::string(size_t(kBar - filled), '.').c_str(),
                         stage.Index() + 1, stage.Count(), stage.Name(), Clock(virt).c_str(),
                         Clock(wall).c_str(), wall > 0 ? virt / wall : 0.0);
        } else if (force) {
            std::fprintf(stderr, "quibrec: %s %s\n", Clock(virt).c_str(), stage.Name());
        }
    };
    LineBuf lines([&](std::string_view line) {
        // Feed returns true only on the line that completes a stage's events, so each stage after
        // the first adds one chapter, in order of time.
        if (stage.Feed(line)) {
            chapters.push_back({stage.Name(), stage.StartedAt()});
            virtualNow = stage.StartedAt();
            show(true);
        }
    });
    std::ostream traceStream(&lines);
    rig.trace = &traceStream;

    record::Scaler scaler;
    record::AudioTimeline audio;
    record::Hash64 frameHash;
    // Starts out black, which is what retraces before the first frame show.
    std::vector<uint8_t> previous(size_t(record::kOutWidth) * record::kOutHeight * 3, 0), current;
    // Frames handed on so far, and so also the number of the next one due. The worker's jobs
    // change it; the main thread may read it only after Drain.
    uint64_t emitted = 0;
    auto emit = [&](const std::vector<uint8_t>& rgb) {
        if (hash) frameHash.Add(rgb);
        if (!output.empty()) video.Write(rgb);
        ++emitted;
    };
    // Declared after the encoder, the scaler, the hash and the buffers, so that it is destroyed
    // before them: its destructor still runs queued jobs, and these use all of them by reference.
    record::SerialWorker worker;  // everything a frame goes through after the rig: in its order
    rig.onFrame = [&](const pc::VgaFrame& f) {
        pc::Machine& m = rig.Machine();
        // Taken here and not in the job, because the machine runs on while the job waits in the
        // queue.
        audio.Add(m.sb.TakePlayed(), m.sb.SampleRate_hz());
        // The job gets its own copy of the frame, since it may run after this callback has
        // returned. Post blocks when the queue is full, which holds the rig back to the encoder's
        // pace.
        worker.Post([&, f] {
            // A number already passed is dropped. With emitted at 3 and frame 5 arriving, the
            // previous picture goes out as 3 and 4, the new one as 5, and emitted ends at 6.
            if (f.number < emitted) return;
            scaler.Scale(f, current);
            // Retraces without a frame (before the first, or while the mode changed) show the
            // frame before, so that frame n stays at n / 70.09 s and the sound in step with it.
            while (emitted < f.number) emit(previous);
            emit(current);
            // Keeps this picture for later gaps without copying it; the old buffer is overwritten
            // by the next Scale.
            previous.swap(current);
        });
        // Until the rig has statistics for a frame, the time stays as it was.
        virtualNow = rig.FrameStats().empty() ? virtualNow : rig.FrameStats().back().at;
        for (StageKey& k : stageKeys) {
            // Keys go in at the first frame at or after their time, and only while their stage
            // lasts: for a stage that began at 10 s with a delay of 2 s, at the first frame from
            // 12 s on. If the stage ends sooner, they are never typed.
            if (k.given || k.stage != stage.Name() || virtualNow < stage.StartedAt() + k.after) continue;
            for (uint8_t c : k.codes) m.kbc.QueueScanCode(c);
            k.given = true;
        }
        show(false);
    };

    const rig::RunResult result = rig.Run();
    // The last frames may still be queued; emitted and frameHash are final only after this.
    worker.Drain();
    pc::Machine& m = rig.Machine();
    // Collects the samples played since the last frame callback. Finish then cuts or pads the
    // track to the length of the emitted frames, so it has to come after both Drain and this call.
    audio.Add(m.sb.TakePlayed(), m.sb.SampleRate_hz());
    audio.Finish(emitted);
    virtualNow = result.virtualTime;
    if (tty) {
        show(true);
        std::fputc('\n', stderr);
    }

    const bool endedWell = result.end == rig::RunEnd::kExited || (limited && result.end == rig::RunEnd::kTimeLimit);
    if (!endedWell) {
        std::fprintf(stderr, "quibrec: run ended: %s %s\n", rig::RunEndName(result.end), result.detail.c_str());
        // Waits for ffmpeg to end before its file is removed; its own error matters no longer, as
        // the run has already failed.
        if (!output.empty()) video.Finish(error);
        removeTemporaries();
        return kExitFailed;
    }
    // Goes to stdout, apart from the messages on stderr: the number of frames and their hash, then
    // the number of samples, their rate and their hash.
    if (hash) {
        record::Hash64 sampleHash;
        sampleHash.Add(audio.Samples());
        std::printf("frames %llu %016llx\nsamples %zu %u %016llx\n", static_cast<unsigned long long>(emitted),
                    static_cast<unsigned long long>(frameHash.Value()), audio.Samples().size(), audio.Rate(),
                    static_cast<unsigned long long>(sampleHash.Value()));
        std::fflush(stdout);
    }
    auto writeAudio = [&](const std::string& path) {
        std::ofstream raw(path, std::ios::binary);
        raw.write(reinterpret_cast<const char*>(audio.Samples().data()), std::streamsize(audio.Samples().size()));
        if (!raw) std::fprintf(stderr, "quibrec: cannot write %s\n", path.c_str());
        return bool(raw);
    };
    if (!audioRawPath.empty() && !writeAudio(audioRawPath)) return kExitFailed;
    if (output.empty()) return 0;

    // The MP4 can be read only after ffmpeg has seen the end of its input and exited, so this must
    // come before the second run.
    if (!video.Finish(error)) {
        std::fprintf(stderr, "quibrec: video: %s\n", error.c_str());
        removeTemporaries();
        return kExitFailed;
    }
    if (!writeAudio(audioPath)) {
        removeTemporaries();
        return kExitFailed;
    }
    {
        // Frame n is the n-th retrace since power-on, so virtual time is the file's time.
        const pc::Nanos end = record::FrameStart(emitted);
        std::ofstream meta(chaptersPath);
        meta << ";FFMETADATA1\n";
        for (size_t i = 0; i < chapters.size(); ++i) {
            // A chapter lasts until the next begins, and the last one until the end of the video.
            // Times are cut from nanoseconds to microseconds to suit the TIMEBASE.
            const pc::Nanos from = chapters[i].second, to = i + 1 < chapters.size() ? chapters[i + 1].second : end;
            // A stage that began after the last frame's end has nothing to show; the starts
            // ascend, so none after it has either.
            if (from >= end) break;
            meta << "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=" << from / 1000 << "\nEND=" << std::min(to, end) / 1000
                 << "\ntitle=" << chapters[i].first << "\n";
        }
        if (!meta) {
            std::fprintf(stderr, "quibrec: cannot write %s\n", chaptersPath.c_str());
            removeTemporaries();
            return kExitFailed;
        }
    }
    record::ChildProcess mux;
    // The -map numbers follow the order of the -i options: 0 is the video, 1 the audio, 2 the
    // chapters. The video is copied, not encoded again; only the audio is encoded here.
    const std::vector<std::string> args = {
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        "-i", videoPath, "-f", "u8", "-ar", std::to_string(audio.Rate()), "-ac", "1", "-i", audioPath,
        "-f", "ffmetadata", "-i", chaptersPath,
        "-map", "0:v", "-map", "1:a", "-map_chapters", "2", "-c:v", "copy",
        // AAC has no 20,000 Hz; 48 kHz holds every rate the card plays.
        "-c:a", "aac", "-b:a", "128k", "-ar", "48000", "-movflags", "+faststart", output};
    // Finish is reached only if Start succeeded, so error keeps the first reason. The temporaries
    // go either way.
    const bool muxed = mux.Start(args, false, error) && mux.Finish(error);
    removeTemporaries();
    if (!muxed) {
        std::fprintf(stderr, "quibrec: audio: %s\n", error.c_str());
        return kExitFailed;
    }

    // The two tracks must end together: within one frame.
    double videoSeconds = 0, audioSeconds = 0;
    std::string codecs;
    if (!ProbeDurations(output, videoSeconds, audioSeconds, codecs)) {
        std::fprintf(stderr, "quibrec: ffprobe cannot read %s\n", output.c_str());
        return kExitFailed;
    }
    // Length of one frame in seconds, about 0.0143.
    const double frame = double(record::kFrameRateDen) / double(record::kFrameRateNum);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(output, ec);
    std::fprintf(stderr,
                 "quibrec: %s: %llu frames at 70.09 Hz, video %.3f s, audio %.3f s (%s), %.1f MB; "
                 "%.1f s of the demo in %.1f s wall\n",
                 output.c_str(), static_cast<unsigned long long>(emitted), videoSeconds, audioSeconds,
                 codecs.c_str(), double(bytes) / 1e6, double(result.virtualTime) / 1e9, wall);
    // The MP4 stays on disk in this case; only the exit code and the message tell of the mismatch.
    if (std::fabs(videoSeconds - audioSeconds) > frame) {
        std::fprintf(stderr, "quibrec: the audio and video lengths differ by more than a frame\n");
        return kExitFailed;
    }
    return 0;
}
