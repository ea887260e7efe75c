// Fault injection, black-box: both programs meet full disks, outputs that are
// directories, inputs that cannot be read, that vanish, that block or that
// outgrow the image's 32-bit fields, and names with blanks, non-ASCII bytes and
// leading dots.  Every case checks the message, the exit status, and that no
// output is left corrupt: an image is parsed and checked whole, and a previous
// good output that a failed run must keep is compared byte for byte.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir_test.h"

namespace {

const int kToolFatal = 1;
const int kPagepakFailed = 255;  // pagepak's -1

const char kSignatureAndTag[] = "QZT Semiconductor Co., Ltd.\0HTML\0";
const size_t kSignatureAndTagSize = sizeof kSignatureAndTag - 1;  // without the literal's NUL
const size_t kPreambleSize = 41;
const size_t kEntrySize = 32;
const size_t kEntryNameField = 20;

// The sizes pagepak leaves in its head file until the run is complete.
const char kSizesPlaceholder[] = "00000000";

// One file as an image must carry it.
struct ImageFile {
  std::string name;
  std::string content;
  int16_t is_compressed;
  int16_t be_decompressed;
};

uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

int16_t Le16At(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) |
                              static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string Le32(size_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// Checks that image is a sound page image holding exactly files, in order:
// the preamble's text, header_size = 41 + 32 n, a length of header_size +
// content_size, NUL-padded names, offsets chained from 0 with a NUL behind
// every content, and every name, content and flag as expected.
::testing::AssertionResult IsSoundImage(const std::string& image,
                                        const std::vector<ImageFile>& files) {
  if (image.size() < kPreambleSize)
    return ::testing::AssertionFailure() << "image of " << image.size() << " bytes";
  if (image.compare(0, kSignatureAndTagSize, kSignatureAndTag, kSignatureAndTagSize) != 0)
    return ::testing::AssertionFailure() << "signature or tag wrong";
  const uint32_t header_size = Le32At(image, 33);
  const uint32_t content_size = Le32At(image, 37);
  if (header_size < kPreambleSize || (header_size - kPreambleSize) % kEntrySize != 0)
    return ::testing::AssertionFailure() << "header_size " << header_size;
  const size_t count = (header_size - kPreambleSize) / kEntrySize;
  if (count != files.size())
    return ::testing::AssertionFailure() << count << " entries, expected " << files.size();
  if (image.size() != static_cast<uint64_t>(header_size) + content_size) {
    return ::testing::AssertionFailure()
           << "length " << image.size() << " != " << header_size << " + " << content_size;
  }
  uint64_t next_offset = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kPreambleSize + i * kEntrySize;
    const std::string field = image.substr(at, kEntryNameField);
    const std::string name = field.substr(0, field.find('\0'));
    if (name.size() == kEntryNameField ||
        field.find_first_not_of('\0', name.size()) != std::string::npos) {
      return ::testing::AssertionFailure() << "entry " << i << ": name field not NUL padded";
    }
    const uint32_t size = Le32At(image, at + 20);
    const uint32_t offset = Le32At(image, at + 24);
    if (offset != next_offset) {
      return ::testing::AssertionFailure()
             << "entry " << i << ": offset " << offset << ", expected " << next_offset;
    }
    if (static_cast<uint64_t>(offset) + size + 1 > content_size)
      return ::testing::AssertionFailure() << "entry " << i << ": beyond the content area";
    const std::string content = image.substr(header_size + offset, size);
    if (image[header_size + offset + size] != '\0')
      return ::testing::AssertionFailure() << "entry " << i << ": no NUL after its content";
    const ImageFile& want = files[i];
    if (name != want.name || content != want.content ||
        Le16At(image, at + 28) != want.is_compressed ||
        Le16At(image, at + 30) != want.be_decompressed) {
      return ::testing::AssertionFailure()
             << "entry " << i << " holds " << name << " (" << size << " bytes, flags "
             << Le16At(image, at + 28) << " " << Le16At(image, at + 30) << "), expected "
             << want.name << " (" << want.content.size() << " bytes, flags " << want.is_compressed
             << " " << want.be_decompressed << ")";
    }
    next_offset = static_cast<uint64_t>(offset) + size + 1;
  }
  if (next_offset != content_size)
    return ::testing::AssertionFailure() << "content area longer than its entries";
  return ::testing::AssertionSuccess();
}

// The image that a preamble over the given entry table and content area makes:
// how tool's temporary files are checked with the same checker.
std::string ImageOf(const std::string& entries, const std::string& contents) {
  return std::string(kSignatureAndTag, kSignatureAndTagSize) +
         Le32(kPreambleSize + entries.size()) + Le32(contents.size()) + entries + contents;
}

// Bytes that differ from page to page and hold every value.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i)
    bytes.push_back(static_cast<char>((i * 31 + seed * 7) ^ (i >> 8)));
  return bytes;
}

std::string FullDiskText() {
  return strerror(EFBIG);
}

