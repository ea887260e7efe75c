#include "key_wait.h"

#include <stdio.h>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#else
#include <errno.h>
#include <termios.h>
#include <unistd.h>
#endif

#ifdef _WIN32

void WaitForKey() {
  fflush(stdout);
  // _getch reads the console even when standard input is redirected, which
  // would stop a build that gave the tool no input.
  if (_isatty(_fileno(stdin))) {
    _getch();
  } else {
    unsigned char byte;
    _read(_fileno(stdin), &byte, 1);
  }
}

#else

namespace {

// Reads one byte from standard input, or meets its end, whatever the byte is.
void ReadOneByte() {
  unsigned char byte;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void WaitForKey() {
  fflush(stdout);
  struct termios saved;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) {
    ReadOneByte();
    return;
  }
  // One key, not a line; unseen; and Ctrl-C is a key like any other, so the
  // run goes on whatever is pressed.
  struct termios single_key = saved;
  single_key.c_lflag &= ~(ICANON | ECHO | ISIG);
  single_key.c_cc[VMIN] = 1;
  single_key.c_cc[VTIME] = 0;
  bool switched = tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0;
  ReadOneByte();
  if (switched)
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

#endif
