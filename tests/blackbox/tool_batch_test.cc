// The tool's main paths, run as a firmware build runs it: every file it
// leaves and everything it prints compared with text built by hand from the
// formats the firmware expects.
#include <fcntl.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "image_bytes.h"
#include "sample_bytes.h"
#include "tool_suite.h"

namespace {

const char kStarLine[] =
    "/******************************************************************************/";

const Record kIndex = {"index.htm", "index.htm.gz", "1", "1", "index.c", "index_htm"};
const Record kLogo = {"logo.gif", "logo.gif", "0", "0", "logo.c", "logo_gif"};

TEST_F(ToolTest, SmallRunSpelledOut) {
  const Record abc = {"abc.htm", "abc.txt", "1", "0", "abc.c", "abc_htm"};
  Write("abc.txt", "ABC");
  Write("abc.ref", Line(abc));
  RunResult run = Run({"abc.ref"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(std::string(kBanner) + kTranslateOk));

  // abc.c is spelled out, and CArrayFile checked on it, by the C file's unit
  // test; BatchTree compares it below.

  const std::string header = std::string(kStarLine) + "\r\n" + "/* Module Name: hp_file.h" +
                             std::string(53, ' ') + "*/\r\n" +
                             "/* Description: This is the header file for all html files." +
                             std::string(19, ' ') + "*/\r\n" +
                             "/* History:     QZT:Created                    2/27/03    Version "
                             "0.1 */\r\n" +
                             kStarLine + "\r\n" +
                             "\r\n"
                             "\r\n"
                             "/* include file */\r\n"
                             "#include \"abc.c\"\r\n"
                             "\r\n"
                             "\r\n"
                             "/* HTML static file */\r\n"
                             "struct HTTPS_FileStaticTable HTTPS_FileIndex[] =\r\n"
                             "{\r\n"
                             "    { \"abc.htm\", " +
                             std::string(5, ' ') + "abc_htm, " + std::string(16, ' ') +
                             "ABC_HTM_LEN },\r\n"
                             "    { \"\", NULL, 0 }\r\n"
                             "};\r\n"
                             "\r\n"
                             "\r\n"
                             "/* End of hp_file.h */\r\n";
  EXPECT_EQ(Read("hp_file.h"), header);
  EXPECT_EQ(HeaderFile({NamesOf(abc)}), header);

  const std::string entry = std::string("abc.htm") + std::string(13, '\0') + Le32(3) + Le32(0) +
                            std::string("\x01\x00\x00\x00", 4);
  EXPECT_EQ(Read("hp_merge"), Preamble(73, 4) + entry + std::string("ABC\0", 4));
  EXPECT_EQ(ReadTree(dir_), BatchTree({{"abc.txt", "ABC"}, {"abc.ref", Line(abc)}}, {abc}));
}

TEST_F(ToolTest, BatchRunWritesEveryOutputTheSameEachTime) {
  const Tree inputs = {
      {"index.htm.gz", "\x1f\x8b\x08\x00 compressed page \r\n\x1a\xff"},
      {"logo.gif", Pattern(300)},
      {"pages.ref", Line(kIndex) + Line(kLogo)},
  };
  WriteTree(inputs);
  const Tree expected = BatchTree(inputs, {kIndex, kLogo});
  // The second run replaces every output with the same bytes; arguments after
  // the list are ignored.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"pages.ref"}, {"pages.ref", "ignored", "?"}}) {
    RunResult run = Run(args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, ConsoleText(std::string(kBanner) + kTranslateOk));
    EXPECT_EQ(ReadTree(dir_), expected);
  }
}

// A run over pages that did not change finds each C file already holding its
// text: it keeps the file (its inode) and gives it the time of now, as if
// written again, so that a build takes it as this run's.  A C file that
// differs in any byte is written anew; one the user may not write is refused
// even when it holds the right text.
TEST_F(ToolTest, RerunKeepsTheCFilesThatHoldTheirTextAlready) {
  const std::vector<Record> records = {{"a.htm", "a.gz", "1", "1", "a.c", "a_htm"},
                                       {"b.htm", "b.gz", "1", "1", "b.c", "b_htm"},
                                       {"c.htm", "c.gz", "1", "1", "c.c", "c_htm"}};
  Tree inputs = {
      {"a.gz", "alpha"}, {"b.gz", "bravo"}, {"c.gz", "charlie"}, {"pages.ref", ListOf(records)}};
  WriteTree(inputs);
  ASSERT_EQ(Run({"pages.ref"}).exit_status, 0);
  auto inode = [this](const std::string& name) {
    struct stat info;
    EXPECT_EQ(stat(Path(name).c_str(), &info), 0) << name;
    return info.st_ino;
  };
  const ino_t a_inode = inode("a.c");
  const ino_t b_inode = inode("b.c");
  const ino_t c_inode = inode("c.c");
  const struct timespec kLongAgo[2] = {{1, 0}, {1, 0}};
  for (const char* name : {"a.c", "b.c", "c.c"})
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), kLongAgo, 0), 0);
  // b's page changes, keeping its length; c's C file is changed by hand.
  inputs["b.gz"] = "brave";
  Write("b.gz", "brave");
  std::string c_file = Read("c.c");
  c_file[c_file.size() / 2] ^= 1;
  Write("c.c", c_file);

  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(std::string(kBanner) + kTranslateOk));
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, records));
  struct stat info;
  ASSERT_EQ(stat(Path("a.c").c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, a_inode) << "a.c was written again";
  EXPECT_GT(info.st_mtime, 1) << "a.c kept its old time";
  EXPECT_NE(inode("b.c"), b_inode) << "b.c kept its old bytes";
  EXPECT_NE(inode("c.c"), c_inode) << "c.c kept the bytes changed by hand";

  ASSERT_EQ(chmod(Path("a.c").c_str(), 0444), 0);
  RunOptions options;
  options.unprivileged = true;
  run = Run({"pages.ref"}, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            ConsoleText(std::string(kBanner) + "<ERROR> destination a.c can NOT be created!!!\n" +
                        RecordsFailed(1, 3)));
}

