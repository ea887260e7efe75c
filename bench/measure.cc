// bench_measure: runs one command several times, as a build script would, and
// prints its median wall time and the peak resident memory of its runs, so the
// benchmark can set a program beside the baseline it must keep up with.
//
//   bench_measure [--runs N] [--warmup N] [--dir DIR] [--stdin FILE]
//                 [--stdout FILE] [--remove PATH]... [--prepare COMMAND]
//                 -- PROGRAM [ARG]...
//
// Prints one line on standard output:
//   median_s=S min_s=S max_s=S maxrss_kib=K runs=N
// and ends with 0, or with 1 after printing to standard error why a run failed.
// POSIX only (fork, wait4): the benchmark runs on the Linux build machines.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

// More timed runs than any pair of the benchmark needs; the median of a few
// runs is what the benchmark reports.
const int kMaxRuns = 101;
// Output files removed before every run, so no run pays for deleting the last
// run's output and no run finds it still there.
const int kMaxRemoved = 16;
// Exit status of a child that could not set itself up or start the program.
const int kChildSetupFailed = 127;
// Longest path, and its NUL, that Linux calls take (PATH_MAX).
const size_t kPathSize = 4096;

struct Options {
  int runs = 5;
  // Untimed runs first: they bring the inputs into the disk cache and leave
  // every file the timed runs find in the state they will find it.
  int warmup = 1;
  const char* dir = ".";
  const char* stdin_path = "/dev/null";
  const char* stdout_path = "/dev/null";
  const char* removed[kMaxRemoved];
  int removed_count = 0;
  // A shell command run in dir before every run, untimed: it sets up what
  // each run must find, as --remove does for single files.
  const char* prepare = NULL;
  char** command = NULL;
};

struct RunFigures {
  double seconds;
  long maxrss_kib;
};

void PrintUsage() {
  fprintf(stderr,
          "usage: bench_measure [--runs N] [--warmup N] [--dir DIR] [--stdin FILE]\n"
          "                     [--stdout FILE] [--remove PATH]... [--prepare COMMAND]\n"
          "                     -- PROGRAM [ARG]...\n");
}

// Parses a count from min to max.  Returns true, or false after printing why.
bool ParseCount(const char* text, int min, int max, int* count) {
  char* end = NULL;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < min || value > max) {
    fprintf(stderr, "bench_measure: count %s is not a number from %d to %d\n", text, min, max);
    return false;
  }
  *count = static_cast<int>(value);
  return true;
}

// Fills options from the command line.  Returns true, or false after printing
// why.
bool ParseOptions(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
    const char* name = argv[i];
    if (i + 1 >= argc) {
      fprintf(stderr, "bench_measure: %s needs a value\n", name);
      return false;
    }
    const char* value = argv[i + 1];
    if (strcmp(name, "--runs") == 0) {
      if (!ParseCount(value, 1, kMaxRuns, &options->runs))
        return false;
    } else if (strcmp(name, "--warmup") == 0) {
      if (!ParseCount(value, 0, kMaxRuns, &options->warmup))
        return false;
    } else if (strcmp(name, "--dir") == 0) {
      options->dir = value;
    } else if (strcmp(name, "--stdin") == 0) {
      options->stdin_path = value;
    } else if (strcmp(name, "--stdout") == 0) {
      options->stdout_path = value;
    } else if (strcmp(name, "--remove") == 0) {
      if (options->removed_count == kMaxRemoved) {
        fprintf(stderr, "bench_measure: at most %d --remove paths\n", kMaxRemoved);
        return false;
      }
      options->removed[options->removed_count++] = value;
    } else if (strcmp(name, "--prepare") == 0) {
      options->prepare = value;
    } else {
      fprintf(stderr, "bench_measure: unknown option %s\n", name);
      return false;
    }
  }
  if (i + 1 >= argc) {
    PrintUsage();
    return false;
  }
  options->command = argv + i + 1;
  return true;
}

// Points descriptor target at path opened with flags.  Returns false when that
// fails.
bool Redirect(int target, const char* path, int flags) {
  int fd = open(path, flags, 0644);
  if (fd < 0)
    return false;
  bool moved = dup2(fd, target) >= 0;
  close(fd);
  return moved;
}

