// Runs the built tool in scratch directories, as a firmware build does, and
// compares every file it leaves and everything it prints with text built here
// by hand from the formats the firmware expects.
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir_test.h"

namespace {

using Tree = std::map<std::string, std::string>;

const char kBanner[] = "\nPage translator: web files to C arrays and a page image\n";
// Closes the output of a translation that ends with status 0, even one with skipped records or
// missing sources; runs that end with status 1 and the usage text go without it.
const char kTranslateOk[] = "\nTranslate OK.\n";
const char kStarLine[] =
    "/******************************************************************************/";

// One line of a reference list: the six words in their order.
struct Record {
  std::string page;
  std::string file;
  // The flags stay text so that a test can give odd spellings such as 007z; Flag turns them into
  // numbers.
  std::string compress_flag;
  std::string decompress_flag;
  std::string c_file;
  std::string array;
};

std::string Line(const Record& r) {
  return r.page + " " + r.file + " " + r.compress_flag + " " + r.decompress_flag + " " + r.c_file +
         " " + r.array + "\n";
}

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

// Pads but never cuts: abc.c to width 12 gets 7 blanks, and a text of 12 or more characters comes
// back unchanged. The comparison keeps the unsigned subtraction from wrapping round to a huge
// count.
std::string PadTo(const std::string& text, size_t width) {
  return text + Blanks(text.size() < width ? width - text.size() : 0);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// The C array file the firmware compiles in, LF line ends, no final line end.
std::string CArrayFile(const Record& r, const std::string& bytes) {
  std::string text = std::string(kStarLine) + "\n/* Module Name: " + PadTo(r.c_file, 12) +
                     Blanks(50) + "*/\n/* Description: this is a HEX array for " +
                     PadTo(r.page, 12) + Blanks(26) +
                     "*/\n/* History:     QZT:Created                    02/27/03    Version 0.1 "
                     "*/\n" +
                     kStarLine + "\n\n\nchar __far " + r.array + "[] = {\n    ";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // One item is six characters, such as 0x41 with its comma and blank, plus the terminating
    // zero.
    char item[8];
    // Without the cast a byte from 0x80 up could be a negative char and print as eight hex digits.
    snprintf(item, sizeof item, "0x%02X, ", static_cast<unsigned char>(bytes[i]));
    text += item;
    // Breaks after the 12th, 24th and so on, even when no byte follows: with 12 bytes the closing
    // 0x00 stands alone on the second line.
    if (i % 12 == 11)
      text += "\n    ";
  }
  // The closing zero is not part of the length. The mask keeps the low 16 bits, so 70000 bytes
  // give 70000 - 65536 = 4464.
  return text + "0x00\n};\n\n#define " + Upper(r.array) + "_LEN  (unsigned int)" +
         std::to_string(bytes.size() & 0xFFFF) + "\n\n\n/* End of " + r.c_file + " */";
}

// hp_file.h over the records, CR LF line ends.
std::string HeaderFile(const std::vector<Record>& records) {
  std::string text =
      std::string(kStarLine) + "\n/* Module Name: hp_file.h" + Blanks(3 + 50) +
      "*/\n/* Description: This is the header file for all html files." + Blanks(19) +
      "*/\n/* History:     QZT:Created                    2/27/03    Version 0.1 */\n" + kStarLine +
      "\n\n\n/* include file */\n";
  for (const Record& r : records)
    text += "#include \"" + r.c_file + "\"\n";
  text += "\n\n/* HTML static file */\nstruct HTTPS_FileStaticTable HTTPS_FileIndex[] =\n{\n";
  for (const Record& r : records) {
    // The widths include the punctuation: abc.htm with its quote, comma and blank is 10 characters
    // and gets 5 blanks to reach 15, and abc_htm with comma and blank is 9 and gets 16 to reach
    // 25.
    text += "    { \"" + PadTo(r.page + "\", ", 12 + 3) + PadTo(r.array + ", ", 23 + 2) +
            Upper(r.array) + "_LEN },\n";
  }
  text += "    { \"\", NULL, 0 }\n};\n\n\n/* End of hp_file.h */\n";
  return WithCrLf(text);
}

// Lowest byte first, independent of the host's byte order: 73 gives 0x49 and three zero bytes.
std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string Le16(int16_t value) {
  // Going through uint16_t makes the shift work on a non-negative value: -32768 becomes 0x8000 and
  // is stored as 00 80.
  uint16_t bits = static_cast<uint16_t>(value);
  return std::string{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

std::string Preamble(uint32_t header_size, uint32_t content_size) {
  // The length 33 is given because the literal holds zero bytes, at which a plain conversion would
  // stop. With the two sizes the preamble comes to 33 + 4 + 4 = 41 bytes, the 41 used in
  // BatchTree.
  return std::string("QZT Semiconductor Co., Ltd.\0HTML\0", 33) + Le32(header_size) +
         Le32(content_size);
}

// The flag words as the firmware's build has always read them: atol, low 16 bits.
int16_t Flag(const std::string& word) {
  // Reading stops at the first character that cannot continue the number and gives 0 when there is
  // none: 007z is 7 and x1 is 0. Then 65537 keeps just its low 16 bits, which is 1, and -32769
  // becomes 0x7FFF.
  return static_cast<int16_t>(static_cast<uint16_t>(strtoll(word.c_str(), nullptr, 10) & 0xFFFF));
}

// Everything a batch run over list leaves in a directory holding inputs (the
// list included): a C file and an image entry for every record whose file is
// there, and a header row for every record.
Tree BatchTree(const Tree& inputs, const std::vector<Record>& records) {
  // Starts from the inputs, so a comparison with the directory also shows that the tool left them
  // unchanged.
  Tree tree = inputs;
  std::string head;
  std::string content;
  for (const Record& r : records) {
    auto file = inputs.find(r.file);
    if (file == inputs.end())
      continue;
    tree[r.c_file] = CArrayFile(r, file->second);
    // The name field is 20 bytes filled up with zeros. A page of more than 20 characters would
    // make the subtraction wrap, so callers pass names within the tool's limit of 19.
    std::string name = r.page + std::string(20 - r.page.size(), '\0');
    // An entry is 20 + 4 + 4 + 2 + 2 = 32 bytes: name, size, offset and two flags. The offset is
    // the length of content so far, so this must run before the file is appended.
    head += name + Le32(static_cast<uint32_t>(file->second.size())) +
            Le32(static_cast<uint32_t>(content.size())) + Le16(Flag(r.compress_flag)) +
            Le16(Flag(r.decompress_flag));
    // The zero after each file is left out of its size but moves the next offset: ABC has size 3,
    // and a file behind it starts at 4.
    content += file->second + '\0';
  }
  tree["tmp_head"] = head;
  tree["tmp_con"] = content;
  // The first size counts the preamble and the entries, 41 + 32 = 73 for one record; the second
  // counts the contents with their zeros.
  tree["hp_merge"] =
      Preamble(static_cast<uint32_t>(41 + head.size()), static_cast<uint32_t>(content.size())) +
      head + content;
  tree["hp_file.h"] = HeaderFile(records);
  return tree;
}

// Bytes that differ from one position to the next, so a misplaced chunk shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // Multiples of 7 taken modulo 256 repeat every 256 bytes; i / 251 breaks that, so byte 0 is 0
  // but byte 256 is 1.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class ToolTest : public ScratchDirTest {
 protected:
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = RunOptions()) {
    return RunProgram(TOOL_PATH, args, dir_, options);
  }
  void WriteTree(const Tree& files) {
    for (const auto& file : files)
      Write(file.first, file.second);
  }
};

const Record kIndex = {"index.htm", "index.htm.gz", "1", "1", "index.c", "index_htm"};
const Record kLogo = {"logo.gif", "logo.gif", "0", "0", "logo.c", "logo_gif"};

// The expected bytes are written out by hand here and then compared with what CArrayFile and
// HeaderFile build, so the other tests can rely on those helpers.
TEST_F(ToolTest, SmallRunSpelledOut) {
  const Record abc = {"abc.htm", "abc.txt", "1", "0", "abc.c", "abc_htm"};
  Write("abc.txt", "ABC");
  Write("abc.ref", Line(abc));
  RunResult run = Run({"abc.ref"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, std::string(kBanner) + kTranslateOk);

  const std::string c_file =
      std::string(kStarLine) + "\n" + "/* Module Name: abc.c" + Blanks(7 + 50) + "*/\n" +
      "/* Description: this is a HEX array for abc.htm" + Blanks(5 + 26) + "*/\n" +
      "/* History:     QZT:Created                    02/27/03    Version "
      "0.1 */\n" +
      kStarLine + "\n" +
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
  EXPECT_EQ(Read("abc.c"), c_file);
  EXPECT_EQ(CArrayFile(abc, "ABC"), c_file);

  const std::string header =
      std::string(kStarLine) + "\r\n" + "/* Module Name: hp_file.h" + Blanks(53) + "*/\r\n" +
      "/* Description: This is the header file for all html files." + Blanks(19) + "*/\r\n" +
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
      Blanks(5) + "abc_htm, " + Blanks(16) +
      "ABC_HTM_LEN },\r\n"
      "    { \"\", NULL, 0 }\r\n"
      "};\r\n"
      "\r\n"
      "\r\n"
      "/* End of hp_file.h */\r\n";
  EXPECT_EQ(Read("hp_file.h"), header);
  EXPECT_EQ(HeaderFile({abc}), header);

  // Seven letters and 13 zeros fill the 20-byte name, then come size 3, offset 0, compress flag 1
  // and decompress flag 0.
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
  // Built once and used for both runs, so the second run must neither append to the outputs of the
  // first nor change an input.
  const Tree expected = BatchTree(inputs, {kIndex, kLogo});
  // The second run replaces every output with the same bytes; arguments after
  // the list are ignored.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"pages.ref"}, {"pages.ref", "ignored", "?"}}) {
    RunResult run = Run(args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, std::string(kBanner) + kTranslateOk);
    EXPECT_EQ(ReadTree(dir_), expected);
  }
}

TEST_F(ToolTest, UsageAndUnreadableList) {
  const std::string kUsage = std::string(kBanner) +
                             "\nPurpose: The tool is used to translate html file(s)\n"
                             "         to C include file(s).\n"
                             "Usage: tool [reference]|?\n";
  const std::string kNoList = std::string(kBanner) + "<ERROR> reference can NOT be open!!!\n";
  // The temporaries are created before the list is opened, so a list that cannot be read still
  // leaves them behind, empty.
  const Tree kEmptyTemporaries = {{"tmp_head", ""}, {"tmp_con", ""}};
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int status;
    Tree written;
  } cases[] = {
      {{"?"}, kUsage, 0, {}},
      {{"?", "pages.ref"}, kUsage, 0, {}},
      {{"missing.ref"}, kNoList, 1, kEmptyTemporaries},
      {{"a_dir"}, kNoList, 1, kEmptyTemporaries},
  };
  // A directory exists but is no list, so it must give the same message and status as a missing
  // file.
  ASSERT_EQ(mkdir(Path("a_dir").c_str(), 0700), 0);
  const Tree inputs = {{"index.htm.gz", "page"}, {"pages.ref", Line(kIndex)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    WriteTree(inputs);
    RunResult run = Run(c.args);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, c.output);
    Tree expected = inputs;
    expected.insert(c.written.begin(), c.written.end());
    EXPECT_EQ(ReadTree(dir_), expected);
  }
}

