// The shell: start-up checks, the demo sequence and the one fatal way out.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "core/dos_blocks.h"

enum : uint16_t { MinFreeParagraphs = 31250 };  // 500,000 bytes

extern uint16_t CpuClass;  // 0 = 386+ real mode, 1 = older processor, 2 = 386+ in virtual-8086 mode
void CheckCpu();
extern uint8_t HandlersInstalled;  // 1 from InstallHandlers until the machine is put back
uint16_t LargestFreeBlock();
extern DosBlock MusicBlock;  // the module's ring, from StartModule until the fade-out frees it
void StartModule(const char* fileName, ContainerOffset offset);
void FadeOutMusic();
uint16_t DmaCount();
// The fade-out's wait for the ring to play round once: returns the retraces it waited.
uint16_t WaitRingPass(uint16_t (*readCount)(), uint16_t sampleRate);
void ModulesInit();  // registers ShellExit as the fatal end, then each module's start-up values in order
void DemoSequence();
// RunPartProgram with the shell's vectors and interrupt masks put back after the child.
void RunPartStage(ContainerOffset offset);

// Puts the machine back as the normal end does (music stopped, PIT at the BIOS rate, handlers
// removed, text mode), writes `message` (null for none) and ends with `exitCode`.
[[noreturn]] void ShellExit(uint8_t exitCode, const char* message);

// The console: text at the cursor, through DOS standard output.
void ConsoleWrite(const char* text);
void ConsoleWriteLine(const char* text);
