// The soundness check of page images (sound_image_check.h) as a GoogleTest
// assertion, for the suites.
#ifndef TESTS_SUPPORT_SOUND_IMAGE_H_
#define TESTS_SUPPORT_SOUND_IMAGE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_image_check.h"

// Succeeds when image is a sound page image holding exactly files, in order
// (SoundImageProblem); fails naming the first thing that is wrong.
::testing::AssertionResult IsSoundImage(const std::string& image,
                                        const std::vector<ExpectedEntry>& files);

#endif  // TESTS_SUPPORT_SOUND_IMAGE_H_