TEST_F(ToolTest, UsageAndVersionWriteNothing) {
  const std::string kUsage = std::string(kBanner) +
                             "\nPurpose: The tool is used to translate html file(s)\n"
                             "         to C include file(s).\n"
                             "Usage: tool [reference]|?\n";
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"?"}, kUsage},
      {{"?", "pages.ref"}, kUsage},
      {{"-h"}, kUsage},
      {{"--help"}, kUsage},
      {{"--version"}, std::string("tool ") + PAGE_TOOLS_VERSION + "\n"},
  };
  const Tree inputs = {{"index.htm.gz", "page"}, {"pages.ref", Line(kIndex)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    EmptyDir();
    WriteTree(inputs);
    RunResult run = Run(c.args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, ConsoleText(c.output));
    EXPECT_EQ(ReadTree(dir_), inputs);
  }
}

// Two batch runs started together in one directory, as make -j can start
// them: the second waits for the first, and both leave a sound image.
TEST_F(ToolTest, RunsStartedTogetherInOneDirectoryTakeTurns) {
  Tree inputs = {{"pages.ref", ""}};
  std::vector<Record> records;
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    const Record r = {"p" + n + ".htm", "p" + n + ".gz", "1", "1",
                      "p" + n + ".c",   "p" + n + "_htm"};
    inputs[r.file] = Pattern(1000, static_cast<unsigned>(i));
    inputs["pages.ref"] += Line(r);
    records.push_back(r);
  }
  WriteTree(inputs);
  RunResult runs = RunProgram("/bin/sh",
                              ShellScriptOver("\"$@\" pages.ref >first & first=$!; "
                                              "\"$@\" pages.ref >second; second=$?; "
                                              "wait $first; echo $? $second",
                                              ToolCommand()),
                              dir_);
  EXPECT_EQ(runs.output, "0 0\n");
  const std::string console = ConsoleText(std::string(kBanner) + kTranslateOk);
  EXPECT_EQ(Read("first"), console);
  EXPECT_EQ(Read("second"), console);
  Tree expected = BatchTree(inputs, records);
  expected["first"] = expected["second"] = console;
  EXPECT_EQ(ReadTree(dir_), expected);
  EXPECT_TRUE(IsSoundImage(Read("hp_merge"), ImageFilesOf(inputs, records)));
}

