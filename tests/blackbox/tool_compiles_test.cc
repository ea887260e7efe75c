// C that compiles: a list whose output the firmware's compilers would reject
// or miscount fails its records in tool, each with its reason; every list tool
// passes gives C files and an hp_file.h that compile warning-free, pedantic,
// on the host with char signed and unsigned, and link with bcc for the 16-bit
// target.  A refused record keeps its image entry, its #include and its row,
// so that a build that goes on after the failure fails to compile instead of
// losing the page in silence; a page of the image only ("-" for both its C
// file and its array) has its entry alone.
#include <algorithm>
#include <string>
#include <vector>

#include "case_table.h"
#include "firmware_driver.h"
#include "sample_bytes.h"
#include "tool_suite.h"

namespace {

struct CompileCase : TableCase {
  std::vector<Record> records;  // over pages p0.bin .. of the sizes below
  std::vector<size_t> page_sizes;
  int exit_status;
  std::string console;                         // after the banner
  std::set<std::string> refused_c_files = {};  // no C file; entry and row kept
  std::vector<size_t> skipped = {};            // records skipped whole
};

class CThatCompiles : public ToolTest, public ::testing::WithParamInterface<CompileCase> {};

TEST_P(CThatCompiles, OrTheRecordFails) {
  const CompileCase& c = GetParam();
  Tree inputs;
  for (size_t i = 0; i < c.page_sizes.size(); ++i)
    inputs["p" + std::to_string(i) + ".bin"] = Pattern(c.page_sizes[i], static_cast<unsigned>(i));
  inputs["pages.ref"] = ListOf(c.records);
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));
  std::vector<Record> kept;
  for (size_t i = 0; i < c.records.size(); ++i) {
    if (std::find(c.skipped.begin(), c.skipped.end(), i) == c.skipped.end())
      kept.push_back(c.records[i]);
  }
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, kept, c.refused_c_files));
  EXPECT_TRUE(IsSoundImage(Read("hp_merge"), ImageFilesOf(inputs, kept)));
  if (c.exit_status != 0)
    return;
  size_t largest = 0;
  for (size_t size : c.page_sizes)
    largest = size > largest ? size : largest;
  ExpectFirmwareDriverBuilds(dir_, largest);
}

std::string Refused(const std::string& reason, unsigned failed, unsigned read) {
  return "<ERROR> " + reason + "!!!\n" + RecordsFailed(failed, read);
}

const Record kA = {"a.htm", "p0.bin", "1", "1", "a.c", "a_htm"};

Record Page(const std::string& page, const std::string& file, const std::string& c_file,
            const std::string& array) {
  return {page, file, "1", "1", c_file, array};
}

