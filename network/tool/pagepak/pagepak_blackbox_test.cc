// Runs the built pagepak in a fresh directory per case and compares the whole
// console text and every file the run left behind.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir_test.h"

namespace {

const char kHead[] = "pagepak_head.tmp";
const char kBody[] = "pagepak_body.tmp";
const char kLog[] = "pagepak_log.log";
// An exit status keeps the low eight bits of what main returns, so -1 arrives as 255.
const int kFailed = 255;  // the program's -1

// CreateFiles makes a different sort of directory entry for each; the content is compared again
// after the run for kRegular alone.
enum FileKind { kRegular, kDirectory, kFifo, kSparse };

// The defaults let a case give just a name and its content. CreateFiles applies mode to kRegular
// and sparse_size to kSparse, and ignores them for the other kinds.
struct FileSpec {
  std::string name;
  std::string content;
  FileKind kind = kRegular;
  mode_t mode = 0644;
  uint64_t sparse_size = 0;  // kSparse: its length, without a byte written
};

FileSpec Dir(const std::string& name) {
  return {name, "", kDirectory};
}

// One run: the directory to set up, the limits to run under and the results to expect. The
// defaults stand for a run without limits that exits with 0 and prints nothing, so a case sets
// what differs from that.
struct Case {
  std::string title;
  std::vector<FileSpec> files;
  mode_t dir_mode = 0;  // the run directory's mode when not 0
  bool unprivileged = false;
  // Becomes the child's RLIMIT_FSIZE, the size in bytes beyond which it cannot grow a file; 0 sets
  // no limit.
  uint64_t file_size_limit = 0;
  int exit_status = 0;
  // Standard output and standard error together, in the order written, since the child has both on
  // one pipe.
  std::string console;
  // Expected content; no value: the file must not have been created.
  std::optional<std::string> head;
  std::optional<std::string> body;
  // An empty string expects a log that ends with its rule; no value expects that there is no log.
  std::optional<std::string> log_after_rule;  // the log after its time line and rule
};

// Names the case in failure reports instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.title;
}

// One packed file as the image must hold it.
struct Packed {
  // The name as stored in the entry, already cut before its last dot.
  std::string name;
  std::string content;
};

// Shifts the bytes out lowest first, so the result does not depend on the byte order of the
// machine: 41 gives 29 00 00 00 in hex.
std::string Le32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// The length is passed because the text contains NULs, where a string built from the bare pointer
// would end: 27 characters, a NUL, 4 characters and a NUL make 33.
const std::string kPreambleStart("QZT Semiconductor Co., Ltd.\0HTML\0", 33);

// The first 41 bytes of a head whose run stopped early: eight "0" characters stand where a
// finished head has its two 4-byte numbers.
std::string Placeholder() {
  return kPreambleStart + "00000000";
}

// Computes the expected head from the contents alone: 41 bytes of preamble, then 32 bytes for each
// file. Offsets chain with one extra byte for the NUL, so contents of 5 and 3 bytes get the
// offsets 0 and 6 and a content size of 10.
std::string HeadOf(const std::vector<Packed>& packed) {
  std::string entries;
  uint32_t offset = 0;
  uint32_t content_size = 0;
  for (const Packed& file : packed) {
    const uint32_t size = static_cast<uint32_t>(file.content.size());
    // The name is filled up with NULs to 20 bytes, so it must not be longer than that, or the
    // unsigned count would wrap round. The closing four bytes are the two 16-bit flags, both 1.
    entries += file.name + std::string(20 - file.name.size(), '\0') + Le32(size) + Le32(offset) +
               std::string("\x01\x00\x01\x00", 4);
    offset += size + 1;
    content_size += size + 1;
  }
  // The first number is the length of the whole head, the second that of the content area; without
  // files they are 41 and 0.
  return kPreambleStart + Le32(static_cast<uint32_t>(41 + entries.size())) + Le32(content_size) +
         entries;
}

// Joins the contents in entry order, each closed by a NUL, so an empty copy still takes up one
// byte.
std::string BodyOf(const std::vector<Packed>& packed) {
  std::string body;
  for (const Packed& file : packed)
    body += file.content + std::string(1, '\0');
  return body;
}

