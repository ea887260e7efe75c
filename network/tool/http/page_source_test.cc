#include "http/page_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "expected_c.h"
#include "http/c_array_file.h"
#include "http/image_merger.h"
#include "image_bytes.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"

namespace {

class PageSourceTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    EnterDir();
  }
};

// What the C file shows is what the image holds: the page is read once for
// both, so a source rewritten after that read changes neither.
TEST_F(PageSourceTest, OneReadGivesTheCFileAndTheImageEntry) {
  const std::string read = Pattern(1000);
  Write("page.bin", read);
  ASSERT_EQ(FileMergeStart(), 1);
  PageSource page;
  OpenPage("page.bin", &page);
  char array_name[] = "page_htm";
  ASSERT_EQ(FileCreate("page.htm", "page.bin", "page.c", "page.c", false, array_name, &page), 1);
  Write("page.bin", Pattern(1000, 7));
  ASSERT_EQ(FileMerge("page.htm", "page.bin", 1, 1, &page), 1);
  ClosePage(&page);
  EXPECT_EQ(Read("page.c"), CArrayFile({"page.htm", "page.c", "page_htm"}, read));
  EXPECT_EQ(Read("tmp_con"), read + '\0');
  EXPECT_EQ(Read("tmp_head"), Entry("page.htm", 1000, 0, 1, 1));
}

// A page that ends before the length it was opened with fails its C file
// and its entry, and says so once.
TEST_F(PageSourceTest, APageThatEndsEarlyFailsBothAndSaysSoOnce) {
  Write("page.bin", Pattern(1000));
  Write("page.c", "an earlier C file");
  ASSERT_EQ(FileMergeStart(), 1);
  RunResult run = RunFunction(
      [] {
        PageSource page;
        OpenPage("page.bin", &page);
        if (truncate("page.bin", 400) != 0)
          return 2;
        char array_name[] = "page_htm";
        const int created =
            FileCreate("page.htm", "page.bin", "page.c", "page.c", true, array_name, &page);
        const int merged = FileMerge("page.htm", "page.bin", 1, 1, &page);
        ClosePage(&page);
        return created + merged;
      },
      dir_);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "<ERROR> page.bin can NOT be read (it ended early)!!!\n");
  EXPECT_FALSE(PathExists(Path("page.c")));
  EXPECT_EQ(Read("tmp_con"), "");
  EXPECT_EQ(Read("tmp_head"), "");
}

}  // namespace
