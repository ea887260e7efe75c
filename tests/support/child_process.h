// Runs a built program, or a function of the code under test, in a child
// process started the one way: in a given directory, with the input, file size
// limit and user the options give, its output captured.  The child's limits
// and changes to globals then end with it instead of lasting for the rest of
// the test process.  A child that runs past its time limit is killed, and one
// whose output stays held open by a process it left behind is not waited for
// beyond a moment, so that no run can stall the tests.  In the Windows pass
// the child also gets the tests' own standard error on the descriptor that
// PAGE_TOOLS_LAUNCHER_NOTES names, for the launcher's word on a start it made
// again.  POSIX only, free of GoogleTest.
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H_
#define TESTS_SUPPORT_CHILD_PROCESS_H_

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RunOptions {
  // Bytes on standard input, which then ends.  Ignored when use_terminal is set.
  std::string standard_input;
  // Standard input is a pseudo-terminal that is the child's controlling
  // terminal; terminal_input is typed once the child has put it into
  // non-canonical mode (a key wait), so a Ctrl-C there raises SIGINT unless the
  // child turned signals off.
  bool use_terminal = false;
  std::string terminal_input;
  // Standard input comes from this file (a device such as /dev/null) instead.
  // With use_terminal, the terminal then stays the controlling terminal, on
  // standard error: a console whose program has its input redirected.
  std::string standard_input_path;
  // Largest file the child may write, in bytes; 0 for no limit.  Writes past
  // it fail with EFBIG, as on a full disk.
  uint64_t file_size_limit = 0;
  // With a file size limit, a write past it raises SIGXFSZ with the signal's
  // default action, which kills the child, as a shell's ulimit -f does,
  // instead of failing with EFBIG.
  bool killed_past_file_size_limit = false;
  // Largest address space the child may take, in bytes; 0 for no limit.  An
  // allocation past it fails, as when the machine's memory runs out.
  uint64_t memory_limit = 0;
  // Run as the unprivileged user "nobody" when the tests run as root, so that
  // file mode bits count; the directory and all it holds are handed to that
  // user first.
  bool unprivileged = false;
  // Standard input stays an open pipe that nothing is written to until the
  // child ends, as when a build pipes a slow command into it.  Ignored when
  // standard_input or use_terminal is set.
  bool hold_input_open = false;
  // Standard output goes to this file (a device such as /dev/full) instead of
  // being captured; standard error still is.
  std::string standard_output_path;
  // Descriptors among 0, 1 and 2 the child starts with closed.  In the
  // Windows pass, the launcher's program starts without those standard
  // handles instead.
  std::vector<int> closed_descriptors;
  // Files in the directory that another program holds open and locked while
  // the child runs: the Windows build's hold_file, started through the
  // launcher (Windows pass only, and not with unprivileged under root, whose
  // Wine session is another: WhyCannotRun says so).  A run whose files cannot
  // be held ends with exit status 123 and says why, the child never started.
  std::vector<std::string> held_open;
  // How long the child may run before it and its process group are killed:
  // by default longer than any program a black-box case runs takes, shorter
  // than the case's own timeout, so that a child that hangs is killed, not
  // left behind.  A whole build asks for more.
  double time_limit_seconds = 100;
  // Variables set in the child's environment, each a name and its value, as
  // a user's shell may have them (TMPDIR, say).
  std::vector<std::pair<std::string, std::string>> environment;
};

// A file size limit large enough for every output of a small fixture, small
// enough that a child that reads a device or a huge file endlessly into its
// outputs is stopped within a second.
const uint64_t kSafetyFileSizeLimit = 1024 * 1024;

struct RunResult {
  int exit_status = -1;         // 0..255, or -1 when killed by a signal
  int signal = 0;               // the signal that killed it, else 0
  bool timed_out = false;       // killed for running past its time limit
  std::string output;           // standard output and standard error
  std::string terminal_output;  // what the child's terminal showed (echo)
};

// Runs program with args (not including the program name) in directory dir.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = RunOptions());

// Runs the words of command (a program and the arguments it always takes)
// followed by args, as RunProgram does.
RunResult RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = RunOptions());

// Runs function in a child in directory dir; its return value, cut to 8 bits,
// is the exit status, and what it prints is the output.
RunResult RunFunction(const std::function<int()>& function, const std::string& dir,
                      const RunOptions& options = RunOptions());

// True when the tests run as root, where only an unprivileged run sees mode bits.
bool RunningAsRoot();

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H_