TEST_F(ToolTest, InteractiveModeConvertsOneFile) {
  const std::string kPrompts[] = {"    source file name: ", "    read file name(8+3 format): ",
                                  "    destination file name: ", "        array name[1..50]: "};
  const std::string kAllPrompts = kPrompts[0] + kPrompts[1] + kPrompts[2] + kPrompts[3];
  // Interactive mode asks for no flags, and CArrayFile does not use them, so they stay empty.
  const Record page = {"page.htm", "page.txt", "", "", "page.c", "page_htm"};
  const std::string array49(49, 'a');
  const Record long_array = {"page.htm", "page.txt", "", "", "page.c", array49};
  struct Case {
    const char* what;
    std::string input;
    std::string output;  // after the banner
    int status;
    // What the run adds next to page.txt. Interactive mode converts one file to C, so no image,
    // header or temporaries are expected.
    Tree written;
  } cases[] = {
      {"a word a line",
       "page.htm\npage.txt\npage.c\npage_htm\n",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(page, "Hi!\n")}}},
      {"two words a line, empty lines between",
       "\n\npage.htm page.txt\r\n\r\n\tpage.c page_htm",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(page, "Hi!\n")}}},
      {"longest array name",
       "page.htm page.txt page.c " + array49 + "\n",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(long_array, "Hi!\n")}}},
      {"missing source still ends OK",
       "gone.htm gone.txt gone.c gone_htm\n",
       kAllPrompts + "<ERROR> source gone.htm not exist!!!\n" + kTranslateOk,
       0,
       {}},
      {"no input",
       "",
       kPrompts[0] + "<ERROR> input ended before the source file name was given!!!\n",
       1,
       {}},
      {"input ends early",
       "page.htm page.txt\n",
       kPrompts[0] + kPrompts[1] + kPrompts[2] +
           "<ERROR> input ended before the destination file name was given!!!\n",
       1,
       {}},
      {"page name too long",
       "p234567890123456789X page.txt page.c page_htm\n",
       kPrompts[0] + "<ERROR> source file name is longer than 19 characters!!!\n",
       1,
       {}},
      {"array name too long",
       "page.htm page.txt page.c " + array49 + "X\n",
       kAllPrompts + "<ERROR> array name is longer than 49 characters!!!\n",
       1,
       {}},
  };
  // A prompt is printed before its word is read, and a word that is too long stops the run before
  // the next prompt. When input ends early after two words, three prompts appear; the page name of
  // 20 characters leaves just the first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(Path("page.c").c_str());
    Write("page.txt", "Hi!\n");
    RunOptions options;
    options.standard_input = c.input;
    RunResult run = Run({}, options);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, kBanner + c.output);
    Tree expected = {{"page.txt", "Hi!\n"}};
    expected.insert(c.written.begin(), c.written.end());
    EXPECT_EQ(ReadTree(dir_), expected);
  }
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
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    // c.txt is there so that a record read from behind Ctrl-Z would leave c.c and an image entry,
    // and not just a message.
    const Tree inputs = {{"a.txt", "first page"},
                         {"b.txt", "second"},
                         {"c.txt", "behind the end"},
                         {"pages.ref", c.list}};
    WriteTree(inputs);
    RunResult run = Run({"pages.ref"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, std::string(kBanner) + kTranslateOk);
    EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, {a, b}));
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
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, 0);
  // The flag fields of the three entries, spelled out.
  std::string merge = Read("hp_merge");
  ASSERT_EQ(merge.size(), 41u + 3 * 32 + 3 * 2);
  // The flags sit at offset 28 of an entry, behind the name of 20 bytes, the size of 4 and the
  // offset of 4. Here -1 is 0xFFFF and 65537 is cut to 1.
  EXPECT_EQ(merge.substr(41 + 28, 4), std::string("\xff\xff\x01\x00", 4));
  EXPECT_EQ(merge.substr(41 + 32 + 28, 4), std::string("\x00\x00\x07\x00", 4));
  // +32768 is 0x8000, stored as 00 80; -32769 is 0x7FFF after the cut, stored as FF 7F.
  EXPECT_EQ(merge.substr(41 + 64 + 28, 4), std::string("\x00\x80\xff\x7f", 4));
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, records));
}

