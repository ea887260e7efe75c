/*
 * Checks the plan made from a reference list: where each word stood, which records are refused and
 * with what text, and when the run as a whole is refused. A test puts the files it needs into the
 * scratch directory, calls Plan with the text of a list, and then reads plan_ directly or through
 * Refusals. Files and links must be in place before Plan is called, since the verdicts depend on
 * what the names lead to on disk. A table of cases drives one parameterised test, with each case
 * placed behind the same sound first record.
 */
#include "http/run_plan.h"

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "case_table.h"
#include "scratch_dir_test.h"

namespace {

// Works in the scratch directory, where the tool's own files and the C files
// of the lists lie, as a run finds them in its working directory.
class RunPlanTest : public ScratchDirTest {
 protected:
  // The base must go first, since EnterDir needs the scratch directory. StartRunPlan has to come
  // before the first Plan call, which frees plan_ before filling it.
  void SetUp() override {
    ScratchDirTest::SetUp();
    EnterDir();
    StartRunPlan(&plan_);
  }
  void TearDown() override {
    FreeRunPlan(&plan_);
    ScratchDirTest::TearDown();
  }

  // Writes list as l.ref and plans a run over it.
  void Plan(const std::string& list) {
    Write("l.ref", list);
    FILE* fp_ref = OpenReferenceList("l.ref");
    ASSERT_NE(fp_ref, nullptr);
    // Releases the plan of the previous call, so that one test can plan several lists in turn; on
    // the first call it is the one started in SetUp.
    FreeRunPlan(&plan_);
    ASSERT_TRUE(MakeRunPlan(fp_ref, &plan_));
    fclose(fp_ref);
  }

  // Each record's refusal, or "" for a sound one.
  std::vector<std::string> Refusals() {
    std::vector<std::string> refusals;
    for (size_t i = 0; i < plan_.record_count; ++i) {
      // The result of RecordRefusal says whether text was filled, so the buffer is read only when
      // it returns true.
      char text[kRefusalTextSize];
      refusals.push_back(RecordRefusal(plan_, i, text) ? text : "");
    }
    return refusals;
  }

