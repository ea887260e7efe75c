// pageimg lint, run as built: every diagnostic on a small list, with its line
// and column, and tool running cleanly over every list lint passes.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// Lint is run here as a finished program on small lists, and its whole output and exit status are
// compared with a table. A row gives the files, the list and the expected messages; the
// parameterized test lays them out in one directory, runs lint there and builds the expected text
// from the row. When lint reports no error, the tool that consumes the list runs in the same
// directory and has to succeed too, so a row also holds the two programs to one verdict. A last
// test covers the example site and the JSON form.
class PageimgLintTest : public PageimgTest {};

// Rows of the table fill this by position, with the title of the base first, in its own braces. A
// new member therefore belongs at the end, or the values behind it in the rows shift to the wrong
// member.
struct LintCase : TableCase {
  // A key is a plain file name, or one directory and a file name, as in a.gz/x. The text given for
  // a key with a slash is not used: that file is written empty, since it is there to make its
  // directory exist.
  std::map<std::string, std::string> files;  // beside the list, l.ref
  std::string list;
  // Given without the name of the list, which the test puts in front: "1:7: error: ..." becomes
  // "l.ref:1:7: error: ...". Their order counts, because the output is compared as one string.
  std::vector<std::string> diagnostics;  // the lines before the count
  // The closing line without its "l.ref: " and its newline. Singular and plural are part of the
  // comparison, as in "1 record, 0 errors, 1 warning".
  const char* count;
  // A name here has two effects: the file gets mode 0444, and lint runs unprivileged. The mode
  // alone would show nothing under root, whom permission bits do not keep from writing. The list
  // itself may be named too, as l.ref.
  std::vector<std::string> read_only;  // files the run, as an unprivileged user, may not write
  // A row without such a file gives "" and not NULL, because the test reads the first character
  // without asking.
  const char* sparse;                  // a file of 2^32 - 1 bytes that takes no room, or ""
};

const char kRecordA[] = "a.htm a.gz 1 1 a.c a_htm\n";

class Diagnostic : public PageimgLintTest, public ::testing::WithParamInterface<LintCase> {};

// The files have to be complete before permissions are taken away, and both before lint runs. The
// expected text comes from the row alone, but whether the tool runs afterwards depends on what
// lint really printed.
TEST_P(Diagnostic, StandsAtItsLineAndColumn) {
  const LintCase& test_case = GetParam();
  const std::string dir = "case";
  WriteIn(dir, "l.ref", test_case.list);
  for (const auto& file : test_case.files) {
    // The key is split at its first slash: a.gz/x becomes the file x in case/a.gz. That is how a
    // row puts a directory where the list names a source or a C file.
    const size_t slash = file.first.find('/');
    if (slash == std::string::npos) {
      WriteIn(dir, file.first, file.second);
    } else {
      WriteIn(dir + "/" + file.first.substr(0, slash), file.first.substr(slash + 1), "");
    }
  }
  if (*test_case.sparse != '\0') {
    // truncate does not create a file, so an empty one has to exist before it can be grown. The
    // grown part is a hole that reads as zeros.
    Write(dir + "/" + test_case.sparse, "");
    // 0xFFFFFFFF is 4294967295, the size the message about big.bin quotes. A file system that
    // refuses the size ends the test here, before lint could report something else.
    ASSERT_EQ(truncate(Path(dir + "/" + test_case.sparse).c_str(), 0xFFFFFFFFll), 0);
  }
  RunOptions options;
  for (const std::string& name : test_case.read_only) {
    // Mode 0444 takes write permission from the owner as well. This has to follow the writes
    // above, which would otherwise meet a file that is already read-only.
    ASSERT_EQ(chmod(Path(dir + "/" + name).c_str(), 0444), 0);
    options.unprivileged = true;
  }
  std::string expected;
  // A diagnostic that starts with "error:" has no position and gets "l.ref: " with a blank; one
  // that starts with its line and column gets "l.ref:" without, giving "l.ref:2:16: error: ...".
  for (const std::string& line : test_case.diagnostics)
    expected += (line.compare(0, 6, "error:") == 0 ? "l.ref: " : "l.ref:") + line + "\n";
  expected += std::string("l.ref: ") + test_case.count + "\n";
  // Lint is given the bare name l.ref together with the directory, so the messages start with
  // l.ref and not with a path.
  RunResult run = Pageimg({"lint", "l.ref"}, dir, options);
  EXPECT_EQ(run.output, ConsoleText(expected));
  // The colons and blanks around the word keep the closing line from matching: "1 record, 1 error,
  // 0 warnings" does not hold ": error: ". Warnings leave a list clean, so a row with warnings
  // alone expects exit status 0 and goes on to the tool.
  const bool clean = run.output.find(": error: ") == std::string::npos;
  EXPECT_EQ(run.exit_status, clean ? 0 : 1);
  if (clean) {
    // What lint passes, tool runs without a failed record.
    RunResult tool = Tool({"l.ref"}, dir);
    // Exit status and output are both checked, so an <ERROR> line fails the test even when the
    // tool ends with 0. The output is printed on failure because it names the record.
    EXPECT_EQ(tool.exit_status, 0);
    EXPECT_EQ(tool.output.find("<ERROR>"), std::string::npos) << tool.output;
  }
}

