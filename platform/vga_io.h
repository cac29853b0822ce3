// The VGA's port sequences that both the demo and the part programs use, written once
// over the caller's own port access: the demo's plat::In8/Out8, or a part program's inline
// IN and OUT (a call per DAC byte costs more than its frames can spare).
#pragma once
#include <stdint.h>

#include "platform/pc_ports.h"

// Waits for the end of a retrace in progress first, so the return is always at the start of
// a fresh one.
template <typename In8>
inline void WaitRetraceStartWith(In8 in8) {
    while (in8(VgaInputStatus1) & InputStatusVerticalRetrace) {
    }
    while (!(in8(VgaInputStatus1) & InputStatusVerticalRetrace)) {
    }
}

// `entries` colours (three bytes each) to the DAC from where its write index stands.
template <typename Out8>
inline void LoadDacContinueWith(Out8 out8, const uint8_t* rgb, uint16_t entries) {
    for (uint16_t i = 0; i < entries * 3u; ++i) out8(VgaDacData, rgb[i]);
}
// The same from entry `first` on.
template <typename Out8>
inline void LoadDacWith(Out8 out8, const uint8_t* rgb, uint16_t first, uint16_t entries) {
    out8(VgaDacWriteIndex, uint8_t(first));
    LoadDacContinueWith(out8, rgb, entries);
}
// Every one of the 256 colours black.
template <typename Out8>
inline void BlackDacWith(Out8 out8) {
    out8(VgaDacWriteIndex, 0);
    for (uint16_t i = 0; i < 256 * 3; ++i) out8(VgaDacData, 0);
}
