// Runs the built pagepak in a fresh directory per case and compares the whole
// console text and every file the run left behind, byte for byte, and checks
// the image the head and body files form for soundness.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "case_table.h"
#include "child_process.h"
#include "dir_entries.h"
#include "image_bytes.h"
#include "programs_under_test.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"
#include "sound_image.h"

namespace {

const char kHead[] = "pagepak_head.tmp";
const char kBody[] = "pagepak_body.tmp";
const char kLog[] = "pagepak_log.log";
const int kFailed = 255;  // the program's -1

// One packed file as the image must hold it.
struct Packed {
  std::string name;
  std::string content;
};

struct Case : TableCase {
  std::vector<DirEntry> files;
  mode_t dir_mode = 0;  // the run directory's mode when not 0
  bool unprivileged = false;
  uint64_t file_size_limit = 0;
  int exit_status = 0;
  std::string console;
  // What the run wrote to each output, of which a full disk keeps the first
  // file_size_limit bytes; no value: the file must not have been created.
  std::optional<std::string> head;
  std::optional<std::string> body;
  std::optional<std::string> log_after_rule;  // the log after its time line and rule
  // The files the image holds.  When image_complete, head and body are that
  // image; else the run stopped before it wrote the sizes, and they must not
  // pass for a sound image.
  std::vector<Packed> packed;
  bool image_complete = false;
  std::vector<std::string> args = {};
  // How the console is given: as the harness captures it unless these say.
  std::vector<int> closed_descriptors = {};
  std::string standard_output_path = "";
  std::vector<std::string> held_open = {};  // by another program while pagepak runs
  Builds builds = kEveryBuild;
};

// The preamble of a head whose sizes were never written.
std::string Placeholder() {
  return std::string(kSignatureAndTag, kSignatureAndTagSize) + "00000000";
}

std::string EntriesOf(const std::vector<Packed>& packed) {
  std::string entries;
  uint32_t offset = 0;
  for (const Packed& file : packed) {
    const uint32_t size = static_cast<uint32_t>(file.content.size());
    entries += Entry(file.name, size, offset, 1, 1);
    offset += size + 1;
  }
  return entries;
}

std::string BodyOf(const std::vector<Packed>& packed) {
  std::string body;
  for (const Packed& file : packed)
    body += file.content + std::string(1, '\0');
  return body;
}

std::vector<ExpectedEntry> ImageFilesOf(const std::vector<Packed>& packed) {
  std::vector<ExpectedEntry> files;
  for (const Packed& file : packed)
    files.push_back({file.name, file.content, 1, 1});
  return files;
}

// Expects the head and body of the complete image of packed.
void Finish(Case* c, const std::vector<Packed>& packed) {
  c->packed = packed;
  const std::string entries = EntriesOf(packed);
  c->body = BodyOf(packed);
  c->head = Preamble(static_cast<uint32_t>(kPreambleSize + entries.size()),
                     static_cast<uint32_t>(c->body->size())) +
            entries;
  c->image_complete = true;
}

// Expects the head and body of a run that stopped with packed written but the
// sizes not.
void Stop(Case* c, const std::vector<Packed>& packed) {
  c->packed = packed;
  c->head = Placeholder() + EntriesOf(packed);
  c->body = BodyOf(packed);
  c->image_complete = false;
}

std::string WriteFailure(const std::string& file) {
  return "Write file " + file + " fail! (" + strerror(EFBIG) + ")\n";
}

// The line on standard error that closes a run that wrote its image to the
// end: "pagepak: 1 copy packed, 2 files passed, 0 subdirectories not read".
std::string Counts(int packed, int passed, int subdirectories) {
  return "pagepak: " + Counted(packed, "copy", "copies") + " packed, " +
         Counted(passed, "file", "files") + " passed, " +
         Counted(subdirectories, "subdirectory", "subdirectories") + " not read\n";
}

std::vector<Case> MainPathCases() {
  std::vector<Case> cases;
  {
    Case c;
    c.title = "EmptyDirectoryGivesEmptyImage";
    c.console = Counts(0, 0, 0);
    Finish(&c, {});
    c.log_after_rule = "";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "PageAloneLeavesTheLineOpen";
    c.files = {{"index.html", "<html></html>"}};
    // The count goes on a line of its own.
    c.console = "Check file index.html...\n" + Counts(0, 1, 0);
    Finish(&c, {});
    c.log_after_rule = "";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "PageAndItsCopy";
    c.files = {{"index.html.z", "0123456789ab"}, {"index.html", "<html></html>"}};
    c.console =
        "Check file index.html...Check file index.html.z...compression file.\n"
        "pagepak: 1 copy packed, 1 file passed, 0 subdirectories not read\n";
    Finish(&c, {{"index.html", "0123456789ab"}});
    c.body = std::string("0123456789ab\0", 13);  // spelled out once
    c.log_after_rule = "index.html - compression file 12.\r\n";
    cases.push_back(c);
  }
  {
    // Sorted byte-wise, capitals first; directories and names without a dot
    // print nothing; the type follows the first dot and is matched case-blind
    // by prefix; the entry is cut at the last dot, the log line at the second.
    Case c;
    c.title = "NamesTypesAndOrder";
    c.files = {{"x.html.min.gz", "minified"}, {"readme.txt.z", "text"},
               {"makefile", "all:"},          {"pages.htm.gz", "", kDirectory},
               {"assets", "", kDirectory},    {"jquery.min.js.z", "jq"},
               {"empty.css.gz", ""},          {"b.htm.gz", "lower"},
               {"LOGO.GIF.Z", "GIF89a"},      {"B.htm.gz", "upper"},
               {"page.htmlx.z", "prefix"}};
    c.console =
        "Check file B.htm.gz...compression file.\n"
        "Check file LOGO.GIF.Z...compression file.\n"
        "Check file b.htm.gz...compression file.\n"
        "Check file empty.css.gz...compression file.\n"
        "Check file jquery.min.js.z...Pass ... \n"
        "Check file page.htmlx.z...compression file.\n"
        "Check file readme.txt.z...Pass ... \n"
        "Check file x.html.min.gz...compression file.\n" +
        Counts(6, 3, 2);
    const std::vector<Packed> packed = {{"B.htm", "upper"},       {"LOGO.GIF", "GIF89a"},
                                        {"b.htm", "lower"},       {"empty.css", ""},
                                        {"page.htmlx", "prefix"}, {"x.html.min", "minified"}};
    Finish(&c, packed);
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
    // Every byte value, line ends and Ctrl-Z among them, goes through as it
    // is: no output is a text stream.
    Case c;
    c.title = "EveryByteValuePassesUnchanged";
    const std::string bytes = Pattern(600);
    c.files = {{"bytes.js.gz", bytes}};
    c.console = "Check file bytes.js.gz...compression file.\n" + Counts(1, 0, 0);
    Finish(&c, {{"bytes.js", bytes}});
    c.log_after_rule = "bytes.js - compression file 600.\r\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "NameLimitIs20Bytes";
    c.files = {{"abcdefghijkl.html.gz", "twenty"},
               {"abcdefghijklm.html.gz", "twenty-one"},
               {"abcdefghijklmnopq.txt", "long, unknown type"}};
    c.console =
        "Check file abcdefghijkl.html.gz...compression file.\n"
        "Check file abcdefghijklm.html.gz...file name is too long (max 20).\n"
        "Check file abcdefghijklmnopq.txt...file name is too long (max 20).\n" +
        Counts(1, 2, 0);
    Finish(&c, {{"abcdefghijkl.html", "twenty"}});
    c.log_after_rule = "abcdefghijkl.html - compression file 6.\r\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "OutputsOfAnEarlierRunAreReplaced";
    c.files = {{kHead, "old head"}, {kBody, "old body"}, {kLog, "old log"}, {"a.css.gz", "css"}};
    c.console =
        "Check file a.css.gz...compression file.\n"
        "Check file pagepak_body.tmp...Pass ... \n"
        "Check file pagepak_head.tmp...Pass ... \n"
        "Check file pagepak_log.log...Pass ... \n" +
        Counts(1, 3, 0);
    Finish(&c, {{"a.css", "css"}});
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
        "Check file style.css...Check file style.css.gz...compression file.\n" +
        Counts(5, 6, 0);
    std::vector<Packed> packed;
    std::string log;
    for (const char* page : {"index.html", "logo.png", "setup.htm", "status.js", "style.css"}) {
      const std::string copy = ReadFileOrAddFailure(site + "/" + page + ".gz");
      packed.push_back({page, copy});
      log += std::string(page) + " - compression file " + std::to_string(copy.size()) + ".\r\n";
    }
    Finish(&c, packed);
    c.log_after_rule = log;
    cases.push_back(c);
  }
  {
    // Directory entries are taken byte for byte: blanks, UTF-8 and Latin-1
    // bytes.  A leading dot is the name's first ".", so ".hidden.html.gz" has
    // the type text "hidden.html.gz", which is no known type, and ".html.gz"
    // is a copy of the page ".html".
    Case c;
    c.title = "BlanksNonAsciiAndLeadingDots";
    c.files = {{".html.gz", "dot page"},
               {"caf\xc3\xa9.htm.gz", "utf-8"},
               {"my page.html.gz", "blank"},
               {"\xe9t\xe9.css.gz", "latin-1"},
               {".hidden.html.gz", "not a known type"}};
    c.console =
        "Check file .hidden.html.gz...Pass ... \n"
        "Check file .html.gz...compression file.\n"
        "Check file caf\xc3\xa9.htm.gz...compression file.\n"
        "Check file my page.html.gz...compression file.\n"
        "Check file \xe9t\xe9.css.gz...compression file.\n" +
        Counts(4, 1, 0);
    Finish(&c, {{".html", "dot page"},
                {"caf\xc3\xa9.htm", "utf-8"},
                {"my page.html", "blank"},
                {"\xe9t\xe9.css", "latin-1"}});
    c.log_after_rule =
        ".html - compression file 8.\r\n"
        "caf\xc3\xa9.htm - compression file 5.\r\n"
        "my page.html - compression file 5.\r\n"
        "\xe9t\xe9.css - compression file 7.\r\n";
    c.builds = kPosixBuild;
    cases.push_back(c);
  }
  {
    // Windows lists names in its ANSI code page (1252 here): a UTF-8 name on
    // the disk comes out in its bytes, in their order.  A trailing dot,
    // which Windows drops from a name it opens, opens nothing.
    Case c;
    c.title = "NamesInTheAnsiCodePage";
    c.files = {{".html.gz", "dot page"},
               {"caf\xc3\xa9.htm.gz", "utf-8"},
               {"my page.html.gz", "blank"},
               {"\xe2\x82\xac.css.gz", "euro"},
               {"dot.htm.gz.", "trailing dot"}};
    c.exit_status = kFailed;
    c.console =
        "Check file .html.gz...compression file.\n"
        "Check file caf\xe9.htm.gz...compression file.\n"
        "Check file dot.htm.gz....PAGEPAK_AddBody(): cannot open file dot.htm.gz.!\n"
        "Check file my page.html.gz...compression file.\n"
        "Check file \x80.css.gz...compression file.\n" +
        Counts(4, 1, 0);
    Finish(&c, {{".html", "dot page"},
                {"caf\xe9.htm", "utf-8"},
                {"my page.html", "blank"},
                {"\x80.css", "euro"}});
    c.log_after_rule =
        ".html - compression file 8.\r\n"
        "caf\xe9.htm - compression file 5.\r\n"
        "my page.html - compression file 5.\r\n"
        "\x80.css - compression file 4.\r\n";
    c.builds = kWindowsBuild;
    cases.push_back(c);
  }
  {
    // A name the code page cannot hold opens no file by the name Windows
    // would list it under: '?' for a character without a likeness, and for
    // one with it the letter it resembles ("\xc4\x81" as "a"), which names
    // another file, whose bytes would be packed in its place.  Each such copy
    // is named with its '?' and left out, on the console and in the log.
    Case c;
    c.title = "CopiesTheAnsiCodePageCannotNameAreLeftOut";
    c.files = {
        {"a.css.gz", "plain a"}, {"\xc4\x81.css.gz", "a macron"}, {"\xe4\xb8\xad.js.gz", "zhong"}};
    c.exit_status = kFailed;
    const std::string beyond = "file name has a character the ANSI code page lacks.\n";
    c.console = "Check file ?.css.gz..." + beyond + "Check file ?.js.gz..." + beyond +
                "Check file a.css.gz...compression file.\n" + Counts(1, 2, 0);
    Finish(&c, {{"a.css", "plain a"}});
    c.log_after_rule =
        "?.css.gz - not packed: its name has a character the ANSI code page lacks.\r\n"
        "?.js.gz - not packed: its name has a character the ANSI code page lacks.\r\n"
        "a.css - compression file 7.\r\n";
    c.builds = kWindowsBuild;
    cases.push_back(c);
  }
  {
    // Every file that is not packed is passed: a name without a type or too
    // long, a page, a type read after the first dot that is none of the
    // twelve, a copy left out.  Subdirectories are counted apart, "." and
    // ".." not at all, and a directory named like a copy is one of them.
    Case c;
    c.title = "EveryKindOfEntryIsCounted";
    c.unprivileged = true;
    c.files = {{"a.js.gz", "packed"},
               {"abcdefghijklm.html.gz", "too long"},
               {"dir.html.gz", "", kDirectory},
               {"index.html", "the page"},
               {"jquery.min.js.gz", "of the type min"},
               {"locked.css.gz", "unreadable", kRegularFile, 0},
               {"makefile", "without a type"},
               {"sub", "", kDirectory}};
    c.exit_status = kFailed;
    c.console =
        "Check file a.js.gz...compression file.\n"
        "Check file abcdefghijklm.html.gz...file name is too long (max 20).\n"
        "Check file index.html...Check file jquery.min.js.gz...Pass ... \n"
        "Check file locked.css.gz...PAGEPAK_AddBody(): cannot open file locked.css.gz!\n" +
        Counts(1, 5, 2);
    Finish(&c, {{"a.js", "packed"}});
    c.log_after_rule = "a.js - compression file 6.\r\n";
    cases.push_back(c);
  }
  return cases;
}

std::vector<Case> SkippedCopyCases() {
  std::vector<Case> cases;
  // The copy b.js.gz between two others.  One the user may not write is only
  // read, so it is packed like them.  One that cannot be opened gets no entry,
  // so the copy after it starts right behind a.js; the log lists what the
  // image holds, and the run fails at its end.  A copy deleted between listing
  // and copying is a link to nothing here: listed, then not opened.  A link to
  // a device is no regular file.  Windows' own way for a copy to be out of
  // reach is another program holding it open.  A copy that comes to be one of
  // the run's own outputs (a link to an output name not yet there) would be
  // read into itself.
  const struct {
    const char* title;
    DirEntry copy;
    bool packed;
    bool held_open = false;
  } kMiddleCopies[] = {
      {"ReadOnlyCopyIsPacked", {"b.js.gz", "read-only", kRegularFile, 0444}, true},
      {"UnreadableCopyIsLeftOut", {"b.js.gz", "mode 0000", kRegularFile, 0}, false},
      {"NamedPipeIsLeftOut", {"b.js.gz", "", kNamedPipe}, false},
      {"CopyGoneSinceTheListingIsLeftOut", {"b.js.gz", "deleted.js.gz", kSymbolicLink}, false},
      {"LinkToADeviceIsLeftOut", {"b.js.gz", "/dev/zero", kSymbolicLink}, false},
      {"CopyHeldOpenByAnotherProgram", {"b.js.gz", "held"}, false, true},
      {"CopyThatIsAnOutputOfTheRun", {"b.js.gz", kBody, kSymbolicLink}, false},
  };
  for (const auto& middle : kMiddleCopies) {
    Case c;
    c.title = middle.title;
    // A run as nobody is in another Wine session than the program holding
    // the file.
    c.unprivileged = !middle.held_open;
    if (middle.held_open)
      c.held_open = {middle.copy.name};
    c.file_size_limit = kSafetyFileSizeLimit;
    c.files = {{"a.js.gz", "aaaaa"}, middle.copy, {"c.js.gz", "ccc"}};
    std::vector<Packed> packed = {{"a.js", "aaaaa"}, {"c.js", "ccc"}};
    c.console = "Check file a.js.gz...compression file.\nCheck file b.js.gz...";
    c.log_after_rule = "a.js - compression file 5.\r\n";
    if (middle.packed) {
      packed.insert(packed.begin() + 1, {"b.js", middle.copy.content});
      c.console += "compression file.\n";
      *c.log_after_rule +=
          "b.js - compression file " + std::to_string(middle.copy.content.size()) + ".\r\n";
    } else {
      c.exit_status = kFailed;
      c.console += "PAGEPAK_AddBody(): cannot open file b.js.gz!\n";
    }
    c.console += "Check file c.js.gz...compression file.\n" +
                 Counts(static_cast<int>(packed.size()), 3 - static_cast<int>(packed.size()), 0);
    *c.log_after_rule += "c.js - compression file 3.\r\n";
    Finish(&c, packed);
    cases.push_back(c);
  }
  {
    // 2^32 - 1 bytes would leave no room for the NUL in the 32-bit content
    // size.  The sparse files take no disk space, and the run may add none.
    Case c;
    c.title = "CopiesPast32BitsAreLeftOut";
    c.file_size_limit = kSafetyFileSizeLimit;
    c.files = {{"big.html.gz", "", kSparseFile, 0644, 0x100000000ull},
               {"edge.css.gz", "", kSparseFile, 0644, 0xFFFFFFFFull},
               {"huge.htm.gz", "", kSparseFile, 0644, 0x100000001ull},
               {"small.js.gz", "small"}};
    c.exit_status = kFailed;
    c.console =
        "Check file big.html.gz...file is too large (max 4294967295 bytes).\n"
        "Check file edge.css.gz...file is too large (max 4294967295 bytes).\n"
        "Check file huge.htm.gz...file is too large (max 4294967295 bytes).\n"
        "Check file small.js.gz...compression file.\n" +
        Counts(1, 3, 0);
    Finish(&c, {{"small.js", "small"}});
    c.log_after_rule = "small.js - compression file 5.\r\n";
    cases.push_back(c);
  }
  return cases;
}

// The run's own output names as links.  One that is the same file as a copy
// the run would read is refused before anything is written, whichever side
// the link is on: creating the output would cut the copy.  The copy, the
// link and every other name stay as they were.
std::vector<Case> LinkedOutputCases() {
  std::vector<Case> cases;
  const struct {
    const char* name;
    const char* title;
  } kOutputs[] = {{kHead, "Head"}, {kBody, "Body"}, {kLog, "Log"}};
  for (FileKind kind : {kSymbolicLink, kHardLink}) {
    for (const auto& output : kOutputs) {
      Case c;
      c.title = std::string(kind == kSymbolicLink ? "SymbolicLink" : "HardLink") + "At" +
                output.title + "NameToACopyIsRefused";
      c.files = {{"a.js.gz", "first"}, {"b.js.gz", "the copy"}, {output.name, "b.js.gz", kind}};
      c.exit_status = kFailed;
      c.console =
          std::string(output.name) + " is the same file as the copy b.js.gz; nothing written!\n";
      cases.push_back(c);
    }
  }
  // The copies' side: a copy that links to an output an earlier run left.
  for (FileKind kind : {kSymbolicLink, kHardLink}) {
    Case c;
    c.title = kind == kSymbolicLink ? "CopyLinkedToAnEarlierOutputIsRefused"
                                    : "CopyThatIsAnOutputThroughAHardLinkIsRefused";
    c.files = {{"a.js.gz", "first"}, {kBody, "an earlier body"}, {"b.html.gz", kBody, kind}};
    c.exit_status = kFailed;
    c.console = "pagepak_body.tmp is the same file as the copy b.html.gz; nothing written!\n";
    cases.push_back(c);
  }
  {
    // Links at own names to files that are no input are written through: the
    // file each leads to gets the output, and the link stays.
    Case c;
    c.title = "LinksAtOutputNamesToOtherFilesAreWrittenThrough";
    c.files = {{"a.js.gz", "first"},
               {"build.log", "an older log"},
               {"old_head", "an older head"},
               {kHead, "old_head", kSymbolicLink},
               {kLog, "build.log", kHardLink}};
    c.console =
        "Check file a.js.gz...compression file.\n"
        "Check file build.log...Pass ... \n"
        "Check file pagepak_head.tmp...Pass ... \n"
        "Check file pagepak_log.log...Pass ... \n" +
        Counts(1, 4, 0);
    Finish(&c, {{"a.js", "first"}});
    c.log_after_rule = "a.js - compression file 5.\r\n";
    cases.push_back(c);
  }
  // Two own names that are one file would be written over each other into an
  // image that is no image: the run fails as soon as it sees so, before it
  // packs anything.  The head holds its placeholder, written before the body
  // was created.
  for (FileKind kind : {kSymbolicLink, kHardLink}) {
    Case c;
    c.title = kind == kSymbolicLink ? "BodyNameLinkedToTheHeadNameFails"
                                    : "BodyNameHardLinkedToTheHeadNameFails";
    c.files = {{"a.js.gz", "first"}};
    if (kind == kHardLink)
      c.files.push_back({kHead, "an earlier head"});
    c.files.push_back({kBody, kHead, kind});
    c.exit_status = kFailed;
    c.console = "pagepak_body.tmp is the same file as pagepak_head.tmp!\n";
    Stop(&c, {});
    c.body = Placeholder();
    cases.push_back(c);
  }
  return cases;
}

// The options every console program takes, and a console that is closed or
// on a full disk: the text never lands in an output, and a lost text fails
// the run.
std::vector<Case> ConsoleCases() {
  const std::string kUsage =
      "Usage: pagepak [-h|--help|--version]\n"
      "Packs the compressed page copies of the working directory (index.html.gz\n"
      "and the like) into pagepak_head.tmp and pagepak_body.tmp, and logs the run\n"
      "in pagepak_log.log.\n"
      "A copy is a file of the directory itself, its name at most 20 bytes, with\n"
      "a page type after the name's first dot and one more extension after that;\n"
      "the types, in any letter case and also as the start of a longer type:\n"
      "  html htm asp css class jpg gif png js jar jnlp nls\n"
      "Every other file is passed (jquery.min.js.gz too: its type is \"min\"), and\n"
      "so is a copy that cannot be packed; subdirectories are not read.  A run\n"
      "that completes its three files, even one that left a copy out, ends with\n"
      "this line on standard error:\n"
      "  pagepak: N copies packed, M files passed, K subdirectories not read\n";
  const std::vector<DirEntry> kCopy = {{"a.js.gz", "first"}};
  std::vector<Case> cases;
  for (const char* help : {"-h", "--help"}) {
    Case c;
    c.title = help[1] == 'h' ? "ShortHelp" : "LongHelp";
    c.files = kCopy;
    c.args = {help};
    c.console = kUsage;
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "Version";
    c.files = kCopy;
    c.args = {"--version"};
    c.console = std::string("pagepak ") + PAGE_TOOLS_VERSION + "\n";
    cases.push_back(c);
  }
  {
    // pagepak packs the working directory only: any argument is a mistake.
    Case c;
    c.title = "AnyOtherArgumentWritesNothing";
    c.files = {{"a.js.gz", "first"}, {"sub", "", kDirectory}};
    c.args = {"sub"};
    c.exit_status = kFailed;
    c.console = kUsage;
    cases.push_back(c);
  }
  {
    // A closed descriptor 1 would be the head file's, and the text go there.
    // Standard error still takes the count.
    Case c;
    c.title = "OutputClosed";
    c.files = kCopy;
    c.closed_descriptors = {0, 1};
    c.console = Counts(1, 0, 0);
    Finish(&c, {{"a.js", "first"}});
    c.log_after_rule = "a.js - compression file 5.\r\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "OutputOnAFullDisk";
    c.files = kCopy;
    c.standard_output_path = "/dev/full";
    c.exit_status = kFailed;
    c.console = Counts(1, 0, 0) + "Write file standard output fail! (No space left on device)\n";
    Finish(&c, {{"a.js", "first"}});
    c.log_after_rule = "a.js - compression file 5.\r\n";
    cases.push_back(c);
  }
  return cases;
}

std::vector<Case> FailureCases() {
  std::vector<Case> cases;
  {
    Case c;
    c.title = "UnreadableDirectory";
    c.files = {{"index.html.gz", "x"}};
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
    c.dir_mode = 0500;
    c.unprivileged = true;
    c.exit_status = kFailed;
    c.console = "Create file pagepak_head.tmp fail!\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "HeadCannotBeCreated";
    c.files = {{kHead, "", kDirectory}, {"index.html.gz", "x"}};
    c.exit_status = kFailed;
    c.console = "Create file pagepak_head.tmp fail!\n";
    cases.push_back(c);
  }
  {
    Case c;
    c.title = "BodyCannotBeCreated";
    c.files = {{kBody, "", kDirectory}, {"index.html.gz", "x"}};
    c.exit_status = kFailed;
    c.console = "Create file pagepak_body.tmp fail!\n";
    c.head = Placeholder();
    cases.push_back(c);
  }
  // A log taken by a named pipe that no one reads cannot be created either,
  // and the run ends at once instead of waiting for a reader.
  for (FileKind kind : {kDirectory, kNamedPipe}) {
    Case c;
    c.title = kind == kDirectory ? "LogCannotBeCreated" : "LogThatIsANamedPipeFailsWithoutWaiting";
    c.files = {{kLog, "", kind}, {"index.html.gz", "x"}};
    c.exit_status = kFailed;
    c.console = "Create file pagepak_log.log fail!\n";
    Stop(&c, {});
    cases.push_back(c);
  }
  return cases;
}

// Three copies with 20-byte names: the head (137 bytes) is outgrown by the
// body (183), and that by the log (218).  All three are written when the run
// ends, the head first: the first file that outgrows the limit fails.
Case ThreeCopies(const std::string& title, uint64_t limit) {
  Case c;
  c.title = title;
  c.file_size_limit = limit;
  std::vector<Packed> packed;
  std::string log;
  for (char letter : {'a', 'b', 'c'}) {
    const std::string page = std::string(12, letter) + ".html";
    const std::string content = Pattern(60, static_cast<unsigned>(letter - 'a' + 1));
    c.files.push_back({page + ".gz", content});
    c.console += "Check file " + page + ".gz...compression file.\n";
    packed.push_back({page, content});
    log += page + " - compression file 60.\r\n";
  }
  c.log_after_rule = log;
  if (limit < 137) {
    c.console += WriteFailure(kHead);
    Stop(&c, packed);
  } else if (limit < 183) {
    c.console += WriteFailure(kBody);
    Stop(&c, packed);
  } else {
    // Head and body are complete before the log is.
    if (limit < 218)
      c.console += WriteFailure(kLog);
    Finish(&c, packed);
  }
  c.exit_status = limit < 218 ? kFailed : 0;
  if (c.exit_status == 0)
    c.console += Counts(3, 0, 0);
  return c;
}

// A copy large enough to go to the body while the run goes on, and one
// behind it.
Case LargeCopy(const std::string& title, uint64_t limit) {
  Case c;
  c.title = title;
  c.file_size_limit = limit;
  c.exit_status = kFailed;
  const std::string big = Pattern(100000, 4);
  c.files = {{"big.html.gz", big}, {"late.css.gz", "after the big one"}};
  if (limit < 100000) {
    // The copy's bytes go to the file while they are copied: the write
    // fails there, before the copy has its entry or its log line.
    c.console = "Check file big.html.gz..." + WriteFailure(kBody);
    Stop(&c, {});
    c.body = big;
    c.log_after_rule = "";
  } else {
    // The copy's last bytes wait in the stream's buffer with the rest, and
    // the run fails when it is flushed at the end.
    c.console =
        "Check file big.html.gz...compression file.\n"
        "Check file late.css.gz...compression file.\n" +
        WriteFailure(kBody);
    Stop(&c, {{"big.html", big}, {"late.css", "after the big one"}});
    c.log_after_rule =
        "big.html - compression file 100000.\r\n"
        "late.css - compression file 17.\r\n";
  }
  return c;
}

std::vector<Case> FullDiskCases() {
  std::vector<Case> cases = {
      ThreeCopies("HeadFailsInThePreamble", 40),
      ThreeCopies("HeadFailsInTheEntries", 100),
      ThreeCopies("HeadFailsAtItsLastByte", 136),
      ThreeCopies("BodyFailsWithTheHeadJustFitting", 137),
      ThreeCopies("BodyFailsAtItsLastNul", 182),
      ThreeCopies("LogFailsInItsOpening", 183),
      ThreeCopies("LogFailsAtItsLastByte", 217),
      ThreeCopies("EverythingFitsExactly", 218),
      LargeCopy("BodyFailsWhileCopying", 4096),
      LargeCopy("BodyWriteFails", 50000),
      LargeCopy("BodyFailsAtTheNulBehindACopy", 100000),
  };
  {
    // 40 empty copies: the head (41 + 40 * 32 bytes) outgrows the limit, the
    // log (92 + 40 * 28 bytes) and the body do not.
    Case c;
    c.title = "HeadWriteFails";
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
    Stop(&c, packed);
    c.log_after_rule = log;
    cases.push_back(c);
  }
  {
    // The head and body are complete; the log's only line is cut at the limit.
    Case c;
    c.title = "LogWriteFails";
    c.file_size_limit = 100;
    c.exit_status = kFailed;
    c.files = {{"abcdefghijklmn.js.z", ""}};
    c.console = "Check file abcdefghijklmn.js.z...compression file.\n" + WriteFailure(kLog);
    Finish(&c, {{"abcdefghijklmn.js", ""}});
    c.log_after_rule = "abcdefghijklmn.js - compression file 0.\r\n";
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
  const std::string form = "www mmm 00 00:00:00 0000";
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '0') {
      ASSERT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
    } else if (form[i] == ' ' || form[i] == ':') {
      ASSERT_EQ(text[i], form[i]) << text;
    }
  }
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
  fields.tm_mday = std::stoi(text.substr(8, 2));
  fields.tm_hour = std::stoi(text.substr(11, 2));
  fields.tm_min = std::stoi(text.substr(14, 2));
  fields.tm_sec = std::stoi(text.substr(17, 2));
  fields.tm_year = std::stoi(text.substr(20, 4)) - 1900;
  fields.tm_isdst = -1;
  const time_t stamp = mktime(&fields);
  EXPECT_EQ(fields.tm_wday, weekday) << text;
  EXPECT_LE(before, stamp) << text;
  EXPECT_LE(stamp, after) << text;
}

