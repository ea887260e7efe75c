/*
 * These tests write short lists into a scratch directory and check what the reference list reader
 * makes of them. Most go through one path: the list is opened, ReadPass calls ReadRecord until no
 * record is left, and Describe flattens each result to one string, so that a whole pass compares
 * as a vector of strings. Word offsets, single words and flag conversion are checked on the
 * reader's functions directly, since the flattened text does not show them.
 */
#include "http/reference_list.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "scratch_dir_test.h"

namespace {

// One record as the reader left it: its six fields joined by '|', and for an
// invalid record "INVALID(problem) " in front.
std::string Describe(RecordResult result, const ReferenceRecord& record, const char* problem) {
  // The first "|" is made a std::string because two character pointers cannot be added; the rest
  // of the chain then concatenates.
  std::string text = record.fname_src + std::string("|") + record.fname_real + "|" +
                     record.compress_flag + "|" + record.decompress_flag + "|" + record.fname_dst +
                     "|" + record.array_name;
  // problem is read for an invalid record only, because the reader promises to fill it in that
  // case alone.
  return result == kRecordInvalid ? "INVALID(" + std::string(problem) + ") " + text : text;
}

// Reads one pass, to the end of the list.
std::vector<std::string> ReadPass(FILE* fp_ref) {
  std::vector<std::string> records;
  // One record serves the whole pass, so a word left over from an earlier record would show in the
  // text of a later one.
  ReferenceRecord record;
  char problem[kProblemTextSize];
  RecordResult result;
  // An invalid record does not end the pass: it has used up its own words, so the next call starts
  // at the record behind it.
  while ((result = ReadRecord(fp_ref, &record, problem)) != kNoMoreRecords) {
    records.push_back(Describe(result, record, problem));
  }
  return records;
}

// Each ReadList call writes list.ref anew and closes it again, so a test can call it once per case
// in a loop.
class ReferenceListTest : public ScratchDirTest {
 protected:
  // Writes content as the list and reads one pass over it.
  std::vector<std::string> ReadList(const std::string& content) {
    Write("list.ref", content);
    FILE* fp_ref = OpenReferenceList(Path("list.ref").c_str());
    EXPECT_NE(fp_ref, nullptr);
    // An ASSERT macro needs a function that returns void, so the failure is recorded by the EXPECT
    // above and the missing stream is kept from ReadPass here.
    if (fp_ref == nullptr)
      return {};
    std::vector<std::string> records = ReadPass(fp_ref);
    fclose(fp_ref);
    return records;
  }
};

// The layouts that differ only in white space, line ends or a Ctrl-Z must all give exactly these
// two records.
const std::vector<std::string> kTwoRecords = {"index.htm|index.gz|1|1|index.c|index_htm",
                                              "logo.gif|logo.gz|0|0|logo.c|logo_gif"};

struct LayoutCase {
  const char* what;
  std::string content;
  std::vector<std::string> expected;
};

// Line ends carry no meaning of their own; only the word count forms records. In the stray word
// case the list holds 7 + 6 + 6 = 19 words, which makes three full records and a fourth with a
// single word, hence "after its 1st word".
TEST_F(ReferenceListTest, SplitsWordsAtEveryLayout) {
  const LayoutCase cases[] = {
      {"LF", "index.htm index.gz 1 1 index.c index_htm\nlogo.gif logo.gz 0 0 logo.c logo_gif\n",
       kTwoRecords},
      {"CR LF",
       "index.htm index.gz 1 1 index.c index_htm\r\nlogo.gif logo.gz 0 0 logo.c logo_gif\r\n",
       kTwoRecords},
      {"lone CR",
       "index.htm index.gz 1 1 index.c index_htm\rlogo.gif logo.gz 0 0 logo.c logo_gif\r",
       kTwoRecords},
      {"no final line end",
       "index.htm index.gz 1 1 index.c index_htm\nlogo.gif logo.gz 0 0 logo.c logo_gif",
       kTwoRecords},
      {"tabs, VT, FF and runs of blanks",
       "\t index.htm\tindex.gz \v1\f1  index.c\t\tindex_htm\n\n\nlogo.gif logo.gz 0 0 logo.c "
       "logo_gif \t\n",
       kTwoRecords},
      {"two records on one line",
       "index.htm index.gz 1 1 index.c index_htm logo.gif logo.gz 0 0 logo.c logo_gif\n",
       kTwoRecords},
      {"one record over three lines",
       "index.htm index.gz\r\n1 1\r\nindex.c index_htm\r\nlogo.gif logo.gz 0 0 logo.c logo_gif\r\n",
       kTwoRecords},
      {"Ctrl-Z with a record behind it",
       "index.htm index.gz 1 1 index.c index_htm\r\nlogo.gif logo.gz 0 0 logo.c logo_gif\r\n\x1a"
       "late.htm late.gz 1 1 late.c late_htm\r\n",
       kTwoRecords},
      {"Ctrl-Z right behind the last word",
       "index.htm index.gz 1 1 index.c index_htm\nlogo.gif logo.gz 0 0 logo.c logo_gif\x1azz",
       kTwoRecords},
      {"bytes from 0x80 up belong to words",
       "\xe9t\xe9.htm \xa0\xff.gz 1 1 e.c \x80x\n",
       {"\xe9t\xe9.htm|\xa0\xff.gz|1|1|e.c|\x80x"}},
      {"empty list", "", {}},
      {"white space only", " \t\r\n\v\f\r\n", {}},
      {"only a Ctrl-Z before a record", "\x1aindex.htm index.gz 1 1 index.c index_htm\n", {}},
      {"a stray seventh word shifts every later record",
       "index.htm index.gz 1 1 index.c index_htm extra\n"
       "logo.gif logo.gz 0 0 logo.c logo_gif\n"
       "a.htm a.gz 1 1 a.c a_htm\n",
       {"index.htm|index.gz|1|1|index.c|index_htm", "extra|logo.gif|logo.gz|0|0|logo.c",
        "logo_gif|a.htm|a.gz|1|1|a.c", "INVALID(the list ends after its 1st word) a_htm|||||"}},
  };
  for (const LayoutCase& test_case : cases) {
    EXPECT_EQ(ReadList(test_case.content), test_case.expected) << test_case.what;
  }
}

TEST_F(ReferenceListTest, ListCutShortLeavesNoEarlierWordBehind) {
  // The second record must not take the first one's C file or array name, which
  // would overwrite the first C file.
  EXPECT_EQ(ReadList("index.htm index.gz 1 1 index.c index_htm\r\nlogo.gif logo.gz 0\r\n"),
            (std::vector<std::string>{"index.htm|index.gz|1|1|index.c|index_htm",
                                      "INVALID(the list ends after its 3rd word) "
                                      "logo.gif|logo.gz|0|||"}));
  // The Ctrl-Z cuts the list as the end of the file does: five words stand before it, and the
  // sixth behind it must not become the array name.
  EXPECT_EQ(ReadList("index.htm index.gz 1 1 index.c\n\x1aindex_htm\n"),
            (std::vector<std::string>{
                "INVALID(the list ends after its 5th word) index.htm|index.gz|1|1|index.c|"}));
}

struct LengthCase {
  size_t field;  // 0 to 5, in record order
  // Written out as numbers instead of taken from RecordFieldLongest, so a changed field size fails
  // here.
  size_t longest;
  const char* problem;
};

TEST_F(ReferenceListTest, WordsUpToTheirFieldFitAndLongerOnesInvalidateOnlyTheirRecord) {
  const LengthCase cases[] = {
      {0, 19, "its page name is longer than 19 characters"},
      {1, 99, "its read file name is longer than 99 characters"},
      {2, 9, "its compress flag is longer than 9 characters"},
      {3, 9, "its decompress flag is longer than 9 characters"},
      {4, 19, "its C file name is longer than 19 characters"},
      {5, 49, "its array name is longer than 49 characters"},
  };
  const std::string kNext = "next.htm|next.gz|0|0|next.c|next_htm";
  for (const LengthCase& test_case : cases) {
    // Both sides of the limit are tried: a page name of 19 characters fills its 20-byte buffer
    // with the NUL, and one of 20 is refused.
    for (size_t length : {test_case.longest, test_case.longest + 1}) {
      std::vector<std::string> words = {"p.htm", "p.gz", "1", "1", "p.c", "p_htm"};
      words[test_case.field] = std::string(length, '7');
      // The line is built before the word is cut below, so the list holds the full word while the
      // expected text holds only its start.
      std::string line;
      for (const std::string& word : words)
        line += word + " ";
      // The buffer keeps the start of a word that is too long.
      words[test_case.field].resize(test_case.longest);
      std::string first = words[0] + "|" + words[1] + "|" + words[2] + "|" + words[3] + "|" +
                          words[4] + "|" + words[5];
      if (length > test_case.longest)
        first = "INVALID(" + std::string(test_case.problem) + ") " + first;
      // The sound record behind shows that the excess characters were consumed and not taken as a
      // further word.
      EXPECT_EQ(ReadList(line + "\n" + "next.htm next.gz 0 0 next.c next_htm\n"),
                (std::vector<std::string>{first, kNext}))
          << "field " << test_case.field << ", " << length << " characters";
    }
  }
}

TEST_F(ReferenceListTest, EveryPassSeesTheSameRecords) {
  // Covers a record split over two lines, a page name of 20 characters and a record behind a
  // Ctrl-Z.
  Write("list.ref",
        "index.htm index.gz 1 1 index.c index_htm\r\n"
        "logo.gif logo.gz 0\r\n0 logo.c logo_gif\r\n"
        "a_page_name_too_long a.gz 1 1 a.c a_htm\r\n"
        "\x1a"
        "late.htm late.gz 1 1 late.c late_htm\r\n");
  FILE* fp_ref = OpenReferenceList(Path("list.ref").c_str());
  ASSERT_NE(fp_ref, nullptr);
  const std::vector<std::string> expected = {
      "index.htm|index.gz|1|1|index.c|index_htm", "logo.gif|logo.gz|0|0|logo.c|logo_gif",
      "INVALID(its page name is longer than 19 characters) a_page_name_too_lon|a.gz|1|1|a.c|a_htm"};
  EXPECT_EQ(ReadPass(fp_ref), expected);
  // The Ctrl-Z holds: a read after the end still finds nothing.
  EXPECT_EQ(ReadPass(fp_ref), std::vector<std::string>());
  // Counting starts at 2 because the first pass was read above, before any rewind.
  for (int pass = 2; pass <= 3; ++pass) {
    ASSERT_TRUE(RewindReferenceList(fp_ref));
    EXPECT_EQ(ReadPass(fp_ref), expected) << "pass " << pass;
  }
  fclose(fp_ref);
}

TEST_F(ReferenceListTest, PlacedRecordsTellWhereEveryWordStartsAndWhichIsTooLong) {
  Write("list.ref",
        "a b 1 1 a.c a_arr\r\n"
        "  a_page_name_too_long\tx 0\n0 y.c y\n"
        "last only\n");
  FILE* fp_ref = OpenReferenceList(Path("list.ref").c_str());
  ASSERT_NE(fp_ref, nullptr);
  struct Expected {
    RecordResult result;
    // Byte offsets from the start of the list, with CR and LF counted. The first line takes 19
    // bytes (0 to 18), so behind two blanks the second record starts at 21; its 20-character name
    // ends before the tab at 41, and the next word is at 42.
    long starts[kRecordFieldCount];
    size_t too_long_field;  // kRecordFieldCount for none
  } expected[] = {
      {kRecordRead, {0, 2, 4, 6, 8, 12}, kRecordFieldCount},
      {kRecordInvalid, {21, 42, 44, 46, 48, 52}, 0},
      {kRecordInvalid, {54, 59, -1, -1, -1, -1}, kRecordFieldCount},
  };
  ReferenceRecord record;
  char problem[kProblemTextSize];
  WordPlace places[kRecordFieldCount];
  ListReader reader;
  StartListReader(fp_ref, &reader);
  for (const Expected& e : expected) {
    ASSERT_EQ(ReadListedRecord(&reader, &record, problem, places), e.result) << problem;
    for (size_t i = 0; i < kRecordFieldCount; ++i) {
      EXPECT_EQ(places[i].start, e.starts[i]) << "record at " << e.starts[0] << ", word " << i;
      // With kRecordFieldCount as the expected field no i matches, so every word must be reported
      // as fitting, including those the list ended before.
      EXPECT_EQ(places[i].too_long, i == e.too_long_field) << "word " << i;
    }
  }
  EXPECT_EQ(ReadListedRecord(&reader, &record, problem, places), kNoMoreRecords);
  fclose(fp_ref);
}

TEST_F(ReferenceListTest, ReadWordConsumesATooLongWordWhole) {
  Write("words", "abcdef gh\x1aij");
  // Binary mode matters on Windows, where a text stream would itself treat the Ctrl-Z as the end
  // of the file.
  FILE* stream = fopen(Path("words").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // Room for three characters and the NUL: "abcdef" leaves "abc", and the next read must give
  // "gh", not "def".
  char word[4];
  EXPECT_EQ(ReadWord(stream, word, sizeof word), kWordTooLong);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(ReadWord(stream, word, sizeof word), kWordRead);
  EXPECT_STREQ(word, "gh");
  EXPECT_EQ(ReadWord(stream, word, sizeof word), kWordEnd);
  EXPECT_STREQ(word, "");
  // A second read ends as well, because the Ctrl-Z was pushed back and not consumed.
  EXPECT_EQ(ReadWord(stream, word, sizeof word), kWordEnd);
  fclose(stream);
}

TEST(FlagValueTest, ConvertsLikeAtolAndKeepsTheLow16Bits) {
  // Values past 32767 wrap: 70000 - 65536 = 4464, and 999999999 is 0x3B9AC9FF, whose low half
  // 0xC9FF is 51711, or -13825 when signed. 10^23 is a multiple of 2^16, so one less has all 16
  // low bits set, which is -1.
  const struct {
    const char* word;
    int16_t value;
  } cases[] = {
      {"1", 1},
      {"0", 0},
      {"x1", 0},
      {"1x", 1},
      {"", 0},
      {"-", 0},
      {"+7", 7},
      {"-1", -1},
      {" \t12", 12},
      {"007", 7},
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"70000", 4464},
      {"999999999", -13825},
      // Far beyond 64 bits, the low 16 bits still come out exact: 10^23 - 1.
      {"99999999999999999999999", -1},
  };
  for (const auto& test_case : cases) {
    // The quotes make an empty word or leading white space visible in a failure message.
    EXPECT_EQ(FlagValue(test_case.word), test_case.value) << '"' << test_case.word << '"';
  }
}

}  // namespace