TEST_F(ToolTest, ListLayoutsReadAlike) {
  const Record a = {"a.htm", "a.txt", "1", "1", "a.c", "a_htm"};
  const Record b = {"b.css", "b.txt", "0", "1", "b.c", "b_css"};
  const std::string lf = Line(a) + Line(b);
  struct Case {
    const char* what;
    std::string list;
  } cases[] = {
      {"LF", lf},
      {"CR LF", "a.htm a.txt 1 1 a.c a_htm\r\nb.css b.txt 0 1 b.c b_css\r\n"},
      {"lone CR", "a.htm a.txt 1 1 a.c a_htm\rb.css b.txt 0 1 b.c b_css\r"},
      {"no final line end", "a.htm a.txt 1 1 a.c a_htm\nb.css b.txt 0 1 b.c b_css"},
      {"Ctrl-Z after the last line", lf + "\x1a" + "c.htm c.txt 1 1 c.c c_htm\n"},
      {"Ctrl-Z ends the last word",
       "a.htm a.txt 1 1 a.c a_htm\nb.css b.txt 0 1 b.c b_css\x1a"
       "c.htm c.txt 1 1 c.c c_htm\n"},
      {"records across lines", "a.htm\na.txt\n1 1\na.c a_htm b.css b.txt\n0\n1\nb.c\n\nb_css\n"},
      {"tabs, vertical tabs, form feeds",
       "\ta.htm\ta.txt\v1\f1 a.c  a_htm\r\n\r\n   b.css b.txt 0 1 b.c b_css \t\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectBatchRun({{"a.txt", "first page"},
                    {"b.txt", "second"},
                    {"c.txt", "behind the end"},
                    {"pages.ref", c.list}},
                   {a, b}, 0, kTranslateOk);
  }
}

TEST_F(ToolTest, FlagsReadAsDecimalCutTo16Bits) {
  const std::vector<Record> records = {
      {"a.htm", "a.txt", "-1", "65537", "a.c", "a_htm"},
      {"b.htm", "a.txt", "x1", "007z", "b.c", "b_htm"},
      {"c.htm", "a.txt", "+32768", "-32769", "c.c", "c_htm"},
  };
  Tree inputs = {{"a.txt", "x"}, {"pages.ref", ""}};
  for (const Record& r : records)
    inputs["pages.ref"] += Line(r);
  ExpectBatchRun(inputs, records, 0, kTranslateOk);
  // The flag fields of the three entries, spelled out.
  std::string merge = Read("hp_merge");
  ASSERT_EQ(merge.size(), 41u + 3 * 32 + 3 * 2);
  EXPECT_EQ(merge.substr(41 + 28, 4), std::string("\xff\xff\x01\x00", 4));
  EXPECT_EQ(merge.substr(41 + 32 + 28, 4), std::string("\x00\x00\x07\x00", 4));
  EXPECT_EQ(merge.substr(41 + 64 + 28, 4), std::string("\x00\x80\xff\x7f", 4));
}

TEST_F(ToolTest, StraySeventhWordShiftsTheRecordsBehindIt) {
  const Record one = {"one.htm", "one.txt", "1", "1", "one.c", "one_htm"};
  // The stray word starts the second record, which then reads the second line
  // shifted by one word; the last word is left alone as a record cut short.
  const Record shifted = {"stray", "two.htm", "two.txt", "1", "1", "two.c"};
  const Tree inputs = {{"one.txt", "1"},
                       {"two.txt", "2"},
                       {"pages.ref", Line(one).substr(0, Line(one).size() - 1) + " stray\n" +
                                         "two.htm two.txt 1 1 two.c two_htm\n"}};
  // The shifted record's array name is its C file name, which the compiler
  // would not take: refused before its source is looked for.  (Its missing
  // source was once the first thing said.)
  ExpectBatchRun(inputs, {one, shifted}, 1,
                 "<ERROR> page stray: array name two.c is not a C identifier (a letter or _, then "
                 "letters, digits and _)!!!\n"
                 "<ERROR> source two.htm not exist!!!\n"
                 "<ERROR> reference record 3 (two_htm) skipped: the list ends after its 1st "
                 "word!!!\n" +
                     RecordsFailed(2, 3));
}