// Every message in text that begins with prefix, up to its line end, in order;
// a message may follow other text on its line.
std::vector<std::string> Messages(const std::string& text, const std::string& prefix) {
  std::vector<std::string> messages;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const size_t end = text.find('\n', at);
    messages.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return messages;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---------------------------------------------------------------------------
// tool

// One reference list record and the file it names.
struct Record {
  std::string page;  // fname_src
  std::string file;  // fname_real
  std::string content;
  int16_t compress;
  int16_t decompress;
  std::string c_file;  // fname_dst
  std::string array;   // array_name
};

std::string ListOf(const std::vector<Record>& records) {
  std::string list;
  for (const Record& r : records) {
    list += r.page + " " + r.file + " " + std::to_string(r.compress) + " " +
            std::to_string(r.decompress) + " " + r.c_file + " " + r.array + "\n";
  }
  return list;
}

std::vector<ImageFile> ImageFilesOf(const std::vector<Record>& records) {
  std::vector<ImageFile> files;
  for (const Record& r : records)
    files.push_back({r.page, r.content, r.compress, r.decompress});
  return files;
}

// The same pages as an earlier run knew them: other flags and array names, so
// that every output of that run differs from the new one.
std::vector<Record> EarlierVersion(std::vector<Record> records) {
  for (Record& r : records) {
    r.compress = 0;
    r.decompress = 0;
    r.array += "_v1";
  }
  return records;
}

std::vector<Record> Numbered(const std::string& stem, size_t count, size_t size) {
  std::vector<Record> records;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = stem + (i < 10 ? "0" : "") + std::to_string(i);
    records.push_back({name + ".htm", name + ".htm.gz", Pattern(size, static_cast<unsigned>(i)), 1,
                       1, name + ".c", name + "_htm"});
  }
  return records;
}

// One page whose C file (six bytes an item) outgrows hp_file.h and hp_merge.
std::vector<Record> OnePage() {
  return Numbered("index", 1, 100);
}

// Twenty pages of 100 bytes, then fifty empty ones: tmp_con grows fast, then
// tmp_head overtakes it, and hp_file.h ends the largest of all.
std::vector<Record> MixedPages() {
  std::vector<Record> records = Numbered("big", 20, 100);
  for (const Record& r : Numbered("nil", 50, 0))
    records.push_back(r);
  return records;
}

const char kPakHead[] = "pagepak_head.tmp";
const char kPakBody[] = "pagepak_body.tmp";
const char kPakLog[] = "pagepak_log.log";

const char kList[] = "site.ref";
const char kEarlierList[] = "earlier.ref";
const char kMerge[] = "hp_merge";
const char kHeader[] = "hp_file.h";
const char kHead[] = "tmp_head";
const char kContent[] = "tmp_con";

class ToolFaultTest : public ScratchDirTest {
 protected:
  void WritePages(const std::string& dir, const std::vector<Record>& records) {
    for (const Record& r : records)
      WriteFileOrDie(dir + "/" + r.file, r.content);
  }

  // Runs tool over records in dir; the list is written as list_name.
  RunResult RunTool(const std::string& dir, const std::vector<Record>& records,
                    const std::string& list_name, const RunOptions& options = RunOptions()) {
    WriteFileOrDie(dir + "/" + list_name, ListOf(records));
    return RunProgram(TOOL_PATH, {list_name}, dir, options);
  }

  // Runs a complete batch over records in a directory of its own and returns
  // every file it left: the outputs a fault-free run gives.
  std::map<std::string, std::string> GoodRun(const std::vector<Record>& records) {
    const std::string dir = Path("good");
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
    WritePages(dir, records);
    const RunResult result = RunTool(dir, records, kList);
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_TRUE(Messages(result.output, "<ERROR> ").empty()) << result.output;
    std::map<std::string, std::string> files = ReadTree(dir);
    EXPECT_TRUE(IsSoundImage(files[kMerge], ImageFilesOf(records)));
    return files;
  }

  // Expects tmp_head and tmp_con to form a sound image of exactly merged.
  void ExpectTemporariesHold(const std::string& dir, const std::vector<Record>& merged) {
    EXPECT_TRUE(
        IsSoundImage(ImageOf(ReadFileOrDie(dir + "/" + kHead), ReadFileOrDie(dir + "/" + kContent)),
                     ImageFilesOf(merged)))
        << "tmp_head and tmp_con";
  }
};

// A full disk: the file size limit in the child makes every write past it
// fail, so the first failing write falls in the output that first outgrows it.
struct FullDiskCase {
  const char* title;
  std::vector<Record> (*fixture)();
  // The limit: the size a fault-free run gives the file sized_by, plus delta;
  // sized_by "" means delta alone.
  std::string sized_by;
  long delta;
  // The output whose write fails first, as the first "<ERROR> " line names it.
  std::string first_failure;
};

void PrintTo(const FullDiskCase& c, std::ostream* out) {
  *out << c.title;
}

class ToolFullDisk : public ToolFaultTest, public ::testing::WithParamInterface<FullDiskCase> {};

