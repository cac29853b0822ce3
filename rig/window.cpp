#include "rig/window.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/record/record.h"

namespace rig {

namespace {

using Clock = std::chrono::steady_clock;

struct KeyCode {
    SDL_Scancode sdl;
    uint8_t code;
    bool extended;
};

// Set 1 as an AT keyboard sends it (the PC keyboard controller's translated codes).
constexpr KeyCode kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false},   {SDL_SCANCODE_1, 0x02, false},
    {SDL_SCANCODE_2, 0x03, false},        {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false},        {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false},        {SDL_SCANCODE_7, 0x08, false},
    {SDL_SCANCODE_8, 0x09, false},        {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, 0x0B, false},        {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false},   {SDL_SCANCODE_BACKSPACE, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x0F, false},      {SDL_SCANCODE_Q, 0x10, false},
    {SDL_SCANCODE_W, 0x11, false},        {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false},        {SDL_SCANCODE_T, 0x14, false},
    {SDL_SCANCODE_Y, 0x15, false},        {SDL_SCANCODE_U, 0x16, false},
    {SDL_SCANCODE_I, 0x17, false},        {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false},        {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false},    {SDL_SCANCODE_A, 0x1E, false},
    {SDL_SCANCODE_S, 0x1F, false},        {SDL_SCANCODE_D, 0x20, false},
    {SDL_SCANCODE_F, 0x21, false},        {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false},        {SDL_SCANCODE_J, 0x24, false},
    {SDL_SCANCODE_K, 0x25, false},        {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0x29, false},    {SDL_SCANCODE_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_NONUSHASH, 0x2B, false},
    {SDL_SCANCODE_Z, 0x2C, false},        {SDL_SCANCODE_X, 0x2D, false},
    {SDL_SCANCODE_C, 0x2E, false},        {SDL_SCANCODE_V, 0x2F, false},
    {SDL_SCANCODE_B, 0x30, false},        {SDL_SCANCODE_N, 0x31, false},
    {SDL_SCANCODE_M, 0x32, false},        {SDL_SCANCODE_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, 0x34, false},   {SDL_SCANCODE_SLASH, 0x35, false},
    {SDL_SCANCODE_RSHIFT, 0x36, false},   {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, 0x38, false},     {SDL_SCANCODE_SPACE, 0x39, false},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false}, {SDL_SCANCODE_F1, 0x3B, false},
    {SDL_SCANCODE_F2, 0x3C, false},       {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false},       {SDL_SCANCODE_F5, 0x3F, false},
    {SDL_SCANCODE_F6, 0x40, false},       {SDL_SCANCODE_F7, 0x41, false},
    {SDL_SCANCODE_F8, 0x42, false},       {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, 0x44, false},      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false}, {SDL_SCANCODE_KP_7, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x48, false},     {SDL_SCANCODE_KP_9, 0x49, false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false}, {SDL_SCANCODE_KP_4, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x4C, false},     {SDL_SCANCODE_KP_6, 0x4D, false},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false},  {SDL_SCANCODE_KP_1, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x50, false},     {SDL_SCANCODE_KP_3, 0x51, false},
    {SDL_SCANCODE_KP_0, 0x52, false},     {SDL_SCANCODE_KP_PERIOD, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false}, {SDL_SCANCODE_F11, 0x57, false},
    {SDL_SCANCODE_F12, 0x58, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},  {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_RALT, 0x38, true},
    {SDL_SCANCODE_HOME, 0x47, true},      {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true},    {SDL_SCANCODE_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true},     {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x50, true},      {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x52, true},    {SDL_SCANCODE_DELETE, 0x53, true},
    {SDL_SCANCODE_LGUI, 0x5B, true},      {SDL_SCANCODE_RGUI, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true},
};

constexpr uint8_t kSilence = record::AudioTimeline::kSilence;

// How far behind the sound a frame may be shown rather than skipped: two frames at 70 a
// second. Later than that the picture would lag what is heard, so the player catches up.
constexpr pc::Nanos kLateLimit = 2 * pc::kNanosPerSecond / 70;

// ALSA writes lines of its own to standard error when it finds no card ("cannot find card
// '0'", "Unknown PCM default", eight in all) before SDL gives up on it; without an audio
// device the one line should be the player's. SDL loads ALSA at run time, so its error
// handler is set through the same library, which stays loaded for it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(QuietAlsa);
}

