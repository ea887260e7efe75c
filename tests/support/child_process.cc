#include "child_process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "programs_under_test.h"

namespace {

const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

// Exit statuses of a child that could not be set up as the options ask.
const int kCannotHoldFiles = 123;
const int kCannotOpenStream = 124;
const int kCannotEnterDir = 126;
const int kCannotDropPrivileges = 125;
const int kCannotExec = 127;

// How long the output of a child that ended may stay open: only a process it
// left behind (a Windows program's Wine services) can still hold it.
const double kLeftoverGraceSeconds = 2;

void Die(const char* what) {
  perror(what);
  abort();
}

void ChownTree(const std::string& path) {
  if (lchown(path.c_str(), kNobody, kNogroup) != 0)
    Die("lchown");
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return;
  DIR* dir = opendir(path.c_str());
  if (dir == NULL)
    Die("opendir");
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      ChownTree(path + "/" + name);
  }
  closedir(dir);
}

// Puts the file at path on descriptor target.  Returns false when it cannot
// be opened.
bool OpenOnto(const std::string& path, int flags, int target) {
  int fd = open(path.c_str(), flags);
  if (fd < 0 || dup2(fd, target) < 0)
    return false;
  close(fd);
  return true;
}

// Runs in the child: gives it its input, output, directory, limit and user as
// the options ask, then becomes what it is to be.  The child leads a process
// group of its own, which goes with it when it has to be killed.
[[noreturn]] void StartChild(const std::string& dir, const RunOptions& options, int input_fd,
                             int output_fd, const std::function<void()>& become) {
  if (RunsWindowsBuilds()) {
    // What the launcher says of a start it made again goes to the tests' own
    // standard error, not into the output under test.
    const int notes_fd = fcntl(STDERR_FILENO, F_DUPFD, 3);
    if (notes_fd >= 0)
      setenv("PAGE_TOOLS_LAUNCHER_NOTES", std::to_string(notes_fd).c_str(), 1);
  }
  if (options.use_terminal) {
    setsid();
    ioctl(input_fd, TIOCSCTTY, 0);
  } else {
    setpgid(0, 0);
  }
  dup2(input_fd, 0);
  dup2(output_fd, 1);
  dup2(output_fd, 2);
  if (!options.standard_input_path.empty()) {
    if (options.use_terminal)
      dup2(input_fd, 2);
    if (!OpenOnto(options.standard_input_path, O_RDONLY, 0))
      _exit(kCannotOpenStream);
  }
  if (!options.standard_output_path.empty() && !OpenOnto(options.standard_output_path, O_WRONLY, 1))
    _exit(kCannotOpenStream);
  if (RunsWindowsBuilds() && !options.closed_descriptors.empty()) {
    std::string which;
    for (int fd : options.closed_descriptors)
      which += static_cast<char>('0' + fd);
    setenv("PAGE_TOOLS_WITHOUT_HANDLES", which.c_str(), 1);
  } else {
    for (int fd : options.closed_descriptors)
      close(fd);
  }
  for (const auto& variable : options.environment)
    setenv(variable.first.c_str(), variable.second.c_str(), 1);
  if (chdir(dir.c_str()) != 0)
    _exit(kCannotEnterDir);
  if (options.file_size_limit != 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = options.file_size_limit;
    setrlimit(RLIMIT_FSIZE, &limit);
    // Ignored signals stay ignored across exec, so the write fails with EFBIG
    // instead of killing the child: what a full disk looks like.
    signal(SIGXFSZ, options.killed_past_file_size_limit ? SIG_DFL : SIG_IGN);
  }
  if (options.memory_limit != 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = options.memory_limit;
    setrlimit(RLIMIT_AS, &limit);
  }
  if (options.unprivileged && RunningAsRoot()) {
    if (setgroups(0, NULL) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)
      _exit(kCannotDropPrivileges);
  }
  become();
  _exit(kCannotExec);
}