// What a run under the limit must leave follows from the sizes of a fault-free
// run: a C file is whole or absent, a record is in the image whole or not at
// all, and hp_merge and hp_file.h are new and complete or the earlier run's.
TEST_P(ToolFullDisk, EveryOutputWholeOrAbsentOrAsBefore) {
  const FullDiskCase& c = GetParam();
  const std::vector<Record> records = c.fixture();
  std::map<std::string, std::string> good = GoodRun(records);
  const uint64_t limit = static_cast<uint64_t>(
      (c.sized_by.empty() ? 0 : static_cast<long>(good[c.sized_by].size())) + c.delta);
  ASSERT_GT(limit, 0u);

  const std::string dir = Path("run");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  WritePages(dir, records);
  const std::vector<Record> earlier = EarlierVersion(records);
  ASSERT_EQ(RunTool(dir, earlier, kEarlierList).exit_status, 0);
  const std::map<std::string, std::string> before = ReadTree(dir);

  RunOptions options;
  options.file_size_limit = limit;
  const RunResult result = RunTool(dir, records, kList, options);
  EXPECT_EQ(result.signal, 0);

  std::vector<std::string> expected_failures;  // file names, in the order they fail
  std::vector<Record> merged;
  size_t head_length = 0;
  size_t content_length = 0;
  for (const Record& r : records) {
    const bool c_file_fits = good[r.c_file].size() <= limit;
    if (!c_file_fits)
      expected_failures.push_back(r.c_file);
    if (c_file_fits) {
      EXPECT_EQ(ReadFileOrDie(dir + "/" + r.c_file), good[r.c_file]) << r.c_file;
    } else {
      EXPECT_FALSE(PathExists(dir + "/" + r.c_file)) << r.c_file << " left behind";
    }
    if (content_length + r.content.size() + 1 > limit) {
      expected_failures.push_back(kContent);
    } else if (head_length + kEntrySize > limit) {
      expected_failures.push_back(kHead);
    } else {
      merged.push_back(r);
      content_length += r.content.size() + 1;
      head_length += kEntrySize;
    }
  }
  ExpectTemporariesHold(dir, merged);

  const bool merge_fits = kPreambleSize + head_length + content_length <= limit;
  const bool header_fits = merge_fits && good[kHeader].size() <= limit;
  if (merge_fits) {
    EXPECT_TRUE(IsSoundImage(ReadFileOrDie(dir + "/" + kMerge), ImageFilesOf(merged)));
  } else {
    expected_failures.push_back(kMerge);
    EXPECT_EQ(ReadFileOrDie(dir + "/" + kMerge), before.at(kMerge)) << "earlier hp_merge lost";
  }
  if (header_fits) {
    EXPECT_EQ(ReadFileOrDie(dir + "/" + kHeader), good[kHeader]);
  } else {
    if (merge_fits)
      expected_failures.push_back(kHeader);
    EXPECT_EQ(ReadFileOrDie(dir + "/" + kHeader), before.at(kHeader)) << "earlier hp_file.h lost";
  }
  EXPECT_EQ(result.exit_status, header_fits ? 0 : kToolFatal) << result.output;
  EXPECT_EQ(Contains(result.output, "\nTranslate OK.\n"), header_fits) << result.output;
  EXPECT_FALSE(PathExists(dir + "/hp_merge.partial"));
  EXPECT_FALSE(PathExists(dir + "/hp_file.h.partial"));

  // Every shortfall is announced, naming its file and the full disk.
  const std::vector<std::string> errors = Messages(result.output, "<ERROR> ");
  ASSERT_FALSE(expected_failures.empty()) << "the limit " << limit << " fails nothing";
  EXPECT_EQ(expected_failures.front(), c.first_failure) << "limit " << limit;
  ASSERT_EQ(errors.size(), expected_failures.size()) << result.output;
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_TRUE(Contains(errors[i], expected_failures[i]) && Contains(errors[i], FullDiskText()))
        << errors[i] << "\nexpected to name " << expected_failures[i];
  }
}

std::vector<FullDiskCase> ToolFullDiskCases() {
  return {
      // A C file alone fails: it is removed, the run goes on and ends well.
      {"CFileAloneFails", OnePage, "index00.c", -1, "index00.c"},
      {"CFileFailsInItsBanner", OnePage, "", 100, "index00.c"},
      {"CFileAndHeaderFail", OnePage, "hp_file.h", -1, "index00.c"},
      {"CFilesFailAmongMany", MixedPages, "big00.c", -1, "big00.c"},
      {"ContentFailsAtItsLastBigPage", MixedPages, "tmp_con", -51, "tmp_con"},
      {"ContentFailsHalfWay", MixedPages, "big00.c", 150, "tmp_con"},
      {"EntriesFailAtTheLastRecord", MixedPages, "tmp_head", -1, "tmp_head"},
      {"EntriesFailMidRecord", MixedPages, "tmp_head", -17, "tmp_head"},
      {"ImageFailsAtItsLastByte", MixedPages, "hp_merge", -1, "hp_merge"},
      {"ImageFailsInItsEntries", MixedPages, "tmp_head", 20, "hp_merge"},
      {"HeaderFailsAtItsLastByte", MixedPages, "hp_file.h", -1, "hp_file.h"},
      {"HeaderFailsHalfWay", MixedPages, "hp_merge", 1, "hp_file.h"},
  };
}