TEST_F(ToolTest, InvalidRecordsAreSkippedWhole) {
  const Record a = {"a.htm", "a.txt", "1", "1", "a.c", "a_htm"};
  const Record c = {"c.htm", "c.txt", "0", "0", "c.c", "c_htm"};
  // The message names the page by the 19 characters its field keeps.
  const std::string skipped_b = "<ERROR> reference record 2 (b.htm) skipped: ";
  struct Case {
    const char* what;
    std::string bad_record;  // between a and c
    int exit_status;
    std::string console;  // after the banner
  } cases[] = {
      {"page name", std::string(20, 'p') + " b.txt 1 1 b.c b_htm\n", 1,
       "<ERROR> reference record 2 (" + std::string(19, 'p') +
           ") skipped: its page name is longer than 19 characters!!!\n" + RecordsFailed(1, 3)},
      {"read file name", "b.htm " + std::string(100, 'r') + " 1 1 b.c b_htm\n", 1,
       skipped_b + "its read file name is longer than 99 characters!!!\n" + RecordsFailed(1, 3)},
      {"compress flag", "b.htm b.txt 0000000001 1 b.c b_htm\n", 1,
       skipped_b + "its compress flag is longer than 9 characters!!!\n" + RecordsFailed(1, 3)},
      {"decompress flag", "b.htm b.txt 1 0000000001 b.c b_htm\n", 1,
       skipped_b + "its decompress flag is longer than 9 characters!!!\n" + RecordsFailed(1, 3)},
      {"C file name", "b.htm b.txt 1 1 " + std::string(18, 'c') + ".c b_htm\n", 1,
       skipped_b + "its C file name is longer than 19 characters!!!\n" + RecordsFailed(1, 3)},
      {"array name", "b.htm b.txt 1 1 b.c " + std::string(50, 'b') + "\n", 1,
       skipped_b + "its array name is longer than 49 characters!!!\n" + RecordsFailed(1, 3)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ExpectBatchRun({{"a.txt", "first"},
                    {"b.txt", "skipped"},
                    {"c.txt", "third"},
                    {"pages.ref", Line(a) + k.bad_record + Line(c)}},
                   {a, c}, k.exit_status, k.console);
  }
}

TEST_F(ToolTest, RecordCutShortNeverReusesAnEarlierRecord) {
  const Record a = {"a.htm", "a.txt", "1", "1", "a.c", "a_htm"};
  struct Case {
    const char* what;
    std::string list;
    std::vector<Record> valid;
    int exit_status;
    std::string console;  // after the banner
  } cases[] = {
      {"last record",
       Line(a) + "b.htm b.txt 1 1\n",
       {a},
       1,
       "<ERROR> reference record 2 (b.htm) skipped: the list ends after its 4th word!!!\n" +
           RecordsFailed(1, 2)},
      {"first and only record",
       "b.htm b.txt 1 1 b.c",
       {},
       1,
       "<ERROR> reference record 1 (b.htm) skipped: the list ends after its 5th word!!!\n" +
           RecordsFailed(1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectBatchRun({{"a.txt", "first"}, {"b.txt", "cut short"}, {"pages.ref", c.list}}, c.valid,
                   c.exit_status, c.console);
  }
}

TEST_F(ToolTest, LongestWordsFit) {
  // Names this long also get no column padding in hp_file.h.
  const Record r = {std::string(19, 'p'), std::string(99, 'r'),        "000000001",
                    "-00000001",          std::string(17, 'c') + ".c", std::string(49, 'a')};
  ExpectBatchRun({{r.file, "longest"}, {"pages.ref", Line(r)}}, {r}, 0, kTranslateOk);
}

TEST_F(ToolTest, ArrayLinesAndImageChunks) {
  // 12 items fill a line; the 13th starts the next.  30,720 bytes are the
  // merger's chunk; 65,535 bytes are the largest page a far array holds.  The
  // last page is larger: it gets its image entry and its row in hp_file.h, no
  // C file, and fails.  (Its C file once held the low 16 bits of its length
  // in its macro, which the 16-bit build miscounted.)
  const size_t kSizes[] = {0, 1, 11, 12, 13, 24, 25, 30719, 30720, 30721, 61440, 65535, 70000};
  Tree inputs = {{"pages.ref", ""}};
  std::vector<Record> records;
  for (size_t size : kSizes) {
    std::string n = std::to_string(size);
    Record r = {"p" + n + ".htm", "p" + n + ".bin", "1", "1", "p" + n + ".c", "p" + n + "_htm"};
    inputs[r.file] = Pattern(size);
    inputs["pages.ref"] += Line(r);
    records.push_back(r);
  }
  EmptyDir();
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            ConsoleText(std::string(kBanner) +
                        "<ERROR> page p70000.htm (source p70000.bin) is 70000 bytes; a far array "
                        "holds at most 65535!!!\n" +
                        RecordsFailed(1, 13)));
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, records, {"p70000.c"}));

  // The two layouts around a full line, spelled out.
  const std::string twelve =
      "    0x00, 0x07, 0x0E, 0x15, 0x1C, 0x23, 0x2A, 0x31, 0x38, 0x3F, 0x46, 0x4D, \n"
      "    0x00\n};\n";
  const std::string thirteen =
      "    0x00, 0x07, 0x0E, 0x15, 0x1C, 0x23, 0x2A, 0x31, 0x38, 0x3F, 0x46, 0x4D, \n"
      "    0x54, 0x00\n};\n";
  EXPECT_NE(Read("p12.c").find("[] = {\n" + twelve + "\n#define P12_HTM_LEN  (unsigned int)12\n"),
            std::string::npos);
  EXPECT_NE(Read("p13.c").find("[] = {\n" + thirteen + "\n#define P13_HTM_LEN  (unsigned int)13\n"),
            std::string::npos);
  EXPECT_NE(Read("p65535.c").find("#define P65535_HTM_LEN  (unsigned int)65535\n"),
            std::string::npos);
}

