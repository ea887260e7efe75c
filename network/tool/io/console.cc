#include "io/console.h"

#include <errno.h>
#include <stdio.h>

int ConsoleFailure() {
  if (fflush(stdout) != 0)
    return errno != 0 ? errno : EIO;
  // An earlier flush (before a key wait) may have failed with nothing left
  // to write now.
  return ferror(stdout) ? EIO : 0;
}
