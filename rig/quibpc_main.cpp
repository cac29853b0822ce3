// quibpc: run a DOS program (the demo by default) in the rig and keep what it showed,
// played, wrote and did. See rig/README.md for the options and the trace format.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "rig/cli.h"
#include "rig/outputs.h"
#include "rig/rig.h"
#include "rig/window.h"

namespace {

constexpr int kExitRunFailed = 125, kExitUsage = 126;

const char kUsage[] =
    "usage: quibpc [options] [PROGRAM]   (PROGRAM defaults to build/quib2.exe)\n"
    "input:\n"
    "  --keys KEYS                keys typed at the start (the dialog's answers), e.g. y4~~\n"
    "  --key-at SECONDS KEYS      keys at a virtual time\n"
    "  --key-at-retrace N KEYS    keys once N vertical retraces have begun\n"
    "  --key-every SECONDS KEYS   keys again and again, the first time after SECONDS\n"
    "  --tail TEXT                the program's command tail\n"
    "machine:\n"
    "  --speed NAME|N             486dx2-66 (default), 386dx-33, or instructions per second\n"
    "  --port-ns N                bus time of one port access in ns (default 1000)\n"
    "  --port-write-ns N          bus time of one port write (default: as --port-ns)\n"
    "  --conventional-kb N        top of DOS memory in KB (default 640)\n"
    "  --free-paragraphs N        the largest free DOS block when the program starts\n"
    "  --no-card                  no Sound Blaster\n"
    "  --card-base HEX  --card-irq N  --card-dma N   the card's settings (220, 7, 1)\n"
    "  --dma-burst N              the card fetches N bytes at once every N samples (default 1)\n"
    "  --time-limit SECONDS       virtual time after which the run is ended (default 1800)\n"
    "  --no-fast-paths            no poll loops run ahead (the same run, only slower)\n"
    "faults:\n"
    "  --fail-allocation N        the N-th DOS allocation (INT 21h 48h, 1 = first) fails\n"
    "  --no-container             opening the program's own file fails\n"
    "  --cut-container BYTES      DOS sees the program's file cut to BYTES\n"
    "  --fail-read N              the N-th DOS read from the start (0 = first) fails\n"
    "  --fail-seek                every DOS seek fails\n"
    "output:\n"
    "  --console FILE             console text (default: standard output)\n"
    "  --frames DIR               frames as DIR/frame-NNNNNN.png (NNNNNN: retraces before it)\n"
    "  --frame-at N[,N...]        only these frames (default with --frames: every frame)\n"
    "  --frame-every K            only every K-th frame\n"
    "  --contact-sheet FILE       one PNG with every --sheet-every K-th frame (default 70)\n"
    "  --sheet-every K\n"
    "  --wav FILE                 what the card's DAC played, 8-bit mono\n"
    "  --trace FILE               the trace (see rig/README.md)\n"
    "  --trace-kinds LIST         out,in,irq,int,frame,stage (default all but in)\n"
    "  --state FILE               machine state at the start and at the end\n"
    "  --frame-stats FILE         one line per frame: number, virtual ns, instructions\n"
    "  --stats                    virtual and wall time, their ratio, instructions per second\n"
    "window:\n"
    "  --window                   play it in real time in a window, with sound and the keyboard\n"
    "                             (F11 or Alt+Enter: full screen; closing the window ends the run)\n"
    "  --full-screen              start full screen\n"
    "  --audio-queue-ms N         sound buffered ahead of the device (default 40)\n";

bool ParseTraceKinds(const std::string& list, uint32_t& mask) {
    mask = 0;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item == "out") mask |= rig::kTraceOut;
        else if (item == "in") mask |= rig::kTraceIn;
        else if (item == "irq") mask |= rig::kTraceIrq;
        else if (item == "int") mask |= rig::kTraceInt;
        else if (item == "frame") mask |= rig::kTraceFrame;
        else if (item == "stage") mask |= rig::kTraceStage;
        else if (item == "all") mask |= 0xFFFFFFFFu;
        else return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    rig::RigOptions options;
    std::string consolePath, framesDir, sheetPath, wavPath, tracePath, statePath, frameStatsPath;
    std::set<uint64_t> frameAt;
    uint64_t frameEvery = 1, sheetEvery = 70;
    bool stats = false;
    bool window = false;
    rig::WindowOptions windowOptions;
    bool programGiven = false;

