// The standard streams on Windows, where a program may be started without them.
#include "io/console.h"

#include <io.h>
#include <stdio.h>

void GuardStandardStreams() {
  FILE* const streams[] = {stdin, stdout, stderr};
  const char* const modes[] = {"rb", "wb", "wb"};
  for (int i = 0; i < 3; ++i) {
    const int fd = _fileno(streams[i]);
    if (fd < 0 || _get_osfhandle(fd) < 0)
      freopen("NUL", modes[i], streams[i]);
  }
}
