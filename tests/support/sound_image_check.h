// Whether bytes form a sound page image, by the layout written out in
// image_bytes.h, never by the code under test: a fault there cannot hide in
// the check.  Free of GoogleTest, for the fuzz targets as for the suites
// (sound_image.h).
#ifndef TESTS_SUPPORT_SOUND_IMAGE_CHECK_H_
#define TESTS_SUPPORT_SOUND_IMAGE_CHECK_H_

#include <stdint.h>

#include <string>
#include <vector>

// One file as an image must carry it.
struct ExpectedEntry {
  std::string name;
  std::string content;
  int16_t is_compressed;
  int16_t be_decompressed;
};

// Returns "" when image is a sound page image holding exactly files, in
// order: the preamble's text, header_size = 41 + 32 n, a length of
// header_size + content_size, NUL-padded names, offsets chained from 0 with a
// NUL behind every content, and every name, content and flag as expected.
// Otherwise returns what is wrong first.
std::string SoundImageProblem(const std::string& image, const std::vector<ExpectedEntry>& files);

#endif  // TESTS_SUPPORT_SOUND_IMAGE_CHECK_H_
