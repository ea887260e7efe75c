// without_handles WHICH PROGRAM [ARGS...]: runs PROGRAM with ARGS without the
// standard handles WHICH names (digits: 0 input, 1 output, 2 error), as a
// Windows program started detached, or by a build tool that gives it none,
// begins; the others are this program's own.  Exit status PROGRAM's, or 126
// after saying that it could not be started.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

namespace {

// arg as one argument of a command line, quoted as the C runtime splits it:
// backslashes count only before a quote.
std::string Quoted(const char* arg) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char* c = arg; *c != '\0'; ++c) {
    if (*c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(*c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += *c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

HANDLE HandleUnless(const char* which, char digit, DWORD standard) {
  return strchr(which, digit) != NULL ? NULL : GetStdHandle(standard);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: without_handles WHICH PROGRAM [ARGS...]\n");
    return 126;
  }
  std::string command_line;
  for (int i = 2; i < argc; ++i)
    command_line += (i > 2 ? " " : "") + Quoted(argv[i]);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = HandleUnless(argv[1], '0', STD_INPUT_HANDLE);
  startup.hStdOutput = HandleUnless(argv[1], '1', STD_OUTPUT_HANDLE);
  startup.hStdError = HandleUnless(argv[1], '2', STD_ERROR_HANDLE);
  PROCESS_INFORMATION started;
  if (!CreateProcessA(NULL, &command_line[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup,
                      &started)) {
    fprintf(stderr, "without_handles: %s cannot be started (error %lu)\n", argv[2], GetLastError());
    return 126;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 126;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
