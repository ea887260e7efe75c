// The key wait on Windows: a key of the console's own input.
#include "http/key_wait.h"

#include <conio.h>
#include <stdio.h>
#include <windows.h>

void WaitForKey() {
  fflush(stdout);
  // _getch reads the console even when standard input is redirected, and
  // _isatty takes the null device ("tool list <NUL") for a terminal: only a
  // console's own input handle has a console mode.
  DWORD mode;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    _getch();
}
