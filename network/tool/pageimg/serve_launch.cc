// pageimg's run of serve: pageimg-serve, beside pageimg's own executable,
// takes this process's place with serve's words of the command line, so
// that only a serve run loads the HTTP library and the TLS and compression
// libraries it brings.  The process stays the one the user started: its
// PID, its standard streams, its signals and its exit status.  Linux only.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pageimg/command/printable_text.h"
#include "pageimg/command_table.h"

namespace {

const char kServerProgram[] = "pageimg-serve";

// Sets *path to the server's path in the directory of this executable, as
// the kernel names it: never found on PATH, in the current directory or
// through the environment, where another program could pass for it.
// Returns false, with errno set, when the executable's path cannot be read.
bool FindServerBesideThisProgram(std::string* path) {
  char own[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", own, sizeof own);
  if (length < 0)
    return false;
  if (static_cast<size_t>(length) == sizeof own) {
    errno = ENAMETOOLONG;
    return false;
  }
  const std::string executable(own, static_cast<size_t>(length));
  *path = executable.substr(0, executable.rfind('/') + 1) + kServerProgram;
  return true;
}

}  // namespace

int RunServeCommand(const CommandOptions&) {
  std::string path;
  if (!FindServerBesideThisProgram(&path)) {
    fprintf(stderr, "pageimg: cannot start %s: /proc/self/exe cannot be read: %s\n", kServerProgram,
            strerror(errno));
    return kExitUsage;
  }
  std::vector<char*> words = {&path[0]};
  for (char** word = g_command_words; *word != NULL; ++word)
    words.push_back(*word);
  words.push_back(NULL);
  execv(path.c_str(), words.data());
  fprintf(stderr, "pageimg: cannot start %s: %s\n", PrintableText(path).c_str(), strerror(errno));
  return kExitUsage;
}
