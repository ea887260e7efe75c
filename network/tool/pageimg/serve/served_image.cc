/*
 * Checks an image while loading it, then hands out its entries' bytes. LoadServedImage walks the
 * entries, hashes each one's bytes and stamps the open files before and after, so that the result
 * comes from one unchanged image. An image up to kLargestHeldImage is held in memory; a larger one
 * keeps its streams open, and its entries are hashed again as they are read. StartEntryReader must
 * come before ReadEntryBlock, which is called until it gives size 0 or fails.
 */
#include "pageimg/serve/served_image.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "pageimg/page_bytes/byte_hash.h"

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change time is kept too because a program can set the modified time back but not this one,
// so a rewrite of equal size still shows.
void StampOf(const struct stat& status, FileStamp* stamp) {
  stamp->device = status.st_dev;
  stamp->inode = status.st_ino;
  stamp->size = status.st_size;
  stamp->modified = status.st_mtim;
  stamp->changed = status.st_ctim;
}

bool StampOpenImage(const ImageFile& file, ImageStamp* stamp) {
  stamp->part_count = file.part_count;
  for (int i = 0; i < file.part_count; ++i) {
    struct stat status;
    if (fstat(fileno(file.parts[i]), &status) != 0)
      return false;
    StampOf(status, &stamp->parts[i]);
  }
  return true;
}

// Reads size bytes at position of the image, from the head into the body,
// without moving its streams, so that any number of threads may read at once.
// Returns false with errno set when a read fails, or with errno 0 when the
// files end before the bytes do (they were cut short since they were
// stamped).
bool ReadImageAt(const ImageFile& file, uint64_t position, unsigned char* data, size_t size) {
  // With parts of 100 and 50 bytes, position 90 and size 30 take 10 bytes from the first part and
  // 20 from the start of the second. Position 120 skips the first part and becomes 20 in the
  // second.
  for (int part = 0; part < file.part_count && size > 0; ++part) {
    if (position >= file.part_length[part]) {
      position -= file.part_length[part];
      continue;
    }
    while (size > 0 && position < file.part_length[part]) {
      const uint64_t left_in_part = file.part_length[part] - position;
      const size_t want = left_in_part < size ? static_cast<size_t>(left_in_part) : size;
      const ssize_t got = pread(fileno(file.parts[part]), data, want, static_cast<off_t>(position));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        if (got == 0)
          errno = 0;
        return false;
      }
      data += got;
      size -= static_cast<size_t>(got);
      position += static_cast<uint64_t>(got);
    }
    position = 0;
  }
  if (size != 0)
    errno = 0;
  return size == 0;
}

// Hashes the size bytes at position, read into held + position unless held
// is NULL.  Returns false when they cannot be read.
bool HashImageBytes(const ImageFile& file, uint64_t position, uint32_t size, unsigned char* held,
                    uint64_t* hash) {
  // position + size must not pass the end of held, which is as long as the whole image and is
  // indexed by image position.
  if (held != NULL) {
    if (!ReadImageAt(file, position, held + position, size))
      return false;
    *hash = HashBytes(kHashStart, held + position, size);
    return true;
  }
  static thread_local unsigned char block[kImageBlockSize];
  *hash = kHashStart;
  // ReadEntryBlock cuts an entry at the same places and starts from the same value, so its running
  // hash can be compared with this one.
  for (uint32_t done = 0; done < size;) {
    const size_t want = size - done < kImageBlockSize ? size - done : kImageBlockSize;
    if (!ReadImageAt(file, position + done, block, want))
      return false;
    *hash = HashBytes(*hash, block, want);
    done += static_cast<uint32_t>(want);
  }
  return true;
}

// The deleter of the shared image as well as of one whose load fails: streams stay open until the
// last holder lets go, such as an EntryReader still partway through an older image.
void CloseServedImage(ServedImage* image) {
  CloseImage(&image->file);
  delete image;
}

}  // namespace

bool SameStamp(const ImageStamp& a, const ImageStamp& b) {
  if (a.part_count != b.part_count)
    return false;
  for (int i = 0; i < a.part_count; ++i) {
    const FileStamp& x = a.parts[i];
    const FileStamp& y = b.parts[i];
    if (x.device != y.device || x.inode != y.inode || x.size != y.size ||
        !SameTime(x.modified, y.modified) || !SameTime(x.changed, y.changed)) {
      return false;
    }
  }
  return true;
}

// Looks at what the paths name now, while StampOpenImage looks at files already open: after a
// rename over path the two stamps differ. failed_part is set only when this returns false.
bool StampImagePaths(const char* path, const char* body_path, ImageStamp* stamp, int* failed_part) {
  const char* paths[kMaxImageParts] = {path, body_path};
  stamp->part_count = body_path != NULL ? 2 : 1;
  for (int i = 0; i < stamp->part_count; ++i) {
    struct stat status;
    if (stat(paths[i], &status) != 0) {
      *failed_part = i;
      return false;
    }
    StampOf(status, &stamp->parts[i]);
  }
  return true;
}