TEST_F(ToolTest, StraySeventhWordShiftsTheRecordsBehindIt) {
  const Record one = {"one.htm", "one.txt", "1", "1", "one.c", "one_htm"};
  // The stray word starts the second record, which then reads the second line
  // shifted by one word; the last word is left alone as a record cut short.
  const Record shifted = {"stray", "two.htm", "two.txt", "1", "1", "two.c"};
  // Line(one) loses its LF here, so the stray word stands on the same line as a seventh word. The
  // list then has 13 words: two records of six and one word over.
  const Tree inputs = {{"one.txt", "1"},
                       {"two.txt", "2"},
                       {"pages.ref", Line(one).substr(0, Line(one).size() - 1) + " stray\n" +
                                         "two.htm two.txt 1 1 two.c two_htm\n"}};
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, 0);
  // A missing source is reported twice, first by its page name when the C file is due and then by
  // its file name when the image is.
  EXPECT_EQ(run.output, std::string(kBanner) +
                            "<ERROR> source stray not exist!!!\n"
                            "<ERROR> source two.htm not exist!!!\n"
                            "<ERROR> reference record 3 (two_htm) skipped: the list ends after "
                            "its 1st word!!!\n" +
                            kTranslateOk);
  // shifted asks for two.htm, which is not among the inputs, so it adds no C file and no image
  // entry, but still its header row.
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, {one, shifted}));
}

