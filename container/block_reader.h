// The plain block reader: chunks of a file read to consecutive segments.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "platform/platform.h"

enum : uint16_t { MaxFileName = 255 };  // the longest file name a stage hands on, without its NUL

// Copies `name` and its NUL into `destination` (MaxFileName + 1 bytes); a longer name is cut.
void CopyFileName(char* destination, const char* name);

void ReadBlock(plat::FarPtr destination, const char* fileName, ContainerOffset offset, uint16_t chunkCount,
               uint16_t chunkSize, uint16_t chunkStep);