// A frame waiting for its time: shown when the sound of that instant is heard.
struct Pending {
    pc::Nanos at;
    pc::VgaFrame frame;
};

}  // namespace

bool Set1ScanCode(int sdlScancode, uint8_t& code, bool& extended) {
    for (const KeyCode& k : kKeys) {
        if (k.sdl == sdlScancode) {
            code = k.code;
            extended = k.extended;
            return true;
        }
    }
    return false;
}

struct WindowPlayer::Impl {
    WindowOptions options;
    WindowStats stats;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* source = nullptr;  // the frame, at its own size
    SDL_Texture* sharp = nullptr;   // the frame blown up by whole numbers, nearest pixel
    int sourceW = 0, sourceH = 0, sharpW = 0, sharpH = 0;
    bool sdlUp = false, smooth = false;
    Rig* rig = nullptr;

    // The rig runs on a thread of its own (emulation, sound, pacing); this one handles the
    // window's events and shows the frames, so neither waits for the other.
    std::atomic<bool> closed{false};
    std::mutex keysMutex;
    std::vector<uint8_t> keys;  // scan codes for the keyboard controller, at the next frame

    // The clocks, shared by both threads.
    std::mutex clockMutex;

    // Sound: the timeline at the card's rate; `fedSlot` slots of it are queued or played.
    SDL_AudioDeviceID device = 0;
    uint32_t deviceRate = 0;
    int deviceSamples = 0;
    record::AudioTimeline timeline;
    size_t playedSeen = 0;  // with keepPlayed: samples of the machine's list laid so far
    uint64_t fedSlot = 0;
    bool fedAny = false;
    double queueSumMs = 0;
    uint64_t queueCount = 0;

    // Without sound, the wall clock: virtual time `wallBaseVirtual` was at `wallBase`.
    Clock::time_point wallBase;
    pc::Nanos wallBaseVirtual = 0;
    bool wallStarted = false;

    pc::Nanos heardAt = 0;  // with sound: the last estimate of the instant heard, and when
    Clock::time_point heardWall = Clock::now();

    std::mutex framesMutex;
    std::condition_variable framesChanged;
    std::deque<Pending> pending;  // frames waiting for their instant
    pc::VgaFrame shownFrame;  // what the window shows
    std::vector<SDL_Scancode> swallowed;  // keys the player took (F11, Alt+Enter): their release too

    ~Impl() { Close(); }

    void Close() {
        if (device) SDL_CloseAudioDevice(device);
        device = 0;
        if (sharp) SDL_DestroyTexture(sharp);
        if (source) SDL_DestroyTexture(source);
        sharp = source = nullptr;
        if (renderer) SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        if (sdlUp) SDL_Quit();
        sdlUp = false;
    }

    bool Open(const WindowOptions& o, std::string& error) {
        options = o;
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !(driver && *driver);
        if (noDisplay) {
            error = "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                    "without --window quibpc writes frames and sound to files, and make record writes a video";
            return false;
        }
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        sdlUp = true;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window = SDL_CreateWindow("QUIB 2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
        if (!window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            Close();
            return false;
        }
        SDL_SetWindowMinimumSize(window, 320, 240);
        // No vsync: the audio clock paces the frames (70 a second, not the monitor's rate).
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            Close();
            return false;
        }
        // The two-pass scaling wants a graphics processor; drawing in software, nearest pixel.
        SDL_RendererInfo info{};
        smooth = SDL_GetRendererInfo(renderer, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE) &&
                 SDL_RenderTargetSupported(renderer);
        OpenAudio(record::AudioTimeline::kDefaultRate);
        Clear();
        return true;
    }