// The low byte of i * 31 repeats after 256 bytes; mixing in i >> 8 makes each run of 256 bytes
// differ from the next. Byte 0 is 0, for example, and byte 256 is 1.
std::string Pattern(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i)
    bytes.push_back(static_cast<char>((i * 31) ^ (i >> 8)));
  return bytes;
}

// EFBIG is the error of a write past the file size limit when SIGXFSZ is ignored, which is how the
// harness starts a limited child.
std::string WriteFailure(const std::string& file) {
  return "Write file " + file + " fail! (" + strerror(EFBIG) + ")\n";
}

// Runs that exit with 0 and leave all three outputs. The expected console text is spelled out,
// while the images come from HeadOf and BodyOf.
std::vector<Case> MainPathCases() {
  std::vector<Case> cases;
  {
    Case c;
    c.title = "EmptyDirectoryGivesEmptyImage";
    c.head = HeadOf({});
    // An empty string is still a value: the body must exist and hold nothing.
    c.body = "";
    c.log_after_rule = "";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "PageAloneLeavesTheLineOpen";
    c.files = {{"index.html", "<html></html>"}};
    // A page by itself gets the start of a line and no line end, so the text for a following name
    // would continue on the same line.
    c.console = "Check file index.html...";
    c.head = HeadOf({});
    c.body = "";
    c.log_after_rule = "";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "PageAndItsCopy";
    // The copy is created first, yet the page is expected first: "index.html" is the beginning of
    // "index.html.z" and therefore sorts before it.
    c.files = {{"index.html.z", "0123456789ab"}, {"index.html", "<html></html>"}};
    c.console = "Check file index.html...Check file index.html.z...compression file.\n";
    c.head = HeadOf({{"index.html", "0123456789ab"}});
    c.body = std::string("0123456789ab\0", 13);
    c.log_after_rule = "index.html - compression file 12.\r\n";
    cases.push_back(c);
  }
  {
    // Sorted byte-wise, capitals first; directories and names without a dot
    // print nothing; the type follows the first dot and is matched case-blind
    // by prefix; the entry is cut at the last dot, the log line at the second.
    Case c;
    c.title = "NamesTypesAndOrder";
    // The directory pages.htm.gz bears the name of a copy, so it would show up in the console text
    // and the image if names were looked at before kinds.
    c.files = {{"x.html.min.gz", "minified"},
               {"readme.txt.z", "text"},
               {"makefile", "all:"},
               Dir("pages.htm.gz"),
               Dir("assets"),
               {"jquery.min.js.z", "jq"},
               {"empty.css.gz", ""},
               {"b.htm.gz", "lower"},
               {"LOGO.GIF.Z", "GIF89a"},
               {"B.htm.gz", "upper"},
               {"page.htmlx.z", "prefix"}};
    c.console =
        "Check file B.htm.gz...compression file.\n"
        "Check file LOGO.GIF.Z...compression file.\n"
        "Check file b.htm.gz...compression file.\n"
        "Check file empty.css.gz...compression file.\n"
        "Check file jquery.min.js.z...Pass ... \n"
        "Check file page.htmlx.z...compression file.\n"
        "Check file readme.txt.z...Pass ... \n"
        "Check file x.html.min.gz...compression file.\n";
    const std::vector<Packed> packed = {{"B.htm", "upper"},       {"LOGO.GIF", "GIF89a"},
                                        {"b.htm", "lower"},       {"empty.css", ""},
                                        {"page.htmlx", "prefix"}, {"x.html.min", "minified"}};
    c.head = HeadOf(packed);
    c.body = BodyOf(packed);
    // The two cuts differ for x.html.min.gz: its entry is named x.html.min, while its log line
    // says x.html.
    c.log_after_rule =
        "B.htm - compression file 5.\r\n"
        "LOGO.GIF - compression file 6.\r\n"
        "b.htm - compression file 5.\r\n"
        "empty.css - compression file 0.\r\n"
        "page.htmlx - compression file 6.\r\n"
        "x.html - compression file 8.\r\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "NameLimitIs20Bytes";
    // The first name has 12 + 8 = 20 bytes and just passes; the other two have 21. The last also
    // has an unknown type, but gets the length message because the length is checked first.
    c.files = {{"abcdefghijkl.html.gz", "twenty"},
               {"abcdefghijklm.html.gz", "twenty-one"},
               {"abcdefghijklmnopq.txt", "long, unknown type"}};
    c.console =
        "Check file abcdefghijkl.html.gz...compression file.\n"
        "Check file abcdefghijklm.html.gz...file name is too long (max 20).\n"
        "Check file abcdefghijklmnopq.txt...file name is too long (max 20).\n";
    c.head = HeadOf({{"abcdefghijkl.html", "twenty"}});
    c.body = BodyOf({{"abcdefghijkl.html", "twenty"}});
    c.log_after_rule = "abcdefghijkl.html - compression file 6.\r\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "OutputsOfAnEarlierRunAreReplaced";
    // Outputs that exist before the run are listed like other files and passed for their unknown
    // type. The other cases expect no console line for outputs the run creates itself, so the
    // listing has to be taken before they are created.
    c.files = {{kHead, "old head"}, {kBody, "old body"}, {kLog, "old log"}, {"a.css.gz", "css"}};
    c.console =
        "Check file a.css.gz...compression file.\n"
        "Check file pagepak_body.tmp...Pass ... \n"
        "Check file pagepak_head.tmp...Pass ... \n"
        "Check file pagepak_log.log...Pass ... \n";
    c.head = HeadOf({{"a.css", "css"}});
    c.body = BodyOf({{"a.css", "css"}});
    c.log_after_rule = "a.css - compression file 3.\r\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "ExampleSite";
    const std::string site = EXAMPLE_SITE_DIR;
    for (const auto& file : ReadTree(site))
      c.files.push_back({file.first, file.second});
    c.console =
        "Check file index.html...Check file index.html.gz...compression file.\n"
        "Check file logo.png...Check file logo.png.gz...compression file.\n"
        "Check file setup.htm...Check file setup.htm.gz...compression file.\n"
        "Check file site.ref...Pass ... \n"
        "Check file status.js...Check file status.js.gz...compression file.\n"
        "Check file style.css...Check file style.css.gz...compression file.\n";
    std::vector<Packed> packed;
    std::string log;
    // These pages stand in sorted order, the order expected of the entries. Sizes are read from
    // the copies, so compressing them anew needs no change here, but adding or renaming a file of
    // the site does.
    for (const char* page : {"index.html", "logo.png", "setup.htm", "status.js", "style.css"}) {
      const std::string copy = ReadFileOrDie(site + "/" + page + ".gz");
      packed.push_back({page, copy});
      log += std::string(page) + " - compression file " + std::to_string(copy.size()) + ".\r\n";
    }
    c.head = HeadOf(packed);
    c.body = BodyOf(packed);
    c.log_after_rule = log;
    cases.push_back(c);
  }
  return cases;
}

