// wine_start WINE PROGRAM [ARGS...]: runs the Windows program PROGRAM with
// ARGS under the Wine loader WINE, and tells a failure of Wine itself to
// start it from the program's own end.  Now and then Wine cannot set up a
// new process (the kernel's random placement of the loader's heap can take
// the fixed address of the process's shared page): it then exits with
// status 1, and all it prints on standard error are its own lines, "wine:
// ..." after an optional debug channel's prefix.  Such a start ran nothing of
// the program, so it is made once more, and said so on the descriptor that
// PAGE_TOOLS_LAUNCHER_NOTES names (the tests' own standard error; by default
// this one's).  Every other end, the program's own failures among them,
// passes through as it is, once.
//
// Standard error (with standard output, when both are one file, so that
// their order stays) passes through a pipe on its way, held back only while
// all it holds may be Wine's own lines; a terminal is left to the program.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

const int kCannotStart = 126;

// The signals this program takes no part in while the program runs: a Ctrl-C
// on its terminal is the program's to take, and output that no one reads any
// more is not this program's to die of.  The program gets them as they were.
const int kSignalsLeftToTheProgram[] = {SIGINT, SIGQUIT, SIGPIPE};
const size_t kSignalCount = sizeof kSignalsLeftToTheProgram / sizeof(int);
struct sigaction program_signals[kSignalCount];

void IgnoreSignalsLeftToTheProgram() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (size_t i = 0; i < kSignalCount; ++i)
    sigaction(kSignalsLeftToTheProgram[i], &ignore, &program_signals[i]);
}

void GiveTheProgramItsSignals() {
  for (size_t i = 0; i < kSignalCount; ++i)
    sigaction(kSignalsLeftToTheProgram[i], &program_signals[i], NULL);
}

// How long the pipe may stay open once Wine has ended: only a process it left
// behind (its server and services, when no lasting ones run) can hold it.
const double kLeftoverGraceSeconds = 1;

double SecondsNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// True when line (its line end dropped) is one of Wine's own: "wine: ...",
// after a debug message's optional thread number ("0024:") and its
// "err:CHANNEL:FUNCTION ".
// A digit of the thread number that may begin a debug message.
bool IsThreadDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsWineLine(const std::string& line) {
  size_t at = 0;
  while (at < line.size() && IsThreadDigit(line[at]))
    ++at;
  at = at > 0 && at < line.size() && line[at] == ':' ? at + 1 : 0;
  if (line.compare(at, 4, "err:") == 0) {
    const size_t channel_end = line.find(':', at + 4);
    const size_t function_end = line.find(' ', at + 4);
    if (channel_end == std::string::npos || function_end == std::string::npos ||
        channel_end > function_end)
      return false;
    at = function_end + 1;
  }
  return line.compare(at, 6, "wine: ") == 0;
}

// True when a line that starts with c may be one of Wine's own.
bool MayStartWineLine(char c) {
  return IsThreadDigit(c) || c == 'w';
}

// What one start printed on the watched stream: held back while all of it may
// be Wine's own lines, passed on as it comes once it cannot.
struct Watch {
  int out_fd;
  std::string held;
  bool passed_on = false;
};

// True when every line of text, a last one cut short too, is or may become
// one of Wine's own.
bool MayBeWineOnly(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    if (!MayStartWineLine(text[start]))
      return false;
    const size_t end = text.find('\n', start);
    if (end == std::string::npos)
      return true;
    if (!IsWineLine(text.substr(start, end - start)))
      return false;
    start = end + 1;
  }
  return true;
}

void PassOn(Watch* watch) {
  WriteAll(watch->out_fd, watch->held.data(), watch->held.size());
  watch->held.clear();
  watch->passed_on = true;
}

void Take(Watch* watch, const char* data, size_t size) {
  if (watch->passed_on) {
    WriteAll(watch->out_fd, data, size);
    return;
  }
  watch->held.append(data, size);
  if (!MayBeWineOnly(watch->held))
    PassOn(watch);
}

