/*
 * Tests reading an image through ImageFile, and checking it through CheckImage, on small images
 * written to a scratch directory. The reading tests compare the bytes from one file, or from a
 * head and a body, with the string that was written. The checking tests collect the reported
 * problems as text and compare those, together with the reporter's counts. Images go in whole or
 * split, since both forms must behave alike.
 */
#include "image/image_reader.h"

#include <errno.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "image_bytes.h"
#include "test.h"

namespace {

class ImageReaderTest : public ScratchDirTest {
 protected:
  // Writes image whole as "image", or as "head" and "body" split at split,
  // and opens it.
  void OpenWritten(const std::string& image, size_t split, bool whole, ImageFile* file) {
    // A whole image ignores split.
    if (whole) {
      Write("image", image);
      ASSERT_TRUE(OpenImage(Path("image").c_str(), NULL, file));
    } else {
      Write("head", image.substr(0, split));
      Write("body", image.substr(split));
      ASSERT_TRUE(OpenImage(Path("head").c_str(), Path("body").c_str(), file));
    }
  }
};

const std::vector<ImagePage> kThreePages = {
    {"index.html", "<html>hello</html>", 1, 1}, {"empty.css", "", 0, 0}, {"a.js", "x=1;", 1, -2}};

TEST_F(ImageReaderTest, ReadsAndSeeksAlikeWholeOrSplitAtAnyByte) {
  const std::string image = Image(kThreePages);
  // Split 0 gives an empty head, so the first read must pass straight on to the body. The last
  // round, with split at the image's size, opens a single file instead.
  for (size_t split = 0; split <= image.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    ImageFile file;
    OpenWritten(image, split, split == image.size(), &file);
    EXPECT_EQ(ImageLength(file), image.size());
    std::string read;
    // A chunk this small makes the join fall inside a read for some splits and between two reads
    // for others.
    char chunk[7];
    size_t got;
    while ((got = ReadImage(&file, chunk, sizeof chunk)) > 0)
      read.append(chunk, got);
    EXPECT_EQ(read, image);
    // The first seek goes to where the loop above stopped, so it returns early without moving a
    // stream. The others go back to the start, to the join and to the middle.
    for (size_t position : {image.size(), size_t{0}, split, image.size() / 2}) {
      ASSERT_TRUE(SeekImage(&file, position));
      // Holds the whole image, 41 + 3 * 32 + 19 + 1 + 5 = 162 bytes, so one read reaches the end
      // from any position.
      char rest[256];
      got = ReadImage(&file, rest, sizeof rest);
      EXPECT_EQ(std::string(rest, got), image.substr(position)) << "from " << position;
    }
    // Asking for a position beyond the end is refused but is not a failure of the stream, so the
    // image stays usable.
    EXPECT_FALSE(SeekImage(&file, image.size() + 1));
    EXPECT_FALSE(file.failed);
    CloseImage(&file);
  }
}

TEST_F(ImageReaderTest, OpensOnlyRegularFilesThatExist) {
  ImageFile file;
  errno = 0;
  EXPECT_FALSE(OpenImage(Path("missing").c_str(), NULL, &file));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file.unopened_part, 0);
  // The head opens this time, so the index must name the second file.
  Write("head", Preamble(41, 0));
  EXPECT_FALSE(OpenImage(Path("head").c_str(), Path("missing").c_str(), &file));
  EXPECT_EQ(file.unopened_part, 1);
  // A directory is not a regular file.
  EXPECT_FALSE(OpenImage(dir_.c_str(), NULL, &file));
  EXPECT_EQ(file.unopened_part, 0);
}

// Collects what the check reports as "index: text".
void Collect(void* context, const ImageProblem& problem) {
  static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(problem.entry) + ": " +
                                                             problem.text);
}

struct SoundCase {
  const char* what;
  std::vector<ImagePage> pages;
};