std::vector<Case> SkippedCopyCases() {
  std::vector<Case> cases;
  {
    // Neither gets an entry, so the copy after them starts right behind a.js.
    Case c;
    c.title = "ReadOnlyCopyAndPipeAreLeftOut";
    c.unprivileged = true;
    c.files = {{"a.js.gz", "aaaaa"},
               {"b.js.gz", "bbbbbbb", kRegular, 0444},
               {"c.js.gz", "", kFifo},
               {"d.js.gz", "ddd"}};
    c.console =
        "Check file a.js.gz...compression file.\n"
        "Check file b.js.gz...PAGEPAK_AddBody(): cannot open file b.js.gz!\n"
        "compression file.\n"
        "Check file c.js.gz...PAGEPAK_AddBody(): cannot open file c.js.gz!\n"
        "compression file.\n"
        "Check file d.js.gz...compression file.\n";
    c.head = HeadOf({{"a.js", "aaaaa"}, {"d.js", "ddd"}});
    c.body = BodyOf({{"a.js", "aaaaa"}, {"d.js", "ddd"}});
    c.log_after_rule =
        "a.js - compression file 5.\r\n"
        "b.js - compression file 7.\r\n"
        "c.js - compression file 0.\r\n"
        "d.js - compression file 3.\r\n";
    cases.push_back(c);
  }
  {
    // 2^32 - 1 bytes would leave no room for the NUL in the 32-bit content size.
    Case c;
    c.title = "CopiesPast32BitsAreLeftOut";
    // These two are given their length by truncate, so the test does not have to write gigabytes;
    // the lengths are 4294967296 and 4294967295 bytes.
    c.files = {{"big.html.gz", "", kSparse, 0644, 0x100000000ull},
               {"edge.css.gz", "", kSparse, 0644, 0xFFFFFFFFull},
               {"small.js.gz", "small"}};
    c.console =
        "Check file big.html.gz...file is too large (max 4294967295 bytes).\n"
        "Check file edge.css.gz...file is too large (max 4294967295 bytes).\n"
        "Check file small.js.gz...compression file.\n";
    c.head = HeadOf({{"small.js", "small"}});
    c.body = BodyOf({{"small.js", "small"}});
    c.log_after_rule = "small.js - compression file 5.\r\n";
    cases.push_back(c);
  }
  return cases;
}

