// Loads a part program straight out of the Container and runs it as a child program.
#pragma once
#include <stdint.h>

#include "container/container_map.h"

extern char PartFileName[256];
void RunPartProgram(ContainerOffset offset);