// In the forked child: enters the directory, sets up the standard streams and
// starts the program; never returns.  Opening (and truncating) the output is
// part of the timed run, as it is for a program that creates its own output.
void RunChild(const Options& options) {
  if (chdir(options.dir) != 0 || !Redirect(STDIN_FILENO, options.stdin_path, O_RDONLY) ||
      !Redirect(STDOUT_FILENO, options.stdout_path, O_WRONLY | O_CREAT | O_TRUNC)) {
    fprintf(stderr, "bench_measure: cannot set up the run in %s: %s\n", options.dir,
            strerror(errno));
    _exit(kChildSetupFailed);
  }
  execvp(options.command[0], options.command);
  fprintf(stderr, "bench_measure: cannot start %s: %s\n", options.command[0], strerror(errno));
  _exit(kChildSetupFailed);
}

// Runs the prepare command in the run's directory.  Returns true, or false
// after printing why it failed.
bool Prepare(const Options& options) {
  if (options.prepare == NULL)
    return true;
  pid_t child = fork();
  if (child < 0) {
    fprintf(stderr, "bench_measure: cannot fork: %s\n", strerror(errno));
    return false;
  }
  if (child == 0) {
    if (chdir(options.dir) == 0)
      execl("/bin/sh", "sh", "-c", options.prepare, static_cast<char*>(NULL));
    _exit(kChildSetupFailed);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "bench_measure: the prepare command failed: %s\n", options.prepare);
    return false;
  }
  return true;
}

// Deletes the files a run is about to write, relative to the run's directory.
// Returns true, or false after printing why.
bool RemoveOutputs(const Options& options) {
  for (int i = 0; i < options.removed_count; ++i) {
    char path[kPathSize];
    int length = snprintf(path, sizeof path, "%s/%s", options.dir, options.removed[i]);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
      fprintf(stderr, "bench_measure: path too long: %s/%s\n", options.dir, options.removed[i]);
      return false;
    }
    if (unlink(path) != 0 && errno != ENOENT) {
      fprintf(stderr, "bench_measure: cannot remove %s: %s\n", path, strerror(errno));
      return false;
    }
  }
  return true;
}

double Now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the command once.  Returns true with its figures, or false after
// printing why the run failed.
bool RunOnce(const Options& options, RunFigures* figures) {
  if (!RemoveOutputs(options) || !Prepare(options))
    return false;
  // Dirty pages left by the last run would be written back during this one
  // and charge its time to whichever command happens to run next.
  sync();
  double start = Now();
  pid_t child = fork();
  if (child < 0) {
    fprintf(stderr, "bench_measure: cannot fork: %s\n", strerror(errno));
    return false;
  }
  if (child == 0)
    RunChild(options);
  int status = 0;
  struct rusage usage;
  pid_t waited;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  double end = Now();
  if (waited < 0) {
    fprintf(stderr, "bench_measure: cannot wait for %s: %s\n", options.command[0], strerror(errno));
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFSIGNALED(status)) {
      fprintf(stderr, "bench_measure: %s killed by signal %d\n", options.command[0],
              WTERMSIG(status));
    } else {
      fprintf(stderr, "bench_measure: %s ended with status %d\n", options.command[0],
              WEXITSTATUS(status));
    }
    return false;
  }
  figures->seconds = end - start;
  figures->maxrss_kib = usage.ru_maxrss;  // kibibytes on Linux
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options))
    return 1;

  RunFigures figures;
  for (int i = 0; i < options.warmup; ++i) {
    if (!RunOnce(options, &figures))
      return 1;
  }
  double seconds[kMaxRuns];
  long maxrss_kib = 0;
  for (int i = 0; i < options.runs; ++i) {
    if (!RunOnce(options, &figures))
      return 1;
    seconds[i] = figures.seconds;
    maxrss_kib = std::max(maxrss_kib, figures.maxrss_kib);
  }
  std::sort(seconds, seconds + options.runs);
  int middle = options.runs / 2;
  double median =
      options.runs % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
  int printed = printf("median_s=%.6f min_s=%.6f max_s=%.6f maxrss_kib=%ld runs=%d\n", median,
                       seconds[0], seconds[options.runs - 1], maxrss_kib, options.runs);
  if (printed < 0 || fflush(stdout) != 0) {
    fprintf(stderr, "bench_measure: cannot write the figures: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}
