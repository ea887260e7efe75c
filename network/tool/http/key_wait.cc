#include "http/key_wait.h"

#include <stdio.h>

#ifdef _WIN32
#include <conio.h>
#include <windows.h>
#else
#include <errno.h>
#include <termios.h>
#include <unistd.h>
#endif

#ifdef _WIN32

void WaitForKey() {
  fflush(stdout);
  // _getch reads the console even when standard input is redirected, and
  // _isatty takes the null device ("tool list <NUL") for a terminal: only a
  // console's own input handle has a console mode.
  DWORD mode;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    _getch();
}

#else

void WaitForKey() {
  fflush(stdout);
  struct termios saved;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0)
    return;
  // One key, not a line; unseen; and Ctrl-C is a key like any other, so the
  // run goes on whatever is pressed.
  struct termios single_key = saved;
  single_key.c_lflag &= ~(ICANON | ECHO | ISIG);
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;
  bool switched = tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0;
  unsigned char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (switched)
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

#endif
