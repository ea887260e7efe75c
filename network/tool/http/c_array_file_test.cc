#include "http/c_array_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "expected_c.h"
#include "http/generated_c.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"

namespace {

const char kStarLine[] =
    "/******************************************************************************/\n";
const char kHistoryLine[] =
    "/* History:     QZT:Created                    02/27/03    Version 0.1 */\n";

const CArrayNames kPage = {"page.htm", "page.c", "page_htm"};

// FileCreate over the page it opens itself, as the interactive mode runs it:
// the C file fname_dst at its own name, looked for before it is written.
int CreateByName(const char* fname_src, const char* fname_real, const char* fname_dst,
                 const char* c_file_path, char* array_name) {
  PageSource page;
  OpenPage(fname_real, &page);
  const int result =
      FileCreate(fname_src, fname_real, fname_dst, c_file_path, true, array_name, &page);
  ClosePage(&page);
  return result;
}

// Works inside the scratch directory, so that the names in the banner are the
// short relative names a build script passes.
class FileCreateTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    EnterDir();
  }

  // Converts page.bin into page.c with the array page_htm in a child process
  // run with options (a file size limit, another user), which would otherwise
  // last for the rest of the test process.  Its exit status is FileCreate's
  // result, its output the console text.
  RunResult Convert(const RunOptions& options = RunOptions()) {
    return RunFunction(
        [] {
          char array_name[] = "page_htm";
          return CreateByName("page.htm", "page.bin", "page.c", "page.c", array_name);
        },
        dir_, options);
  }

  // Converts name.bin into name.c with the array array_name in a child
  // process.  Its exit status is FileCreate's result, its output the console
  // text followed by the array name as FileCreate leaves it, upper-cased for
  // the length macro.
  RunResult ConvertShowingArrayName(const std::string& name, const std::string& array_name) {
    return RunFunction(
        [&] {
          std::string array = array_name;
          const int result = CreateByName((name + ".htm").c_str(), (name + ".bin").c_str(),
                                          (name + ".c").c_str(), (name + ".c").c_str(), &array[0]);
          fputs(array.c_str(), stdout);
          return result;
        },
        dir_);
  }
};

TEST_F(FileCreateTest, WritesTheThreeByteExampleByteForByte) {
  Write("abc.bin", "ABC");
  RunResult run = ConvertShowingArrayName("abc", "abc_htm");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "ABC_HTM");
  const std::string spelled_out = std::string(kStarLine) + "/* Module Name: abc.c" +
                                  std::string(57, ' ') + "*/\n" +
                                  "/* Description: this is a HEX array for abc.htm" +
                                  std::string(31, ' ') + "*/\n" + kHistoryLine + kStarLine +
                                  "\n"
                                  "\n"
                                  "char __far abc_htm[] = {\n"
                                  "    0x41, 0x42, 0x43, 0x00\n"
                                  "};\n"
                                  "\n"
                                  "#define ABC_HTM_LEN  (unsigned int)3\n"
                                  "\n"
                                  "\n"
                                  "/* End of abc.c */";
  EXPECT_EQ(Read("abc.c"), spelled_out);
  // The black-box suites build their expected C files with CArrayFile.
  EXPECT_EQ(CArrayFile({"abc.htm", "abc.c", "abc_htm"}, "ABC"), spelled_out);
}

TEST_F(FileCreateTest, LaysOutShortSourcesTwelveItemsALine) {
  struct Case {
    std::string content;
    std::string items;
  };
  const Case cases[] = {
      {"", "    0x00\n};\n\n"},
      {"0123456789ab",
       "    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x61, 0x62, \n"
       "    0x00\n};\n\n"},
      {"0123456789abc",
       "    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x61, 0x62, \n"
       "    0x63, 0x00\n};\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size());
    Write("page.bin", c.content);
    RunResult run = Convert();
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "");
    const std::string c_file = Read("page.c");
    EXPECT_EQ(c_file, CArrayFile(kPage, c.content));
    EXPECT_NE(c_file.find("[] = {\n" + c.items + "#define PAGE_HTM_LEN  (unsigned int)" +
                          std::to_string(c.content.size()) + "\n"),
              std::string::npos);
  }
}

TEST_F(FileCreateTest, WritesEveryByteValueAsAnItem) {
  std::string all_bytes;
  for (int value = 0; value < 256; ++value)
    all_bytes += static_cast<char>(value);
  Write("page.bin", all_bytes);
  EXPECT_EQ(Convert().exit_status, 1);
  std::string c_file = Read("page.c");
  EXPECT_EQ(c_file, CArrayFile(kPage, all_bytes));
  // Line ends, Ctrl-Z and 0xFF are bytes like any other, not ends of the copy.
  EXPECT_NE(c_file.find("0x08, 0x09, 0x0A, 0x0B, \n    0x0C, 0x0D, 0x0E,"), std::string::npos);
  EXPECT_NE(c_file.find(" 0x19, 0x1A, 0x1B, "), std::string::npos);
  EXPECT_NE(c_file.find("\n    0xFC, 0xFD, 0xFE, 0xFF, 0x00\n};\n"), std::string::npos);
}