// What a full disk of limit bytes (0: none) keeps of bytes written to a file.
std::string Cut(const std::string& bytes, uint64_t limit) {
  return limit == 0 ? bytes : bytes.substr(0, static_cast<size_t>(limit));
}

// Expects the log to open with its time line, between before and after, and
// its rule, followed by after_rule; all of it cut at limit.
void ExpectLog(const std::string& log, const std::string& after_rule, time_t before, time_t after,
               uint64_t limit) {
  const std::string opening = "Created time\r\n\t - ";
  const size_t time_at = opening.size();
  const size_t kTimeSize = 24;
  if (log.size() >= time_at + kTimeSize) {
    ExpectTimeBetween(log.substr(time_at, kTimeSize), before, after);
  }
  const std::string time_text = log.substr(time_at, kTimeSize);
  const std::string whole = opening + time_text + std::string(kTimeSize - time_text.size(), '?') +
                            "\r\n" + std::string(46, '=') + "\r\n" + after_rule;
  EXPECT_EQ(log, Cut(whole, limit));
}

// True when the case lays out an entry of name.
bool LaysOut(const Case& c, const std::string& name) {
  return std::any_of(c.files.begin(), c.files.end(),
                     [&name](const DirEntry& file) { return file.name == name; });
}

// The names whose bytes the run writes: the outputs the case expects, and the
// files the links laid out at their names lead to.
std::set<std::string> WrittenNames(const Case& c) {
  const struct {
    const char* name;
    bool written;
  } kOutputs[] = {{kHead, c.head.has_value()},
                  {kBody, c.body.has_value()},
                  {kLog, c.log_after_rule.has_value()}};
  std::set<std::string> names;
  for (const auto& output : kOutputs) {
    if (!output.written)
      continue;
    names.insert(output.name);
    for (const DirEntry& file : c.files) {
      if (file.name == output.name && (file.kind == kSymbolicLink || file.kind == kHardLink))
        names.insert(file.content);
    }
  }
  return names;
}

