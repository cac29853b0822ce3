// The rig in real time, in a window (quibpc --window): every frame the VGA finishes is shown
// scaled to a 4:3 picture; the card's samples go to the audio device, whose clock paces the
// emulation (it runs ahead in virtual time and waits in the frame callback while more than
// the queue's target is buffered); host keys become set-1 scan codes at the keyboard
// controller. The player only reads the machine and types into it at frame boundaries, so a
// run with scripted keys and no host keys is the same run as without the window.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/sound_blaster.h"
#include "rig/rig.h"

namespace rig {

struct WindowOptions {
    int audioQueueMs = 40;    // audio buffered ahead of the device: the pacing target
    bool fullScreen = false;  // start full screen (F11 and Alt+Enter toggle it)
    bool keepPlayed = false;  // leave the card's samples in the machine (quibpc's --wav reads them)
};

struct WindowStats {
    uint64_t frames = 0;     // frames the VGA finished
    uint64_t shown = 0;      // frames presented
    uint64_t dropped = 0;    // frames never presented: skipped, too far behind the sound
    uint64_t underruns = 0;  // times the audio queue was found empty once playing
    double queueMeanMs = 0, queueMaxMs = 0;  // buffered audio as each frame came, before the wait
    bool sound = false;      // an audio device was open
    uint32_t audioRate = 0;  // the rate it was opened at (the card's)
    int deviceBufferMs = 0;  // the device's own buffer, behind the queue
};

// The set-1 make code of an SDL scan code, and whether it is sent behind E0h. False for
// keys an AT keyboard's set 1 has no plain make code for (Print Screen, Pause, media keys).
bool Set1ScanCode(int sdlScancode, uint8_t& code, bool& extended);

// Laid on a fixed-rate timeline (as the recorder does), the samples the player hands to the
// audio device; what is not played by the card is 80h.
class WindowPlayer {
public:
    WindowPlayer();
    ~WindowPlayer();
    WindowPlayer(const WindowPlayer&) = delete;
    WindowPlayer& operator=(const WindowPlayer&) = delete;

    // Opens the window and, if it can, the audio device (without one it plays silently on the
    // wall clock and says so on standard error once). False with `error` when there is no
    // display to open a window on.
    bool Open(const WindowOptions& options, std::string& error);
    // Takes the rig's frame callback; the one set before is still called first (on the
    // rig's thread).
    void Attach(Rig& rig);
    // Runs the rig on a thread of its own while this one shows the frames and takes the
    // window's events; then shows the frames still waiting, lets the sound play out, closes.
    RunResult Run();
    bool Closed() const;  // the window was closed (or SIGINT/SIGTERM came): the run was stopped
    const WindowStats& Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rig
