/*
 * Runs a program in a child process, feeds it through a pipe or a pseudo terminal, and collects
 * its output and how it ended. RunProgram opens the channels before the fork; StartChild connects
 * them in the child and does not return, while the parent polls until the output pipe closes and
 * then waits for the child. The file helpers prepare and read the directories such runs work in.
 * Die aborts the whole test process, whereas ReadFileOrDie records a test failure and returns an
 * empty string.
 */
#include "blackbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

void Die(const char* what) {
  perror(what);
  abort();
}

// Uses lchown and lstat so that a symbolic link is changed itself and not followed out of the
// tree.
void ChownTree(const std::string& path) {
  if (lchown(path.c_str(), kNobody, kNogroup) != 0) Die("lchown");
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  DIR* dir = opendir(path.c_str());
  if (dir == NULL) Die("opendir");
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ChownTree(path + "/" + name);
  }
  closedir(dir);
}

void RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // A test may have taken away the permissions needed to list and empty the directory.
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Runs in the child between fork and exec: only async-signal-safe calls.
void StartChild(const std::string& program, const std::vector<std::string>& args,
                const std::string& dir, const RunOptions& options, int input_fd, int output_fd,
                bool terminal) {
  if (terminal) {
    // A controlling terminal can be taken only by a session leader that has none yet, which setsid
    // makes of the child.
    setsid();
    ioctl(input_fd, TIOCSCTTY, 0);
  }
  dup2(input_fd, 0);
  dup2(output_fd, 1);
  dup2(output_fd, 2);
  if (chdir(dir.c_str()) != 0) _exit(126);
  if (options.file_size_limit != 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = options.file_size_limit;
    setrlimit(RLIMIT_FSIZE, &limit);
    // Ignored signals stay ignored across exec, so the write fails with EFBIG
    // instead of killing the program: what a full disk looks like.
    signal(SIGXFSZ, SIG_IGN);
  }
  if (options.unprivileged && geteuid() == 0) {
    // The user is changed last, because after that the process may no longer change its groups.
    if (setgroups(0, NULL) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(125);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(NULL);
  execv(program.c_str(), argv.data());
  // Reached when execv fails. Unlike exit, _exit does not flush stdio buffers copied from the
  // parent; 125, 126 and 127 tell the failed steps apart.
  _exit(127);
}

// With ICANON off the terminal hands over single keys instead of whole lines.
bool TerminalIsRaw(int master_fd) {
  struct termios mode;
  return tcgetattr(master_fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

// An interrupted read leaves *open as it is, so the next round tries again; the end of the data or
// another error clears it.
void AppendAvailable(int fd, std::string* out, bool* open) {
  char buffer[65536];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    out->append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    *open = false;
  }
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
  // The child gives up root, so the directory must belong to its new user beforehand.
  if (options.unprivileged && RunningAsRoot()) ChownTree(dir);
  int output_pipe[2];
  if (pipe(output_pipe) != 0) Die("pipe");
  int child_input = -1;
  int feed_fd = -1;  // where the harness writes the program's input
  if (options.use_terminal) {
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
    feed_fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (feed_fd < 0 || grantpt(feed_fd) != 0 || unlockpt(feed_fd) != 0) Die("posix_openpt");
    child_input = open(ptsname(feed_fd), O_RDWR | O_NOCTTY);
    if (child_input < 0) Die("open pts");
  } else {
    int input_pipe[2];
    if (pipe(input_pipe) != 0) Die("pipe");
    child_input = input_pipe[0];
    feed_fd = input_pipe[1];
  }
  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    close(output_pipe[0]);
    // A copy of the pipe's write end left in the child would keep its input from ever reaching the
    // end.
    close(feed_fd);
    StartChild(program, args, dir, options, child_input, output_pipe[1], options.use_terminal);
  }
  // While the parent holds this end open, reading the output would not come to an end.
  close(output_pipe[1]);
  close(child_input);

  RunResult result;
  const std::string& input = options.use_terminal ? options.terminal_input : options.standard_input;
  size_t input_sent = 0;
  bool output_open = true;
  bool feed_open = true;
  // If the program ends without reading its input, the write then fails with EPIPE instead of
  // killing the tests.
  signal(SIGPIPE, SIG_IGN);
  // With nothing to send, the program sees the end of its input at once.
  if (!options.use_terminal && input.empty()) {
    close(feed_fd);
    feed_open = false;
  }
  while (output_open) {
    struct pollfd fds[2];
    int count = 0;
    fds[count++] = {output_pipe[0], POLLIN, 0};
    // Terminal input waits until the program has switched off line mode, so keys are not sent
    // ahead to a terminal still collecting lines.
    bool may_feed = feed_open && input_sent < input.size() &&
                    (!options.use_terminal || TerminalIsRaw(feed_fd));
    if (feed_open) fds[count++] = {feed_fd, static_cast<short>(may_feed ? POLLOUT : POLLIN), 0};
    // A short timeout: the terminal's mode is polled, it raises no event.
    if (poll(fds, count, 20) < 0 && errno != EINTR) Die("poll");
    if (fds[0].revents != 0) AppendAvailable(output_pipe[0], &result.output, &output_open);
    if (count < 2 || fds[1].revents == 0) continue;
    if (options.use_terminal && (fds[1].revents & POLLIN)) {
      AppendAvailable(feed_fd, &result.terminal_output, &feed_open);
    } else if (may_feed && (fds[1].revents & POLLOUT)) {
      ssize_t sent = write(feed_fd, input.data() + input_sent, input.size() - input_sent);
      // A write may take just part of the input; the next round continues behind it.
      if (sent > 0) input_sent += static_cast<size_t>(sent);
      if (sent < 0 && errno != EINTR && errno != EAGAIN) feed_open = false;
      // Closing the pipe marks the end of the input. A terminal stays open, since its echo is
      // still to be read.
      if (!options.use_terminal && input_sent == input.size()) feed_open = false;
      if (!feed_open) close(feed_fd);
    } else if (fds[1].revents & (POLLERR | POLLHUP)) {
      feed_open = false;
      close(feed_fd);
    }
  }
  close(output_pipe[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) Die("waitpid");
  if (options.use_terminal && feed_open) {
    // What the terminal still holds is what it echoed after the last read.
    int flags = fcntl(feed_fd, F_GETFL);
    // Without this the last read could wait for data that no longer comes.
    fcntl(feed_fd, F_SETFL, flags | O_NONBLOCK);
    char buffer[4096];
    ssize_t got;
    while ((got = read(feed_fd, buffer, sizeof buffer)) > 0) {
      result.terminal_output.append(buffer, static_cast<size_t>(got));
    }
    close(feed_fd);
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string ReadFileOrDie(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return std::string();
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFileOrDie(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closed before the check, so that a failure while flushing the last bytes is noticed too.
  out.close();
  if (!out) Die(path.c_str());
}

bool PathExists(const std::string& path) {
  // lstat lets a symbolic link count as existing even when its target is gone.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Keys are relative to root, as in "sub/a.js". Links and pipes are passed over; opening a pipe
// could block.
static void CollectTree(const std::string& root, const std::string& relative,
                        std::map<std::string, std::string>* files) {
  std::string path = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(path.c_str());
  if (dir == NULL) return;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string child = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    if (lstat((root + "/" + child).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      CollectTree(root, child, files);
    } else if (S_ISREG(info.st_mode)) {
      (*files)[child] = ReadFileOrDie(root + "/" + child);
    }
  }
  closedir(dir);
}

std::map<std::string, std::string> ReadTree(const std::string& dir) {
  std::map<std::string, std::string> files;
  CollectTree(dir, "", &files);
  return files;
}

bool RunningAsRoot() {
  return geteuid() == 0;
}

void ScratchDirTest::SetUp() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != NULL && *base != '\0' ? base : "/tmp") + "/bbXXXXXX";
  // mkdtemp replaces the six X in place, so it needs a writable buffer that ends with a NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == NULL) Die("mkdtemp");
  dir_ = name.data();
}

void ScratchDirTest::TearDown() {
  RemoveTree(dir_);
}
