// Text at the cursor through DOS standard output (so a redirected run keeps a transcript).
#include "platform/platform.h"
#include "shell/shell.h"

void ConsoleWrite(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    if (n) plat::DosWriteConsole(text, n);
}

void ConsoleWriteLine(const char* text) {
    ConsoleWrite(text);
    ConsoleWrite("\r\n");
}