std::string FullDiskTitle(const ::testing::TestParamInfo<FullDiskCase>& info) {
  return info.param.title;
}

INSTANTIATE_TEST_SUITE_P(Limits, ToolFullDisk, ::testing::ValuesIn(ToolFullDiskCases()),
                         FullDiskTitle);

// The limit exactly at the largest output's size: every write fits.
TEST_F(ToolFaultTest, LimitAtTheLargestOutputFailsNothing) {
  const std::vector<Record> records = MixedPages();
  std::map<std::string, std::string> good = GoodRun(records);
  WritePages(dir_, records);
  RunOptions options;
  options.file_size_limit = good[kHeader].size();
  const RunResult result = RunTool(dir_, records, kList, options);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(Messages(result.output, "<ERROR> ").empty()) << result.output;
  good.erase(kList);
  for (const auto& file : good) {
    EXPECT_EQ(Read(file.first), file.second) << file.first;
  }
}

// The one C file of the interactive mode, cut off by a full disk: removed, an
// earlier version with it, and reported; the mode still ends with status 0.
TEST_F(ToolFaultTest, InteractiveCFileOnAFullDiskIsRemoved) {
  const std::vector<Record> records = OnePage();
  std::map<std::string, std::string> good = GoodRun(records);
  const Record& r = records[0];
  WritePages(dir_, records);
  Write(r.c_file, "an earlier C file");
  RunOptions options;
  options.file_size_limit = good[r.c_file].size() - 1;
  options.standard_input = r.page + "\n" + r.file + "\n" + r.c_file + "\n" + r.array + "\n";
  const RunResult result = RunProgram(TOOL_PATH, {}, dir_, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  const std::vector<std::string> errors = Messages(result.output, "<ERROR> ");
  ASSERT_EQ(errors.size(), 1u) << result.output;
  EXPECT_TRUE(Contains(errors[0], r.c_file) && Contains(errors[0], FullDiskText())) << errors[0];
  EXPECT_FALSE(PathExists(Path(r.c_file)));
}

// An output name taken by a directory: the output cannot be written, the
// directory and what it holds stay, and nothing else is lost.
struct DirectoryCase {
  const char* title;
  std::string name;
  int exit_status;
  // What the run writes anew; the rest must stay as the earlier run left it.
  bool c_files_written;
  bool image_written;
  bool header_written;
};

void PrintTo(const DirectoryCase& c, std::ostream* out) {
  *out << c.title;
}

class ToolOutputIsDirectory : public ToolFaultTest,
                              public ::testing::WithParamInterface<DirectoryCase> {};

std::vector<Record> TwoPages() {
  return {{"a.htm", "a.htm.gz", "alpha page", 1, 1, "a.c", "a_htm"},
          {"b.css", "b.css.gz", "bravo style", 1, 0, "b.c", "b_css"}};
}

TEST_P(ToolOutputIsDirectory, IsReportedAndLeftAlone) {
  const DirectoryCase& c = GetParam();
  const std::vector<Record> records = TwoPages();
  std::map<std::string, std::string> good = GoodRun(records);
  const std::string dir = Path("run");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  WritePages(dir, records);
  ASSERT_EQ(RunTool(dir, EarlierVersion(records), kEarlierList).exit_status, 0);
  const std::string taken = dir + "/" + c.name;
  ASSERT_EQ(unlink(taken.c_str()), 0);
  ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
  WriteFileOrDie(taken + "/keep", "kept");
  const std::map<std::string, std::string> before = ReadTree(dir);

  const RunResult result = RunTool(dir, records, kList);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
  const std::vector<std::string> errors = Messages(result.output, "<ERROR> ");
  ASSERT_EQ(errors.size(), 1u) << result.output;
  if (c.name == "a.c") {
    // A file that cannot be created has the one fixed message.
    EXPECT_EQ(errors[0], "<ERROR> destination a.c can NOT be created!!!");
  } else {
    EXPECT_TRUE(Contains(errors[0], c.name) && Contains(errors[0], strerror(EISDIR))) << errors[0];
  }

  EXPECT_TRUE(IsDirectory(taken));
  EXPECT_EQ(ReadFileOrDie(taken + "/keep"), "kept");
  for (const Record& r : records) {
    if (r.c_file == c.name)
      continue;
    const std::string& expected = c.c_files_written ? good[r.c_file] : before.at(r.c_file);
    EXPECT_EQ(ReadFileOrDie(dir + "/" + r.c_file), expected) << r.c_file;
  }
  if (c.name != kMerge) {
    if (c.image_written) {
      EXPECT_TRUE(IsSoundImage(ReadFileOrDie(dir + "/" + kMerge), ImageFilesOf(records)));
    } else {
      EXPECT_EQ(ReadFileOrDie(dir + "/" + kMerge), before.at(kMerge));
    }
  }
  if (c.name != kHeader) {
    EXPECT_EQ(ReadFileOrDie(dir + "/" + kHeader),
              c.header_written ? good[kHeader] : before.at(kHeader));
  }
  EXPECT_FALSE(PathExists(dir + "/hp_merge.partial"));
  EXPECT_FALSE(PathExists(dir + "/hp_file.h.partial"));
}

std::vector<DirectoryCase> DirectoryCases() {
  // tmp_head, hp_merge and hp_file.h taken by a directory are cases of the
  // tool's own black-box test.
  return {
      {"TemporaryContent", kContent, kToolFatal, false, false, false},
      {"CFile", "a.c", 0, true, true, true},
  };
}

std::string DirectoryTitle(const ::testing::TestParamInfo<DirectoryCase>& info) {
  return info.param.title;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ToolOutputIsDirectory, ::testing::ValuesIn(DirectoryCases()),
                         DirectoryTitle);

// Large enough for every output of the small fixtures, small enough that a
// program reading a device or a huge file endlessly is stopped within a second.
const uint64_t kSafetyLimit = 1024 * 1024;

void MakeUnreadable(const std::string& path) {
  WriteFileOrDie(path, "no one may read this");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
}

void MakeFifo(const std::string& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
}

void MakeDirectory(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
}

void MakeDanglingLink(const std::string& path) {
  ASSERT_EQ(symlink("deleted.htm.gz", path.c_str()), 0);
}

// A listed file the tool must not take as a page: the record is reported by
// the C file step (naming the page) and by the merger (naming the file), left
// out of the image, and the run goes on and ends with status 0.
struct BadInputCase {
  const char* title;
  std::string file;                       // fname_real of the middle record
  void (*make)(const std::string& path);  // creates it in the run directory; NULL: nothing
  bool unprivileged;
};

void PrintTo(const BadInputCase& c, std::ostream* out) {
  *out << c.title;
}

class ToolBadInput : public ToolFaultTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(ToolBadInput, RecordIsReportedAndLeftOut) {
  const BadInputCase& c = GetParam();
  std::vector<Record> records = TwoPages();
  const Record bad = {"bad.htm", "bad.htm.gz", "stands in for the bad input", 1, 1,
                      "bad.c",   "bad_htm"};
  records.insert(records.begin() + 1, bad);
  // The header lists every record whatever its file was.
  std::map<std::string, std::string> good = GoodRun(records);

  records[1].file = c.file;
  const std::vector<Record> kept = {records[0], records[2]};
  WritePages(dir_, kept);
  if (c.make != NULL)
    c.make(Path(c.file));
  RunOptions options;
  options.unprivileged = c.unprivileged;
  options.file_size_limit = kSafetyLimit;
  const RunResult result = RunTool(dir_, records, kList, options);

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(Messages(result.output, "<ERROR> "),
            std::vector<std::string>({"<ERROR> source bad.htm not exist!!!",
                                      "<ERROR> source " + c.file + " not exist!!!"}))
      << result.output;
  EXPECT_FALSE(PathExists(Path("bad.c")));
  for (const Record& r : kept) {
    EXPECT_EQ(Read(r.c_file), good[r.c_file]) << r.c_file;
  }
  EXPECT_TRUE(IsSoundImage(Read(kMerge), ImageFilesOf(kept)));
  ExpectTemporariesHold(dir_, kept);
  EXPECT_EQ(Read(kHeader), good[kHeader]);
}

std::vector<BadInputCase> BadInputCases() {
  return {
      {"Unreadable", "bad.htm.gz", MakeUnreadable, true},
      {"Vanished", "bad.htm.gz", NULL, false},
      {"DanglingLink", "bad.htm.gz", MakeDanglingLink, false},
      {"NamedPipe", "bad.htm.gz", MakeFifo, false},
      {"Device", "/dev/zero", NULL, false},
      {"Directory", "bad.htm.gz", MakeDirectory, false},
  };
}

std::string BadInputTitle(const ::testing::TestParamInfo<BadInputCase>& info) {
  return info.param.title;
}

INSTANTIATE_TEST_SUITE_P(Inputs, ToolBadInput, ::testing::ValuesIn(BadInputCases()), BadInputTitle);

// An output name taken by a named pipe that no one reads: opening it for
// writing would wait for a reader forever, so it fails at once like any output
// that cannot be created, and the pipe stays.
TEST_F(ToolFaultTest, OutputThatIsANamedPipeFailsWithoutWaiting) {
  struct PipeCase {
    std::string name;
    int exit_status;
    std::string error;
  } cases[] = {
      {"a.c", 0, "<ERROR> destination a.c can NOT be created!!!"},
      {kHead, kToolFatal, "<ERROR> temporary file tmp_head can NOT be created ("},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Path("run-" + c.name);
    MakeDirectory(dir);
    const std::vector<Record> records = TwoPages();
    WritePages(dir, records);
    MakeFifo(dir + "/" + c.name);
    const RunResult result = RunTool(dir, records, kList);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
    const std::vector<std::string> errors = Messages(result.output, "<ERROR> ");
    ASSERT_EQ(errors.size(), 1u) << result.output;
    EXPECT_EQ(errors[0].compare(0, c.error.size(), c.error), 0) << errors[0];
    struct stat info;
    ASSERT_EQ(lstat((dir + "/" + c.name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    if (c.exit_status == 0) {
      EXPECT_TRUE(IsSoundImage(ReadFileOrDie(dir + "/" + kMerge), ImageFilesOf(records)));
    }
  }
}

// A reference list that is no readable, writable regular file is not opened:
// the run stops with status 1 and writes nothing but the emptied temporaries.
TEST_F(ToolFaultTest, ListThatIsNoPlainFileIsNotOpened) {
  struct ListCase {
    const char* title;
    void (*make)(const std::string& path);
    bool unprivileged;
  };
  const ListCase cases[] = {{"unreadable", MakeUnreadable, true},
                            {"named pipe", MakeFifo, false},
                            {"directory", MakeDirectory, false},
                            {"dangling link", MakeDanglingLink, false}};
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string dir = Path(c.title);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    c.make(dir + "/" + kList);
    RunOptions options;
    options.unprivileged = c.unprivileged;
    const RunResult result = RunProgram(TOOL_PATH, {kList}, dir, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, kToolFatal);
    EXPECT_EQ(Messages(result.output, "<ERROR> "),
              std::vector<std::string>({"<ERROR> reference can NOT be open!!!"}));
    std::map<std::string, std::string> left = ReadTree(dir);
    left.erase(kList);
    EXPECT_EQ(left, (std::map<std::string, std::string>{{kHead, ""}, {kContent, ""}}));
  }
}

// The image's 32-bit fields cannot hold a file over 4 GiB.  One sparse file,
// lying in the packer's directory and listed in the reference list, takes no
// disk space, and neither program may add any: pagepak leaves it out, tool
// leaves it out of the image, and its C file (24 GiB of items) is cut off by
// the full disk and removed.
TEST_F(ToolFaultTest, SparseFileOver4GiBIsLeftOutByBothPrograms) {
  const uint64_t kHugeSize = (1ull << 32) + 1;
  const std::string huge = Path("huge.htm.gz");
  std::vector<Record> records = TwoPages();
  records.insert(records.begin() + 1,
                 {"huge.htm", "huge.htm.gz", "stands in for 4 GiB", 1, 1, "huge.c", "huge_htm"});
  std::map<std::string, std::string> good = GoodRun(records);
  const std::vector<Record> kept = {records[0], records[2]};
  WritePages(dir_, kept);
  WriteFileOrDie(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kHugeSize)), 0);
  struct stat info;
  ASSERT_EQ(stat(huge.c_str(), &info), 0);
  if (static_cast<uint64_t>(info.st_blocks) * 512 > kSafetyLimit)
    GTEST_SKIP() << "the file system here keeps no sparse files";
  RunOptions options;
  options.file_size_limit = kSafetyLimit;

  RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output,
            "Check file a.htm.gz...compression file.\n"
            "Check file b.css.gz...compression file.\n"
            "Check file huge.htm.gz...file is too large (max 4294967295 bytes).\n");
  EXPECT_TRUE(IsSoundImage(Read(kPakHead) + Read(kPakBody),
                           {{"a.htm", "alpha page", 1, 1}, {"b.css", "bravo style", 1, 1}}));

  result = RunTool(dir_, records, kList, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  const std::vector<std::string> errors = Messages(result.output, "<ERROR> ");
  ASSERT_EQ(errors.size(), 2u) << result.output;
  EXPECT_TRUE(Contains(errors[0], "huge.c") && Contains(errors[0], FullDiskText())) << errors[0];
  EXPECT_TRUE(Contains(errors[1], "huge.htm.gz") && Contains(errors[1], "too large")) << errors[1];
  EXPECT_FALSE(PathExists(Path("huge.c")));
  EXPECT_TRUE(IsSoundImage(Read(kMerge), ImageFilesOf(kept)));
  ExpectTemporariesHold(dir_, kept);
  EXPECT_EQ(Read(kHeader), good[kHeader]);

  ASSERT_EQ(stat(huge.c_str(), &info), 0);
  EXPECT_EQ(static_cast<uint64_t>(info.st_size), kHugeSize);
  EXPECT_LE(static_cast<uint64_t>(info.st_blocks) * 512, kSafetyLimit);
}

// Page names, list words and C file names with UTF-8 and Latin-1 bytes and
// leading dots are taken byte for byte; only ASCII letters are upper-cased.
// (A list word cannot hold a blank: blanks separate the words.)
TEST_F(ToolFaultTest, NonAsciiAndDottedNamesAreKeptByteForByte) {
  const std::vector<Record> records = {
      {"caf\xc3\xa9.htm", "caf\xc3\xa9.htm.gz", "utf-8", 1, 1, "caf\xc3\xa9.c", "cafe_htm"},
      {"\xe9t\xe9.htm", "\xe9t\xe9.gz", "latin-1", 1, 1, "\xe9t\xe9.c", "\xe9t\xe9_htm"},
      {"nb\xa0sp.htm", "nb\xa0sp.gz", "no-break space", 0, 0, "nb\xa0sp.c", "nbsp_htm"},
      {".hidden.htm", ".hidden.htm.gz", "dotted", 1, 0, ".hidden.c", "hidden_htm"},
  };
  WritePages(dir_, records);
  const RunResult result = RunTool(dir_, records, kList);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(Messages(result.output, "<ERROR> ").empty()) << result.output;
  EXPECT_TRUE(IsSoundImage(Read(kMerge), ImageFilesOf(records)));

  const std::string latin = Read("\xe9t\xe9.c");
  EXPECT_TRUE(Contains(latin, "/* Description: this is a HEX array for \xe9t\xe9.htm     "));
  EXPECT_TRUE(Contains(latin, "char __far \xe9t\xe9_htm[] = {\n"));
  EXPECT_TRUE(Contains(latin, "#define \xe9T\xe9_HTM_LEN  (unsigned int)7\n"));
  EXPECT_TRUE(Contains(latin, "/* End of \xe9t\xe9.c */"));
  const std::string header = Read(kHeader);
  for (const Record& r : records) {
    EXPECT_TRUE(Contains(header, "#include \"" + r.c_file + "\"\r\n")) << r.c_file;
  }
  EXPECT_TRUE(Contains(header, "    { \"caf\xc3\xa9.htm\",    cafe_htm, "));
  EXPECT_TRUE(Contains(header,
                       "    { \"\xe9t\xe9.htm\",      \xe9t\xe9_htm,                 "
                       "\xe9T\xe9_HTM_LEN },\r\n"));
  EXPECT_TRUE(Contains(header, "    { \"nb\xa0sp.htm\",    nbsp_htm, "));
  EXPECT_TRUE(Contains(header, "    { \".hidden.htm\",  hidden_htm, "));
}

// ---------------------------------------------------------------------------
// pagepak

// Where the log's first copy line starts: behind the time line and the rule.
const size_t kLogOpeningSize = 18 + 24 + 2 + 46 + 2;

struct Copy {
  std::string name;  // as it lies in the directory
  std::string content;
};

std::vector<ImageFile> PackedFilesOf(const std::vector<Copy>& copies) {
  std::vector<ImageFile> files;
  for (const Copy& copy : copies)
    files.push_back({copy.name.substr(0, copy.name.rfind('.')), copy.content, 1, 1});
  return files;
}

// Three copies with 20-byte names: the head (137 bytes) is outgrown by the
// body (183), and that by the log (218).
std::vector<Copy> ThreeCopies() {
  return {{"aaaaaaaaaaaa.html.gz", Pattern(60, 1)},
          {"bbbbbbbbbbbb.html.gz", Pattern(60, 2)},
          {"cccccccccccc.html.gz", Pattern(60, 3)}};
}

// A copy that goes to the body in blocks while the run is still going on.
std::vector<Copy> LargeCopy() {
  return {{"big.html.gz", Pattern(100000, 4)}, {"late.css.gz", "after the big one"}};
}

struct PagepakFullDiskCase {
  const char* title;
  std::vector<Copy> (*fixture)();
  uint64_t limit;
  const char* failing;  // the output reported, or NULL when all fit
};

void PrintTo(const PagepakFullDiskCase& c, std::ostream* out) {
  *out << c.title;
}

class PagepakFullDisk : public ScratchDirTest,
                        public ::testing::WithParamInterface<PagepakFullDiskCase> {};

// A failed run ends with -1 after naming the file, and its head keeps the
// placeholder sizes, so the unfinished image cannot pass for a sound one;
// only when the log alone fails are head and body already complete.
TEST_P(PagepakFullDisk, FailureIsNamedAndImageNeverPassesForSound) {
  const PagepakFullDiskCase& c = GetParam();
  const std::vector<Copy> copies = c.fixture();
  for (const Copy& copy : copies)
    Write(copy.name, copy.content);
  RunOptions options;
  options.file_size_limit = c.limit;
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_, options);
  EXPECT_EQ(result.signal, 0);

  const std::string head = Read(kPakHead);
  const std::string body = Read(kPakBody);
  const std::string log = Read(kPakLog);
  for (const std::string* output : {&head, &body, &log}) {
    EXPECT_LE(output->size(), c.limit);
  }
  const std::vector<std::string> failures = Messages(result.output, "Write file ");
  if (c.failing == NULL) {
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_TRUE(failures.empty()) << result.output;
  } else {
    EXPECT_EQ(result.exit_status, kPagepakFailed) << result.output;
    const std::string message =
        std::string("Write file ") + c.failing + " fail! (" + FullDiskText() + ")";
    EXPECT_EQ(failures, std::vector<std::string>({message})) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - message.size() - 1), message + "\n");
  }
  const bool image_complete = c.failing == NULL || strcmp(c.failing, kPakLog) == 0;
  if (image_complete) {
    EXPECT_TRUE(IsSoundImage(head + body, PackedFilesOf(copies)));
  } else {
    EXPECT_FALSE(IsSoundImage(head + body, PackedFilesOf(copies)));
    if (head.size() >= kPreambleSize) {
      EXPECT_EQ(head.substr(33, 8), kSizesPlaceholder);
    }
  }
}