// Each bad word is one character over its limit; for example, .c behind 18 letters makes 20
// against 19. b.txt exists, so the record is dropped for the word alone.
TEST_F(ToolTest, InvalidRecordsAreSkippedWhole) {
  const Record a = {"a.htm", "a.txt", "1", "1", "a.c", "a_htm"};
  const Record c = {"c.htm", "c.txt", "0", "0", "c.c", "c_htm"};
  const std::string long_page(20, 'p');
  struct Case {
    const char* what;
    std::string bad_record;  // between a and c
    std::string message;     // after "skipped: "
  } cases[] = {
      {"page name", long_page + " b.txt 1 1 b.c b_htm\n",
       "its page name is longer than 19 characters"},
      {"read file name", "b.htm " + std::string(100, 'r') + " 1 1 b.c b_htm\n",
       "its read file name is longer than 99 characters"},
      {"compress flag", "b.htm b.txt 0000000001 1 b.c b_htm\n",
       "its compress flag is longer than 9 characters"},
      {"decompress flag", "b.htm b.txt 1 0000000001 b.c b_htm\n",
       "its decompress flag is longer than 9 characters"},
      {"C file name", "b.htm b.txt 1 1 " + std::string(18, 'c') + ".c b_htm\n",
       "its C file name is longer than 19 characters"},
      {"array name", "b.htm b.txt 1 1 b.c " + std::string(50, 'b') + "\n",
       "its array name is longer than 49 characters"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    const Tree inputs = {{"a.txt", "first"},
                         {"b.txt", "skipped"},
                         {"c.txt", "third"},
                         {"pages.ref", Line(a) + k.bad_record + Line(c)}};
    WriteTree(inputs);
    RunResult run = Run({"pages.ref"});
    EXPECT_EQ(run.exit_status, 0);
    // The message shows at most 19 characters of the page name: the page of 20 letters p is
    // printed as 19, and b.htm in full.
    std::string page = k.bad_record.substr(0, k.bad_record.find(' ')).substr(0, 19);
    EXPECT_EQ(run.output, std::string(kBanner) + "<ERROR> reference record 2 (" + page +
                              ") skipped: " + k.message + "!!!\n" + kTranslateOk);
    // Unlike a record whose source is missing, a skipped record gets no header row either.
    EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, {a, c}));
  }
}