// One source of a single byte is enough for rows that are about the list and not about sizes.
// Several records may read the same source, as the rows on array names do.
const std::map<std::string, std::string> kA = {{"a.gz", "A"}};
// A second source for rows with two records, so that what they share is the name the row is about
// and not the source.
const std::map<std::string, std::string> kAB = {{"a.gz", "A"}, {"b.gz", "B"}};

INSTANTIATE_TEST_SUITE_P(
    PageimgLint, Diagnostic,
    ::testing::ValuesIn(std::vector<LintCase>{
        {{"ACleanList"}, kA, kRecordA, {}, "1 record, 0 errors, 0 warnings", {}, ""},
        {{"APageNameTooLong"},
         kA,
         "abcdefghijklmnopqrst a.gz 1 1 a.c a_htm\n",
         {"1:1: error: reference record 1 (abcdefghijklmnopqrs) skipped: its page name is longer "
          "than 19 characters"},
         "1 record, 1 error, 0 warnings",
         {},
         ""},
        {{"ASourceNameTooLong"},
         kA,
         "a.htm " + std::string(100, 's') + " 1 1 a.c a_htm\n",
         {"1:7: error: reference record 1 (a.htm) skipped: its read file name is longer than 99 "
          "characters"},
         "1 record, 1 error, 0 warnings",
         {},
         ""},
        {{"FlagsCFileAndArrayNameTooLong"},
         kA,
         "a.htm a.gz 1234567890 1 c_file_name_of_20_.c " + std::string(50, 'x') + "\n",
         {"1:12: error: reference record 1 (a.htm) skipped: its compress flag is longer than 9 "
          "characters",
          "1:25: error: reference record 1 (a.htm) skipped: its C file name is longer than 19 "
          "characters",
          "1:46: error: reference record 1 (a.htm) skipped: its array name is longer than 49 "
          "characters"},
         "1 record, 3 errors, 0 warnings",
         {},
         ""},
        // Lines end at CR LF, LF and a lone CR alike.
        {{"TheLastRecordCutShort"},
         kAB,
         "a.htm a.gz 1 1 a.c a_htm\r\n\r  b.htm b.gz 1\n",
         {"3:3: error: reference record 2 (b.htm) skipped: the list ends after its 3rd word"},
         "2 records, 1 error, 0 warnings",
         {},
         ""},
        {{"AMissingSource"},
         {},
         kRecordA,
         {"1:7: error: source 'a.gz' does not exist"},
         "1 record, 1 error, 0 warnings",
         {},
         ""},
        {{"ASourceThatIsADirectory"},
         {{"a.gz/x", ""}},
         kRecordA,
         {"1:7: error: source 'a.gz' is not a regular file"},
         "1 record, 1 error, 0 warnings",
         {},
         ""},
        // tool reads a read-only source (it once failed like a missing one).
        {{"AReadOnlySource"},
         {{"a.gz", "A"}},
         kRecordA,
         {},
         "1 record, 0 errors, 0 warnings",
         {"a.gz"},
         ""},
        {{"ASourceOfToolsOwnFiles"},
         {{"hp_file.h", "old"}},
         "a.htm hp_file.h 1 1 a.c a_htm\n",
         {"1:7: error: source hp_file.h is one of the tool's own files"},
         "1 record, 1 error, 0 warnings",
         {},
         ""},
        {{"ASourcePastTheImages32BitFields"},
         {{"a.gz", "A"}},
         "big.htm big.bin 1 1 big.c big\n" + std::string(kRecordA),
         {"1:9: error: source 'big.bin' (4294967295 bytes) does not fit the image's 32-bit fields "
          "behind the files before it"},
         "2 records, 1 error, 0 warnings",
         {},
         "big.bin"},
        {{"TwoRecordsWithOneCFile"},
         kAB,
         std::string(kRecordA) + "b.htm b.gz 1 1 ./a.c b_htm\n",
         {"2:16: error: page b.htm: C file ./a.c is the same file as the C file a.c of record 1"},
         "2 records, 1 error, 0 warnings",
         {},
         ""},
        {{"TwoRecordsWithOneArrayNameOrOneLengthMacro"},
         kAB,
         std::string(kRecordA) + "b.htm b.gz 1 1 b.c a_htm\nc.htm b.gz 1 1 c.c A_HTM\n",
         {"2:20: error: page b.htm: array name a_htm is also the array name of record 1",
          "3:20: error: page c.htm: length macro A_HTM_LEN of array name A_HTM is also that of "
          "record 1"},
         "3 records, 2 errors, 0 warnings",
         {},
         ""},
        {{"ArrayNamesCDoesNotTake"},
         kA,
         "a.htm a.gz 1 1 a.c 1st\nb.htm a.gz 1 1 b.c a-b\nc.htm a.gz 1 1 c.c int\n"
         "d.htm a.gz 1 1 d.c HTTPS_FileIndex\n",
         {"1:20: error: page a.htm: array name 1st is not a C identifier (a letter or _, then "
          "letters, digits and _)",
          "2:20: error: page b.htm: array name a-b is not a C identifier (a letter or _, then "
          "letters, digits and _)",
          "3:20: error: page c.htm: array name int is a keyword of C",
          "4:20: error: page d.htm: array name HTTPS_FileIndex is a name hp_file.h itself uses"},
         "4 records, 4 errors, 0 warnings",
         {},
         ""},
        {{"PageNamesHpFileHCannotQuote"},
         kA,
         "a\"b a.gz 1 1 a.c a_htm\nc\\d a.gz 1 1 c.c c_htm\ne\x01 a.gz 1 1 e.c e_htm\n",
         {"1:1: error: page a\"b: the page name holds '\"', which would end its string in "
          "hp_file.h",
          "2:1: error: page c\\d: the page name holds '\\', which would start an escape in its "
          "string in hp_file.h",
          "3:1: error: page e\\x01: the page name holds control byte 0x01, which its string in "
          "hp_file.h and the banner of its C file cannot hold"},
         "3 records, 3 errors, 0 warnings",
         {},
         ""},
        {{"CFilesThatAreInputsOfTheRun"},
         kAB,
         "a.htm a.gz 1 1 l.ref a_htm\nb.htm a.gz 1 1 b.gz b_htm\nc.htm b.gz 1 1 c.c c_htm\n",
         {"1:16: error: destination l.ref would overwrite an input of this run",
          "2:16: error: destination b.gz would overwrite an input of this run"},
         "3 records, 2 errors, 0 warnings",
         {},
         ""},
        {{"CFilesOfToolsOwn"},
         kA,
         "a.htm a.gz 1 1 hp_merge a_htm\nb.htm a.gz 1 1 ./tmp_head b_htm\n",
         {"1:16: error: destination hp_merge would overwrite one of the tool's own files",
          "2:16: error: destination ./tmp_head would overwrite one of the tool's own files"},
         "2 records, 2 errors, 0 warnings",
         {},
         ""},
        {{"CFilesThatCannotBeCreated"},
         {{"a.gz", "A"}, {"old.c", "kept"}, {"dir.c/x", ""}},
         "a.htm a.gz 1 1 nodir/a.c a_htm\nb.htm a.gz 1 1 old.c b_htm\nc.htm a.gz 1 1 dir.c c_htm\n",
         {"1:16: error: C file 'nodir/a.c' cannot be created: its directory does not exist",
          "2:16: error: C file 'old.c' exists and cannot be written",
          "3:16: error: C file 'dir.c' is a directory"},
         "3 records, 3 errors, 0 warnings",
         {"old.c"},
         ""},
        // A warning: tool reads the bytes as they are (the list was once
        // refused whole, though tool rebuilds an image from such a list).
        {{"AUtf16List"},
         kA,
         std::string("\xFF\xFE"
                     "a\0.\0h\0",
                     8),
         {"1:1: warning: the list looks like UTF-16, and tool reads its bytes as they are: save it "
          "as ASCII or UTF-8 unless its names are meant to hold NULs",
          "1:1: error: reference record 1 (\xFF\xFE"
          "a) skipped: the list ends after its 1st word"},
         "1 record, 1 error, 1 warning",
         {},
         ""},
        // One NUL in a name is no UTF-16 (it was once taken for it).
        {{"ANulInANameIsNoUtf16"},
         kA,
         std::string("p\0q a.gz 1 1 a.c a_htm\n\0r a.gz 1 1 r.c r_htm\n", 44),
         {},
         "2 records, 0 errors, 0 warnings",
         {},
         ""},
        {{"AByteOrderMark"},
         kA,
         "\xEF\xBB\xBF" + std::string(kRecordA),
         {"1:1: warning: the list starts with a UTF-8 byte order mark, which tool reads as part of "
          "the first page name"},
         "1 record, 0 errors, 1 warning",
         {},
         ""},
        {{"FlagsThatAreNotPlain16BitNumbers"},
         kA,
         "a.htm a.gz yes 0x1 a.c a_htm\nb.htm a.gz 70000 -1 b.c b_htm\n",
         {"1:12: warning: compress flag 'yes' is not a plain decimal number from -32768 to 32767: "
          "tool reads it as 0",
          "1:16: warning: decompress flag '0x1' is not a plain decimal number from -32768 to "
          "32767: tool reads it as 0",
          "2:12: warning: compress flag '70000' is not a plain decimal number from -32768 to "
          "32767: tool reads it as 4464"},
         "2 records, 0 errors, 3 warnings",
         {},
         ""},
        {{"TwoRecordsWithOnePageName"},
         kAB,
         std::string(kRecordA) + "a.htm b.gz 1 1 b.c b_htm\n",
         {"2:1: warning: page name 'a.htm' is also that of the record at line 1: the server finds "
          "only the first"},
         "2 records, 0 errors, 1 warning",
         {},
         ""},
        // tool fails the record: no far array holds the page (a warning
        // once, when tool wrote the C file with the low 16 bits of its length).
        {{"ASourceOver65535Bytes"},
         {{"a.gz", std::string(65536, 'z')}},
         kRecordA,
         {"1:7: error: page a.htm (source a.gz) is 65536 bytes; a far array holds at most 65535"},
         "1 record, 1 error, 0 warnings",
         {},
         ""},
        {{"APageOfTheImageOnlyOver65535Bytes"},
         {{"a.gz", std::string(65536, 'z')}},
         "a.htm a.gz 1 1 - -\n",
         {},
         "1 record, 0 errors, 0 warnings",
         {},
         ""},
        {{"OnlyOneDash"},
         kA,
         "a.htm a.gz 1 1 - a_htm\n",
         {"1:18: error: reference record 1 (a.htm) skipped: its C file name is - but its array "
          "name is not, and a page of the image only has - for both"},
         "1 record, 1 error, 0 warnings",
         {},
         ""},
        // Names that passed lint once and then failed the compiler.
        {{"ArrayNamesTheCompilersRefuse"},
         kA,
         "a.htm a.gz 1 1 a.c NULL\nb.htm a.gz 1 1 b.c __far\nc.htm a.gz 1 1 c.c x\n"
         "d.htm a.gz 1 1 d.c X_LEN\n",
         {"1:20: error: page a.htm: array name NULL is a name hp_file.h itself uses",
          "2:20: error: page b.htm: array name __far is a keyword of the 16-bit compilers",
          "4:20: error: page d.htm: array name X_LEN is the length macro of record 3"},
         "4 records, 3 errors, 0 warnings",
         {},
         ""},
        {{"NamesThatEndABannerComment"},
         kA,
         "a*/b a.gz 1 1 a.c a_htm\nb.htm a.gz 1 1 b*/.c b_htm\n",
         {"1:1: error: page a*/b: the page name holds */, which would end the banner comment of "
          "its C file",
          "2:16: error: page b.htm: C file name b*/.c holds */, which would end the banner "
          "comment of the C file"},
         "2 records, 2 errors, 0 warnings",
         {},
         ""},
        {{"ASourceNamedLikeATemporary"},
         {{"a.c.Ab12Cd.partial", "A"}},
         "a.htm a.c.Ab12Cd.partial 1 1 a.c a_htm\n",
         {"1:7: warning: source 'a.c.Ab12Cd.partial' is named like a temporary tool writes: tool "
          "reads it, but it is easily taken for a killed run's leftover"},
         "1 record, 0 errors, 1 warning",
         {},
         ""},
        // tool takes these names; a build's dependency file cannot.
        {{"NamesNoDependencyFileCarries"},
         {{"a;b.gz", "A"}},
         "a.htm a;b.gz 1 1 a&b.c a_htm\n",
         {"1:7: warning: source 'a;b.gz': a dependency file cannot carry ';', so pageimg deps "
          "and page_tools_add_pages refuse it",
          "1:18: warning: C file 'a&b.c': a dependency file cannot carry '&', so pageimg deps and "
          "page_tools_add_pages refuse it"},
         "1 record, 0 errors, 2 warnings",
         {},
         ""},
        // tool reads a read-only list (it once refused it like a missing one).
        {{"AReadOnlyList"}, kA, kRecordA, {}, "1 record, 0 errors, 0 warnings", {"l.ref"}, ""},
    }),
    CaseTitle<LintCase>);

