// Placeholders for stages whose rooms are still being built: each is a weak definition that
// the real one replaces at link time, so the sequence runs end to end meanwhile. Each room
// deletes its entries here when its real definitions land.
#include "video/stages.h"

#define PENDING __attribute__((weak))

PENDING void WaitRetrace() {}
PENDING void ShowPicture(const char*, ContainerOffset, uint16_t) {}
PENDING void StarFieldEffect() {}
PENDING void GlowTrailsEffect() {}
PENDING void PlayAnimation(const char*) {}
PENDING void CreditsScroller() {}

