#include "io/replacement.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "io/stream_io.h"

namespace {

const char kTempSuffix[] = ".partial";
const size_t kTempSuffixLength = sizeof kTempSuffix - 1;
const size_t kRandomLength = 6;
// What a temporary's name adds to its final name: ".XXXXXX.partial".
const size_t kTempTailLength = 1 + kRandomLength + kTempSuffixLength;
const char kRandomAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const size_t kAlphabetSize = sizeof kRandomAlphabet - 1;
// Only a directory full of someone else's files could take more names than
// the first; a hundred tries bound the search all the same.
const int kTempAttempts = 100;
// The chain of links a system follows before it calls it a loop.
const int kMaxLinkHops = 40;

uint64_t random_state = 0;

// Mixes the state into the next value (splitmix64): cheap, and spreads a seed
// that differs in a few bits over all of them.
uint64_t NextRandom() {
  if (random_state == 0) {
    uint64_t seed = static_cast<uint64_t>(time(NULL)) ^ (static_cast<uint64_t>(clock()) << 20);
#ifdef _WIN32
    seed ^= static_cast<uint64_t>(_getpid()) << 40;
#else
    seed ^= static_cast<uint64_t>(getpid()) << 40;
#endif
    seed ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&seed));
    random_state = seed | 1;
  }
  uint64_t z = (random_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// True when name is STEM.XXXXXX.partial with a non-empty STEM; puts the
// length of STEM into *stem_length.
bool IsTemporaryName(const char* name, size_t* stem_length) {
  const size_t length = strlen(name);
  if (length <= kTempTailLength)
    return false;
  const char* tail = name + length - kTempTailLength;
  if (tail[0] != '.' || strcmp(tail + 1 + kRandomLength, kTempSuffix) != 0)
    return false;
  for (size_t i = 1; i <= kRandomLength; ++i) {
    if (tail[i] == '\0' || strchr(kRandomAlphabet, tail[i]) == NULL)
      return false;
  }
  *stem_length = length - kTempTailLength;
  return true;
}

int ComparePaths(const void* a, const void* b) {
  return strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

// Removes the leftover named name in the directory prefix when its stem is one
// of the final paths.
void RemoveIfLeftover(const char* prefix, size_t prefix_length, const char* name,
                      const char* const* final_paths, size_t count) {
  size_t stem_length = 0;
  if (!IsTemporaryName(name, &stem_length))
    return;
  char stem[kPathBufferSize];
  char path[kPathBufferSize];
  if (prefix_length + stem_length >= kPathBufferSize || !JoinPath(path, prefix, prefix_length, name))
    return;
  memcpy(stem, path, prefix_length + stem_length);
  stem[prefix_length + stem_length] = '\0';
  const char* key = stem;
  if (bsearch(&key, final_paths, count, sizeof *final_paths, ComparePaths) == NULL)
    return;
  struct stat info;
#ifdef _WIN32
  if (stat(path, &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG)
    remove(path);
#else
  if (lstat(path, &info) == 0 && S_ISREG(info.st_mode))
    unlink(path);
#endif
}

// Lists the directory prefix once and removes the leftovers it holds.
void RemoveLeftoversIn(const char* prefix, size_t prefix_length, const char* const* final_paths,
                       size_t count) {
#ifdef _WIN32
  char pattern[kPathBufferSize];
  if (!JoinPath(pattern, prefix, prefix_length, "*.partial"))
    return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    RemoveIfLeftover(prefix, prefix_length, found.cFileName, final_paths, count);
  } while (FindNextFileA(search, &found));
  FindClose(search);
#else
  char directory[kPathBufferSize];
  if (!JoinPath(directory, prefix, prefix_length, prefix_length == 0 ? "." : ""))
    return;
  DIR* listing = opendir(directory);
  if (listing == NULL)
    return;
  while (struct dirent* entry = readdir(listing))
    RemoveIfLeftover(prefix, prefix_length, entry->d_name, final_paths, count);
  closedir(listing);
#endif
}

// Orders paths by their directory part, so that each directory is met once.
int CompareDirectories(const void* a, const void* b) {
  const char* first = *static_cast<const char* const*>(a);
  const char* second = *static_cast<const char* const*>(b);
  const size_t first_length = DirectoryPrefixLength(first);
  const size_t second_length = DirectoryPrefixLength(second);
  const int order = memcmp(first, second, first_length < second_length ? first_length : second_length);
  if (order != 0)
    return order;
  return first_length < second_length ? -1 : first_length > second_length ? 1 : 0;
}

#ifdef _WIN32

int CreateExclusive(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool FlushToDisk(FILE* stream) {
  if (_commit(_fileno(stream)) == 0)
    return true;
  errno = EIO;
  return false;
}

#else

int CreateExclusive(const char* path) {
  // 0666 as fopen asks, so the user's umask alone decides the mode.
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool FlushToDisk(FILE* stream) {
  return fsync(fileno(stream)) == 0;
}

#endif

// Creates a new temporary beside final_path and puts its name into temp_path.
// Returns its descriptor, or -1 with errno set.
int CreateTemporary(const char* final_path, char* temp_path) {
  const size_t final_length = strlen(final_path);
  if (final_length + kTempTailLength >= kPathBufferSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    memcpy(temp_path, final_path, final_length);
    char* tail = temp_path + final_length;
    *tail++ = '.';
    uint64_t bits = NextRandom();
    for (size_t i = 0; i < kRandomLength; ++i, bits /= kAlphabetSize)
      *tail++ = kRandomAlphabet[bits % kAlphabetSize];
    memcpy(tail, kTempSuffix, kTempSuffixLength + 1);
    int fd = CreateExclusive(temp_path);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

}  // namespace

#ifdef _WIN32

namespace {

const char kLongPathPrefix[] = "\\\\?\\";
const char kLongUncPrefix[] = "\\\\?\\UNC\\";

// Puts into resolved the ordinary form of a name GetFinalPathNameByHandleA
// gave: "C:\dir\file" for "\\?\C:\dir\file", "\\server\share" for
// "\\?\UNC\server\share".
bool WithoutLongPathPrefix(const char* final_name, char* resolved) {
  const size_t unc_length = sizeof kLongUncPrefix - 1;
  const size_t prefix_length = sizeof kLongPathPrefix - 1;
  if (strncmp(final_name, kLongUncPrefix, unc_length) == 0)
    return JoinPath(resolved, "\\\\", 2, final_name + unc_length);
  if (strncmp(final_name, kLongPathPrefix, prefix_length) == 0)
    return JoinPath(resolved, "", 0, final_name + prefix_length);
  return JoinPath(resolved, "", 0, final_name);
}

// True when path names a character device (NUL, COM1): it has no directory
// to hold a temporary, and is written in place.
bool IsDevice(const char* path) {
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, 0, NULL);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
  CloseHandle(handle);
  return device;
}

}  // namespace

bool FollowLinks(const char* path, char* resolved) {
  // The system follows every link and junction on the way to an existing
  // file; a final name other than the given name's own full form means the
  // name went through one.  A name that does not exist is its own end.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (handle == INVALID_HANDLE_VALUE)
    return JoinPath(resolved, "", 0, path);
  char final_name[kPathBufferSize];
  const DWORD final_length =
      GetFinalPathNameByHandleA(handle, final_name, sizeof final_name, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  char full_name[kPathBufferSize];
  const DWORD full_length = GetFullPathNameA(path, sizeof full_name, full_name, NULL);
  // A device has no final name to give: it is taken as it stands.
  if (final_length == 0 || final_length >= sizeof final_name || full_length == 0 ||
      full_length >= sizeof full_name)
    return JoinPath(resolved, "", 0, path);
  if (!WithoutLongPathPrefix(final_name, resolved))
    return false;
  if (_stricmp(resolved, full_name) == 0)
    return JoinPath(resolved, "", 0, path);
  return true;
}

bool MayReplace(const char* final_path) {
  const DWORD attributes = GetFileAttributesA(final_path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    errno = EISDIR;
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    errno = EACCES;
    return false;
  }
  if (IsDevice(final_path))
    return true;
  // The move over the file needs it opened for deletion, which another
  // program that holds it open may not allow: asked now, so that a run does
  // not move one output into place and then fail at the next.
  HANDLE handle =
      CreateFileA(final_path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return false;
  }
  CloseHandle(handle);
  return true;
}

FILE* OpenReplacement(const char* output_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  if (!FollowLinks(output_path, replacement->final_path) || !MayReplace(replacement->final_path))
    return NULL;
  if (IsDevice(replacement->final_path))
    return OpenOutput(replacement->final_path, "wb");
  int fd = CreateTemporary(replacement->final_path, replacement->temp_path);
  if (fd < 0) {
    replacement->temp_path[0] = '\0';
    return NULL;
  }
  FILE* stream = _fdopen(fd, "wb");
  if (stream == NULL) {
    _close(fd);
    DiscardReplacement(replacement);
  }
  return stream;
}

bool CommitReplacement(Replacement* replacement, CommitMode) {
  if (replacement->temp_path[0] == '\0')
    return true;
  if (MoveFileExA(replacement->temp_path, replacement->final_path,
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    replacement->temp_path[0] = '\0';
    return true;
  }
  DiscardReplacement(replacement);
  errno = EACCES;
  return false;
}

#else

// Follows the links of path into resolved, as FollowLinks does, and fills
// *info with what the name ends at, *exists telling whether it does.
static bool FollowLinksToFile(const char* path, char* resolved, struct stat* info, bool* exists) {
  if (!JoinPath(resolved, "", 0, path))
    return false;
  for (int hops = 0;; ++hops) {
    *exists = lstat(resolved, info) == 0;
    if (!*exists || !S_ISLNK(info->st_mode))
      return true;
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    char target[kPathBufferSize];
    const ssize_t length = readlink(resolved, target, sizeof target);
    if (length < 0)
      return false;
    if (static_cast<size_t>(length) >= sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    target[length] = '\0';
    // A relative target is taken from the link's own directory.
    const size_t prefix_length = target[0] == '/' ? 0 : DirectoryPrefixLength(resolved);
    if (!JoinPath(resolved, resolved, prefix_length, target))
      return false;
  }
}

// MayReplace for a final file already looked at.
static bool MayReplaceFile(const char* final_path, const struct stat& info, bool exists) {
  if (!exists)
    return true;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return access(final_path, W_OK) == 0;
}

bool FollowLinks(const char* path, char* resolved) {
  struct stat info;
  bool exists = false;
  return FollowLinksToFile(path, resolved, &info, &exists);
}

bool MayReplace(const char* final_path) {
  struct stat info;
  const bool exists = stat(final_path, &info) == 0;
  if (!exists && errno != ENOENT)
    return false;
  return MayReplaceFile(final_path, info, exists);
}

FILE* OpenReplacement(const char* output_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  struct stat info;
  bool exists = false;
  if (!FollowLinksToFile(output_path, replacement->final_path, &info, &exists) ||
      !MayReplaceFile(replacement->final_path, info, exists))
    return NULL;
  if (exists && !S_ISREG(info.st_mode))
    return OpenOutput(replacement->final_path, "wb");
  int fd = CreateTemporary(replacement->final_path, replacement->temp_path);
  if (fd < 0) {
    replacement->temp_path[0] = '\0';
    return NULL;
  }
  // As fopen would have kept it when truncating the old file; a failure here
  // leaves the mode a new file gets, which is no reason to stop.
  if (exists)
    (void)fchmod(fd, info.st_mode & 07777);
  FILE* stream = fdopen(fd, "wb");
  if (stream == NULL) {
    close(fd);
    DiscardReplacement(replacement);
  }
  return stream;
}

bool CommitReplacement(Replacement* replacement, CommitMode mode) {
  if (replacement->temp_path[0] == '\0')
    return true;
  // Whatever stops the removal stops the rename too, and is reported there.
  if (mode == kCommitRemovingFirst)
    (void)unlink(replacement->final_path);
  if (rename(replacement->temp_path, replacement->final_path) == 0) {
    replacement->temp_path[0] = '\0';
    return true;
  }
  DiscardReplacement(replacement);
  return false;
}

#endif

bool CloseReplacement(FILE* stream, Replacement* replacement, bool durable) {
  // A device written in place has no temporary, and nothing to flush to disk.
  const bool to_disk = durable && replacement->temp_path[0] != '\0';
  bool flushed = fflush(stream) == 0 && (!to_disk || FlushToDisk(stream));
  int saved = errno;
  bool closed = fclose(stream) == 0;
  if (flushed && closed)
    return true;
  if (!flushed)
    errno = saved;
  DiscardReplacement(replacement);
  return false;
}

bool FinishReplacement(FILE* stream, Replacement* replacement, bool written, bool durable) {
  if (written)
    return CloseReplacement(stream, replacement, durable);
  fclose(stream);
  DiscardReplacement(replacement);
  return false;
}

void DiscardReplacement(Replacement* replacement) {
  if (replacement->temp_path[0] == '\0')
    return;
  int saved = errno;
  remove(replacement->temp_path);
  replacement->temp_path[0] = '\0';
  errno = saved;
}

void RemoveLeftoverReplacements(const char** final_paths, size_t count) {
  if (count == 0)
    return;
  // Sorted whole, a leftover's stem is found by a binary search; sorted by
  // directory, each directory is met once.
  qsort(final_paths, count, sizeof *final_paths, ComparePaths);
  const char** by_directory = static_cast<const char**>(malloc(count * sizeof *by_directory));
  if (by_directory == NULL)
    return;
  memcpy(by_directory, final_paths, count * sizeof *by_directory);
  qsort(by_directory, count, sizeof *by_directory, CompareDirectories);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && CompareDirectories(&by_directory[i - 1], &by_directory[i]) == 0)
      continue;
    RemoveLeftoversIn(by_directory[i], DirectoryPrefixLength(by_directory[i]), final_paths, count);
  }
  free(by_directory);
}