std::vector<CompileCase> CompileCases() {
  const std::string kNotAnIdentifier =
      " is not a C identifier (a letter or _, then letters, digits and _)";
  return {
      // Names at the edges of what the compilers take, and every byte value.
      {"NamesTheCompilersTake",
       {kA, Page("b.htm", "p1.bin", "b.c", "_b"), Page("caf\xc3\xa9/x", "p1.bin", "c.c", "Far9"),
        Page("d.htm", "p1.bin", "d.c", "___far"), Page("e.htm", "p1.bin", "e.c", "NULL_htm")},
       {300, 256},
       0,
       kTranslateOk},
      {"LargestPageAFarArrayHolds", {kA}, {65535}, 0, kTranslateOk},
      // Fails: its macro once held 1, the low 16 bits of 65,537.
      {"PageLargerThanAFarArrayHolds",
       {kA, Page("b.htm", "p1.bin", "b.c", "b_htm")},
       {300, 65537},
       1,
       Refused("page b.htm (source p1.bin) is 65537 bytes; a far array holds at most 65535", 1, 2),
       {"b.c"}},
      // Pages of the image only: no C file, no #include, no row, whatever
      // their size or page name; once written as a C file named "-".
      {"PagesOfTheImageOnly",
       {Page("big.htm", "p0.bin", "-", "-"), Page("a.htm", "p1.bin", "a.c", "a_htm"),
        Page("a\"*/b", "p1.bin", "-", "-")},
       {70000, 100},
       0,
       kTranslateOk},
      {"OnlyTheCFileADash",
       {kA, Page("b.htm", "p1.bin", "-", "b_htm")},
       {10, 10},
       1,
       Refused("reference record 2 (b.htm) skipped: its C file name is - but its array name is "
               "not, and a page of the image only has - for both",
               1, 2),
       {},
       {1}},
      {"OnlyTheArrayADash",
       {kA, Page("b.htm", "p1.bin", "b.c", "-")},
       {10, 10},
       1,
       Refused("reference record 2 (b.htm) skipped: its array name is - but its C file name is "
               "not, and a page of the image only has - for both",
               1, 2),
       {},
       {1}},
      // Names the compilers refuse, which once passed: "invalid suffix on
      // integer constant", a keyword, NULL's own name, the 16-bit keyword.
      {"ArrayNameStartsWithADigit",
       {Page("404.html", "p0.bin", "404.c", "404_html")},
       {10},
       1,
       Refused("page 404.html: array name 404_html" + kNotAnIdentifier, 1, 1),
       {"404.c"}},
      {"ArrayNameWithAHyphen",
       {Page("a-b.htm", "p0.bin", "ab.c", "a-b")},
       {10},
       1,
       Refused("page a-b.htm: array name a-b" + kNotAnIdentifier, 1, 1),
       {"ab.c"}},
      {"ArrayNameIsAKeyword",
       {Page("int.htm", "p0.bin", "int.c", "int")},
       {10},
       1,
       Refused("page int.htm: array name int is a keyword of C", 1, 1),
       {"int.c"}},
      {"ArrayNameIsNull",
       {Page("null.htm", "p0.bin", "null.c", "NULL")},
       {10},
       1,
       Refused("page null.htm: array name NULL is a name hp_file.h itself uses", 1, 1),
       {"null.c"}},
      {"ArrayNameIsTheTable",
       {Page("t.htm", "p0.bin", "t.c", "HTTPS_FileIndex")},
       {10},
       1,
       Refused("page t.htm: array name HTTPS_FileIndex is a name hp_file.h itself uses", 1, 1),
       {"t.c"}},
      {"ArrayNameIsAFarKeyword",
       {Page("far.htm", "p0.bin", "far.c", "__far")},
       {10},
       1,
       Refused("page far.htm: array name __far is a keyword of the 16-bit compilers", 1, 1),
       {"far.c"}},
      {"ArrayNameIsAnInterruptKeyword",
       {Page("i.htm", "p0.bin", "i.c", "_interrupt")},
       {10},
       1,
       Refused("page i.htm: array name _interrupt is a keyword of the 16-bit compilers", 1, 1),
       {"i.c"}},
      // Names that would break hp_file.h's strings or a banner comment.
      {"PageNameHoldsAQuote",
       {Page("a\"b", "p0.bin", "q.c", "q_htm")},
       {10},
       1,
       Refused("page a\"b: the page name holds '\"', which would end its string in hp_file.h", 1,
               1),
       {"q.c"}},
      {"PageNameHoldsABackslash",
       {Page("a\\b", "p0.bin", "q.c", "q_htm")},
       {10},
       1,
       Refused("page a\\b: the page name holds '\\', which would start an escape in its string in "
               "hp_file.h",
               1, 1),
       {"q.c"}},
      {"PageNameHoldsAControlByte",
       {Page("a\x01", "p0.bin", "q.c", "q_htm")},
       {10},
       1,
       Refused("page a\x01: the page name holds control byte 0x01, which its string in hp_file.h "
               "and the banner of its C file cannot hold",
               1, 1),
       {"q.c"}},
      {"PageNameEndsAComment",
       {Page("a*/b", "p0.bin", "q.c", "q_htm")},
       {10},
       1,
       Refused("page a*/b: the page name holds */, which would end the banner comment of its C "
               "file",
               1, 1),
       {"q.c"}},
      {"CFileNameHoldsAQuote",
       {Page("q.htm", "p0.bin", "q\".c", "q_htm")},
       {10},
       1,
       Refused("page q.htm: C file name q\".c holds '\"', which would end its #include in "
               "hp_file.h",
               1, 1),
       {"q\".c"}},
      {"CFileNameEndsAComment",
       {Page("q.htm", "p0.bin", "q*/.c", "q_htm")},
       {10},
       1,
       Refused("page q.htm: C file name q*/.c holds */, which would end the banner comment of "
               "the C file",
               1, 1),
       {"q*/.c"}},
      // Two records that define one symbol or write one file: the later
      // fails, naming the earlier; the earlier's C file stays.
      {"SameArrayName",
       {kA, Page("b.htm", "p1.bin", "b.c", "a_htm")},
       {10, 20},
       1,
       Refused("page b.htm: array name a_htm is also the array name of record 1", 1, 2),
       {"b.c"}},
      {"ArrayNamesThatDifferInCase",
       {kA, Page("b.htm", "p1.bin", "b.c", "A_HTM")},
       {10, 20},
       1,
       Refused("page b.htm: length macro A_HTM_LEN of array name A_HTM is also that of record 1", 1,
               2),
       {"b.c"}},
      {"ArrayNameIsAnEarlierLengthMacro",
       {kA, Page("b.htm", "p1.bin", "b.c", "A_HTM_LEN")},
       {10, 20},
       1,
       Refused("page b.htm: array name A_HTM_LEN is the length macro of record 1", 1, 2),
       {"b.c"}},
      {"SameCFile",
       {kA, Page("b.htm", "p1.bin", "a.c", "b_htm")},
       {10, 20},
       1,
       Refused("page b.htm: C file a.c is the same file as the C file a.c of record 1", 1, 2)},
      {"SameCFileSpelledOtherwise",
       {kA, Page("b.htm", "p1.bin", "./a.c", "b_htm")},
       {10, 20},
       1,
       Refused("page b.htm: C file ./a.c is the same file as the C file a.c of record 1", 1, 2),
       {"./a.c"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Records, CThatCompiles, ::testing::ValuesIn(CompileCases()),
                         CaseTitle<CompileCase>);

}  // namespace
