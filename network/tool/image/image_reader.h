// Reading a page image back (the layout is page_image.h's): one file, or
// pagepak's head and body read as one image.  Everything goes through buffered
// streams at a position, so an image of any size is never held in memory.
#ifndef NETWORK_TOOL_IMAGE_IMAGE_READER_H_
#define NETWORK_TOOL_IMAGE_IMAGE_READER_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "image/page_image.h"

const int kMaxImageParts = 2;  // the image, or its head and its body

struct ImageFile {
  FILE* parts[kMaxImageParts];
  uint64_t part_length[kMaxImageParts];
  int part_count;
  int current;        // the part the next read starts in
  uint64_t position;  // of the next read, from the start of the whole image
  bool failed;        // a read or a move of a stream failed
  int unopened_part;  // after OpenImage failed: the file that could not be opened
};

// Opens the image at path, or path and body_path as the head and the body of
// one image when body_path is not NULL.  Returns true, or false with errno
// set, unopened_part the file's index (0 path, 1 body_path) and nothing left
// open when a file is missing, not a regular file, or cannot be read or
// measured.
bool OpenImage(const char* path, const char* body_path, ImageFile* image);

void CloseImage(ImageFile* image);

uint64_t ImageLength(const ImageFile& image);

// Moves to position, which may be the image's length but not beyond.
// Returns false when it is beyond, when the files end before it (they changed
// while they were read), or after a failure, which sets failed.
bool SeekImage(ImageFile* image, uint64_t position);

// Reads up to size bytes from the position on, from the head into the body
// where the image is two files.  Returns how many were read: fewer only at the
// image's end or after a failure, which sets failed.
size_t ReadImage(ImageFile* image, void* data, size_t size);

// ReadImage as the BlockReader (io/block_copy.h) of an ImageFile source.
size_t ReadImageBlock(void* image, void* data, size_t size);

#endif  // NETWORK_TOOL_IMAGE_IMAGE_READER_H_
