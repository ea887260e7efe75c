/*
 * Turns the text from SoundImageProblem into a GoogleTest result: empty means success, anything
 * else becomes the failure message.
 */
#include "sound_image.h"

::testing::AssertionResult IsSoundImage(const std::string& image,
                                        const std::vector<ExpectedEntry>& files) {
  const std::string problem = SoundImageProblem(image, files);
  if (problem.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problem;
}
