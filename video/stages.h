// The demo's visual stages as the shell calls them.
#pragma once
#include <stdint.h>

#include "container/container_map.h"

void WaitRetrace();
void ShowPicture(const char* fileName, ContainerOffset offset, uint16_t holdRetraces);
void StarFieldEffect();
void GlowTrailsEffect();
void PlayAnimation(const char* fileName);
void CreditsScroller();
