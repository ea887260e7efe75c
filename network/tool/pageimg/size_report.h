// What an image's bytes go to, as pageimg size shows them: its parts (the
// preamble, the entry table, the contents), the entries of each directory
// and of each type, and every entry with the bytes its page has once
// inflated and whether the firmware compiles it in.
#ifndef NETWORK_TOOL_PAGEIMG_SIZE_REPORT_H_
#define NETWORK_TOOL_PAGEIMG_SIZE_REPORT_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "image/page_image.h"

// An entry's page as the server gives it: its bytes, inflated for a gzip copy.
struct OriginalSize {
  bool known;  // false for a copy that cannot be inflated, or not in this build
  uint64_t bytes;
};

struct EntrySize {
  uint64_t stored;  // the entry's size
  OriginalSize original;
  bool compiled;       // the firmware compiles it in as an array
  uint32_t directory;  // its group in SizeReport's directories
  uint32_t type;       // and in its types
};

// Entries taken together: those of one directory (their own, not its
// subdirectories') or of one type.
struct SizeGroup {
  std::string name;  // "." for the top directory, "" for names without a type
  uint64_t entries;
  uint64_t stored;
  OriginalSize original;  // known when every entry's is
  uint64_t compiled;      // the bytes of its compiled-in arrays
};

struct SizeReport {
  uint64_t preamble_bytes;
  uint64_t table_bytes;
  uint64_t content_bytes;  // every file and its NUL
  uint64_t image_bytes;
  uint64_t compiled_entries;
  uint64_t compiled_bytes;             // every compiled-in array, its closing NUL with it
  std::vector<EntrySize> sizes;        // in table order, as the entries
  std::vector<SizeGroup> directories;  // largest first, then by name
  std::vector<SizeGroup> types;        // the same
  std::vector<uint32_t> largest;       // every entry's index, largest first, then by index
};

// One of the image's parts, as the report names it.
struct SizePart {
  const char* name;
  uint64_t bytes;
};

// The preamble, the entry table, the contents, and the whole image.
std::vector<SizePart> ImageParts(const SizeReport& report);

// How many of count entries a table of the largest shows for top (0 for
// every one).
size_t ShownEntries(size_t top, size_t count);

// The bytes of the array tool compiles a page of size bytes into.
uint64_t ArrayBytes(uint64_t size);

// The directory of an entry's name ("." for none) and its type: what follows
// the last '.' of its last part, ASCII letters in lower case ("" when no '.'
// but a leading one is there).
std::string EntryDirectory(const ImageEntry& entry);
std::string EntryType(const ImageEntry& entry);

// The report of a sound image whose header is header, of entries with their
// originals and whether each is compiled in.
SizeReport MakeSizeReport(const ImageHeader& header, const std::vector<ImageEntry>& entries,
                          const std::vector<OriginalSize>& originals,
                          const std::vector<bool>& compiled);

// bytes in KiB with one decimal, and part as a share of whole in % with one
// decimal ("0.0" of nothing).
std::string KibText(uint64_t bytes);
std::string ShareText(uint64_t part, uint64_t whole);

#endif  // NETWORK_TOOL_PAGEIMG_SIZE_REPORT_H_
