/*
 * Decides from one environment variable whether the suites run host programs or Windows builds
 * through a launcher, and adapts commands, paths, line ends and file names to that choice. The
 * variable is read again at each call, so nothing is cached between calls. The functions that
 * judge whether a case can run return a reason as text, and an empty string means there is no
 * obstacle. WhyCannotRun joins the checks on build, options, directory mode and entries, and gives
 * the first reason found.
 */
#include "programs_under_test.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "sample_bytes.h"
#include "scratch_files.h"

namespace {

std::string WhyOptionsCannotBeGiven(const RunOptions& options) {
  // Tested before the split by pass, because it depends on how the tests were compiled and not on
  // the launcher.
  if (options.memory_limit != 0 && PAGE_TOOLS_SANITIZED)
    return "AddressSanitizer reserves terabytes of address space, far past any memory limit";
  if (!RunsWindowsBuilds()) {
    if (!options.held_open.empty())
      return "only Windows keeps other programs from opening, replacing or removing a file that "
             "a program holds open";
    return "";
  }
  if (!options.held_open.empty() && options.unprivileged && RunningAsRoot())
    return "a run as nobody is in a Wine session of its own, in which the files another "
           "program holds open in this user's session are not held";
  if (options.use_terminal && options.terminal_input.find('\x03') != std::string::npos)
    return "Wine's console reads a terminal's keys from the program's start, not at its key "
           "wait, and a Ctrl-C read before the wait ends the program, as on Windows";
  // kSafetyFileSizeLimit is let through because it only stops a runaway child; a case that uses it
  // does not look for the full-disk error.
  if (options.file_size_limit != 0 && options.file_size_limit != kSafetyFileSizeLimit)
    return "Wine reports a write past the file size limit as an invalid parameter, not as the "
           "full disk it stands for";
  if (options.memory_limit != 0)
    return "Wine maps the Windows address space whole at its start, past any memory limit";
  if (!options.standard_output_path.empty())
    return "Windows has no device like " + options.standard_output_path;
  for (int fd : options.closed_descriptors) {
    // Only standard input may start closed here; 1 or 2 in the list rules the run out.
    if (fd != 0)
      return "Wine's C runtime will not reopen a standard stream that started without a handle, "
             "so its output cannot be put on NUL";
  }
  return "";
}

std::string WhyEntryCannotBeGiven(const DirEntry& entry) {
  if (RunsWindowsBuilds() && entry.kind == kNamedPipe)
    return "Windows keeps no named pipe among the files of a directory";
  return "";
}

std::string WhyDirModeCannotBeGiven(mode_t dir_mode) {
  // A dir_mode of 0 means the directory stays as made, so it must not count as one without the
  // read bit.
  if (RunsWindowsBuilds() && dir_mode != 0 && (dir_mode & S_IRUSR) == 0)
    return "Wine does not refuse to list a directory its user may not read";
  return "";
}

std::string WhyNotForTheseBuilds(Builds builds) {
  if (builds == kPosixBuild && RunsWindowsBuilds())
    return "the outcome of a POSIX system: the Windows build has a case of its own";
  if (builds == kWindowsBuild && !RunsWindowsBuilds())
    return "the outcome of Windows: the Windows pass runs it";
  return "";
}

// The UTF-8 form of code point.
std::string Utf8(uint32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    bytes += static_cast<char>(0xC0 | code_point >> 6);
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // Three bytes reach up to 0xFFFF, enough for the code page table: 0x20AC becomes E2 82 AC.
    bytes += static_cast<char>(0xE0 | code_point >> 12);
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

// The code point of a byte of code page 1252; the five bytes it leaves
// undefined stand for the control characters of their value, as Windows reads
// them.
uint32_t CodePoint1252(unsigned char byte) {
  static const uint16_t kFrom0x80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only 0x80 to 0x9F need the table; every other byte is its own code point, so 0xE9 gives 0xE9.
  return byte >= 0x80 && byte < 0xA0 ? kFrom0x80[byte - 0x80] : byte;
}

}  // namespace

std::string Launcher() {
  const char* launcher = getenv("PAGE_TOOLS_LAUNCHER");
  // getenv returns NULL for an unset variable, from which a std::string must not be built. A
  // variable set to nothing counts as unset.
  return launcher != NULL ? launcher : "";
}

bool RunsWindowsBuilds() {
  return !Launcher().empty();
}

std::vector<std::string> ProgramCommand(const std::string& name, const std::string& host_path) {
  // The launcher finds the program by its name, so host_path has no part in this pass.
  if (RunsWindowsBuilds())
    return {Launcher(), name};
  return {host_path};
}

std::string ShellCommand(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& word : words) {
    if (!command.empty())
      command += ' ';
    command += '\'';
    // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'. An empty word still yields ''
    // and so remains an argument.
    for (char c : word)
      command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += '\'';
  }
  return command;
}

std::vector<std::string> ShellScriptOver(const std::string& script,
                                         const std::vector<std::string>& words) {
  // The shell takes the first word after the script as $0. Without the "sh" placeholder the
  // program's name would land there and be missing from "$@".
  std::vector<std::string> args = {"-c", script, "sh"};
  args.insert(args.end(), words.begin(), words.end());
  return args;
}

std::string ConsoleText(const std::string& text) {
  return RunsWindowsBuilds() ? WithCrLf(text) : text;
}

std::string NameForPrograms(const std::string& path) {
  return RunsWindowsBuilds() ? "Z:" + path : path;
}

std::string NullDevice() {
  return RunsWindowsBuilds() ? "NUL" : "/dev/null";
}

std::string WhyCannotRun(const RunOptions& options, const std::vector<DirEntry>& entries,
                         mode_t dir_mode, Builds builds) {
  // The build is checked first, so a case meant for the other build is skipped for that reason and
  // not for an option it happens to use.
  std::string why = WhyNotForTheseBuilds(builds);
  if (why.empty())
    why = WhyOptionsCannotBeGiven(options);
  if (why.empty())
    why = WhyDirModeCannotBeGiven(dir_mode);
  for (const DirEntry& entry : entries) {
    if (why.empty())
      why = WhyEntryCannotBeGiven(entry);
  }
  return why;
}

std::string WhyCannotSeeFileLinks() {
  if (!RunsWindowsBuilds())
    return "";
  return "Wine shows a POSIX symbolic link to a file as the file, and one to nothing as no "
         "file, where Windows shows a link as a reparse point";
}

std::string WhyCannotList(const std::string& dir) {
  if (!RunsWindowsBuilds())
    return "";
  std::vector<std::string> names;
  ListDir(dir, &names);
  for (const std::string& name : names) {
    struct stat info;
    // stat follows links, so an entry that exists but fails stat is taken for a link to nothing;
    // the rest do not hinder a listing.
    if (!PathExists(dir + "/" + name) || stat((dir + "/" + name).c_str(), &info) == 0)
      continue;
    return "Wine leaves a symbolic link to nothing out of a listing, where Windows lists it";
  }
  return "";
}

std::string NameOnDisk(const std::string& name) {
  if (!RunsWindowsBuilds())
    return name;
  std::string on_disk;
  // The bytes are read as unsigned so that those from 0x80 up match their code page values; byte
  // 0x80 alone turns into the three bytes E2 82 AC.
  for (unsigned char byte : name)
    on_disk += Utf8(CodePoint1252(byte));
  // Dots go only from the end: "a.b.." becomes "a.b". A name of nothing but dots ends up empty,
  // and the emptiness test then keeps back() from being called on it.
  while (!on_disk.empty() && on_disk.back() == '.')
    on_disk.pop_back();
  return on_disk;
}
