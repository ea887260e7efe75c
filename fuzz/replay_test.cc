// Replays every kept input of one fuzz target (its seed corpus and the inputs
// of faults it found) through the target's entry function, so that a build
// without libFuzzer still runs each of them under its checks.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "scratch_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The directories named by REPLAY_DIRS, separated by '|'; missing ones (no
// fault found yet) hold nothing.
std::vector<std::string> KeptInputs() {
  std::vector<std::string> inputs;
  std::string dirs = REPLAY_DIRS;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = std::min(dirs.find('|', start), dirs.size());
    std::filesystem::path dir = dirs.substr(start, end - start);
    if (std::filesystem::is_directory(dir)) {
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file())
          inputs.push_back(entry.path().string());
      }
    }
    start = end + 1;
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzReplay, EveryKeptInputPassesTheTargetsChecks) {
  std::vector<std::string> inputs = KeptInputs();
  ASSERT_FALSE(inputs.empty()) << "no kept input in " << REPLAY_DIRS;
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    std::string content;
    ASSERT_TRUE(ReadWholeFile(input, &content));
    // A violated check aborts, which fails this test with the input named
    // on the console above.
    fprintf(stderr, "replaying %s\n", input.c_str());
    EXPECT_EQ(
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
        0);
  }
}

}  // namespace
