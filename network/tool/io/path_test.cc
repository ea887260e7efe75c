/*
 * Checks how paths are split, joined and compared. A table drives DirectoryPrefixLength and
 * SplitPath together, because the second cuts where the first says; separate tests cover both
 * forms of JoinPath, joining in place and the buffer's limit. The expected values are those of
 * POSIX: a backslash is an ordinary character and letter case counts.
 */
#include "io/path.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "case_table.h"

namespace {

// How a name comes apart and how a directory and a name go together, on the
// system the tests run on.
struct PathCase {
  const char* title;
  const char* path;
  size_t prefix_length;  // DirectoryPrefixLength
  const char* split_dir;
  const char* split_last;
};

class PathSplit : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathSplit, GivesTheDirectoryPartAndTheLastComponent) {
  const PathCase& c = GetParam();
  EXPECT_EQ(DirectoryPrefixLength(c.path), c.prefix_length);
  std::string dir, last;
  SplitPath(c.path, &dir, &last);
  EXPECT_EQ(dir, c.split_dir);
  EXPECT_EQ(last, c.split_last);
}

// SplitPath drops one separator at most: "site//page.htm" has a prefix of 6 bytes, of which 5
// remain, "site/". A prefix of 1 is the root and is kept whole.
const PathCase kPathCases[] = {
    {"NameAlone", "page.htm", 0, ".", "page.htm"},
    {"NameInADirectory", "site/img/logo.png", 9, "site/img", "logo.png"},
    {"NameInTheRoot", "/page.htm", 1, "/", "page.htm"},
    {"DirectoryWithItsSeparator", "site/", 5, "site", ""},
    {"SeparatorsTwice", "site//page.htm", 6, "site/", "page.htm"},
    {"BackslashIsAnyOtherCharacterOnPosix", "site\\page.htm", 0, ".", "site\\page.htm"},
};

INSTANTIATE_TEST_SUITE_P(Names, PathSplit, ::testing::ValuesIn(kPathCases), CaseTitle<PathCase>);

TEST(PathJoin, AddsOneSeparatorWhereTheDirectoryLacksIt) {
  char out[kPathBufferSize];
  const struct {
    const char* dir;
    size_t dir_length;
    const char* name;
    const char* joined;
  } cases[] = {
      {"site", 4, "page.htm", "site/page.htm"},
      {"site/", 5, "page.htm", "site/page.htm"},
      {"site/img/logo.png", 9, "page.htm", "site/img/page.htm"},  // a prefix of a path
      {"", 0, "page.htm", "page.htm"},
      {".", 1, "page.htm", "./page.htm"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(JoinPath(out, c.dir, c.dir_length, c.name)) << c.dir;
    EXPECT_STREQ(out, c.joined);
  }
  // The string form drops a "." directory, where the buffer form above keeps it and gives
  // "./page.htm".
  EXPECT_EQ(JoinPath(std::string("."), "page.htm"), "page.htm");
  EXPECT_EQ(JoinPath(std::string("site"), "page.htm"), "site/page.htm");
  EXPECT_EQ(JoinPath(std::string("site/"), "page.htm"), "site/page.htm");
}

TEST(PathJoin, WorksInPlaceAndRefusesWhatDoesNotFit) {
  char out[kPathBufferSize] = "site/img/logo.png";
  // The prefix is the 9 bytes of "site/img/", which stay where they are while the name overwrites
  // "logo.png". The ".." is kept as text, not resolved.
  ASSERT_TRUE(JoinPath(out, out, DirectoryPrefixLength(out), "../page.htm"));
  EXPECT_STREQ(out, "site/img/../page.htm");

  // 4090 bytes of directory, a '/' and the 4 of "name" make 4095, which leaves one byte for the
  // NUL; "names" makes 4096 and is refused.
  const std::string dir(kPathBufferSize - 6, 'd');
  EXPECT_TRUE(JoinPath(out, dir.c_str(), dir.size(), "name"));  // the NUL takes the last byte
  // Cleared so that the ENAMETOOLONG checked below can only come from the refused join.
  errno = 0;
  EXPECT_FALSE(JoinPath(out, dir.c_str(), dir.size(), "names"));
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(PathNames, CompareByteForByteOnPosix) {
  EXPECT_TRUE(SameEntryName("hp_merge", "hp_merge"));
  EXPECT_FALSE(SameEntryName("hp_merge", "HP_MERGE"));
}

}  // namespace