// Page names, list words and C file names with UTF-8 and Latin-1 bytes,
// leading and trailing dots are taken byte for byte, in the C text and the
// image as in the names the tool opens; only ASCII letters are upper-cased.
// (A list word cannot hold a blank: blanks separate the words.)  The files
// those names open are the system's: on Windows the name's bytes in its ANSI
// code page, and without its trailing dot.  An array name with Latin-1 bytes
// is no name the compiler takes: its record gets its image entry and its row,
// no C file, and fails (its C file was once written, and failed to compile).
TEST_F(ToolTest, NonAsciiAndDottedNamesAreKeptByteForByte) {
  const Tree inputs = {{"caf\xc3\xa9.htm.gz", "utf-8"},
                       {"\xe9t\xe9.gz", "latin-1"},
                       {"nb\xa0sp.gz", "no-break space"},
                       {".hidden.htm.gz", "dotted"},
                       {"dot.gz.", "trailing dot"}};
  const std::vector<Record> records = {
      {"caf\xc3\xa9.htm", "caf\xc3\xa9.htm.gz", "1", "1", "caf\xc3\xa9.c", "cafe_htm"},
      {"\xe9t\xe9.htm", "\xe9t\xe9.gz", "1", "1", "\xe9t\xe9.c", "\xe9t\xe9_htm"},
      {"nb\xa0sp.htm", "nb\xa0sp.gz", "0", "0", "nb\xa0sp.c", "nbsp_htm"},
      {".hidden.htm", ".hidden.htm.gz", "1", "0", ".hidden.c", "hidden_htm"},
      {"dot.htm", "dot.gz.", "1", "1", "dot.c.", "dot_htm"},
  };
  Tree with_list = inputs;
  with_list["pages.ref"] = ListOf(records);
  WriteTree(OnDisk(with_list));
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            ConsoleText(std::string(kBanner) +
                        "<ERROR> page \xe9t\xe9.htm: array name \xe9t\xe9_htm is not a "
                        "C identifier (a letter or _, then letters, digits and _)!!!\n" +
                        RecordsFailed(1, 5)));
  EXPECT_EQ(ReadTree(dir_), OnDisk(BatchTree(with_list, records, {"\xe9t\xe9.c"})));
  EXPECT_TRUE(IsSoundImage(Read("hp_merge"), ImageFilesOf(inputs, records)));

  // The same, spelled out where a byte above 0x7F meets padding and upper case.
  const std::string utf8 = Read(NameOnDisk("caf\xc3\xa9.c"));
  EXPECT_NE(utf8.find("/* Description: this is a HEX array for caf\xc3\xa9.htm   "),
            std::string::npos);
  EXPECT_NE(utf8.find("/* End of caf\xc3\xa9.c */"), std::string::npos);
  EXPECT_NE(Read("hp_file.h")
                .find("    { \"\xe9t\xe9.htm\",      \xe9t\xe9_htm,                 "
                      "\xe9T\xe9_HTM_LEN },\r\n"),
            std::string::npos);
}

