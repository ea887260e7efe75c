// The standard streams on Windows, where a program may be started without them.
#include "io/console.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

void GuardStandardStreams() {
  FILE* const streams[] = {stdin, stdout, stderr};
  const char* const modes[] = {"rb", "wb", "wb"};
  for (int i = 0; i < 3; ++i) {
    const int fd = _fileno(streams[i]);
    if (fd < 0 || _get_osfhandle(fd) < 0)
      freopen("NUL", modes[i], streams[i]);
  }
}

bool GoesToTerminal(FILE* stream) {
  // _isatty takes the null device for a terminal: only a console's own handle
  // has a console mode.
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode;
  return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}
