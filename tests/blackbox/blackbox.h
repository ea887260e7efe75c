// Runs a built program in a scratch directory, as a build script would, and
// reads back what it left there.  POSIX only: the black-box tests run on Linux.
#ifndef TESTS_BLACKBOX_BLACKBOX_H_
#define TESTS_BLACKBOX_BLACKBOX_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct RunOptions {
  // Bytes on standard input, which then ends.  Ignored when use_terminal is set.
  std::string standard_input;
  // Standard input is a pseudo-terminal that is the program's controlling
  // terminal; terminal_input is typed once the program has put it into
  // non-canonical mode (a key wait), so a Ctrl-C there raises SIGINT unless the
  // program turned signals off.
  bool use_terminal = false;
  std::string terminal_input;
  // Largest file the program may write, in bytes; 0 for no limit.  Writes past
  // it fail with EFBIG, as on a full disk.
  uint64_t file_size_limit = 0;
  // Run as the unprivileged user "nobody" when the tests run as root, so that
  // file mode bits count; the scratch directory is handed to that user first.
  bool unprivileged = false;
};

struct RunResult {
  int exit_status = -1;          // 0..255, or -1 when killed by a signal
  int signal = 0;                // the signal that killed it, else 0
  std::string output;            // standard output and standard error
  std::string terminal_output;   // what the program's terminal showed (echo)
};

// Runs program with args (not including the program name) in directory dir.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = RunOptions());

std::string ReadFileOrDie(const std::string& path);
void WriteFileOrDie(const std::string& path, const std::string& content);
bool PathExists(const std::string& path);

// Every regular file below dir, by path relative to dir, with its content.
std::map<std::string, std::string> ReadTree(const std::string& dir);

// True when the tests run as root, where only an unprivileged run sees mode bits.
bool RunningAsRoot();

// A fresh directory for one test, removed with everything in it afterwards.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) {
    WriteFileOrDie(Path(name), content);
  }
  std::string Read(const std::string& name) const { return ReadFileOrDie(Path(name)); }
  std::string dir_;
};

#endif  // TESTS_BLACKBOX_BLACKBOX_H_
