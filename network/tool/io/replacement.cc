#include "io/replacement.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "io/replacement_system.h"
#include "io/stream_io.h"

const char kReplacementSuffix[] = ".partial";

namespace {

const size_t kTempSuffixLength = sizeof kReplacementSuffix - 1;
const size_t kRandomLength = 6;
// What a temporary's name adds to its final name: ".XXXXXX.partial".
const size_t kTempTailLength = 1 + kRandomLength + kTempSuffixLength;
const char kRandomAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const size_t kAlphabetSize = sizeof kRandomAlphabet - 1;
// Only a directory full of someone else's files could take more names than
// the first; a hundred tries bound the search all the same.
const int kTempAttempts = 100;
// The step of splitmix64's state: odd, so the state meets every value once.
const uint64_t kRandomStep = 0x9E3779B97F4A7C15ull;

// 0 until the first name is made.  Atomic, so that callers on several threads
// (pageimg compress) each take a step of their own and no two get one name.
std::atomic<uint64_t> random_state(0);

// A seed that differs from run to run and from process to process, odd so
// that it is never the unseeded 0.
uint64_t RandomSeed() {
  uint64_t seed = static_cast<uint64_t>(time(NULL)) ^ (static_cast<uint64_t>(clock()) << 20);
  seed ^= ProcessNumber() << 40;
  seed ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&seed));
  return seed | 1;
}

// Mixes the state into the next value (splitmix64): cheap, and spreads a seed
// that differs in a few bits over all of them.
uint64_t NextRandom() {
  uint64_t unseeded = 0;
  // The first caller's seed stands; a caller that lost the race uses it too.
  if (random_state.load(std::memory_order_relaxed) == 0)
    random_state.compare_exchange_strong(unseeded, RandomSeed(), std::memory_order_relaxed);
  uint64_t z = random_state.fetch_add(kRandomStep, std::memory_order_relaxed) + kRandomStep;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int ComparePaths(const void* a, const void* b) {
  return strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

// Orders paths by their directory part, so that each directory is met once.
int CompareDirectories(const void* a, const void* b) {
  const char* first = *static_cast<const char* const*>(a);
  const char* second = *static_cast<const char* const*>(b);
  const size_t first_length = DirectoryPrefixLength(first);
  const size_t second_length = DirectoryPrefixLength(second);
  const int order =
      memcmp(first, second, first_length < second_length ? first_length : second_length);
  if (order != 0)
    return order;
  return first_length < second_length ? -1 : first_length > second_length ? 1 : 0;
}

}  // namespace

bool IsTemporaryName(const char* name, size_t* final_length) {
  const size_t length = strlen(name);
  if (length <= kTempTailLength)
    return false;
  const char* tail = name + length - kTempTailLength;
  if (tail[0] != '.' || strcmp(tail + 1 + kRandomLength, kReplacementSuffix) != 0)
    return false;
  for (size_t i = 1; i <= kRandomLength; ++i) {
    if (tail[i] == '\0' || strchr(kRandomAlphabet, tail[i]) == NULL)
      return false;
  }
  if (final_length != NULL)
    *final_length = length - kTempTailLength;
  return true;
}

void RemoveIfLeftover(const char* prefix, size_t prefix_length, const char* name,
                      const LeftoverSweep& sweep) {
  size_t stem_length = 0;
  if (!IsTemporaryName(name, &stem_length))
    return;
  char stem[kPathBufferSize];
  char path[kPathBufferSize];
  if (prefix_length + stem_length >= kPathBufferSize ||
      !JoinPath(path, prefix, prefix_length, name))
    return;
  memcpy(stem, path, prefix_length + stem_length);
  stem[prefix_length + stem_length] = '\0';
  const char* key = stem;
  if (bsearch(&key, sweep.final_paths, sweep.count, sizeof *sweep.final_paths, ComparePaths) !=
          NULL &&
      !sweep.keeps(path, sweep.context))
    RemoveUnheldTemporary(path);
}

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
    memcpy(tail, kReplacementSuffix, kTempSuffixLength + 1);
    int fd = CreateExclusive(temp_path);
    if (fd >= 0 && HoldTemporary(fd))
      return fd;
    if (fd < 0 && errno != EEXIST)
      return fd;
  }
  return -1;
}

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

// Writes the size bytes at data through out, the open replacement, and
// commits it unless it is to be left pending.  Returns true, or false with
// errno set and nothing pending.
static bool WriteWholeOpenReplacement(FILE* out, Replacement* replacement, const void* data,
                                      size_t size, bool pending) {
  if (out == NULL || !FinishReplacement(out, replacement, WriteAll(out, data, size), false))
    return false;
  return pending || CommitReplacement(replacement, kCommitAtomically);
}

bool WriteWholeReplacement(const char* path, const void* data, size_t size, Replacement* pending) {
  Replacement committed_at_once;
  Replacement* replacement = pending != NULL ? pending : &committed_at_once;
  return WriteWholeOpenReplacement(OpenReplacement(path, replacement), replacement, data, size,
                                   pending != NULL);
}

bool WriteWholeReplacementOfName(const char* path, const void* data, size_t size) {
  Replacement replacement;
  return WriteWholeOpenReplacement(OpenReplacementOfName(path, &replacement), &replacement, data,
                                   size, false);
}

void DiscardReplacement(Replacement* replacement) {
  if (replacement->temp_path[0] == '\0')
    return;
  int saved = errno;
  remove(replacement->temp_path);
  replacement->temp_path[0] = '\0';
  errno = saved;
}

void RemoveLeftoverReplacements(const char** final_paths, size_t count, KeepsFile keeps,
                                const void* context) {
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
  const LeftoverSweep sweep = {final_paths, count, keeps, context};
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && CompareDirectories(&by_directory[i - 1], &by_directory[i]) == 0)
      continue;
    RemoveLeftoversIn(by_directory[i], DirectoryPrefixLength(by_directory[i]), sweep);
  }
  free(by_directory);
}