TEST_F(ToolTest, RecordCutShortNeverReusesAnEarlierRecord) {
  const Record a = {"a.htm", "a.txt", "1", "1", "a.c", "a_htm"};
  struct Case {
    const char* what;
    std::string list;
    // Records that still count. In the second case there are none, so the image is just its
    // 41-byte preamble and the header table just its closing row.
    std::vector<Record> valid;
    std::string message;
  } cases[] = {
      {"last record",
       Line(a) + "b.htm b.txt 1 1\n",
       {a},
       "<ERROR> reference record 2 (b.htm) skipped: the list ends after its 4th word!!!\n"},
      {"first and only record",
       "b.htm b.txt 1 1 b.c",
       {},
       "<ERROR> reference record 1 (b.htm) skipped: the list ends after its 5th word!!!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    const Tree inputs = {{"a.txt", "first"}, {"b.txt", "cut short"}, {"pages.ref", c.list}};
    WriteTree(inputs);
    RunResult run = Run({"pages.ref"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, kBanner + c.message + kTranslateOk);
    EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, c.valid));
  }
}

// Each word is exactly at its limit: 19, 99, 9, 9, 19 and 49 characters. The page name still
// leaves one zero in the 20-byte name field, and -00000001 is stored as 0xFFFF.
TEST_F(ToolTest, LongestWordsFit) {
  // Names this long also get no column padding in hp_file.h.
  const Record r = {std::string(19, 'p'), std::string(99, 'r'),        "000000001",
                    "-00000001",          std::string(17, 'c') + ".c", std::string(49, 'a')};
  const Tree inputs = {{r.file, "longest"}, {"pages.ref", Line(r)}};
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, std::string(kBanner) + kTranslateOk);
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, {r}));
}

