// The plain block reader: chunks of a file read to consecutive segments.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "platform/platform.h"

void ReadBlock(plat::FarPtr destination, const char* fileName, ContainerOffset offset, uint16_t chunkCount,
               uint16_t chunkSize, uint16_t chunkStep);
