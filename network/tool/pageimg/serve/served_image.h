// An image as pageimg serve serves it: its table as the check found it, with
// a hash of every file, and the files' bytes as they were checked, held in
// memory for an image of up to kLargestHeldImage bytes and otherwise read
// from its files held open; shared by the requests that use it and never
// changed.  A request that holds one sends only bytes of that image, so that
// an image replaced or rewritten meanwhile never mixes in.  POSIX only.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVED_IMAGE_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVED_IMAGE_H_

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/image_check.h"
#include "image/image_reader.h"

// What tells one file, or one state of it, from another: a rename over the
// name changes the inode, a rewrite in place the size or the times.
struct FileStamp {
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  struct timespec changed;
};

struct ImageStamp {
  FileStamp parts[kMaxImageParts];
  int part_count;
};

bool SameStamp(const ImageStamp& a, const ImageStamp& b);

// Stamps the files path and body_path (NULL for none) name now.  Returns
// false, with errno set and *failed_part that file's index (0 path, 1
// body_path), when one cannot be looked at.
bool StampImagePaths(const char* path, const char* body_path, ImageStamp* stamp, int* failed_part);

struct ServedEntry {
  std::string name;
  uint64_t position;  // of its first byte, from the start of the image
  uint32_t size;
  int16_t is_compressed;
  int16_t be_decompressed;
  uint64_t hash;  // of its bytes as they were checked
};

// The largest image whose bytes are held in memory: more than a 16-bit
// firmware's pages take, so that a rewrite in place (pagepak rewriting its
// pair) never touches what is served.  A larger image is read from its files
// for each request, and its entries are no longer served once those bytes
// change.
const uint64_t kLargestHeldImage = 64ull << 20;

struct ServedImage {
  // The image's bytes from its start, those of each entry as checked; empty
  // for an image larger than kLargestHeldImage, which is read from file.
  std::string held;
  ImageFile file;    // open only while held is empty
  ImageStamp stamp;  // of the open files when they were checked
  std::vector<ServedEntry> entries;
  std::unordered_map<std::string, size_t> first_of_name;  // index into entries
  uint64_t generation;  // one for each image loaded, never given twice
};

enum ImageLoad {
  kImageSound,     // no errors (warnings allowed)
  kImageNotSound,  // the reporter has the problems
  kImageUnopened,  // a file cannot be opened; errno says why, and unopened_part which
};

// Opens and checks the image at path, or path and body_path as one, as
// verify does, reporting every problem to a reporter that counted none yet;
// an image whose files change while it is checked is not sound.  Sets
// *entries to the number of entries read, *image when it is sound, and
// *unopened_part (0 path, 1 body_path) when a file cannot be opened.
ImageLoad LoadServedImage(const char* path, const char* body_path, ProblemReporter* reporter,
                          std::shared_ptr<const ServedImage>* image, uint32_t* entries,
                          int* unopened_part);

// The bytes of an image's files read at a time.
const size_t kImageBlockSize = 64 * 1024;

// An entry's bytes read in order, as they were checked: from the memory that
// holds the image, or from its files a block at a time.
struct EntryReader {
  std::shared_ptr<const ServedImage> image;
  const ServedEntry* entry;                // one of image's
  uint64_t offset;                         // of the next byte
  uint64_t hash;                           // of the bytes before it, read from the files
  std::unique_ptr<unsigned char[]> block;  // those read from the files
};

// Readies reader for the first byte of entry, one of image's.
void StartEntryReader(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry,
                      EntryReader* reader);

// Sets *data and *size to the entry's next bytes: all of them when they are
// held in memory, else up to kImageBlockSize read into the reader's block;
// *size is 0 at the end.  Returns false when they cannot be read, or when the
// files no longer hold the bytes checked, which is found before their last
// block is given.
bool ReadEntryBlock(EntryReader* reader, const unsigned char** data, size_t* size);

// Whether the files of the image still hold the bytes of entry that were
// checked, read through in blocks; true for an image held in memory.
bool EntryStillAsChecked(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVED_IMAGE_H_
