// The minifier run on POSIX systems: spawned over three pipes, which are
// polled so that neither waits on the other.
#include "pageimg/site/minify_page.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "pageimg/site/minify_system.h"

// POSIX leaves this declaration to the program; through it the child gets this process's
// environment.
extern char** environ;

namespace {

// Writes page to the child's input and reads its output and messages until
// both end, without either pipe waiting on the other.  Returns "" or why not.
std::string Exchange(int input, int output, int messages, const std::string& page,
                     std::string* minified, std::string* said) {
  size_t written = 0;
  // With nothing to write, the child is given its end of input at once.
  if (page.empty()) {
    close(input);
    input = -1;
  }
  char buffer[65536];
  // The input does not keep the loop going: a child may close both its outputs without having read
  // the whole page.
  while (output >= 0 || messages >= 0) {
    struct pollfd fds[3];
    nfds_t count = 0;
    int* ends[3];
    // Ends already closed are left out, so slots shift, and ends maps each slot back to its
    // variable. With messages closed, slot 0 is output and slot 1 is input.
    for (int* fd : {&output, &messages, &input}) {
      if (*fd < 0)
        continue;
      fds[count].fd = *fd;
      fds[count].events = fd == &input ? POLLOUT : POLLIN;
      fds[count].revents = 0;
      ends[count++] = fd;
    }
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR)
        continue;
      const std::string why = strerror(errno);
      for (int fd : {input, output, messages}) {
        if (fd >= 0)
          close(fd);
      }
      return why;
    }
    for (nfds_t i = 0; i < count; ++i) {
      // A hang-up or error sets revents too, and the read or write below then tells which it was.
      if (fds[i].revents == 0)
        continue;
      int* fd = ends[i];
      if (fd == &input) {
        const ssize_t sent = write(input, page.data() + written, page.size() - written);
        if (sent > 0)
          written += static_cast<size_t>(sent);
        // Closing the pipe is how the child learns that the page is complete. A write error such
        // as EPIPE ends only the writing; what the child still says is read to its end.
        if (sent < 0 || written == page.size()) {
          close(input);
          input = -1;
        }
        continue;
      }
      const ssize_t got = read(*fd, buffer, sizeof buffer);
      if (got > 0) {
        (fd == &output ? minified : said)->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // A read of 0 means that no process holds the write end any more. The -1 drops this end
        // from the next poll.
        close(*fd);
        *fd = -1;
      }
    }
  }
  if (input >= 0)
    close(input);
  return "";
}

}  // namespace

std::string MinifierIdentity(const std::string& program) {
  std::vector<std::string> candidates;
  const char* path = getenv("PATH");
  // A name with a slash is used as a path and not searched for in PATH.
  if (program.find('/') != std::string::npos || path == NULL) {
    candidates.push_back(program);
  } else {
    // An empty entry of PATH is the working directory, as posix_spawnp takes it.
    const std::string dirs = path;
    for (size_t start = 0;;) {
      const size_t colon = dirs.find(':', start);
      // For the last entry colon is npos, and substr cuts the overlong length at the string's end.
      // A PATH of /usr/bin::/opt gives candidates in /usr/bin, the working directory and /opt, in
      // that order.
      const std::string dir = dirs.substr(start, colon - start);
      candidates.push_back((dir.empty() ? "." : dir) + "/" + program);
      if (colon == std::string::npos)
        break;
      start = colon + 1;
    }
  }
  for (const std::string& candidate : candidates) {
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      // Size and modification time are part of the identity, so that a program replaced at the
      // same path normally gets another one.
      return candidate + " (" + std::to_string(info.st_size) + " bytes, modified " +
             std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ")";
    }
  }
  return program;
}

MinifierRun RunMinifier(const std::string& program, const char* type, const std::string& page,
                        std::string* minified) {
  MinifierRun run = {"", "", true, 0};
  // A minifier that stops reading must not end this process, on any thread.
  static std::once_flag ignoring;
  // The setting holds for the whole process and stays; a write to a closed pipe then fails with
  // EPIPE instead of raising the signal.
  std::call_once(ignoring, [] { signal(SIGPIPE, SIG_IGN); });
  int input[2];
  int output[2];
  int messages[2];
  // Close-on-exec keeps these ends out of children that other threads start meanwhile; a stray
  // copy of a write end would hold back the end of file its reader waits for.
  if (pipe2(input, O_CLOEXEC) != 0) {
    run.failure = strerror(errno);
    return run;
  }
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(messages, O_CLOEXEC) != 0) {
    run.failure = strerror(errno);
    close(input[0]);
    close(input[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made in the child do not carry close-on-exec, so 0, 1 and 2 survive the exec
  // while the original ends close.
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, messages[1], 2);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--type"),
                             const_cast<char*>(type), NULL};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, NULL, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here before Exchange, or its reads would never see the end of
  // output and messages.
  close(input[0]);
  close(output[1]);
  close(messages[1]);
  if (spawned != 0) {
    close(input[1]);
    close(output[0]);
    close(messages[0]);
    // posix_spawnp returns its error number, so the text comes from spawned and not from errno.
    run.failure = program + " cannot be started: " + strerror(spawned);
    return run;
  }
  run.failure = Exchange(input[1], output[0], messages[0], page, minified, &run.said);
  int status = 0;
  // Waited for even when Exchange failed, so that the child does not stay a zombie; a signal that
  // interrupts the wait only repeats it.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  // When exited is false, status holds the number of the signal that ended the child.
  run.status = static_cast<unsigned long>(run.exited ? WEXITSTATUS(status) : WTERMSIG(status));
  return run;
}