// Runs that must exit with kFailed, following the steps of a run: listing, creating head, body and
// log, then writing them. The files expected afterwards show how far the run got.
std::vector<Case> FailureCases() {
  std::vector<Case> cases;
  {
    Case c;
    c.title = "UnreadableDirectory";
    c.files = {{"index.html.gz", "x"}};
    // Write and search permission without read: files could be created, but the directory cannot
    // be listed. No head is expected, so the listing has to come first. The run is unprivileged
    // because root is not held back by these bits.
    c.dir_mode = 0300;
    c.unprivileged = true;
    c.exit_status = kFailed;
    c.console = "FileHaneld err.\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "UnwritableDirectory";
    c.files = {{"index.html.gz", "x"}};
    // Read and search permission without write: the listing works, and creating the first output
    // is what fails.
    c.dir_mode = 0500;
    c.unprivileged = true;
    c.exit_status = kFailed;
    c.console = "Create file pagepak_head.tmp fail!\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "HeadCannotBeCreated";
    // A directory with the output's name cannot be opened for writing even by root, so this case
    // needs no change of user.
    c.files = {Dir(kHead), {"index.html.gz", "x"}};
    c.exit_status = kFailed;
    c.console = "Create file pagepak_head.tmp fail!\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "BodyCannotBeCreated";
    c.files = {Dir(kBody), {"index.html.gz", "x"}};
    c.exit_status = kFailed;
    c.console = "Create file pagepak_body.tmp fail!\n";
    // The head is already created and holds its placeholder. The log has no value, since it is
    // created after the body.
    c.head = Placeholder();
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "LogCannotBeCreated";
    c.files = {Dir(kLog), {"index.html.gz", "x"}};
    c.exit_status = kFailed;
    // No "Check file" line is expected before this message: all three outputs have to be open
    // before the first name is handled.
    c.console = "Create file pagepak_log.log fail!\n";
    c.head = Placeholder();
    c.body = "";
    cases.push_back(c);
  }
  {
    // 40 empty copies: the head (41 + 40 * 32 bytes) outgrows the limit, the
    // log (92 + 40 * 28 bytes) and the body do not.
    Case c;
    c.title = "HeadWriteFails";
    // The limit lies between the 1212 bytes of the log and the 1321 bytes of the whole head.
    c.file_size_limit = 1250;
    c.exit_status = kFailed;
    std::vector<Packed> packed;
    std::string log;
    const std::string letters = "ABCDEFGHIJKLMNabcdefghijklmnopqrstuvwxyz";
    for (char letter : letters) {
      const std::string page = std::string(1, letter) + ".js";
      c.files.push_back({page + ".z", ""});
      c.console += "Check file " + page + ".z...compression file.\n";
      packed.push_back({page, ""});
      log += page + " - compression file 0.\r\n";
    }
    c.console += WriteFailure(kHead);
    // The start is still the placeholder, because the real sizes are filled in after the entries.
    // The remaining 1209 bytes hold 37 whole entries and 25 bytes of the next one.
    c.head = Placeholder() + HeadOf(packed).substr(41, 1250 - 41);
    c.body = BodyOf(packed);
    c.log_after_rule = log;
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "BodyWriteFails";
    c.file_size_limit = 50000;
    c.exit_status = kFailed;
    // The names sort with the failing copy first, so a run that went on after the failure would
    // betray itself by a console line for late.css.gz.
    c.files = {{"big.html.gz", Pattern(100000)}, {"late.css.gz", "never reached"}};
    c.console = "Check file big.html.gz..." + WriteFailure(kBody);
    c.head = Placeholder();
    // Each byte of Pattern depends on its index alone, so this equals the first half of the copy.
    c.body = Pattern(50000);
    c.log_after_rule = "";
    cases.push_back(c);
  }
  {
    // The head and body are complete; the log's only line is cut at the limit.
    Case c;
    c.title = "LogWriteFails";
    // The log has 92 bytes up to the end of its rule, which leaves room for the first 8 of its
    // entry line, "abcdefgh". The head, at 41 + 32 = 73 bytes, fits.
    c.file_size_limit = 100;
    c.exit_status = kFailed;
    c.files = {{"abcdefghijklmn.js.z", ""}};
    c.console = "Check file abcdefghijklmn.js.z...compression file.\n" + WriteFailure(kLog);
    c.head = HeadOf({{"abcdefghijklmn.js", ""}});
    c.body = std::string(1, '\0');
    c.log_after_rule = "abcdefgh";
    cases.push_back(c);
  }
  return cases;
}