TEST_F(ImageReaderTest, TheFormatsEdgeCasesAreSoundWholeAndSplitAtTheHead) {
  const SoundCase cases[] = {
      {"no entries", {}},
      {"one empty file", {{"empty.htm", ""}}},
      {"files of 10 and 5 bytes", {{"ten", "0123456789"}, {"five", "01234"}}},
      {"a 19-byte name", {{"abcdefghijklmnopqrs", "x"}}},
      {"the three pages", kThreePages},
  };
  for (const SoundCase& test_case : cases) {
    const std::string image = Image(test_case.pages);
    // With no entries the content area is empty, and the body is then an empty file.
    const size_t head = EntryOffset(test_case.pages.size());
    for (bool whole : {true, false}) {
      SCOPED_TRACE(std::string(test_case.what) + (whole ? ", whole" : ", split"));
      Write("image", image);
      Write("head", image.substr(0, head));
      Write("body", image.substr(head));
      std::vector<std::string> problems;
      // The error limit of 0 lets the walk run to its end, so an unexpected problem is shown
      // together with those after it.
      ProblemReporter reporter = {Collect, &problems, 0, 0, 0, false};
      ASSERT_TRUE(whole ? CheckImage(Path("image").c_str(), NULL, &reporter)
                        : CheckImage(Path("head").c_str(), Path("body").c_str(), &reporter));
      EXPECT_EQ(problems, std::vector<std::string>());
    }
  }
}

TEST_F(ImageReaderTest, EveryLaterUseOfANameIsOneWarningNamingTheFirst) {
  // The name a stands at 0, 2 and 4, and b at 1 and 5. Entry 4 must name entry 0, the first use,
  // and not entry 2.
  Write("image", Image({{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", ""}, {"a", ""}, {"b", ""}}));
  std::vector<std::string> problems;
  ProblemReporter reporter = {Collect, &problems, 0, 0, 0, false};
  ASSERT_TRUE(CheckImage(Path("image").c_str(), NULL, &reporter));
  // Sorted because the test does not depend on the order in which the warnings arrive.
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, (std::vector<std::string>{"2: entry 0 has the same name",
                                                "4: entry 0 has the same name",
                                                "5: entry 1 has the same name"}));
  EXPECT_EQ(reporter.errors, 0u);
  EXPECT_EQ(reporter.warnings, 3u);
}

// A table of zeros: each entry's name is empty and its NUL lies past the end,
// and from the second on its offset is off the chain.
TEST_F(ImageReaderTest, AWalkStopsAtItsErrorLimitWithOneLastProblemSayingSo) {
  Write("image", Preamble(41 + 32 * 5, 0) + std::string(32 * 5, '\0'));
  // Five empty names, five NULs past the end and four offsets off the chain make 14 errors;
  // content_size, 0 where five files need their NULs, is the fifteenth. A limit of 15 is reached
  // by the very last error and still adds the closing problem, 16 in all, while a limit of 16 is
  // never reached.
  const struct {
    unsigned long limit;
    size_t problems;  // including the last one that says the walk stopped
    unsigned long errors;
  } cases[] = {{0, 15, 15}, {1, 2, 1}, {4, 5, 4}, {15, 16, 15}, {16, 15, 15}};
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.limit);
    std::vector<std::string> problems;
    ProblemReporter reporter = {Collect, &problems, 0, 0, test_case.limit, false};
    ASSERT_TRUE(CheckImage(Path("image").c_str(), NULL, &reporter));
    EXPECT_EQ(problems.size(), test_case.problems);
    EXPECT_EQ(reporter.errors, test_case.errors);
    // The closing problem is not counted as an error, so there are more problems than errors
    // exactly when the walk stopped.
    EXPECT_EQ(reporter.stopped, test_case.problems > test_case.errors);
    if (reporter.stopped) {
      EXPECT_EQ(problems.back(), "-1: stopped after " + std::to_string(test_case.errors) +
                                     (test_case.errors == 1 ? " error" : " errors"));
    }
  }
}

}  // namespace
