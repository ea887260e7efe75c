/*
 * Writes whole files and makes or removes directories for the commands. Both file writers end in
 * ReportUnwritten, which prints the failure on standard output and passes the result on;
 * MakeDirectory and RemoveEmptyDirectory print nothing and leave the reason in errno.
 */
#include "pageimg/command/output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "io/stream_io.h"
#include "pageimg/command/printable_text.h"

namespace {

// Returns written, after printing that path cannot be written unless it is.
bool ReportUnwritten(bool written, const std::string& path) {
  if (!written)
    printf("%s: cannot be written: %s\n", PrintableText(path).c_str(), LastErrorText());
  return written;
}

}  // namespace

bool WriteReplacement(const std::string& path, const std::string& text, Replacement* replacement) {
  return ReportUnwritten(WriteWholeReplacement(path.c_str(), text.data(), text.size(), replacement),
                         path);
}

bool ReplaceFileWith(const std::string& path, const std::string& text) {
  return WriteReplacement(path, text, NULL);
}

bool MakeDirectory(const std::string& dir) {
#ifdef _WIN32
  return _mkdir(dir.c_str()) == 0;
#else
  // The process's umask takes its bits away from these permissions.
  return mkdir(dir.c_str(), 0777) == 0;
#endif
}

bool RemoveEmptyDirectory(const std::string& dir) {
#ifdef _WIN32
  return _rmdir(dir.c_str()) == 0;
#else
  return rmdir(dir.c_str()) == 0;
#endif
}

bool MakeDirWhenMissing(const std::string& dir) {
  struct stat info;
  // The name is looked up first, so that one already there is no failure. When both calls fail,
  // errno is the later one's, from making the directory.
  if (stat(dir.c_str(), &info) == 0 || MakeDirectory(dir))
    return true;
  printf("%s: cannot be made: %s\n", PrintableText(dir).c_str(), strerror(errno));
  return false;
}