// True when the start ended as Wine does when it failed to make the process:
// status 1, and only its own whole lines printed.
bool WineFailedToStart(const Watch& watch, int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 1 && !watch.held.empty() &&
         watch.held.back() == '\n' && MayBeWineOnly(watch.held);
}

// Where the program's streams go, as this program got them.
struct Streams {
  bool watched;  // standard error, at least, goes through the pipe
  bool both;     // standard output too: both are one file
  int notes_fd;
};

bool SameFile(int a, int b) {
  struct stat first;
  struct stat second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

Streams LookAtStreams() {
  Streams streams;
  const bool error_open = fcntl(STDERR_FILENO, F_GETFD) >= 0;
  streams.watched = error_open && !isatty(STDERR_FILENO);
  streams.both = streams.watched && SameFile(STDOUT_FILENO, STDERR_FILENO);
  const char* notes = getenv("PAGE_TOOLS_LAUNCHER_NOTES");
  streams.notes_fd = notes != NULL && *notes != '\0' ? atoi(notes) : STDERR_FILENO;
  return streams;
}

// Runs argv once with its watched streams on a pipe into watch.  Returns its
// wait status.
int StartOnce(char** argv, const Streams& streams, Watch* watch) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    perror("wine_start: pipe");
    exit(kCannotStart);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    perror("wine_start: fork");
    exit(kCannotStart);
  }
  if (pid == 0) {
    GiveTheProgramItsSignals();
    // Neither Wine nor what it leaves behind may hold the notes open.
    if (streams.notes_fd > STDERR_FILENO)
      close(streams.notes_fd);
    if (streams.both)
      dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(argv[0], argv);
    fprintf(stderr, "wine_start: %s: %s\n", argv[0], strerror(errno));
    _exit(kCannotStart);
  }
  close(pipe_fds[1]);
  int status = 0;
  bool ended = false;
  double ended_at = 0;
  for (bool open = true; open;) {
    struct pollfd readable = {pipe_fds[0], POLLIN, 0};
    if (poll(&readable, 1, 20) > 0) {
      char buffer[65536];
      const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      if (got > 0)
        Take(watch, buffer, static_cast<size_t>(got));
      open = got > 0 || (got < 0 && errno == EINTR);
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      ended_at = SecondsNow();
    }
    if (ended && SecondsNow() - ended_at > kLeftoverGraceSeconds)
      break;
  }
  close(pipe_fds[0]);
  if (!ended)
    waitpid(pid, &status, 0);
  return status;
}

// The last component of path, for the notes.
const char* ProgramName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

// Ends as the start that status describes ended.
[[noreturn]] void EndAs(int status) {
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    exit(128 + WTERMSIG(status));
  }
  exit(WEXITSTATUS(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: wine_start WINE PROGRAM [ARGS...]\n");
    return 2;
  }
  char** wine_argv = argv + 1;
  const Streams streams = LookAtStreams();
  if (!streams.watched) {
    execv(wine_argv[0], wine_argv);
    fprintf(stderr, "wine_start: %s: %s\n", wine_argv[0], strerror(errno));
    return kCannotStart;
  }
  IgnoreSignalsLeftToTheProgram();
  const int out_fd = streams.both ? STDOUT_FILENO : STDERR_FILENO;
  Watch first = {out_fd, std::string(), false};
  const int status = StartOnce(wine_argv, streams, &first);
  if (!WineFailedToStart(first, status)) {
    PassOn(&first);
    EndAs(status);
  }
  const std::string message = first.held.substr(0, first.held.find('\n'));
  const std::string note = "launch: Wine failed to start " + std::string(ProgramName(argv[2])) +
                           " (" + message + "); starting it once more\n";
  WriteAll(streams.notes_fd, note.data(), note.size());
  Watch second = {out_fd, std::string(), false};
  const int second_status = StartOnce(wine_argv, streams, &second);
  PassOn(&second);
  EndAs(second_status);
}
