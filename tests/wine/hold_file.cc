// hold_file FILE...: holds each file open and locked, as an editor or a virus
// scanner may hold a page or an output while a build runs on Windows: opened
// with no sharing, so that no other program may open, replace or remove it,
// and every byte locked.  Prints "held" once all are, and lets them go when
// its standard input ends.  Exit status 0, or 1 after saying which file could
// not be held.
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    HANDLE file = CreateFileA(argv[i], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    OVERLAPPED from_the_start = {};
    if (file == INVALID_HANDLE_VALUE ||
        !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &from_the_start)) {
      fprintf(stderr, "hold_file: %s cannot be held (error %lu)\n", argv[i], GetLastError());
      return 1;
    }
  }
  printf("held\n");
  fflush(stdout);
  while (getchar() != EOF) {
  }
  // The handles close as the process ends.
  return 0;
}