  RunPlan plan_;
};

TEST_F(RunPlanTest, KeepsEveryWordWithItsLineAndColumn) {
  Plan("a b 1 1 a.c a_arr\r\n  c\td 0\n0 e.c e\rlast\n");
  ASSERT_EQ(plan_.record_count, 3u);
  const uint32_t lines[3][kRecordFieldCount] = {
      {1, 1, 1, 1, 1, 1}, {2, 2, 2, 3, 3, 3}, {4, 0, 0, 0, 0, 0}};
  // A tab takes one column like a blank: in the second line c is at 3, the tab at 4 and d at 5.
  const uint32_t columns[3][kRecordFieldCount] = {
      {1, 3, 5, 7, 9, 13}, {3, 5, 7, 1, 3, 7}, {1, 0, 0, 0, 0, 0}};
  for (size_t r = 0; r < 3; ++r) {
    for (size_t f = 0; f < kRecordFieldCount; ++f) {
      EXPECT_EQ(plan_.records[r].line[f], lines[r][f]) << "record " << r << ", word " << f;
      EXPECT_EQ(plan_.records[r].column[f], columns[r][f]) << "record " << r << ", word " << f;
    }
  }
  EXPECT_STREQ(PlannedWord(plan_, 1, kPageNameField), "c");
  EXPECT_STREQ(PlannedWord(plan_, 1, kArrayNameField), "e");
  EXPECT_EQ(plan_.records[2].kind, kSkippedRecord);

  // Every word too long is marked, and the refusal points at the first.
  Plan("a " + std::string(100, 'b') + " 1 1234567890 a.c a_arr\n");
  // too_long holds one bit for each word, at the word's field index. The 100 letters and the ten
  // digits are both over their limits, while field names just the first of the two.
  EXPECT_EQ(plan_.records[0].too_long, (1u << kSourceField) | (1u << kDecompressFlagField));
  EXPECT_EQ(plan_.records[0].field, kSourceField);
}

// One verdict a case, for the record behind a first, sound one whose words
// it may repeat.
struct VerdictCase : TableCase {
  std::string record;
  // A record can be kCompiledRecord and still be refused, so kind and verdict are checked
  // separately.
  RecordKind kind;
  RecordVerdict verdict;
  std::string refusal;
};

class RecordVerdicts : public RunPlanTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(RecordVerdicts, AreTakenBeforeAnythingIsWritten) {
  const VerdictCase& c = GetParam();
  // a.gz is a real source, so the cases that use it turn on their other words. a.c and hp_file.h
  // do not exist yet, so a clash with them has to be found without a file on disk.
  Write("a.gz", "A");
  Write("hp_merge", "an earlier image");
  Plan("a.htm a.gz 1 1 a.c a_htm\n" + c.record + "\n");
  ASSERT_EQ(plan_.record_count, 2u);
  EXPECT_EQ(Refusals(), (std::vector<std::string>{"", c.refusal}));
  EXPECT_EQ(plan_.records[1].kind, c.kind);
  EXPECT_EQ(plan_.records[1].verdict, c.verdict);
}

std::vector<VerdictCase> VerdictCases() {
  const std::string kPage = "page b.htm: ";
  return {
      {"Sound", "b.htm a.gz 1 1 b.c b_htm", kCompiledRecord, kVerdictSound, ""},
      {"ImageOnly", "b\"*/.htm a.gz 1 1 - -", kImageOnlyRecord, kVerdictSound, ""},
      {"OnlyTheCFileADash", "b.htm a.gz 1 1 - b_htm", kSkippedRecord, kVerdictInvalid,
       "reference record 2 (b.htm) skipped: its C file name is - but its array name is not, and "
       "a page of the image only has - for both"},
      {"OnlyTheArrayADash", "b.htm a.gz 1 1 b.c -", kSkippedRecord, kVerdictInvalid,
       "reference record 2 (b.htm) skipped: its array name is - but its C file name is not, and "
       "a page of the image only has - for both"},
      {"WordTooLong", "b.htm a.gz 1 1 b.c " + std::string(50, 'b'), kSkippedRecord, kVerdictInvalid,
       "reference record 2 (b.htm) skipped: its array name is longer than 49 characters"},
      {"SourceIsTheImage", "b.htm ./hp_merge 1 1 b.c b_htm", kCompiledRecord,
       kVerdictSourceIsToolFile, "source ./hp_merge is one of the tool's own files"},
      {"CFileIsASource", "b.htm a.gz 1 1 ./a.gz b_htm", kCompiledRecord, kVerdictCFileRefused,
       "destination ./a.gz would overwrite an input of this run"},
      {"CFileIsTheHeaderToBe", "b.htm a.gz 1 1 hp_file.h b_htm", kCompiledRecord,
       kVerdictCFileRefused, "destination hp_file.h would overwrite one of the tool's own files"},
      {"ArrayStartsWithADigit", "404.html a.gz 1 1 b.c 404_html", kCompiledRecord,
       kVerdictCFileRefused,
       "page 404.html: array name 404_html is not a C identifier (a letter or _, then letters, "
       "digits and _)"},
      {"ArrayIsAKeyword", "b.htm a.gz 1 1 b.c int", kCompiledRecord, kVerdictCFileRefused,
       kPage + "array name int is a keyword of C"},
      {"ArrayIsAFarKeyword", "b.htm a.gz 1 1 b.c __far", kCompiledRecord, kVerdictCFileRefused,
       kPage + "array name __far is a keyword of the 16-bit compilers"},
      {"ArrayWithThreeUnderscoresIsNoKeyword", "b.htm a.gz 1 1 b.c ___far", kCompiledRecord,
       kVerdictSound, ""},
      {"ArrayIsNull", "b.htm a.gz 1 1 b.c NULL", kCompiledRecord, kVerdictCFileRefused,
       kPage + "array name NULL is a name hp_file.h itself uses"},
      {"PageNameHoldsABackslash", "a\\b a.gz 1 1 b.c b_htm", kCompiledRecord, kVerdictCFileRefused,
       "page a\\b: the page name holds '\\', which would start an escape in its string in "
       "hp_file.h"},
      {"PageNameEndsAComment", "a*/b a.gz 1 1 b.c b_htm", kCompiledRecord, kVerdictCFileRefused,
       "page a*/b: the page name holds */, which would end the banner comment of its C file"},
      {"CFileNameHoldsAQuote", "b.htm a.gz 1 1 b\".c b_htm", kCompiledRecord, kVerdictCFileRefused,
       kPage + "C file name b\".c holds '\"', which would end its #include in hp_file.h"},
      {"CFileNameHoldsAControlByte", "b.htm a.gz 1 1 b\x01.c b_htm", kCompiledRecord,
       kVerdictCFileRefused,
       kPage + "C file name b\x01.c holds control byte 0x01, which its #include in hp_file.h "
               "cannot hold"},
      {"SameCFileSpelledOtherwise", "b.htm a.gz 1 1 ./a.c b_htm", kCompiledRecord,
       kVerdictCFileRefused, kPage + "C file ./a.c is the same file as the C file a.c of record 1"},
      {"SameArrayName", "b.htm a.gz 1 1 b.c a_htm", kCompiledRecord, kVerdictCFileRefused,
       kPage + "array name a_htm is also the array name of record 1"},
      {"SameLengthMacro", "b.htm a.gz 1 1 b.c A_HTM", kCompiledRecord, kVerdictCFileRefused,
       kPage + "length macro A_HTM_LEN of array name A_HTM is also that of record 1"},
      {"ArrayIsALengthMacro", "b.htm a.gz 1 1 b.c A_HTM_LEN", kCompiledRecord, kVerdictCFileRefused,
       kPage + "array name A_HTM_LEN is the length macro of record 1"},
  };
}

INSTANTIATE_TEST_SUITE_P(Plans, RecordVerdicts, ::testing::ValuesIn(VerdictCases()),
                         CaseTitle<VerdictCase>);

// A later record's length macro that is an earlier record's array name, and
// the earliest record named when several came before.
TEST_F(RunPlanTest, NamesTheEarliestRecordARepeatRepeats) {
  // Record 1 has array B_LEN and so macro B_LEN_LEN. In record 2, b_len gives B_LEN_LEN again; in
  // record 3, b gives B_LEN, the array of record 1. None of the three sources exists, which is no
  // refusal at this stage.
  Plan("x.htm x.gz 1 1 x.c B_LEN\ny.htm y.gz 1 1 y.c b_len\nz.htm z.gz 1 1 z.c b\n");
  EXPECT_EQ(
      Refusals(),
      (std::vector<std::string>{
          "", "page y.htm: length macro B_LEN_LEN of array name b_len is also that of record 1",
          "page z.htm: length macro B_LEN of array name b is the array name of record 1"}));
}

// One of the tool's own files that links to nothing yet is filled by the run
// itself: a source that ends there, and a C file of its name, are refused
// like the own file they are.
TEST_F(RunPlanTest, AnOwnFileLinkingToNothingYetStaysTheToolsOwn) {
  Write("a.gz", "A");
  // tmp_head is a link to zz, and zz is not there, so both names lead to the file the run would
  // create.
  ASSERT_EQ(symlink("zz", "tmp_head"), 0);
  Plan("a.htm zz 1 1 a.c a_htm\nb.htm a.gz 1 1 tmp_head b_htm\n");
  EXPECT_EQ(Refusals(), (std::vector<std::string>{
                            "source zz is one of the tool's own files",
                            "destination tmp_head would overwrite one of the tool's own files"}));
  // The planned path is the end of the link, not the word in the list.
  EXPECT_STREQ(PlannedCFilePath(plan_, 1), "zz");
}

TEST_F(RunPlanTest, AnOwnFileThatIsAnInputByAnotherNameRefusesTheRun) {
  Write("a.gz", "A");
  ASSERT_EQ(symlink("a.gz", "hp_merge"), 0);
  Plan("a.htm a.gz 1 1 a.c a_htm\n");
  char text[kRefusalTextSize];
  // The link runs from the own file to the input, so writing hp_merge would change a.gz. No word
  // of the record names hp_merge, hence the refusal is for the run and not for the record.
  ASSERT_TRUE(OwnFileIsInput(plan_, "l.ref", text));
  EXPECT_STREQ(text, "hp_merge is the same file as the input a.gz; nothing written");

  // A source that names the own file itself is its record's refusal.
  ASSERT_EQ(unlink("hp_merge"), 0);
  Write("hp_merge", "an earlier image");
  Plan("a.htm hp_merge 1 1 a.c a_htm\n");
  // The run as a whole may go on, because the one record that uses hp_merge is refused by itself.
  EXPECT_FALSE(OwnFileIsInput(plan_, "l.ref", text));
  EXPECT_EQ(Refusals(),
            (std::vector<std::string>{"source hp_merge is one of the tool's own files"}));
}

}  // namespace
