#include "http/image_merger.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "child_process.h"
#include "image_bytes.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"

namespace {

// The merger works on fixed names in the working directory: each test runs in
// its own scratch directory, and FileMergeStart starts its content area anew.
class ImageMergerTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    EnterDir();
  }

  // Runs action in a child whose files may not grow past limit bytes, as on a
  // full disk; the child's changes to the merger's state stay in the child.
  // Returns its result, or -1 when it did not end normally.
  int InChildWithFileLimit(uint64_t limit, const std::function<int()>& action) {
    RunOptions options;
    options.file_size_limit = limit;
    return RunFunction(action, dir_, options).exit_status;
  }
};

// FileMerge over the page real_p, opened for it.
int MergeByName(const char* src_p, const char* real_p, int16_t is_compressed,
                int16_t be_decompressed) {
  PageSource page;
  OpenPage(real_p, &page);
  const int result = FileMerge(src_p, real_p, is_compressed, be_decompressed, &page);
  ClosePage(&page);
  return result;
}

// Writes hp_merge and moves it into place, as the driver does once the header
// is written too.  Returns 1, or 0 when either step failed.
int EndImage() {
  Replacement image;
  if (FileMergeEnd("hp_merge", &image) != 1)
    return 0;
  return CommitReplacement(&image, kCommitAtomically) ? 1 : 0;
}

TEST_F(ImageMergerTest, EmptyRunGivesThePreambleAlone) {
  // An earlier run in the same process left its content area behind.
  Write("earlier", "earlier");
  ASSERT_EQ(FileMergeStart(), 1);
  ASSERT_EQ(MergeByName("earlier.htm", "earlier", 1, 1), 1);
  ASSERT_GT(NextContentOffset(), 0u);
  ASSERT_EQ(remove(Path("earlier").c_str()), 0);
  Write("tmp_head", "stale");
  Write("tmp_con", "stale");
  ASSERT_EQ(FileMergeStart(), 1);
  EXPECT_EQ(Read("tmp_head"), "");
  EXPECT_EQ(Read("tmp_con"), "");
  EXPECT_EQ(NextContentOffset(), 0u);
  // The image waits under its temporary name until it is moved into place.
  Replacement image;
  ASSERT_EQ(FileMergeEnd("hp_merge", &image), 1);
  EXPECT_FALSE(PathExists(Path("hp_merge")));
  EXPECT_EQ(ReadFileOrAddFailure(image.temp_path), Preamble(41, 0));
  ASSERT_TRUE(CommitReplacement(&image, kCommitAtomically));
  EXPECT_EQ(Read("hp_merge"), Preamble(41, 0));
  EXPECT_EQ(ReadTree(dir_).size(), 3u) << "a temporary left behind";
}

TEST_F(ImageMergerTest, EmptyFileTakesOneNul) {
  Write("empty", "");
  ASSERT_EQ(FileMergeStart(), 1);
  ASSERT_EQ(MergeByName("empty.htm", "empty", 1, 0), 1);
  EXPECT_EQ(NextContentOffset(), 1u);
  ASSERT_EQ(EndImage(), 1);
  EXPECT_EQ(Read("hp_merge"), Preamble(73, 1) + Entry("empty.htm", 0, 0, 1, 0) + '\0');
}

TEST_F(ImageMergerTest, TwoFilesFollowEachOther) {
  Write("ten", "0123456789");
  Write("five", "abcde");
  ASSERT_EQ(FileMergeStart(), 1);
  ASSERT_EQ(MergeByName("ten.htm", "ten", 1, 1), 1);
  // Flags are signed 16-bit fields: -1 must come out as two 0xFF bytes.
  ASSERT_EQ(MergeByName("a_page_name_19_char", "five", -1, 2), 1);
  ASSERT_EQ(EndImage(), 1);
  std::string head = Entry("ten.htm", 10, 0, 1, 1) + Entry("a_page_name_19_char", 5, 11, -1, 2);
  std::string content = std::string("0123456789\0abcde\0", 17);
  EXPECT_EQ(Read("tmp_head"), head);
  EXPECT_EQ(Read("tmp_con"), content);
  EXPECT_EQ(Read("hp_merge"), Preamble(105, 17) + head + content);
}

TEST_F(ImageMergerTest, ChunkBoundariesCopyExactly) {
  // The firmware build's chunk sizes, and the edges of the 1 MiB copy block.
  const size_t kSizes[] = {30720, 30721, 61440, 30719, 1 << 20, (1 << 20) + 1};
  ASSERT_EQ(FileMergeStart(), 1);
  std::string content;
  for (size_t size : kSizes) {
    std::string name = "f" + std::to_string(size);
    std::string bytes = Pattern(size) + name;
    bytes.resize(size);
    Write(name, bytes);
    ASSERT_EQ(MergeByName(name.c_str(), name.c_str(), 0, 0), 1) << size;
    content += bytes + '\0';
  }
  EXPECT_EQ(Read("tmp_con"), content);
  EXPECT_EQ(NextContentOffset(), content.size());
}

