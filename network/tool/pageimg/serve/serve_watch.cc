#include "pageimg/serve/serve_watch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pageimg/command/printable_text.h"

extern char** environ;

struct ServeWatch {
  const ServeOptions* options;
  ImageSource* source;
  std::shared_ptr<const ServedImage> seen;  // the image this thread checked last
  int inotify = -1;
  int stop[2] = {-1, -1};              // a pipe, written to once to stop
  std::map<int, std::string> watched;  // each watched directory by its descriptor
  std::thread thread;
};

namespace {

// What changes of a directory's entries mean a file below it changed.
const uint32_t kChanges =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

// Watches dir and, as far as they can be read, the directories below it,
// links not followed.  Returns false, with errno set, when dir itself cannot
// be watched.
bool WatchTree(ServeWatch* watch, const std::string& dir) {
  const int descriptor =
      inotify_add_watch(watch->inotify, dir.c_str(), kChanges | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (descriptor < 0)
    return false;
  watch->watched[descriptor] = dir;
  DIR* listing = opendir(dir.c_str());
  if (listing == NULL)
    return true;
  while (struct dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    const std::string path = dir + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
      WatchTree(watch, path);
  }
  closedir(listing);
  return true;
}

enum Wait {
  kChanged,   // a file below DIR changed
  kQuiet,     // none did for the time given
  kStopping,  // serving ends
};

// Reads the changes there are, watching each directory made below DIR.
// Returns whether one was a change.
bool ReadChanges(ServeWatch* watch) {
  alignas(struct inotify_event) char events[64 * 1024];
  const ssize_t size = read(watch->inotify, events, sizeof events);
  bool changed = false;
  for (ssize_t at = 0; at < size;) {
    const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(events + at);
    at += static_cast<ssize_t>(sizeof *event + event->len);
    if (event->mask & IN_IGNORED) {
      watch->watched.erase(event->wd);
      continue;
    }
    // Changes were dropped: some of them were changes.
    changed = changed || (event->mask & (kChanges | IN_Q_OVERFLOW)) != 0;
    auto dir = watch->watched.find(event->wd);
    if (dir != watch->watched.end() && (event->mask & IN_ISDIR) &&
        (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
      WatchTree(watch, dir->second + "/" + event->name);
    }
  }
  return changed;
}

// Waits up to milliseconds (-1: for as long as it takes) for a change.
Wait WaitForChange(ServeWatch* watch, int milliseconds) {
  for (;;) {
    struct pollfd ready[2] = {{watch->stop[0], POLLIN, 0}, {watch->inotify, POLLIN, 0}};
    const int got = poll(ready, 2, milliseconds);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return got == 0 ? kQuiet : kStopping;
    if (ready[0].revents != 0)
      return kStopping;
    if (ReadChanges(watch))
      return kChanged;
  }
}

// Logs each whole line of text after "rebuild: ", leaving the last one in
// text unless it is whole or flush is set.
void LogOutputLines(std::string* text, bool flush) {
  size_t start = 0;
  for (size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
    fprintf(stderr, "rebuild: %s\n", text->substr(start, end - start).c_str());
  text->erase(0, start);
  if (flush && !text->empty()) {
    fprintf(stderr, "rebuild: %s\n", text->c_str());
    text->clear();
  }
}

// Starts the shell on COMMAND, its standard input the null device and its
// output into output.  Returns its process, or -1 with errno set.
pid_t StartRebuild(const std::string& command, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  // The server ignores SIGPIPE and takes SIGINT and SIGTERM itself: the
  // command starts with none of that.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const char* const words[] = {"sh", "-c", command.c_str(), NULL};
  pid_t child = -1;
  const int error = posix_spawn(&child, "/bin/sh", &actions, &attributes,
                                const_cast<char* const*>(words), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return child;
}

// Runs COMMAND, its output logged, then checks the image it made.  Returns
// false when serving ends meanwhile.
bool Rebuild(ServeWatch* watch) {
  const std::string& command = watch->options->rebuild;
  fprintf(stderr, "rebuild: running %s\n", PrintableText(command).c_str());
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    fprintf(stderr, "rebuild: cannot run %s: %s; still serving the last sound image\n",
            PrintableText(command).c_str(), strerror(errno));
    return true;
  }
  const pid_t child = StartRebuild(command, output[1]);
  const int start_error = errno;
  close(output[1]);
  bool stopping = false;
  std::string text;
  while (child > 0) {
    struct pollfd ready[2] = {{watch->stop[0], POLLIN, 0}, {output[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (ready[0].revents != 0) {
      stopping = true;
      kill(child, SIGTERM);
      break;
    }
    char block[4096];
    const ssize_t got = read(output[0], block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    text.append(block, static_cast<size_t>(got));
    LogOutputLines(&text, false);
  }
  LogOutputLines(&text, true);
  close(output[0]);
  if (child < 0) {
    fprintf(stderr, "rebuild: cannot run %s: %s; still serving the last sound image\n",
            PrintableText(command).c_str(), strerror(start_error));
    return true;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopping)
    return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // Served from the next request on, as any image renamed into place; the
    // log says so now.
    CurrentImage(watch->source, &watch->seen);
  } else if (WIFEXITED(status)) {
    fprintf(stderr, "rebuild: %s failed with exit status %d; still serving the last sound image\n",
            PrintableText(command).c_str(), WEXITSTATUS(status));
  } else {
    fprintf(stderr, "rebuild: %s was ended by signal %d; still serving the last sound image\n",
            PrintableText(command).c_str(), WTERMSIG(status));
  }
  return true;
}

void WatchAndRebuild(ServeWatch* watch) {
  for (;;) {
    if (WaitForChange(watch, -1) == kStopping)
      return;
    // The changes settle: a build of half an edit would be wasted.
    Wait wait;
    while ((wait = WaitForChange(watch, kSettleMilliseconds)) == kChanged) {
    }
    if (wait == kStopping || !Rebuild(watch))
      return;
  }
}

void CloseWatch(ServeWatch* watch) {
  for (int descriptor : {watch->inotify, watch->stop[0], watch->stop[1]}) {
    if (descriptor >= 0)
      close(descriptor);
  }
  delete watch;
}

// Readies watch to watch dir.  Returns false, with errno set, when it
// cannot.
bool OpenWatch(ServeWatch* watch, const std::string& dir) {
  watch->inotify = inotify_init1(IN_CLOEXEC);
  if (watch->inotify < 0 || pipe2(watch->stop, O_CLOEXEC) != 0)
    return false;
  struct stat status;
  if (stat(dir.c_str(), &status) != 0)
    return false;
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return WatchTree(watch, dir);
}

}  // namespace

ServeWatch* StartServeWatch(const ServeOptions& options, ImageSource* source) {
  ServeWatch* watch = new ServeWatch();
  watch->options = &options;
  watch->source = source;
  if (!OpenWatch(watch, options.watch)) {
    fprintf(stderr, "pageimg: cannot watch %s: %s\n", PrintableText(options.watch).c_str(),
            strerror(errno));
    CloseWatch(watch);
    return NULL;
  }
  watch->thread = std::thread(WatchAndRebuild, watch);
  return watch;
}

void StopServeWatch(ServeWatch* watch) {
  const char stop = 's';
  while (write(watch->stop[1], &stop, 1) < 0 && errno == EINTR) {
  }
  watch->thread.join();
  CloseWatch(watch);
}