std::vector<PagepakFullDiskCase> PagepakFullDiskCases() {
  return {
      {"HeadFailsInThePreamble", ThreeCopies, 40, kPakHead},
      {"HeadFailsInTheEntries", ThreeCopies, 100, kPakHead},
      {"HeadFailsAtItsLastByte", ThreeCopies, 136, kPakHead},
      {"BodyFailsWithTheHeadJustFitting", ThreeCopies, 137, kPakBody},
      {"BodyFailsAtItsLastNul", ThreeCopies, 182, kPakBody},
      {"LogFailsInItsOpening", ThreeCopies, 183, kPakLog},
      {"LogFailsAtItsLastByte", ThreeCopies, 217, kPakLog},
      {"EverythingFitsExactly", ThreeCopies, 218, NULL},
      {"BodyFailsWhileCopying", LargeCopy, 4096, kPakBody},
      {"BodyFailsAtTheNulBehindACopy", LargeCopy, 100000, kPakBody},
  };
}

std::string PagepakFullDiskTitle(const ::testing::TestParamInfo<PagepakFullDiskCase>& info) {
  return info.param.title;
}

INSTANTIATE_TEST_SUITE_P(Limits, PagepakFullDisk, ::testing::ValuesIn(PagepakFullDiskCases()),
                         PagepakFullDiskTitle);