TEST_F(ImageMergerTest, MissingOrUnusableSourceAddsNothing) {
  ASSERT_EQ(mkdir(Path("a_dir").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(Path("a_pipe").c_str(), 0600), 0);
  Write("good", "xyz");
  ASSERT_EQ(FileMergeStart(), 1);
  ASSERT_EQ(MergeByName("good.htm", "good", 1, 1), 1);
  for (const char* source : {"missing", "a_dir", "a_pipe"}) {
    EXPECT_EQ(MergeByName("bad.htm", source, 1, 1), 0) << source;
  }
  // A name the entry cannot hold is refused too, not cut.
  EXPECT_EQ(MergeByName("a_page_name_20_chars", "good", 1, 1), 0);
  EXPECT_EQ(NextContentOffset(), 4u);
  EXPECT_EQ(Read("tmp_head"), Entry("good.htm", 3, 0, 1, 1));
  EXPECT_EQ(Read("tmp_con"), std::string("xyz\0", 4));
}

TEST_F(ImageMergerTest, MergeAppendsWithOrWithoutNul) {
  Write("dst", "head:");
  Write("src", "body");
  FILE* dst = fopen("dst", "ab");
  ASSERT_NE(dst, nullptr);
  EXPECT_EQ(Merge(dst, "dst", "src", 1), 1);
  EXPECT_EQ(Merge(dst, "dst", "src", 0), 1);
  EXPECT_EQ(Merge(dst, "dst", "src", 2), 1);
  RunResult missing = RunFunction([dst] { return Merge(dst, "dst", "missing", 1); }, dir_);
  EXPECT_EQ(missing.exit_status, 0);
  EXPECT_EQ(missing.output, "<ERROR> open src file fail! (Merge)\n");
  ASSERT_EQ(fclose(dst), 0);
  EXPECT_EQ(Read("dst"), std::string("head:body\0bodybody", 18));
}

TEST_F(ImageMergerTest, FailedWriteLeavesTemporaryFilesAsTheyWere) {
  // First the content cannot be written whole; then the content fits but the
  // entry does not, and the content must be taken back out.
  struct Case {
    const char* what;
    size_t earlier_size;
    size_t new_size;
    uint64_t limit;
  } cases[] = {
      {"content cut short", 10, 100000, 40000},
      {"entry cut short", 40, 5, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("earlier", Pattern(c.earlier_size));
    Write("new", Pattern(c.new_size));
    ASSERT_EQ(FileMergeStart(), 1);
    ASSERT_EQ(MergeByName("earlier.htm", "earlier", 1, 1), 1);
    std::string head = Read("tmp_head");
    std::string content = Read("tmp_con");
    EXPECT_EQ(InChildWithFileLimit(c.limit, [] { return MergeByName("new.htm", "new", 1, 1); }), 0);
    EXPECT_EQ(Read("tmp_head"), head);
    EXPECT_EQ(Read("tmp_con"), content);
    // The failure lived in the child: the next file follows the earlier one.
    ASSERT_EQ(MergeByName("new.htm", "new", 1, 1), 1);
    EXPECT_EQ(Read("tmp_head"), head + Entry("new.htm", static_cast<uint32_t>(c.new_size),
                                             static_cast<uint32_t>(c.earlier_size + 1), 1, 1));
  }
}

TEST_F(ImageMergerTest, FailedImageKeepsThePreviousOne) {
  Write("page", Pattern(50000));
  Write("hp_merge", "previous image");
  ASSERT_EQ(FileMergeStart(), 1);
  ASSERT_EQ(MergeByName("page.htm", "page", 1, 1), 1);
  EXPECT_EQ(InChildWithFileLimit(40000, EndImage), 0);
  EXPECT_EQ(Read("hp_merge"), "previous image");
  EXPECT_EQ(ReadTree(dir_).size(), 4u) << "a temporary left behind";

  ASSERT_EQ(EndImage(), 1);
  EXPECT_EQ(Read("hp_merge"), Preamble(73, 50001) + Read("tmp_head") + Read("tmp_con"));
}

// An image is built only from temporaries that hold what this run wrote: a
// file missing, or one something else wrote to, is no image of these pages.
TEST_F(ImageMergerTest, TemporariesOtherThanTheRunWroteFailTheImage) {
  Write("page", "abc");
  struct Case {
    const char* what;
    void (*spoil)();
    std::string message;
  } cases[] = {
      {"content missing", [] { ASSERT_EQ(unlink("tmp_con"), 0); },
       "<ERROR> tmp_con can NOT be opened (No such file or directory)!!!\n"},
      {"content grown", [] { WriteFileOrDie("tmp_con", std::string("abc\0more", 8)); },
       "<ERROR> tmp_con holds 8 bytes, but this run wrote 4!!!\n"},
      {"entries cut", [] { WriteFileOrDie("tmp_head", ""); },
       "<ERROR> tmp_head holds 0 bytes, but this run wrote 32!!!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(FileMergeStart(), 1);
    ASSERT_EQ(MergeByName("page.htm", "page", 1, 1), 1);
    c.spoil();
    RunResult run = RunFunction(
        [] {
          Replacement image;
          return FileMergeEnd("hp_merge", &image);
        },
        dir_);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, c.message);
    EXPECT_FALSE(PathExists(Path("hp_merge")));
  }
}

}  // namespace
