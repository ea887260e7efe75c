// The programs the black-box suites run.  By default a suite runs this build's
// programs, at the paths it was compiled with.  In the Windows pass the
// environment variable PAGE_TOOLS_LAUNCHER names a launcher that runs the
// Windows build's program of a name under Wine ("LAUNCHER tool ARGS..."), and
// what Wine cannot give a Windows program is said here, so that a case that
// needs it is skipped with its reason.  POSIX only, free of GoogleTest.
#ifndef TESTS_SUPPORT_PROGRAMS_UNDER_TEST_H_
#define TESTS_SUPPORT_PROGRAMS_UNDER_TEST_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "dir_entries.h"

// The launcher of the Windows pass; "" outside it.
std::string Launcher();

// True in the Windows pass.
bool RunsWindowsBuilds();

// The words that start the program named name (tool, pagepak, pageimg): its
// host build at host_path, or the launcher and the name in the Windows pass.
std::vector<std::string> ProgramCommand(const std::string& name, const std::string& host_path);

// The words as one command of a POSIX shell, each quoted.
std::string ShellCommand(const std::vector<std::string>& words);

// The arguments with which /bin/sh runs script with the words as its
// positional parameters, so that "$@" in it starts the program they name.
std::vector<std::string> ShellScriptOver(const std::string& script,
                                         const std::vector<std::string>& words);

// text as a program under test prints it on its console: with CR LF line
// ends from a Windows build, whose standard streams are text streams.
std::string ConsoleText(const std::string& text);

// The name by which a program under test reaches the absolute path path:
// path itself, or for a Windows build the same on Wine's drive Z:, which
// holds the whole POSIX tree (a Windows program takes "/x" for an option).
std::string NameForPrograms(const std::string& path);

// The name of the null device for the programs under test: /dev/null, or NUL.
std::string NullDevice();

// Which builds a case is for: one whose outcome is the system's own (how it
// keeps names) has a case for each.
enum Builds {
  kEveryBuild,
  kPosixBuild,
  kWindowsBuild,
};

// Why the programs under test cannot be run as options ask, in a directory
// of mode dir_mode (0: as made) holding the entries laid out as the case
// means them, in a case for builds; "" when they can.
std::string WhyCannotRun(const RunOptions& options, const std::vector<DirEntry>& entries = {},
                         mode_t dir_mode = 0, Builds builds = kEveryBuild);

// Why a program under test cannot tell a symbolic link to a file (or to
// nothing) from the file (or the nothing) it leads to; "" when it can.
std::string WhyCannotSeeFileLinks();

// Why a program under test cannot list the directory dir as the case means
// it; "" when it can.
std::string WhyCannotList(const std::string& dir);

// The name on the disk of the file a program under test names by name: name
// itself, or for a Windows build as Wine keeps what Windows makes of it, its
// bytes read through the ANSI code page 1252 written in UTF-8, and its
// trailing dots dropped.
std::string NameOnDisk(const std::string& name);

#endif  // TESTS_SUPPORT_PROGRAMS_UNDER_TEST_H_
