#include "image/image_reader.h"

#include <errno.h>
#include <string.h>

#include "io/stream_io.h"

bool OpenImage(const char* path, const char* body_path, ImageFile* image) {
  // Clears every part to NULL, so that CloseImage can run after a failure that left the body
  // unopened.
  memset(image, 0, sizeof *image);
  const char* paths[kMaxImageParts] = {path, body_path};
  image->part_count = body_path != NULL ? 2 : 1;
  for (int i = 0; i < image->part_count; ++i) {
    image->parts[i] = OpenForReading(paths[i]);
    if (image->parts[i] == NULL || !StreamLength(image->parts[i], &image->part_length[i])) {
      // CloseImage calls fclose, which may overwrite errno.
      int saved = errno;
      CloseImage(image);
      image->unopened_part = i;
      errno = saved;
      return false;
    }
  }
  return true;
}

void CloseImage(ImageFile* image) {
  for (int i = 0; i < kMaxImageParts; ++i) {
    if (image->parts[i] != NULL)
      fclose(image->parts[i]);
    image->parts[i] = NULL;
  }
  image->part_count = 0;
}

uint64_t ImageLength(const ImageFile& image) {
  uint64_t length = 0;
  for (int i = 0; i < image.part_count; ++i)
    length += image.part_length[i];
  return length;
}

// Puts the stream of part at offset within it.  Returns false after setting
// failed.
static bool SeekPart(ImageFile* image, int part, uint64_t offset) {
  if (!SeekStream(image->parts[part], offset)) {
    image->failed = true;
    return false;
  }
  return true;
}

// The longest move forward that reads the bytes between instead: a seek asks
// the system every time, where a walk that steps over each file's NUL or a
// small file finds them in the stream's buffer.
static const size_t kSkipByReading = 4096;

bool SeekImage(ImageFile* image, uint64_t position) {
  if (position > ImageLength(*image))
    return false;
  if (position == image->position)
    return !image->failed;
  if (!image->failed && position > image->position &&
      position - image->position <= kSkipByReading) {
    unsigned char skipped[kSkipByReading];
    const size_t gap = static_cast<size_t>(position - image->position);
    return ReadImage(image, skipped, gap) == gap;
  }
  int part = 0;
  uint64_t offset = position;
  while (part + 1 < image->part_count && offset >= image->part_length[part]) {
    offset -= image->part_length[part];
    ++part;
  }
  if (!SeekPart(image, part, offset))
    return false;
  image->current = part;
  image->position = position;
  return true;
}

size_t ReadImage(ImageFile* image, void* data, size_t size) {
  unsigned char* out = static_cast<unsigned char*>(data);
  size_t total = 0;
  while (total < size && !image->failed && image->current < image->part_count) {
    size_t got = fread(out + total, 1, size - total, image->parts[image->current]);
    total += got;
    image->position += got;
    if (total == size)
      break;
    if (ferror(image->parts[image->current])) {
      image->failed = true;
      break;
    }
    // The end of the head: the body goes on from its start.
    if (image->current + 1 >= image->part_count || !SeekPart(image, image->current + 1, 0))
      break;
    // The body was rewound first, as an earlier seek may have left its stream anywhere.
    ++image->current;
  }
  return total;
}

size_t ReadImageBlock(void* image, void* data, size_t size) {
  return ReadImage(static_cast<ImageFile*>(image), data, size);
}