class PagepakFaultTest : public ScratchDirTest {};

// Copies the listing shows but that cannot be read as regular files: each is
// reported by name and gets no entry, and the run ends well.  A copy deleted
// between listing and copying is a dangling link here: listed, then not
// opened.
TEST_F(PagepakFaultTest, CopiesThatCannotBeReadGetNoEntry) {
  Write("a.js.gz", "first");
  Write("locked.css.gz", "mode 0000");
  ASSERT_EQ(chmod(Path("locked.css.gz").c_str(), 0), 0);
  ASSERT_EQ(symlink("deleted.html.gz", Path("gone.html.gz").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.htm.gz").c_str()), 0);
  Write("z.js.gz", "last");
  RunOptions options;
  options.unprivileged = true;
  options.file_size_limit = kSafetyLimit;
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_, options);

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output,
            "Check file a.js.gz...compression file.\n"
            "Check file gone.html.gz...PAGEPAK_AddBody(): cannot open file gone.html.gz!\n"
            "compression file.\n"
            "Check file locked.css.gz...PAGEPAK_AddBody(): cannot open file locked.css.gz!\n"
            "compression file.\n"
            "Check file z.js.gz...compression file.\n"
            "Check file zero.htm.gz...PAGEPAK_AddBody(): cannot open file zero.htm.gz!\n"
            "compression file.\n");
  EXPECT_TRUE(IsSoundImage(Read(kPakHead) + Read(kPakBody),
                           PackedFilesOf({{"a.js.gz", "first"}, {"z.js.gz", "last"}})));
  const std::string log = Read(kPakLog);
  ASSERT_GE(log.size(), kLogOpeningSize);
  EXPECT_EQ(log.substr(kLogOpeningSize),
            "a.js - compression file 5.\r\n"
            "gone.html - compression file 0.\r\n"
            "locked.css - compression file 9.\r\n"
            "z.js - compression file 4.\r\n"
            "zero.htm - compression file 0.\r\n");
}