TEST_F(ToolTest, RecordFailuresAreReportedAndTheRunGoesOn) {
  const Record good = {"good.htm", "good.txt", "1", "1", "good.c", "good_htm"};
  const Record missing = {"gone.htm", "gone.txt", "1", "1", "gone.c", "gone_htm"};
  const Record no_dir = {"nodir.htm", "good.txt", "1", "0", "no_dir/x.c", "nodir_htm"};
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::string messages;
  } cases[] = {
      // Two messages, two key waits at end of input: the run must not block.
      {"missing source",
       {missing, good},
       "<ERROR> source gone.htm not exist!!!\n<ERROR> source gone.txt not exist!!!\n"},
      {"C file cannot be created",
       {no_dir, good},
       "<ERROR> destination no_dir/x.c can NOT be created!!!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    Tree inputs = {{"good.txt", "good page"}, {"pages.ref", ""}};
    for (const Record& r : c.records)
      inputs["pages.ref"] += Line(r);
    WriteTree(inputs);
    RunResult run = Run({"pages.ref"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, kBanner + c.messages + kTranslateOk);
    // The image still takes a file whose C file failed; the header lists all.
    Tree expected = BatchTree(inputs, c.records);
    // BatchTree expects this C file because the source is there, but it could not be created. For
    // the missing-source case erase finds nothing to remove.
    expected.erase("no_dir/x.c");
    EXPECT_EQ(ReadTree(dir_), expected);
  }
}

// The cases follow the order of the run: a blocked tmp_head stops it before anything is written, a
// blocked hp_merge after the C file and both temporaries, and a blocked hp_file.h after the image.
TEST_F(ToolTest, OutputsThatCannotBeWrittenEndTheRunWithStatus1) {
  const Record good = {"good.htm", "good.txt", "1", "1", "good.c", "good_htm"};
  const Tree inputs = {{"good.txt", "good page"}, {"pages.ref", Line(good)}};
  const Tree complete = BatchTree(inputs, {good});
  struct Case {
    const char* blocked;  // made a directory, so the file cannot take its place
    std::string message;
    std::vector<std::string> written;  // what the run still completes
  } cases[] = {
      {"tmp_head", "<ERROR> temporary file tmp_head can NOT be created (Is a directory)!!!\n", {}},
      {"hp_merge",
       "<ERROR> hp_merge can NOT be replaced (Is a directory)!!!\n",
       {"good.c", "tmp_head", "tmp_con"}},
      {"hp_file.h",
       "<ERROR> can NOT replace hp_file.h: Is a directory!!!\n",
       {"good.c", "tmp_head", "tmp_con", "hp_merge"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    // The loop above does not remove directories, so the one made for the case before goes here.
    // Names that are not there make rmdir fail, which does not matter.
    rmdir(Path("tmp_head").c_str());
    rmdir(Path("hp_merge").c_str());
    rmdir(Path("hp_file.h").c_str());
    WriteTree(inputs);
    ASSERT_EQ(mkdir(Path(c.blocked).c_str(), 0700), 0);
    RunResult run = Run({"pages.ref"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + c.message);
    Tree expected = inputs;
    for (const std::string& name : c.written)
      expected[name] = complete.at(name);
    EXPECT_EQ(ReadTree(dir_), expected);
  }
}

TEST_F(ToolTest, ReadOnlyInputsFailLikeMissingOnes) {
  const Record good = {"good.htm", "good.txt", "1", "1", "good.c", "good_htm"};
  const Record locked = {"lock.htm", "lock.txt", "1", "1", "lock.c", "lock_htm"};
  Tree inputs = {{"good.txt", "good"}, {"lock.txt", "locked"}, {"pages.ref", Line(locked)}};
  inputs["pages.ref"] += Line(good);
  WriteTree(inputs);
  ASSERT_EQ(chmod(Path("lock.txt").c_str(), 0444), 0);
  RunOptions options;
  // Root may open files whatever their mode bits say, so for a test run as root the mode 0444
  // would have no effect without this.
  options.unprivileged = true;
  RunResult run = Run({"pages.ref"}, options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, std::string(kBanner) +
                            "<ERROR> source lock.htm not exist!!!\n"
                            "<ERROR> source lock.txt not exist!!!\n" +
                            kTranslateOk);
  // Taking lock.txt out makes BatchTree treat it as missing; the file itself is still in the
  // directory and is put back into expected below.
  Tree without_locked = inputs;
  without_locked.erase("lock.txt");
  Tree expected = BatchTree(without_locked, {locked, good});
  expected["lock.txt"] = "locked";
  EXPECT_EQ(ReadTree(dir_), expected);

  // Now the list itself is read-only. The temporaries filled by the first run must come out empty,
  // since they are created afresh before the list is opened.
  ASSERT_EQ(chmod(Path("pages.ref").c_str(), 0444), 0);
  run = Run({"pages.ref"}, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, std::string(kBanner) + "<ERROR> reference can NOT be open!!!\n");
  EXPECT_EQ(Read("tmp_head"), "");
  EXPECT_EQ(Read("tmp_con"), "");
}

TEST_F(ToolTest, KeyWaitOnATerminalTakesAnyKeyUnseen) {
  const Record good = {"good.htm", "good.txt", "1", "1", "good.c", "good_htm"};
  struct Case {
    const char* what;
    std::string list;
    // One key for each message, as the tool waits after each. Byte 0x03 is what Ctrl-C sends, and
    // the tool must take it as a key like the q behind it.
    std::string keys;
    std::string messages;
  } cases[] = {
      {"Ctrl-C goes on", Line(good) + "cut.htm cut.txt\n", "\x03",
       "<ERROR> reference record 2 (cut.htm) skipped: the list ends after its 2nd word!!!\n"},
      {"two waits, two keys", Line({"gone.htm", "gone.txt", "1", "1", "gone.c", "gone_htm"}),
       "\x03q", "<ERROR> source gone.htm not exist!!!\n<ERROR> source gone.txt not exist!!!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("good.txt", "good");
    Write("pages.ref", c.list);
    RunOptions options;
    options.use_terminal = true;
    options.terminal_input = c.keys;
    RunResult run = Run({"pages.ref"}, options);
    // Were Ctrl-C still turned into an interrupt by the terminal, the run would end by a signal
    // here.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, kBanner + c.messages + kTranslateOk);
    EXPECT_EQ(run.terminal_output, "");
  }
}

TEST_F(ToolTest, ArrayLinesAndImageChunks) {
  // 12 items fill a line; the 13th starts the next.  30,720 bytes are the
  // merger's chunk; the last size overflows the 16-bit length macro.
  const size_t kSizes[] = {0, 1, 11, 12, 13, 24, 25, 30719, 30720, 30721, 61440, 70000};
  Tree inputs = {{"pages.ref", ""}};
  std::vector<Record> records;
  for (size_t size : kSizes) {
    std::string n = std::to_string(size);
    Record r = {"p" + n + ".htm", "p" + n + ".bin", "1", "1", "p" + n + ".c", "p" + n + "_htm"};
    inputs[r.file] = Pattern(size);
    inputs["pages.ref"] += Line(r);
    records.push_back(r);
  }
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, std::string(kBanner) + kTranslateOk);
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, records));

  // The two layouts around a full line, spelled out.
  const std::string twelve =
      "    0x00, 0x07, 0x0E, 0x15, 0x1C, 0x23, 0x2A, 0x31, 0x38, 0x3F, 0x46, 0x4D, \n"
      "    0x00\n};\n";
  // The 13th byte is 12 * 7 = 84, which is 0x54, and the closing zero follows it on the same line.
  const std::string thirteen =
      "    0x00, 0x07, 0x0E, 0x15, 0x1C, 0x23, 0x2A, 0x31, 0x38, 0x3F, 0x46, 0x4D, \n"
      "    0x54, 0x00\n};\n";
  EXPECT_NE(Read("p12.c").find("[] = {\n" + twelve + "\n#define P12_HTM_LEN  (unsigned int)12\n"),
            std::string::npos);
  EXPECT_NE(Read("p13.c").find("[] = {\n" + thirteen + "\n#define P13_HTM_LEN  (unsigned int)13\n"),
            std::string::npos);
  EXPECT_NE(Read("p70000.c").find("#define P70000_HTM_LEN  (unsigned int)4464\n"),
            std::string::npos);
}

TEST_F(ToolTest, FullDiskLeavesNoCorruptOutput) {
  // Three small pages: every C file and the image stay below the size of
  // hp_file.h, while a big page's C file is the largest file of all.
  const Record big = {"big.htm", "big.bin", "1", "1", "big.c", "big_htm"};
  std::vector<Record> small;
  for (const char* n : {"a", "b", "c"}) {
    small.push_back({std::string(n) + ".htm", "small.txt", "1", "1", std::string(n) + ".c",
                     std::string(n) + "_htm"});
  }
  const Tree small_inputs = {{"small.txt", "tiny"},
                             {"pages.ref", Line(small[0]) + Line(small[1]) + Line(small[2])}};
  const Tree big_inputs = {{"big.bin", Pattern(2000)}, {"pages.ref", Line(big)}};
  const Tree small_tree = BatchTree(small_inputs, small);
  const Tree big_tree = BatchTree(big_inputs, {big});
  // The header case sets the limit one byte below hp_file.h, so the other files must be smaller
  // than hp_file.h, or one of them would fail first.
  for (const auto& file : small_tree) {
    if (file.first != "hp_file.h") {
      ASSERT_LT(file.second.size(), small_tree.at("hp_file.h").size()) << file.first;
    }
  }
  // This order decides what a limit stops: one byte under big.c stops just big.c, and one byte
  // under hp_merge stops both. hp_merge is 41 + 32 + 2001 = 2074 bytes, while tmp_con with 2001
  // still fits.
  ASSERT_GT(big_tree.at("big.c").size(), big_tree.at("hp_merge").size());
  ASSERT_GT(big_tree.at("hp_merge").size(), big_tree.at("hp_file.h").size());

  // Outputs of an earlier run. The image and the header must keep these bytes when their
  // replacement cannot be written in full.
  const Tree previous = {{"hp_merge", "previous image"}, {"hp_file.h", "previous header"}};
  struct Case {
    const char* what;
    Tree inputs;
    // Largest size in bytes a file may reach, one less than the file the case is about.
    uint64_t limit;
    int status;
    std::string messages;
    std::vector<std::string> complete;  // outputs written whole
  } cases[] = {
      {"C file",
       big_inputs,
       big_tree.at("big.c").size() - 1,
       0,
       "<ERROR> destination big.c can NOT be written (File too large)!!!\n",
       {"tmp_head", "tmp_con", "hp_merge", "hp_file.h"}},
      {"image",
       big_inputs,
       big_tree.at("hp_merge").size() - 1,
       1,
       "<ERROR> destination big.c can NOT be written (File too large)!!!\n"
       "<ERROR> hp_merge.partial can NOT be written (File too large)!!!\n",
       {"tmp_head", "tmp_con"}},
      {"header",
       small_inputs,
       small_tree.at("hp_file.h").size() - 1,
       1,
       "<ERROR> can NOT write hp_file.h: File too large!!!\n",
       {"a.c", "b.c", "c.c", "tmp_head", "tmp_con", "hp_merge"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    WriteTree(c.inputs);
    WriteTree(previous);
    // C files are treated differently from the image: in the big cases a failed write must leave
    // no big.c, not even this old one. In the header case no record names it, so it must stay.
    Write("big.c", "previous C file");
    RunOptions options;
    options.file_size_limit = c.limit;
    RunResult run = Run({"pages.ref"}, options);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, kBanner + c.messages + (c.status == 0 ? kTranslateOk : ""));
    const Tree& full = c.inputs.count("big.bin") ? big_tree : small_tree;
    Tree expected = c.inputs;
    expected.insert(previous.begin(), previous.end());
    if (c.inputs.count("big.bin") == 0)
      expected["big.c"] = "previous C file";
    for (const std::string& name : c.complete)
      expected[name] = full.at(name);
    // Neither a cut-off big.c nor hp_merge.partial is in expected, so the tool has to remove what
    // it could not finish.
    EXPECT_EQ(ReadTree(dir_), expected);
  }
}

// Splits a reference list into its records, the simple way: blanks and line
// ends only.
std::vector<Record> ParseList(const std::string& list) {
  std::istringstream words(list);
  std::vector<Record> records;
  Record r;
  // Six words make a record; a group cut short at the end fails the condition and is dropped.
  while (words >> r.page >> r.file >> r.compress_flag >> r.decompress_flag >> r.c_file >> r.array) {
    records.push_back(r);
  }
  return records;
}

// A C program that includes hp_file.h as the firmware does and checks every
// table row and length macro against the files the tool read.
std::string CheckProgram(const std::vector<Record>& records, const Tree& files) {
  // The struct must be declared before hp_file.h, which defines a table of it, and __far is
  // defined as nothing because a host compiler does not know it. Same reads up to its whole
  // buffer, so a file longer than size gives a different count, and data[size] checks the closing
  // zero. The program returns the number of failed checks.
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
    // The call to at throws when a record names a file that is not among the inputs. Sizes must
    // stay below 65536, or the 16-bit length macro could not equal them.
    size_t size = files.at(r.file).size();
    std::string row = "HTTPS_FileIndex[" + std::to_string(i) + "]";
    std::string size_text = std::to_string(size) + "u";
    text +=
        "  Check(strcmp(" + row + ".name, \"" + r.page + "\") == 0, \"" + r.page + " name\");\n";
    text += "  Check(" + Upper(r.array) + "_LEN == " + size_text + ", \"" + r.array + " LEN\");\n";
    text += "  Check(" + row + ".len == " + size_text + ", \"" + r.page + " len\");\n";
    // sizeof works because hp_file.h includes the C files themselves, so the array types are
    // complete. The extra byte is the closing zero.
    text += "  Check(sizeof " + r.array + " == " + size_text + " + 1, \"" + r.array + " size\");\n";
    // Comparing pointers checks that the row points to this very array, and not to another with
    // the same bytes.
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
  // The site is read into memory and written to the scratch directory, so the run does not write
  // into the example directory.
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
    for (const auto& file : ReadTree(dir_))
      ASSERT_EQ(unlink(Path(file.first).c_str()), 0);
    WriteTree(c.inputs);
    std::vector<Record> records = ParseList(c.inputs.at(c.list));
    // With no records the program would check just the closing row and prove nothing about the
    // data.
    ASSERT_FALSE(records.empty());
    RunResult run = Run({c.list});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    Write("check.c", CheckProgram(records, c.inputs));
    RunResult compile = RunProgram(HOST_C_COMPILER, {"-std=c99", "-o", "check", "check.c"}, dir_);
    ASSERT_EQ(compile.exit_status, 0) << compile.output;
    // Run from dir_ again, as the program opens the source files by their names alone.
    RunResult check = RunProgram(Path("check"), {}, dir_);
    EXPECT_EQ(check.exit_status, 0) << check.output;
    EXPECT_EQ(check.output, "");
  }
}

}  // namespace