    auto usage = [](const std::string& why) {
        if (!why.empty()) std::fprintf(stderr, "quibpc: %s\n", why.c_str());
        std::fputs(kUsage, stderr);
        return kExitUsage;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        uint64_t u = 0;
        std::string keyError;
        if (const auto taken = rig::TakeKeyOption(argc, argv, i, options, keyError);
            taken != rig::OptionResult::kNotMine) {
            if (taken == rig::OptionResult::kBad) return usage(keyError);
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--tail" && need(1)) {
            options.commandTail = argv[++i];
        } else if (a == "--speed" && need(1)) {
            const std::string s = argv[++i];
            if (!rig::ParseSpeed(s, options.instructionsPerSecond)) return usage("bad speed " + s);
        } else if (a == "--port-ns" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u > 1'000'000) return usage("bad port access time");
            options.portAccess_ns = pc::Nanos(u);
        } else if (a == "--port-write-ns" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u > 1'000'000) return usage("bad port write time");
            options.portWrite_ns = int64_t(u);
        } else if (a == "--conventional-kb" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u < 64 || u > 640) return usage("bad memory size");
            options.machine.conventionalKb = uint32_t(u);
        } else if (a == "--free-paragraphs" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u > 0xFFFF) return usage("bad paragraph count");
            options.freeParagraphs = int64_t(u);
        } else if (a == "--no-card") {
            options.machine.soundBlaster.present = false;
        } else if (a == "--card-base" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u, 16) || u > 0xFFF0) return usage("bad card base");
            options.machine.soundBlaster.base = uint16_t(u);
        } else if (a == "--card-irq" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u > 15) return usage("bad card IRQ");
            options.machine.soundBlaster.irq = int(u);
        } else if (a == "--dma-burst" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u == 0 || u > 4096) return usage("bad burst length");
            options.machine.soundBlaster.dmaBurst = uint16_t(u);
        } else if (a == "--card-dma" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u > 3) return usage("bad card DMA channel");
            options.machine.soundBlaster.dmaChannel = int(u);
        } else if (a == "--time-limit" && need(1)) {
            if (!rig::ParseSeconds(argv[++i], options.timeLimit)) return usage("bad time limit");
        } else if (a == "--fail-allocation" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u == 0) return usage("bad allocation number");
            options.failAllocation = int(u);
        } else if (a == "--no-container") {
            options.programFileHidden = true;
        } else if (a == "--cut-container" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u)) return usage("bad byte count");
            options.programBytes = int64_t(u);
        } else if (a == "--fail-read" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u)) return usage("bad read number");
            options.failReadAtCall = int(u);
        } else if (a == "--fail-seek") {
            options.failSeek = true;
        } else if (a == "--console" && need(1)) {
            consolePath = argv[++i];
        } else if (a == "--frames" && need(1)) {
            framesDir = argv[++i];
        } else if (a == "--frame-at" && need(1)) {
            std::stringstream ss(argv[++i]);
            std::string item;
            while (std::getline(ss, item, ',')) {
                if (!rig::ParseUnsigned(item.c_str(), u)) return usage("bad frame number " + item);
                frameAt.insert(u);
            }
        } else if (a == "--frame-every" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], frameEvery) || frameEvery == 0) return usage("bad frame interval");
        } else if (a == "--contact-sheet" && need(1)) {
            sheetPath = argv[++i];
        } else if (a == "--sheet-every" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], sheetEvery) || sheetEvery == 0) return usage("bad sheet interval");
        } else if (a == "--wav" && need(1)) {
            wavPath = argv[++i];
        } else if (a == "--trace" && need(1)) {
            tracePath = argv[++i];
        } else if (a == "--trace-kinds" && need(1)) {
            if (!ParseTraceKinds(argv[++i], options.traceMask)) return usage("bad trace kinds");
        } else if (a == "--state" && need(1)) {
            statePath = argv[++i];
        } else if (a == "--frame-stats" && need(1)) {
            frameStatsPath = argv[++i];
        } else if (a == "--no-fast-paths") {
            options.fastPaths = false;
        } else if (a == "--stats") {
            stats = true;
        } else if (a == "--window") {
            window = true;
        } else if (a == "--full-screen") {
            windowOptions.fullScreen = true;
        } else if (a == "--audio-queue-ms" && need(1)) {
            if (!rig::ParseUnsigned(argv[++i], u) || u < 5 || u > 2000) return usage("bad audio queue length");
            windowOptions.audioQueueMs = int(u);
        } else if (!a.empty() && a[0] != '-' && !programGiven) {
            options.program = a;
            programGiven = true;
        } else {
            return usage("unknown or incomplete option " + a);
        }
    }

    rig::Rig rig(options);
    std::ofstream traceFile;
    if (!tracePath.empty()) {
        traceFile.open(tracePath);
        if (!traceFile) return usage("cannot write " + tracePath);
        rig.trace = &traceFile;
    }
    rig::ContactSheet sheet;
    bool framesOk = true;
    if (!framesDir.empty()) std::filesystem::create_directories(framesDir);
    auto frameWritten = [&](uint64_t number) {
        return !framesDir.empty() && (frameAt.empty() ? number % frameEvery == 0 : frameAt.count(number) > 0);
    };
    auto frameOnSheet = [&](uint64_t number) { return !sheetPath.empty() && number % sheetEvery == 0; };
    // The window shows every frame; files need only theirs drawn.
    if (!window && options.fastPaths) rig.frameWanted = [&](uint64_t number) { return frameWritten(number) || frameOnSheet(number); };
    rig.onFrame = [&](const pc::VgaFrame& f) {
        if (!framesDir.empty()) {
            if (frameWritten(f.number)) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(f.number));
                framesOk = rig::WritePng(framesDir + name, f) && framesOk;
            }
        }
        if (frameOnSheet(f.number)) sheet.Add(f);
    };

    rig::WindowPlayer player;
    if (window) {
        // Nothing to open a window for when there is nothing to run.
        if (!std::filesystem::is_regular_file(options.program)) {
            std::fprintf(stderr, "quibpc: no program file %s\n", options.program.c_str());
            return kExitRunFailed;
        }
        windowOptions.keepPlayed = !wavPath.empty();
        std::string error;
        if (!player.Open(windowOptions, error)) {
            std::fprintf(stderr, "quibpc: %s\n", error.c_str());
            return kExitRunFailed;
        }
        player.Attach(rig);
    }

    const rig::RunResult result = window ? player.Run() : rig.Run();
    if (result.end == rig::RunEnd::kLoadFailed) {
        std::fprintf(stderr, "quibpc: %s\n", result.detail.c_str());
        return kExitRunFailed;
    }
    pc::Machine& m = rig.Machine();
    bool written = framesOk;
    if (consolePath.empty() && window) {
        // The window showed the console text; the terminal is left as it was.
    } else if (consolePath.empty()) {
        std::fwrite(m.Console().data(), 1, m.Console().size(), stdout);
        std::fflush(stdout);
    } else {
        std::ofstream out(consolePath, std::ios::binary);
        out << m.Console();
        written = written && bool(out);
    }
    if (!wavPath.empty()) {
        const uint32_t rate = m.sb.SampleRate_hz() ? m.sb.SampleRate_hz() : 22050;
        written = rig::WriteWav(wavPath, m.sb.Played(), rate) && written;
    }
    if (!sheetPath.empty()) written = sheet.Write(sheetPath) && written;
    if (!statePath.empty()) {
        std::ofstream out(statePath);
        out << "[start]\n" << rig.StateAtStart().Text() << "[end]\n" << rig.StateAtEnd().Text();
        written = written && bool(out);
    }
    if (!frameStatsPath.empty()) {
        std::ofstream out(frameStatsPath);
        for (const rig::FrameStat& s : rig.FrameStats())
            out << s.number << ' ' << s.at << ' ' << s.instructions << '\n';
        written = written && bool(out);
    }
    if (stats) {
        const double virt = double(result.virtualTime) / 1e9;
        std::fprintf(stderr,
                     "quibpc: %s after %.3f s virtual, %.3f s wall (%.2f x real time), "
                     "%llu instructions (%.1f million per wall second), %zu frames\n",
                     rig::RunEndName(result.end), virt, result.wallSeconds,
                     result.wallSeconds > 0 ? virt / result.wallSeconds : 0.0,
                     static_cast<unsigned long long>(result.instructions),
                     result.wallSeconds > 0 ? double(result.instructions) / result.wallSeconds / 1e6 : 0.0,
                     rig.FrameStats().size());
    }
    if (window && stats) {
        const rig::WindowStats& w = player.Stats();
        std::fprintf(stderr,
                     "quibpc: window: %llu frames, %llu shown, %llu dropped; %s; audio queue %d ms "
                     "(mean %.1f ms, max %.1f ms) and the device's %d ms, %llu underruns\n",
                     static_cast<unsigned long long>(w.frames), static_cast<unsigned long long>(w.shown),
                     static_cast<unsigned long long>(w.dropped),
                     w.sound ? ("sound at " + std::to_string(w.audioRate) + " Hz").c_str() : "no sound",
                     windowOptions.audioQueueMs, w.queueMeanMs, w.queueMaxMs, w.deviceBufferMs,
                     static_cast<unsigned long long>(w.underruns));
    }
    if (window && player.Closed() && result.end == rig::RunEnd::kStopped) return written ? 0 : kExitRunFailed;
    if (result.end != rig::RunEnd::kExited) {
        std::fprintf(stderr, "quibpc: run ended: %s %s\n", rig::RunEndName(result.end), result.detail.c_str());
        return kExitRunFailed;
    }
    if (!written) {
        std::fprintf(stderr, "quibpc: some output could not be written\n");
        return kExitRunFailed;
    }
    return result.exitCode;
}