// Splits a reference list into its records, the simple way: blanks and line
// ends only.
std::vector<Record> ParseList(const std::string& list) {
  std::istringstream words(list);
  std::vector<Record> records;
  Record r;
  while (words >> r.page >> r.file >> r.compress_flag >> r.decompress_flag >> r.c_file >> r.array) {
    records.push_back(r);
  }
  return records;
}

// A C program that includes hp_file.h as the firmware does and checks every
// table row and length macro against the files the tool read.
std::string CheckProgram(const std::vector<Record>& records, const Tree& files) {
  std::string text =
      "#include <stddef.h>\n#include <stdio.h>\n#include <string.h>\n"
      "#define __far\n"
      "struct HTTPS_FileStaticTable { const char* name; char* data; unsigned int len; };\n"
      "#include \"hp_file.h\"\n"
      "static int failures = 0;\n"
      "static void Check(int ok, const char* what) {\n"
      "  if (!ok) { printf(\"wrong: %s\\n\", what); ++failures; }\n"
      "}\n"
      "static int Same(const char* file, const char* data, size_t size) {\n"
      "  unsigned char bytes[100000];\n"
      "  FILE* f = fopen(file, \"rb\");\n"
      "  size_t got = f ? fread(bytes, 1, sizeof bytes, f) : 0;\n"
      "  if (f) fclose(f);\n"
      "  return f && got == size && memcmp(bytes, data, size) == 0 && data[size] == 0;\n"
      "}\n"
      "int main(void) {\n";
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    size_t size = files.at(r.file).size();
    std::string row = "HTTPS_FileIndex[" + std::to_string(i) + "]";
    std::string size_text = std::to_string(size) + "u";
    text +=
        "  Check(strcmp(" + row + ".name, \"" + r.page + "\") == 0, \"" + r.page + " name\");\n";
    text +=
        "  Check(" + MacroCase(r.array) + "_LEN == " + size_text + ", \"" + r.array + " LEN\");\n";
    text += "  Check(" + row + ".len == " + size_text + ", \"" + r.page + " len\");\n";
    text += "  Check(sizeof " + r.array + " == " + size_text + " + 1, \"" + r.array + " size\");\n";
    text += "  Check(" + row + ".data == " + r.array + " && Same(\"" + r.file + "\", " + r.array +
            ", " + size_text + "), \"" + r.array + " bytes\");\n";
  }
  std::string end = "HTTPS_FileIndex[" + std::to_string(records.size()) + "]";
  text += "  Check(" + end + ".name[0] == 0 && " + end + ".data == NULL && " + end +
          ".len == 0, \"closing row\");\n";
  text += "  Check(sizeof HTTPS_FileIndex / sizeof HTTPS_FileIndex[0] == " +
          std::to_string(records.size() + 1) + ", \"row count\");\n";
  return text + "  return failures;\n}\n";
}

TEST_F(ToolTest, GeneratedFilesCompileAndHoldTheBytes) {
  std::string all_bytes;
  for (int value = 0; value < 256; ++value)
    all_bytes += static_cast<char>(value);
  const Tree example_site = ReadTree(EXAMPLE_SITE_DIR);
  struct Case {
    const char* what;
    Tree inputs;
    std::string list;
  } cases[] = {
      {"example site", example_site, "site.ref"},
      {"every byte value",
       {{"bytes.bin", all_bytes},
        {"empty.bin", ""},
        {"bytes.ref",
         "bytes.bin bytes.bin 0 0 bytes.c bytes_bin\n"
         "empty.htm empty.bin 1 1 empty.c Empty_Page\n"}},
       "bytes.ref"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyDir();
    WriteTree(c.inputs);
    std::vector<Record> records = ParseList(c.inputs.at(c.list));
    ASSERT_FALSE(records.empty());
    RunResult run = Run({c.list});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    Write("check.c", CheckProgram(records, c.inputs));
    RunResult compile = RunProgram(HOST_C_COMPILER, {"-std=c99", "-o", "check", "check.c"}, dir_);
    ASSERT_EQ(compile.exit_status, 0) << compile.output;
    RunResult check = RunProgram(Path("check"), {}, dir_);
    EXPECT_EQ(check.exit_status, 0) << check.output;
    EXPECT_EQ(check.output, "");
  }
}

}  // namespace