// Each diagnostic in the one problem shape of every command, its keys in their
// order: the list, no image entry, its line and column.
TEST_F(PageimgLintTest, TheExampleListIsCleanAndJsonCarriesEveryDiagnosticInTheOneShape) {
  // The list is first checked as it comes with the site, which shows that the problems found
  // further down belong to the added record and not to the example.
  CopySite("site");
  RunResult run = Pageimg({"lint", "site.ref"}, "site");
  EXPECT_EQ(run.output, ConsoleText("site.ref: 5 records, 0 errors, 0 warnings\n"));
  EXPECT_EQ(run.exit_status, 0);

  // tool's verdict on the record comes first, in tool's words.
  Write("site/site.ref", Read("site/site.ref") + "index.html style.css.gz yes 1 x.c int\n");
  run = Pageimg({"lint", "site.ref", "--json"}, "site");
  EXPECT_EQ(run.exit_status, 1);
  // An ordered_json keeps its keys as they were written and compares them in that order. With
  // plain json, which sorts its keys, a changed key order would go unnoticed. The diagnostics are
  // not sorted by column: the error at 35 precedes the warnings at 1 and 25.
  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"json({
    "list": "site.ref",
    "diagnostics": [
      {"severity": "error", "file": "site.ref", "entry": null, "name": null,
       "line": 6, "column": 35,
       "message": "page index.html: array name int is a keyword of C"},
      {"severity": "warning", "file": "site.ref", "entry": null, "name": null,
       "line": 6, "column": 1,
       "message": "page name 'index.html' is also that of the record at line 1: the server finds only the first"},
      {"severity": "warning", "file": "site.ref", "entry": null, "name": null,
       "line": 6, "column": 25,
       "message": "compress flag 'yes' is not a plain decimal number from -32768 to 32767: tool reads it as 0"}],
    "records": 6, "errors": 1, "warnings": 2})json");
  // Both sides are parsed, so indentation and line breaks do not matter here, while key order,
  // values and the order of the array do.
  EXPECT_EQ(nlohmann::ordered_json::parse(run.output), expected);
}

}  // namespace