// Sizes up to the largest page a far array holds, the last of them one byte
// short of the read block of 64 KiB, are written whole; a larger page is
// refused, and no C file of its name is left (it once was written with the
// low 16 bits of its length in its macro, which the 16-bit build then
// miscounted).
TEST_F(FileCreateTest, WritesPagesUpToWhatAFarArrayHoldsAndRefusesLarger) {
  const size_t kLargest = 65535;
  const size_t sizes[] = {kLargest - 5, kLargest - 4, kLargest - 1, kLargest,
                          kLargest + 1, 70000,        3 * 65536 + 7};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string content = Pattern(size);
    Write("page.bin", content);
    Write("page.c", "an earlier C file");
    RunResult run = Convert();
    if (size <= kLargest) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.output, "");
      const std::string c_file = Read("page.c");
      EXPECT_EQ(c_file, CArrayFile(kPage, content));
      EXPECT_NE(c_file.find("#define PAGE_HTM_LEN  (unsigned int)" + std::to_string(size) + "\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.output, "<ERROR> page page.htm (source page.bin) is " + std::to_string(size) +
                                " bytes; a far array holds at most 65535!!!\n");
      EXPECT_FALSE(PathExists(Path("page.c")));
    }
  }
}

TEST_F(FileCreateTest, PadsBannerNamesToTwelveColumns) {
  struct Case {
    std::string name;
    std::string module_line;
    std::string description_line;
  };
  const Case cases[] = {
      {"abcdefghijk", "/* Module Name: abcdefghijk" + std::string(51, ' ') + "*/\n",
       "/* Description: this is a HEX array for abcdefghijk" + std::string(27, ' ') + "*/\n"},
      {"abcdefghijkl", "/* Module Name: abcdefghijkl" + std::string(50, ' ') + "*/\n",
       "/* Description: this is a HEX array for abcdefghijkl" + std::string(26, ' ') + "*/\n"},
      {"abcdefghijklm", "/* Module Name: abcdefghijklm" + std::string(50, ' ') + "*/\n",
       "/* Description: this is a HEX array for abcdefghijklm" + std::string(26, ' ') + "*/\n"},
  };
  Write("page.bin", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunFunction(
        [&c] {
          char array_name[] = "a";
          return CreateByName(c.name.c_str(), "page.bin", c.name.c_str(), c.name.c_str(),
                              array_name);
        },
        dir_);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Read(c.name), std::string(kStarLine) + c.module_line + c.description_line +
                                kHistoryLine + kStarLine +
                                "\n\nchar __far a[] = {\n    0x78, 0x00\n};\n\n"
                                "#define A_LEN  (unsigned int)1\n\n\n/* End of " +
                                c.name + " */");
  }
}

// The walk of a site knows a C file tool wrote by its first bytes, and a C
// file of the site's own (even one that begins as a comment) as no such file.
TEST_F(FileCreateTest, EveryCFileBeginsWithTheBannerTheSiteWalkKnows) {
  Write("page.bin", "x");
  RunResult run = RunFunction(
      [] {
        char array_name[] = "a";
        return CreateByName("page.htm", "page.bin", "x.c", "x.c", array_name);
      },
      dir_);
  EXPECT_EQ(run.exit_status, 1);
  const std::string written = Read("x.c");
  EXPECT_TRUE(StartsWithCFileBanner(written.data(), written.size())) << written;
  EXPECT_FALSE(StartsWithCFileBanner(written.data(), kCFileBannerStartSize - 1));
  const std::string own = "/* x.c: the firmware's own */\n" + written;
  EXPECT_FALSE(StartsWithCFileBanner(own.data(), own.size()));
}

TEST_F(FileCreateTest, UpperCasesOnlyAsciiLettersOfTheArrayName) {
  Write("page.bin", "");
  RunResult run = ConvertShowingArrayName("page", "Page_2\xe4x");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "PAGE_2\xe4X");
  std::string c_file = Read("page.c");
  EXPECT_NE(c_file.find("char __far Page_2\xe4x[] = {\n"), std::string::npos);
  EXPECT_NE(c_file.find("#define PAGE_2\xe4X_LEN  (unsigned int)0\n"), std::string::npos);
}

TEST_F(FileCreateTest, RefusesSourcesThatAreNoRegularFile) {
  ASSERT_EQ(mkdir("directory.bin", 0700), 0);
  ASSERT_EQ(mkfifo("pipe.bin", 0600), 0);
  const char* sources[] = {"missing.bin", "directory.bin", "pipe.bin"};
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    RunResult run = RunFunction(
        [source] {
          char array_name[] = "page_htm";
          return CreateByName("page.htm", source, "page.c", "page.c", array_name);
        },
        dir_);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "<ERROR> source page.htm not exist!!!\n");
    EXPECT_FALSE(PathExists(Path("page.c")));
  }
}

// A source the user may not write is still read: the tool only reads it.
// (It once was opened for update, and failed like a missing one.)
TEST_F(FileCreateTest, ReadsAReadOnlySource) {
  Write("page.bin", "ABC");
  ASSERT_EQ(chmod(Path("page.bin").c_str(), 0444), 0);
  RunOptions options;
  options.unprivileged = true;
  RunResult run = Convert(options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(Read("page.c"), CArrayFile(kPage, "ABC"));
}

TEST_F(FileCreateTest, ReportsADestinationThatCannotBeCreated) {
  Write("page.bin", "ABC");
  ASSERT_EQ(mkdir("page.c", 0700), 0);
  RunResult run = Convert();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "<ERROR> destination page.c can NOT be created!!!\n");
  struct stat info;
  ASSERT_EQ(stat("page.c", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// A list may name a device as the C file; a failed write there must not
// remove the device as it removes a half-written C file.
TEST_F(FileCreateTest, KeepsADeviceNamedAsTheCFile) {
  struct stat info;
  if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode))
    GTEST_SKIP() << "no /dev/full on this host";
  Write("page.bin", "ABC");
  RunResult run = RunFunction(
      [] {
        char array_name[] = "page_htm";
        return CreateByName("page.htm", "page.bin", "/dev/full", "/dev/full", array_name);
      },
      dir_);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            std::string("<ERROR> /dev/full can NOT be written (") + strerror(ENOSPC) + ")!!!\n");
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
