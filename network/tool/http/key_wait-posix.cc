// The key wait on POSIX systems: one key of a terminal, read raw.
#include "http/key_wait.h"

#include <errno.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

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