    // The device at the card's rate, 8-bit mono as the card plays: SDL converts to what the
    // hardware takes. Without one the run goes on silently on the wall clock.
    void OpenAudio(uint32_t rate) {
        if (device) SDL_CloseAudioDevice(device);
        device = 0;
        SilenceAlsa();
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            WarnSilent(SDL_GetError());
            return;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = int(rate);
        want.format = AUDIO_U8;
        want.channels = 1;
        // The device's own buffer, 10 to 20 ms: 256 samples at 20 kHz, 128 at 8 kHz.
        want.samples = 64;
        while (want.samples * 100u < rate) want.samples = Uint16(want.samples * 2);
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device) {
            WarnSilent(SDL_GetError());
            return;
        }
        deviceRate = rate;
        deviceSamples = have.samples;
        stats.sound = true;
        stats.audioRate = rate;
        stats.deviceBufferMs = int(1000 * have.samples / rate);
        SDL_PauseAudioDevice(device, 0);
    }

    void WarnSilent(const char* why) {
        if (!warned) std::fprintf(stderr, "quibpc: no audio device (%s): playing without sound\n", why);
        warned = true;
    }
    bool warned = false;

    pc::Nanos SlotTime(uint64_t slot, uint32_t rate) const { return pc::Nanos(slot * pc::kNanosPerSecond / rate); }

    pc::Nanos QueuedNs() const {
        if (!device) return 0;
        return pc::Nanos(uint64_t(SDL_GetQueuedAudioSize(device)) * pc::kNanosPerSecond / deviceRate);
    }

    // The instant of the run being heard now (seen, without sound). The device takes a
    // buffer at a time, so what it has taken (fed less queued) moves in steps; the sound
    // heard is somewhere in the last buffer taken, and runs on the wall clock in between.
    pc::Nanos Heard() {
        std::lock_guard lock(clockMutex);
        if (device) {
            const pc::Nanos fed = SlotTime(fedSlot, deviceRate), queued = QueuedNs();
            const pc::Nanos taken = fed > queued ? fed - queued : 0;
            const pc::Nanos buffer = SlotTime(uint64_t(deviceSamples), deviceRate);
            const auto wall = Clock::now();
            const pc::Nanos ran = pc::Nanos(std::chrono::duration_cast<std::chrono::nanoseconds>(wall - heardWall).count());
            heardAt = std::clamp(heardAt + ran, taken > buffer ? taken - buffer : 0, taken);
            heardWall = wall;
            return heardAt;
        }
        const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wallBase).count();
        return wallBaseVirtual + pc::Nanos(wall);
    }

    // Lays the card's new samples on the timeline and queues it up to the frame's instant.
    void FeedAudio(pc::Machine& m, pc::Nanos now) {
        if (!device && !options.keepPlayed) {
            m.sb.TakePlayed();  // nowhere to play them: only keep the machine's list short
            return;
        }
        if (options.keepPlayed) {
            const auto& played = m.sb.Played();
            if (playedSeen < played.size()) {
                timeline.Add({played.begin() + std::ptrdiff_t(playedSeen), played.end()}, m.sb.SampleRate_hz());
                playedSeen = played.size();
            }
        } else {
            timeline.Add(m.sb.TakePlayed(), m.sb.SampleRate_hz());
        }
        std::lock_guard lock(clockMutex);
        if (!device) return;
        const uint32_t rate = timeline.Rate();
        if (device && rate != deviceRate) {
            // The card's rate came with its first sample: until then only silence was queued.
            fedSlot = fedSlot * rate / deviceRate;
            OpenAudio(rate);
            fedAny = false;
        }
        if (!device) return;
        // Two slots short of now: a sample still to come can fill the slot before it.
        const uint64_t nowSlot = now * rate / pc::kNanosPerSecond;
        if (nowSlot < fedSlot + 3) return;
        const uint64_t until = nowSlot - 2;
        const std::vector<uint8_t>& s = timeline.Samples();
        std::vector<uint8_t> chunk(size_t(until - fedSlot), kSilence);
        for (uint64_t slot = fedSlot; slot < until && slot < s.size(); ++slot) chunk[size_t(slot - fedSlot)] = s[size_t(slot)];
        if (fedAny && SDL_GetQueuedAudioSize(device) == 0) ++stats.underruns;
        SDL_QueueAudio(device, chunk.data(), Uint32(chunk.size()));
        fedSlot = until;
        fedAny = true;
    }

    void Clear() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }

    // The largest 4:3 rectangle in the window, centred.
    SDL_Rect Picture() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        SDL_Rect r{0, 0, w, h};
        if (w * 3 > h * 4) r.w = h * 4 / 3;
        else r.h = w * 3 / 4;
        r.x = (w - r.w) / 2;
        r.y = (h - r.h) / 2;
        return r;
    }

    // Nearest pixel up to whole multiples of the frame, then smooth to the picture: square
    // edges without rows of uneven height (320 x 200 fills 4:3 with pixels taller than wide).
    void Present(const pc::VgaFrame& f) {
        ++stats.shown;
        // A frame like the one on screen (a held picture, the dialog) is not drawn again.
        if (f.width == shownFrame.width && f.height == shownFrame.height && f.rgb == shownFrame.rgb) return;
        shownFrame = f;
        Draw();
    }

    void Draw() {
        const pc::VgaFrame& f = shownFrame;
        if (f.width <= 0 || f.height <= 0) return;
        if (f.width != sourceW || f.height != sourceH) {
            if (source) SDL_DestroyTexture(source);
            source = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
            if (!source) return;
            SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
            sourceW = f.width;
            sourceH = f.height;
        }
        SDL_UpdateTexture(source, nullptr, f.rgb.data(), f.width * 3);
        const SDL_Rect dest = Picture();
        const int kx = std::max(1, (dest.w + f.width - 1) / f.width), ky = std::max(1, (dest.h + f.height - 1) / f.height);
        SDL_Texture* shown = source;
        if (smooth && (kx > 1 || ky > 1)) {
            if (!sharp || sharpW != f.width * kx || sharpH != f.height * ky) {
                if (sharp) SDL_DestroyTexture(sharp);
                sharpW = f.width * kx;
                sharpH = f.height * ky;
                sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, sharpW, sharpH);
                if (sharp) SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
            }
            if (sharp && SDL_SetRenderTarget(renderer, sharp) == 0) {
                SDL_RenderCopy(renderer, source, nullptr, nullptr);
                SDL_SetRenderTarget(renderer, nullptr);
                shown = sharp;
            }
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, shown, nullptr, &dest);
        SDL_RenderPresent(renderer);
    }

    // Shows the oldest frame that is due, so that a wake-up a few milliseconds late (the
    // audio device takes its buffers in steps, and the host may be busy) shows two frames
    // one right after the other instead of skipping one; the next due frame follows at the
    // next turn of the loop, 2 ms at most. Frames further behind than `kLateLimit` are
    // skipped to catch up, and with `all` the newest is shown at once: those overtaken were
    // never seen.
    void PresentDue(bool all = false) {
        const pc::Nanos heard = Heard();
        pc::VgaFrame frame;
        {
            std::lock_guard lock(framesMutex);
            size_t due = 0;
            while (due < pending.size() && (all || pending[due].at <= heard)) ++due;
            if (!due) return;
            size_t show = 0;
            if (all)
                show = due - 1;
            else
                while (show + 1 < due && pending[show].at + kLateLimit < heard) ++show;
            stats.dropped += show;
            frame = std::move(pending[show].frame);
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(show + 1));
        }
        Present(frame);
    }

    void ToggleFullScreen() {
        const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    void Stop() { closed = true; }

    void PollEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                Stop();
            } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
                Stop();
            } else if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                     e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                Draw();
            } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
                const SDL_Scancode sc = e.key.keysym.scancode;
                const bool down = e.type == SDL_KEYDOWN;
                const bool alt = e.key.keysym.mod & KMOD_ALT;
                auto taken = std::find(swallowed.begin(), swallowed.end(), sc);
                if (down && (sc == SDL_SCANCODE_F11 || (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)))) {
                    if (!e.key.repeat) ToggleFullScreen();
                    if (taken == swallowed.end()) swallowed.push_back(sc);
                    continue;
                }
                if (!down && taken != swallowed.end()) {
                    swallowed.erase(taken);
                    continue;
                }
                uint8_t code = 0;
                bool extended = false;
                if (!Set1ScanCode(sc, code, extended)) continue;
                // Held keys repeat their make code, as a PC keyboard's typematic does.
                std::lock_guard lock(keysMutex);
                if (extended) keys.push_back(0xE0);
                keys.push_back(down ? code : uint8_t(code | pc::KeyboardController::kReleaseBit));
            }
        }
    }

    // On the rig's thread, at every frame: the keys typed since the last one, the sound up to
    // this instant, the frame handed over, then a wait while the queue holds more than its
    // target.
    void OnFrame(const pc::VgaFrame& f) {
        pc::Machine& m = rig->Machine();
        const pc::Nanos now = m.Now();
        ++stats.frames;
        {
            std::lock_guard lock(keysMutex);
            for (uint8_t c : keys) m.kbc.QueueScanCode(c);
            keys.clear();
        }
        if (closed) {
            rig->Stop("window closed");
            return;
        }
        {
            std::lock_guard lock(clockMutex);
            if (!device && !wallStarted) {
                wallBase = Clock::now();
                wallBaseVirtual = now;
                wallStarted = true;
            }
        }
        FeedAudio(m, now);
        bool sound = false;
        {
            std::lock_guard lock(clockMutex);
            sound = device != 0;
            if (sound && fedAny) {
                const double queuedMs = double(QueuedNs()) / 1e6;
                queueSumMs += queuedMs;
                ++queueCount;
                stats.queueMaxMs = std::max(stats.queueMaxMs, queuedMs);
            }
        }
        {
            std::lock_guard lock(framesMutex);
            pending.push_back({now, f});
            // Frames beyond a few are late anyway: the newest are kept.
            while (pending.size() > 8) {
                pending.pop_front();
                ++stats.dropped;
            }
        }
        framesChanged.notify_all();
        const pc::Nanos target = pc::Nanos(options.audioQueueMs) * 1'000'000;
        for (;;) {
            if (closed) {
                rig->Stop("window closed");
                return;
            }
            pc::Nanos ahead = 0;
            if (sound) {
                // Paced on the queue alone: the device takes a whole buffer at a time, and a
                // queue shorter than that would make it play silence.
                std::lock_guard lock(clockMutex);
                ahead = QueuedNs() + (now - std::min(now, SlotTime(fedSlot, deviceRate)));
            } else {
                const pc::Nanos heard = Heard();
                if (heard > now + 4 * target) {
                    // Behind the wall clock (a stall): carry on from here rather than race.
                    std::lock_guard lock(clockMutex);
                    wallBase = Clock::now();
                    wallBaseVirtual = now;
                }
                ahead = now > heard ? now - heard : 0;
            }
            if (ahead <= target) break;
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::clamp<pc::Nanos>(ahead - target, 200'000, 20'000'000)));
        }
    }

    // On this thread: the rig on its own, the window's events and the frames here, until the
    // run ends; then the frames still waiting, each at its time, and the sound to its end.
    RunResult Run() {
        RunResult result;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            result = rig->Run();
            done = true;
            framesChanged.notify_all();
        });
        while (!done) {
            PollEvents();
            PresentDue();
            std::unique_lock lock(framesMutex);
            framesChanged.wait_for(lock, std::chrono::milliseconds(2));
        }
        worker.join();
        if (!closed) {
            const auto giveUp = Clock::now() + std::chrono::milliseconds(options.audioQueueMs + 500);
            for (;;) {
                {
                    std::lock_guard lock(framesMutex);
                    if (pending.empty()) break;
                }
                PollEvents();
                if (closed || Clock::now() >= giveUp) break;
                // The last sample queued is a little short of the last frame's instant: once
                // the sound has played out, that frame is due too.
                PresentDue(device && SDL_GetQueuedAudioSize(device) == 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            while (device && SDL_GetQueuedAudioSize(device) > 0 && Clock::now() < giveUp && !closed) {
                PollEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (device && !closed) std::this_thread::sleep_for(std::chrono::milliseconds(stats.deviceBufferMs + 5));
        }
        stats.dropped += pending.size();
        pending.clear();
        stats.queueMeanMs = queueCount ? queueSumMs / double(queueCount) : 0;
        Close();
        return result;
    }
};

WindowPlayer::WindowPlayer() : impl_(std::make_unique<Impl>()) {}
WindowPlayer::~WindowPlayer() = default;

bool WindowPlayer::Open(const WindowOptions& options, std::string& error) { return impl_->Open(options, error); }

void WindowPlayer::Attach(Rig& rig) {
    impl_->rig = &rig;
    auto before = std::move(rig.onFrame);
    rig.onFrame = [this, before = std::move(before)](const pc::VgaFrame& f) {
        if (before) before(f);
        impl_->OnFrame(f);
    };
}

RunResult WindowPlayer::Run() { return impl_->Run(); }
bool WindowPlayer::Closed() const { return impl_->closed; }
const WindowStats& WindowPlayer::Stats() const { return impl_->stats; }

}  // namespace rig