// Checks the form of the 24-character time text and that it lies between
// before and after, in local time.
void ExpectTimeBetween(const std::string& text, time_t before, time_t after) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  ASSERT_EQ(text.size(), 24u);
  // A "0" stands for a digit, and spaces and colons for themselves; the letters are checked by the
  // two searches below. A one-digit day must thus be padded with a zero, not a space.
  const std::string form = "www mmm 00 00:00:00 0000";
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '0') {
      ASSERT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
    } else if (form[i] == ' ' || form[i] == ':') {
      ASSERT_EQ(text[i], form[i]) << text;
    }
  }
  // Stays -1 when no name matches, which the assertions below turn into a failure before the value
  // is used.
  int weekday = -1;
  for (int i = 0; i < 7; ++i) {
    if (text.compare(0, 3, kDays[i]) == 0)
      weekday = i;
  }
  int month = -1;
  for (int i = 0; i < 12; ++i) {
    if (text.compare(4, 3, kMonths[i]) == 0)
      month = i;
  }
  ASSERT_GE(weekday, 0) << text;
  ASSERT_GE(month, 0) << text;
  struct tm fields;
  memset(&fields, 0, sizeof fields);
  fields.tm_mon = month;
  // The positions follow form: day at 8, hour at 11, minute at 14, second at 17 and year at 20.
  // The digits were checked above, so stoi has a number to read.
  fields.tm_mday = std::stoi(text.substr(8, 2));
  fields.tm_hour = std::stoi(text.substr(11, 2));
  fields.tm_min = std::stoi(text.substr(14, 2));
  fields.tm_sec = std::stoi(text.substr(17, 2));
  fields.tm_year = std::stoi(text.substr(20, 4)) - 1900;
  // A negative value lets mktime work out whether daylight saving time applies.
  fields.tm_isdst = -1;
  const time_t stamp = mktime(&fields);
  // mktime computes tm_wday from the date itself, so this compares the printed weekday with the
  // real one.
  EXPECT_EQ(fields.tm_wday, weekday) << text;
  // Both bounds are inclusive because the times are whole seconds: a quick run has the same value
  // for all three.
  EXPECT_LE(before, stamp) << text;
  EXPECT_LE(stamp, after) << text;
}

// Compares the log piece by piece, since its time cannot be known beforehand. The opening has 18
// bytes, so the rule starts at 18 + 24 + 2 = 44 and the entries at 92.
void ExpectLog(const std::string& log, const std::string& after_rule, time_t before, time_t after) {
  const std::string opening = "Created time\r\n\t - ";
  const std::string rule = std::string(46, '=') + "\r\n";
  const size_t rule_at = opening.size() + 24 + 2;
  // Has to come before the cuts below: substr throws when its start lies past the end of the
  // string.
  ASSERT_GE(log.size(), rule_at + rule.size()) << log;
  EXPECT_EQ(log.substr(0, opening.size()), opening);
  ExpectTimeBetween(log.substr(opening.size(), 24), before, after);
  EXPECT_EQ(log.substr(opening.size() + 24, 2), "\r\n");
  EXPECT_EQ(log.substr(rule_at, rule.size()), rule);
  EXPECT_EQ(log.substr(rule_at + rule.size()), after_rule);
}

