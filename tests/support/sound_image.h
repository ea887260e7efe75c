// Checks that bytes form a sound page image, by the layout written out in
// image_bytes.h, never by the code under test: a fault there cannot hide in
// the check.
#ifndef TESTS_SUPPORT_SOUND_IMAGE_H_
#define TESTS_SUPPORT_SOUND_IMAGE_H_

#include <gtest/gtest.h>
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

// Succeeds when image is a sound page image holding exactly files, in order:
// the preamble's text, header_size = 41 + 32 n, a length of header_size +
// content_size, NUL-padded names, offsets chained from 0 with a NUL behind
// every content, and every name, content and flag as expected.  Fails naming
// the first thing that is wrong.
::testing::AssertionResult IsSoundImage(const std::string& image,
                                        const std::vector<ExpectedEntry>& files);

#endif  // TESTS_SUPPORT_SOUND_IMAGE_H_