bool TerminalIsRaw(int master_fd) {
  struct termios mode;
  return tcgetattr(master_fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

void AppendAvailable(int fd, std::string* out, bool* open) {
  char buffer[65536];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    out->append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    *open = false;
  }
}

double SecondsNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// hold_file, holding files open beside the child, and the end of its input
// whose close lets them go.
struct Holder {
  pid_t pid = -1;
  int release_fd = -1;
};

void ReleaseHolder(Holder* holder) {
  if (holder->pid < 0)
    return;
  close(holder->release_fd);
  waitpid(holder->pid, NULL, 0);
  holder->pid = -1;
}

// Starts hold_file in dir on names through the launcher, and waits until it
// says it holds them.  Returns true, or false with *why set.
bool StartHolder(const std::string& dir, const std::vector<std::string>& names, Holder* holder,
                 std::string* why) {
  std::vector<std::string> words = {Launcher(), "hold_file"};
  words.insert(words.end(), names.begin(), names.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(&word[0]);
  argv.push_back(NULL);
  int release[2];
  int ready[2];
  if (pipe2(release, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0)
    Die("pipe");
  fflush(stdout);
  fflush(stderr);
  holder->pid = fork();
  if (holder->pid < 0)
    Die("fork");
  if (holder->pid == 0) {
    dup2(release[0], 0);
    dup2(ready[1], 1);
    if (chdir(dir.c_str()) != 0)
      _exit(kCannotEnterDir);
    execv(argv[0], argv.data());
    _exit(kCannotExec);
  }
  close(release[0]);
  close(ready[1]);
  holder->release_fd = release[1];
  // "held" and the line end of a Windows console.
  std::string said;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n')
    said += c;
  close(ready[0]);
  if (said == "held\r" || said == "held")
    return true;
  ReleaseHolder(holder);
  *why = "hold_file did not hold " + ShellCommand(names) + "\n";
  return false;
}

// Starts a child that becomes what become makes it, feeds it its input, and
// collects its output until it ends.
RunResult RunChild(const std::string& dir, const RunOptions& options,
                   const std::function<void()>& become) {
  RunResult result;
  if (options.unprivileged && RunningAsRoot())
    ChownTree(dir);
  Holder holder;
  if (!options.held_open.empty() && !StartHolder(dir, options.held_open, &holder, &result.output)) {
    result.exit_status = kCannotHoldFiles;
    return result;
  }
  int output_pipe[2];
  if (pipe(output_pipe) != 0)
    Die("pipe");
  int child_input = -1;
  int feed_fd = -1;  // where the harness writes the child's input
  if (options.use_terminal) {
    feed_fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (feed_fd < 0 || grantpt(feed_fd) != 0 || unlockpt(feed_fd) != 0)
      Die("posix_openpt");
    child_input = open(ptsname(feed_fd), O_RDWR | O_NOCTTY);
    if (child_input < 0)
      Die("open pts");
  } else {
    int input_pipe[2];
    if (pipe(input_pipe) != 0)
      Die("pipe");
    child_input = input_pipe[0];
    feed_fd = input_pipe[1];
  }
  // What the test process has buffered must not be printed by the child too.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0)
    Die("fork");
  if (pid == 0) {
    close(output_pipe[0]);
    close(feed_fd);
    StartChild(dir, options, child_input, output_pipe[1], become);
  }
  close(output_pipe[1]);
  close(child_input);

  const std::string& input = options.use_terminal ? options.terminal_input : options.standard_input;
  size_t input_sent = 0;
  bool output_open = true;
  bool feed_open = true;
  signal(SIGPIPE, SIG_IGN);
  if (!options.use_terminal && input.empty() && !options.hold_input_open) {
    close(feed_fd);
    feed_open = false;
  }
  const double started = SecondsNow();
  bool ended = false;
  double ended_at = 0;
  int status = 0;
  while (output_open) {
    struct pollfd fds[2];
    int count = 0;
    fds[count++] = {output_pipe[0], POLLIN, 0};
    bool may_feed =
        feed_open && input_sent < input.size() && (!options.use_terminal || TerminalIsRaw(feed_fd));
    if (feed_open)
      fds[count++] = {feed_fd, static_cast<short>(may_feed ? POLLOUT : POLLIN), 0};
    // A short timeout: the terminal's mode is polled, it raises no event, and
    // so are the child's end and the time it takes.
    if (poll(fds, static_cast<nfds_t>(count), 20) < 0 && errno != EINTR)
      Die("poll");
    if (fds[0].revents != 0)
      AppendAvailable(output_pipe[0], &result.output, &output_open);
    const double now = SecondsNow();
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      ended_at = now;
    }
    if (ended && output_open && now - ended_at > kLeftoverGraceSeconds) {
      fprintf(stderr, "RunChild: a process the child left behind holds its output: not read\n");
      break;
    }
    if (!ended && !result.timed_out && now - started > options.time_limit_seconds) {
      fprintf(stderr, "RunChild: the child ran longer than %g s and is killed\n",
              options.time_limit_seconds);
      result.timed_out = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    if (count < 2 || fds[1].revents == 0)
      continue;
    if (options.use_terminal && (fds[1].revents & POLLIN)) {
      AppendAvailable(feed_fd, &result.terminal_output, &feed_open);
    } else if (may_feed && (fds[1].revents & POLLOUT)) {
      ssize_t sent = write(feed_fd, input.data() + input_sent, input.size() - input_sent);
      if (sent > 0)
        input_sent += static_cast<size_t>(sent);
      if (sent < 0 && errno != EINTR && errno != EAGAIN)
        feed_open = false;
      if (!options.use_terminal && input_sent == input.size())
        feed_open = false;
      if (!feed_open)
        close(feed_fd);
    } else if (fds[1].revents & (POLLERR | POLLHUP)) {
      feed_open = false;
      close(feed_fd);
    }
  }
  close(output_pipe[0]);
  if (!ended && waitpid(pid, &status, 0) != pid)
    Die("waitpid");
  ReleaseHolder(&holder);
  if (options.use_terminal && feed_open) {
    // What the terminal still holds is what it echoed after the last read.
    int flags = fcntl(feed_fd, F_GETFL);
    fcntl(feed_fd, F_SETFL, flags | O_NONBLOCK);
    char buffer[4096];
    ssize_t got;
    while ((got = read(feed_fd, buffer, sizeof buffer)) > 0)
      result.terminal_output.append(buffer, static_cast<size_t>(got));
    close(feed_fd);
  } else if (feed_open) {
    close(feed_fd);
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
  return RunProgram(std::vector<std::string>{program}, args, dir, options);
}

RunResult RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
  // Built before the fork: the child only execs.
  std::vector<char*> argv;
  for (const std::string& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(NULL);
  return RunChild(dir, options, [&] { execv(argv[0], argv.data()); });
}

RunResult RunFunction(const std::function<int()>& function, const std::string& dir,
                      const RunOptions& options) {
  return RunChild(dir, options, [&] {
    int status = function();
    fflush(stdout);
    fflush(stderr);
    _exit(status & 0xFF);
  });
}

bool RunningAsRoot() {
  return geteuid() == 0;
}