// Returns a set because readdir promises no order; names that are missing or extra then show up in
// one comparison.
std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == NULL) {
    ADD_FAILURE() << "cannot list " << dir;
    return names;
  }
  while (struct dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.insert(name);
  }
  closedir(listing);
  return names;
}

// Runs the program once for each Case, in the fresh directory that ScratchDirTest provides as
// dir_.
class PagepakRun : public ScratchDirTest, public ::testing::WithParamInterface<Case> {
 protected:
  void CreateFiles(const Case& c) {
    for (const FileSpec& file : c.files) {
      const std::string path = Path(file.name);
      switch (file.kind) {
        case kRegular:
          Write(file.name, file.content);
          // Sets the mode explicitly, so that the umask of the test process has no say in it.
          ASSERT_EQ(chmod(path.c_str(), file.mode), 0) << path;
          break;
        case kDirectory:
          ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
          break;
        case kFifo:
          ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
          break;
        case kSparse:
          Write(file.name, "");
          // Extends the empty file to the wanted length without writing its data.
          ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(file.sparse_size)), 0) << path;
          break;
      }
    }
    // Done last: with a mode such as 0500, a test that is not run as root could no longer create
    // the files.
    if (c.dir_mode != 0) {
      ASSERT_EQ(chmod(dir_.c_str(), c.dir_mode), 0);
    }
  }

  void ExpectOutput(const char* name, const std::optional<std::string>& expected) {
    if (!expected.has_value()) {
      struct stat info;
      // A directory of this name is accepted, because the cases in which an output cannot be
      // created put one there themselves.
      EXPECT_FALSE(lstat(Path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
          << name << " was created";
      return;
    }
    EXPECT_EQ(Read(name), *expected) << name;
  }
};

TEST_P(PagepakRun, LeavesExactlyTheExpectedFiles) {
  const Case& c = GetParam();
  CreateFiles(c);
  RunOptions options;
  options.unprivileged = c.unprivileged;
  options.file_size_limit = c.file_size_limit;
  // Taken right around the run, these two times enclose the one the program writes into its log.
  const time_t before = time(NULL);
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_, options);
  const time_t after = time(NULL);
  // Gives back the permissions the case took away; without them the checks below could not list
  // the directory or open its files.
  if (c.dir_mode != 0) {
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  }

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.output, c.console);

  ExpectOutput(kHead, c.head);
  ExpectOutput(kBody, c.body);
  // An expected log goes through ExpectLog because of its time; a missing one is checked like the
  // other outputs.
  if (c.log_after_rule.has_value()) {
    ExpectLog(Read(kLog), *c.log_after_rule, before, after);
  } else {
    ExpectOutput(kLog, c.log_after_rule);
  }

  // Inputs are only read, and nothing else appears.
  std::set<std::string> expected_names;
  for (const FileSpec& file : c.files) {
    expected_names.insert(file.name);
    // Old outputs are meant to be overwritten, so their former content is not compared.
    const bool replaced = file.name == kHead || file.name == kBody || file.name == kLog;
    if (file.kind == kRegular && !replaced) {
      EXPECT_EQ(Read(file.name), file.content) << file.name;
    }
  }
  // Names that were there as inputs already, such as outputs of an earlier run, stay single in the
  // set.
  if (c.head.has_value())
    expected_names.insert(kHead);
  if (c.body.has_value())
    expected_names.insert(kBody);
  if (c.log_after_rule.has_value())
    expected_names.insert(kLog);
  EXPECT_EQ(NamesIn(dir_), expected_names);
}

// gtest takes letters, digits and underscores in this name and wants it unique within a suite, so
// titles must keep to that.
std::string CaseTitle(const ::testing::TestParamInfo<Case>& info) {
  return info.param.title;
}

// Test names are put together from these parts, as in
// MainPath/PagepakRun.LeavesExactlyTheExpectedFiles/ExampleSite, which lets a filter pick a group
// or a single case.
INSTANTIATE_TEST_SUITE_P(MainPath, PagepakRun, ::testing::ValuesIn(MainPathCases()), CaseTitle);
INSTANTIATE_TEST_SUITE_P(SkippedCopies, PagepakRun, ::testing::ValuesIn(SkippedCopyCases()),
                         CaseTitle);
INSTANTIATE_TEST_SUITE_P(Failures, PagepakRun, ::testing::ValuesIn(FailureCases()), CaseTitle);

}  // namespace
