// The minifier run on Windows: started over three pipes, which a thread each
// keeps moving, so that neither waits on the other.
#include "pageimg/site/minify_page.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <mutex>
#include <thread>

#include "pageimg/site/minify_system.h"

namespace {

// Taken while the child's ends of its pipes are inheritable, so that a
// minifier started beside it on another thread inherits none of them and
// keeps no pipe of this one open.
std::mutex starting;

struct Pipe {
  HANDLE read;
  HANDLE write;
};

void CloseEnd(HANDLE* end) {
  if (*end != NULL)
    CloseHandle(*end);
  *end = NULL;
}

void ClosePipes(Pipe* pipes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    CloseEnd(&pipes[i].read);
    CloseEnd(&pipes[i].write);
  }
}

// Makes a pipe whose end for the child (the read end, or with child_writes
// the write end) is inheritable.  Returns false, the pipe none, when it
// cannot be made.
bool MakePipe(bool child_writes, Pipe* pipe) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
  pipe->read = NULL;
  pipe->write = NULL;
  if (!CreatePipe(&pipe->read, &pipe->write, &inherited, 0))
    return false;
  if (SetHandleInformation(child_writes ? pipe->read : pipe->write, HANDLE_FLAG_INHERIT, 0))
    return true;
  ClosePipes(pipe, 1);
  return false;
}

// arg as the C runtime of the child reads it back from its command line:
// quoted, each quote behind a backslash, and each run of backslashes before
// a quote doubled.
std::string QuotedArgument(const std::string& arg) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// The file that starts program: itself where it names a directory or a
// drive, or else the first found in the directories of PATH, ".exe" added
// where its name has no extension, as the system's own search does.
// Returns "" when there is none.
std::string ProgramFile(const std::string& program) {
  if (program.find_first_of("/\\:") != std::string::npos)
    return program;
  const char* path = getenv("PATH");
  char found[MAX_PATH];
  const DWORD length =
      path == NULL ? 0 : SearchPathA(path, program.c_str(), ".exe", sizeof found, found, NULL);
  return length > 0 && length < sizeof found ? std::string(found, length) : "";
}

// Reads the pipe's end until the other end is closed, into *bytes.
void ReadAll(HANDLE end, std::string* bytes) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(end, buffer, sizeof buffer, &got, NULL) && got > 0)
    bytes->append(buffer, got);
}

// Writes bytes to the pipe's end until they are all written or the child
// has closed its end, then closes it.
void WriteAllAndClose(HANDLE end, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const size_t left = bytes.size() - written;
    const DWORD now = left > 65536 ? 65536 : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(end, bytes.data() + written, now, &wrote, NULL) || wrote == 0)
      break;
    written += wrote;
  }
  CloseHandle(end);
}

// The errno of what stops a program from starting, for the same message as
// on POSIX.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_BAD_EXE_FORMAT:
      return ENOEXEC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EACCES;
  }
}

}  // namespace

std::string MinifierIdentity(const std::string& program) {
  const std::string file = ProgramFile(program);
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (file.empty() || !GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return program;
  const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const uint64_t modified = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                            info.ftLastWriteTime.dwLowDateTime;
  return file + " (" + std::to_string(size) + " bytes, modified " + std::to_string(modified) + ")";
}

MinifierRun RunMinifier(const std::string& program, const char* type, const std::string& page,
                        std::string* minified) {
  MinifierRun run = {"", "", true, 0};
  const std::string file = ProgramFile(program);
  if (file.empty()) {
    run.failure = program + " cannot be started: " + strerror(ENOENT);
    return run;
  }
  std::string command = QuotedArgument(program) + " --type " + QuotedArgument(type);
  Pipe pipes[3] = {};  // the child's standard input, output and error
  PROCESS_INFORMATION process;
  {
    std::lock_guard<std::mutex> lock(starting);
    if (!MakePipe(false, &pipes[0]) || !MakePipe(true, &pipes[1]) || !MakePipe(true, &pipes[2])) {
      ClosePipes(pipes, 3);
      run.failure = program + " cannot be started: no pipe can be made";
      return run;
    }
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipes[0].read;
    startup.hStdOutput = pipes[1].write;
    startup.hStdError = pipes[2].write;
    const BOOL started = CreateProcessA(file.c_str(), &command[0], NULL, NULL, TRUE,
                                        CREATE_NO_WINDOW, NULL, NULL, &startup, &process);
    const DWORD error = GetLastError();
    CloseEnd(&pipes[0].read);
    CloseEnd(&pipes[1].write);
    CloseEnd(&pipes[2].write);
    if (!started) {
      ClosePipes(pipes, 3);
      run.failure = program + " cannot be started: " + strerror(ErrnoOf(error));
      return run;
    }
  }
  CloseHandle(process.hThread);
  std::thread input(WriteAllAndClose, pipes[0].write, std::cref(page));
  std::thread messages(ReadAll, pipes[2].read, &run.said);
  ReadAll(pipes[1].read, minified);
  input.join();
  messages.join();
  pipes[0].write = NULL;
  ClosePipes(pipes, 3);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  run.status = code;
  return run;
}