class PagepakRun : public ScratchDirTest, public ::testing::WithParamInterface<Case> {
 protected:
  // An output name the case laid out and expects no output at keeps what it
  // was, as every input does.
  void ExpectOutput(const char* name, const std::optional<std::string>& expected, uint64_t limit) {
    if (!expected.has_value()) {
      if (!LaysOut(GetParam(), name)) {
        EXPECT_FALSE(IsOfKind(Path(name), kRegularFile)) << name << " was created";
      }
      return;
    }
    EXPECT_EQ(Read(name), Cut(*expected, limit)) << name;
  }
};

TEST_P(PagepakRun, LeavesExactlyTheExpectedFiles) {
  const Case& c = GetParam();
  RunOptions options;
  options.unprivileged = c.unprivileged;
  options.file_size_limit = c.file_size_limit;
  options.closed_descriptors = c.closed_descriptors;
  options.standard_output_path = c.standard_output_path;
  options.held_open = c.held_open;
  if (std::string why = WhyCannotRun(options, c.files, c.dir_mode, c.builds); !why.empty())
    GTEST_SKIP() << why;
  for (const DirEntry& file : c.files) {
    ASSERT_TRUE(MakeEntry(dir_, file));
    if (file.kind == kSparseFile && !OccupiesAtMost(Path(file.name), kSafetyFileSizeLimit))
      GTEST_SKIP() << "the file system here keeps no sparse files";
  }
  if (std::string why = WhyCannotList(dir_); !why.empty())
    GTEST_SKIP() << why;
  if (c.dir_mode != 0) {
    ASSERT_EQ(chmod(dir_.c_str(), c.dir_mode), 0);
  }
  const time_t before = time(NULL);
  const RunResult result =
      RunProgram(ProgramCommand("pagepak", PAGEPAK_PATH), c.args, dir_, options);
  // time() reads the clock of the last tick, a few milliseconds behind the
  // one a program under Wine reads its time from: the run's own second must
  // not pass for one after it.
  struct timespec now;
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
  const time_t after = now.tv_sec;
  if (c.dir_mode != 0) {
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  }

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.output, ConsoleText(c.console));

  ExpectOutput(kHead, c.head, c.file_size_limit);
  ExpectOutput(kBody, c.body, c.file_size_limit);
  if (c.log_after_rule.has_value()) {
    ExpectLog(Read(kLog), *c.log_after_rule, before, after, c.file_size_limit);
  } else {
    ExpectOutput(kLog, c.log_after_rule, c.file_size_limit);
  }
  if (c.head.has_value() && c.body.has_value()) {
    const std::string image = Read(kHead) + Read(kBody);
    if (c.image_complete) {
      EXPECT_TRUE(IsSoundImage(image, ImageFilesOf(c.packed)));
    } else {
      EXPECT_FALSE(IsSoundImage(image, ImageFilesOf(c.packed)));
    }
  }
  if (c.head.has_value() && !c.image_complete && Read(kHead).size() >= kPreambleSize) {
    EXPECT_EQ(Read(kHead).substr(33, 8), "00000000") << "the sizes of an unfinished image";
  }

  // Inputs are only read and keep their kind, sparse ones their holes, and
  // nothing else appears.
  const std::set<std::string> written = WrittenNames(c);
  std::vector<std::string> expected_names;
  for (const DirEntry& file : c.files) {
    expected_names.push_back(file.name);
    const std::string path = Path(file.name);
    const bool replaced = written.count(file.name) != 0;
    EXPECT_TRUE(IsOfKind(path, file.kind)) << file.name;
    if (file.kind == kRegularFile && !replaced) {
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);  // readable when the tests are not root
      EXPECT_EQ(Read(file.name), file.content) << file.name;
    }
    if (file.kind == kSparseFile) {
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(static_cast<uint64_t>(info.st_size), file.sparse_size) << file.name;
      EXPECT_TRUE(OccupiesAtMost(path, kSafetyFileSizeLimit)) << file.name;
    }
  }
  if (c.head.has_value())
    expected_names.push_back(kHead);
  if (c.body.has_value())
    expected_names.push_back(kBody);
  if (c.log_after_rule.has_value())
    expected_names.push_back(kLog);
  std::sort(expected_names.begin(), expected_names.end());
  expected_names.erase(std::unique(expected_names.begin(), expected_names.end()),
                       expected_names.end());
  std::vector<std::string> names;
  ASSERT_TRUE(ListDir(dir_, &names));
  EXPECT_EQ(names, expected_names);
}

INSTANTIATE_TEST_SUITE_P(MainPath, PagepakRun, ::testing::ValuesIn(MainPathCases()),
                         CaseTitle<Case>);
INSTANTIATE_TEST_SUITE_P(SkippedCopies, PagepakRun, ::testing::ValuesIn(SkippedCopyCases()),
                         CaseTitle<Case>);
INSTANTIATE_TEST_SUITE_P(LinkedOutputs, PagepakRun, ::testing::ValuesIn(LinkedOutputCases()),
                         CaseTitle<Case>);
INSTANTIATE_TEST_SUITE_P(Failures, PagepakRun, ::testing::ValuesIn(FailureCases()),
                         CaseTitle<Case>);
INSTANTIATE_TEST_SUITE_P(FullDisk, PagepakRun, ::testing::ValuesIn(FullDiskCases()),
                         CaseTitle<Case>);
INSTANTIATE_TEST_SUITE_P(Console, PagepakRun, ::testing::ValuesIn(ConsoleCases()), CaseTitle<Case>);

}  // namespace