ImageLoad LoadServedImage(const char* path, const char* body_path, ProblemReporter* reporter,
                          std::shared_ptr<const ServedImage>* image, uint32_t* entries,
                          int* unopened_part) {
  *entries = 0;
  ImageWalk walk;
  if (!StartImageWalk(path, body_path, &walk, reporter)) {
    *unopened_part = walk.table.unopened_part;
    return kImageUnopened;
  }
  std::unique_ptr<ServedImage, void (*)(ServedImage*)> loaded(new ServedImage(), CloseServedImage);
  ImageStamp table_stamp;
  // The table and the contents are read through separate streams, and path may have been replaced
  // between the two opens. A stamp that cannot be taken counts as a change too.
  bool steady = StampOpenImage(walk.table, &table_stamp) &&
                StampOpenImage(walk.content, &loaded->stamp) &&
                SameStamp(table_stamp, loaded->stamp);
  // Every byte held was read once, into place, and hashed there.
  if (steady && walk.length <= kLargestHeldImage)
    loaded->held.resize(static_cast<size_t>(walk.length));
  unsigned char* const held =
      loaded->held.empty() ? NULL : reinterpret_cast<unsigned char*>(&loaded->held[0]);
  ImageEntry entry;
  while (steady && ReadNextEntry(&walk, &entry, reporter)) {
    if (!CheckEntry(&walk, entry, reporter))
      continue;
    const uint64_t position =
        static_cast<uint64_t>(walk.preamble.header.header_size) + entry.offset;
    ServedEntry served = {std::string(entry.name, entry.name_length),
                          position,
                          entry.size,
                          entry.is_compressed,
                          entry.be_decompressed,
                          0};
    if (!HashImageBytes(walk.content, position, entry.size, held, &served.hash)) {
      ReportProblem(reporter, kProblemError, walk.next_index - 1, entry.name, "cannot be read: %s",
                    errno != 0 ? strerror(errno) : "cut short");
    }
    // emplace keeps the first entry of a repeated name; later ones are still in entries. The index
    // is taken before the push_back that makes it valid.
    loaded->first_of_name.emplace(served.name, loaded->entries.size());
    loaded->entries.push_back(served);
    CheckEntryEnd(&walk, entry, reporter);
  }
  *entries = walk.next_index;
  ImageStamp after;
  if (!steady || !StampOpenImage(walk.content, &after) || !SameStamp(after, loaded->stamp)) {
    // A table read from one file and contents from another, or from a file
    // being rewritten, would be a mix of two images.
    ReportProblem(reporter, kProblemError, kWholeImage, NULL, "changed while it was checked");
    AbandonImageWalk(&walk);
    return kImageNotSound;
  }
  // An image not held is read from its content streams, which stay open with
  // it; the walk must not close them.
  if (held == NULL) {
    loaded->file = walk.content;
    memset(&walk.content, 0, sizeof walk.content);
  }
  FinishImageWalk(&walk, reporter);
  // loaded may own the content streams by now, and its deleter closes them on this return.
  if (reporter->errors > 0)
    return kImageNotSound;
  // Numbers start at 1 and go to sound images alone; being atomic, the counter gives loads on
  // different threads different numbers.
  static std::atomic<uint64_t> loads(0);
  loaded->generation = ++loads;
  image->reset(loaded.release(), CloseServedImage);
  return kImageSound;
}

// entry must be one of image's own: the reader keeps a pointer to it, and its share of image keeps
// that pointer good.
void StartEntryReader(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry,
                      EntryReader* reader) {
  reader->image = image;
  reader->entry = &entry;
  reader->offset = 0;
  reader->hash = kHashStart;
  if (image->held.empty() && reader->block == NULL)
    reader->block.reset(new unsigned char[kImageBlockSize]);
}

bool ReadEntryBlock(EntryReader* reader, const unsigned char** data, size_t* size) {
  const ServedImage& image = *reader->image;
  const ServedEntry& entry = *reader->entry;
  const uint64_t left = entry.size - reader->offset;
  // A held image gives all that is left in one call, pointing into held, and size 0 in the next.
  if (!image.held.empty()) {
    *data =
        reinterpret_cast<const unsigned char*>(image.held.data()) + entry.position + reader->offset;
    *size = static_cast<size_t>(left);
    reader->offset = entry.size;
    return true;
  }
  *data = reader->block.get();
  *size = left < kImageBlockSize ? static_cast<size_t>(left) : kImageBlockSize;
  if (*size == 0)
    return true;
  if (!ReadImageAt(image.file, entry.position + reader->offset, reader->block.get(), *size))
    return false;
  reader->hash = HashBytes(reader->hash, reader->block.get(), *size);
  reader->offset += *size;
  // The hash is complete only at the last block, so earlier blocks are handed out before a
  // mismatch can show. A false here speaks for the whole entry, not just this block.
  return reader->offset < entry.size || reader->hash == entry.hash;
}

// For a held image this reads nothing from disk and returns true, as its bytes are those that were
// hashed. Otherwise the whole entry is read again.
bool EntryStillAsChecked(const std::shared_ptr<const ServedImage>& image,
                         const ServedEntry& entry) {
  EntryReader reader;
  StartEntryReader(image, entry, &reader);
  const unsigned char* data;
  size_t size;
  do {
    if (!ReadEntryBlock(&reader, &data, &size))
      return false;
  } while (size > 0);
  return true;
}