// pagepak's log taken by a named pipe that no one reads: it cannot be
// created, and the run ends at once instead of waiting for a reader.
TEST_F(PagepakFaultTest, LogThatIsANamedPipeFailsWithoutWaiting) {
  Write("a.js.gz", "first");
  MakeFifo(Path(kPakLog));
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, kPagepakFailed);
  EXPECT_EQ(result.output, "Create file pagepak_log.log fail!\n");
  struct stat info;
  ASSERT_EQ(lstat(Path(kPakLog).c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Directory entries are taken byte for byte: blanks, UTF-8 and Latin-1 bytes.
// A leading dot is the name's first ".", so ".hidden.html.gz" has the type
// text "hidden.html.gz", which is no known type, and ".html.gz" is a copy of
// the page ".html".
TEST_F(PagepakFaultTest, BlanksNonAsciiAndLeadingDotsFollowTheNameRules) {
  const std::vector<Copy> packed = {{".html.gz", "dot page"},
                                    {"caf\xc3\xa9.htm.gz", "utf-8"},
                                    {"my page.html.gz", "blank"},
                                    {"\xe9t\xe9.css.gz", "latin-1"}};
  for (const Copy& copy : packed)
    Write(copy.name, copy.content);
  Write(".hidden.html.gz", "not a known type");
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output,
            "Check file .hidden.html.gz...Pass ... \n"
            "Check file .html.gz...compression file.\n"
            "Check file caf\xc3\xa9.htm.gz...compression file.\n"
            "Check file my page.html.gz...compression file.\n"
            "Check file \xe9t\xe9.css.gz...compression file.\n");
  EXPECT_TRUE(IsSoundImage(Read(kPakHead) + Read(kPakBody), PackedFilesOf(packed)));
  const std::string log = Read(kPakLog);
  ASSERT_GE(log.size(), kLogOpeningSize);
  EXPECT_EQ(log.substr(kLogOpeningSize),
            ".html - compression file 8.\r\n"
            "caf\xc3\xa9.htm - compression file 5.\r\n"
            "my page.html - compression file 5.\r\n"
            "\xe9t\xe9.css - compression file 7.\r\n");
}

}  // namespace
