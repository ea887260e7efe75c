/*
 * Launches a child program with posix_spawn and exchanges requests and one-line answers with it
 * over two pipes. StartHelper returns a handle that owns the pid and this process's two pipe ends.
 * AskHelper sends a request whole before it reads anything, and leaves bytes past the answer's
 * line end in the handle for the next call. StopHelper must come last: it closes both pipes, reaps
 * the child and frees the handle.
 */
#include "pageimg/links/module_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct HelperProcess {
  pid_t pid;
  int input;           // the helper's standard input
  int output;          // its standard output
  std::string unread;  // read from output beyond the last answer
};

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Writes bytes whole.  A helper that has gone would end this process with
// SIGPIPE: the signal is held back, and taken if it came.
bool WriteAll(int fd, const std::string& bytes) {
  sigset_t pipe_signal;
  sigset_t before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe_signal, &before);
  size_t written = 0;
  bool broken = false;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      broken = true;
      break;
    }
    // A pipe may take only part of a large request, so the next write resumes at this offset.
    written += static_cast<size_t>(n);
  }
  // EPIPE means the signal is now pending. It must be taken before the old mask returns, or it
  // would be delivered at that moment; the zero timeout keeps this from waiting.
  if (broken && errno == EPIPE) {
    const struct timespec no_wait = {0, 0};
    sigtimedwait(&pipe_signal, NULL, &no_wait);
  }
  sigprocmask(SIG_SETMASK, &before, NULL);
  return !broken;
}

}  // namespace

std::string FindOnPath(const std::vector<const char*>& names) {
  const char* path = getenv("PATH");
  if (path == NULL)
    return std::string();
  // Names are the outer loop, so an earlier name in a late directory wins over a later name in an
  // early one.
  for (const char* name : names) {
    const char* at = path;
    for (;;) {
      const char* colon = strchr(at, ':');
      // PATH "/usr/bin::bin" yields "/usr/bin", "" and "bin", and only the first is searched.
      const std::string directory(at, colon == NULL ? strlen(at) : static_cast<size_t>(colon - at));
      // An empty entry is the current directory, where a decoy may wait.
      if (!directory.empty() && directory[0] == '/' && IsExecutableFile(directory + "/" + name))
        return directory + "/" + name;
      if (colon == NULL)
        break;
      at = colon + 1;
    }
  }
  return std::string();
}

HelperProcess* StartHelper(const std::string& program, const std::vector<std::string>& args,
                           std::string* why) {
  int input[2];
  int output[2];
  // Close-on-exec keeps the child from inheriting input[1], which would hold its own standard
  // input open for ever. The copies that dup2 makes below do not carry the flag.
  if (pipe2(input, O_CLOEXEC) != 0) {
    *why = strerror(errno);
    return NULL;
  }
  if (pipe2(output, O_CLOEXEC) != 0) {
    *why = strerror(errno);
    close(input[0]);
    close(input[1]);
    return NULL;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(NULL);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, NULL, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here so that its exit shows: as end of file on output, and as
  // EPIPE on input.
  close(input[0]);
  close(output[1]);
  if (failed != 0) {
    *why = strerror(failed);
    close(input[1]);
    close(output[0]);
    return NULL;
  }
  return new HelperProcess{pid, input[1], output[0], std::string()};
}

bool AskHelper(HelperProcess* helper, const std::string& bytes, std::string* answer,
               std::string* why) {
  if (!WriteAll(helper->input, bytes)) {
    *why = "it stopped reading";
    return false;
  }
  for (;;) {
    const size_t line_end = helper->unread.find('\n');
    if (line_end != std::string::npos) {
      answer->assign(helper->unread, 0, line_end);
      helper->unread.erase(0, line_end + 1);
      return true;
    }
    char buffer[65536];
    const ssize_t n = read(helper->output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      *why = n < 0 ? strerror(errno) : "it ended without an answer";
      return false;
    }
    helper->unread.append(buffer, static_cast<size_t>(n));
  }
}

void StopHelper(HelperProcess* helper) {
  if (helper == NULL)
    return;
  // This gives the helper end of file. It has to precede waitpid, since a helper still waiting for
  // requests would not exit.
  close(helper->input);
  close(helper->output);
  int status = 0;
  while (waitpid(helper->pid, &status, 0) < 0 && errno == EINTR) {
  }
  delete helper;
}
