/*
 * Lays out small sites in a scratch directory, walks them with WalkSiteTree and checks what the
 * walk reports and what can be read afterwards. One parameterised test turns the files and
 * problems of the tree into lines of text and compares them, order included. The other walks
 * first, then swaps entries under their names, and opens a walked file through OpenSiteFile, which
 * relies on the identity the walk stored. Both build the site before the walk and name it by the
 * relative path "site", which also appears in some messages.
 */
#include "pageimg/site/site_tree.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test.h"

namespace {

// One file the walk should report, by path and kind alone; where its bytes lie and its identity
// are not compared. A directory left out as one entry is written with its slash, as ".git/".
struct Expected {
  std::string path;
  SiteFileKind kind;
};

struct WalkCase : TableCase {
  // A directory has to come before what it holds, and a name may climb out of the site, as
  // "../pages.lst" does.
  std::vector<DirEntry> entries;  // laid out in order below the site's directory
  // A list here is named relative to the site; the test puts "site/" before it.
  SiteTreeOptions options;
  std::vector<Expected> files;
  // In order of their paths too, as the walk sorts them.
  std::vector<std::string> problems;  // "PATH: message"
};

SiteTreeOptions Options(bool hidden, bool copies_are_pages, const std::string& list = "") {
  SiteTreeOptions options;
  options.hidden = hidden;
  options.copies_are_pages = copies_are_pages;
  options.list = list;
  return options;
}

// Hidden names left out, lone copies taken as pages, no list and no globs. It stands above the
// tables that copy it because globals in one source file are set up from top to bottom.
const SiteTreeOptions kDefaults;

// Called while the table below is being set up, before a case runs, so a glob that fails to parse
// is reported with its own text.
SiteTreeOptions Excluding(const std::vector<std::string>& globs) {
  SiteTreeOptions options;
  for (const std::string& text : globs) {
    SiteGlob glob;
    EXPECT_EQ(ReadSiteGlob(text, &glob), "") << text;
    options.exclude.push_back(glob);
  }
  return options;
}

// Byte order puts "B" (66) before "a" (97), and '-' (45), '.' (46) and '/' (47) give "a-z",
// "a.html", "a/b". A page counts as beside its copy only when it is no directory, so "d.gz" next
// to the directory "d" is a page. C file names in a list are resolved from the list's own
// directory: "sub/more.ref" claims "sub/a_htm.c" but not "a_htm.c" at the top, and "../pages.lst"
// claims "site/a_htm.c" while its "b_htm.c" falls outside the site and is ignored.
const WalkCase kWalkCases[] = {
    {{"WholeNamesInByteOrder"},
     {{"a", "", kDirectory},
      {"a/b", "1"},
      {"a.html", "2"},
      {"a-z", "3"},
      {"B", "4"},
      {"a/c", "", kDirectory},
      {"a/c/d", "5"},
      {"a/bb", "6"}},
     kDefaults,
     {{"B", kSitePage},
      {"a-z", kSitePage},
      {"a.html", kSitePage},
      {"a/b", kSitePage},
      {"a/bb", kSitePage},
      {"a/c/d", kSitePage}},
     {}},
    {{"CopiesBesideTheirPagesAndAlone"},
     {{"x.html", "x"},
      {"x.html.gz", "copy"},
      {"lone.css.gz", "copy"},
      {"d", "", kDirectory},
      {"d.gz", "a file beside a directory"},
      {"d/x.html.gz", "not beside x.html"}},
     kDefaults,
     {{"d.gz", kSitePage},
      {"d/x.html.gz", kSitePage},
      {"lone.css.gz", kSitePage},
      {"x.html", kSitePage},
      {"x.html.gz", kCopyBesideItsPage}},
     {}},
    {{"LoneCopiesLeftOutWhenCopiesAreNoPages"},
     {{"x.html", "x"}, {"x.html.gz", "copy"}, {"lone.css.gz", "copy"}},
     Options(false, false),
     {{"lone.css.gz", kLoneCopy}, {"x.html", kSitePage}, {"x.html.gz", kCopyBesideItsPage}},
     {}},
    {{"HiddenNamesLeftOutAndTheirDirectoriesNotWalked"},
     {{".git", "", kDirectory},
      {".git/config", "c"},
      {".htaccess", "h"},
      {"sub", "", kDirectory},
      {"sub/.x", "x"},
      {"sub/y", "y"}},
     kDefaults,
     {{".git/", kHiddenName},
      {".htaccess", kHiddenName},
      {"sub/.x", kHiddenName},
      {"sub/y", kSitePage}},
     {}},
    {{"HiddenNamesTakenWhenAskedFor"},
     {{".git", "", kDirectory}, {".git/config", "c"}, {".htaccess", "h"}},
     Options(true, true),
     {{".git/config", kSitePage}, {".htaccess", kSitePage}},
     {}},
    {{"TheToolsOwnFilesListsAndTheirCFiles"},
     {{"hp_merge", "m"},
      {"hp_file.h", "h"},
      {"tmp_head", "t"},
      {"tmp_con", "t"},
      {"pagepak_head.tmp", "p"},
      {"pagepak_body.tmp", "p"},
      {"pagepak_log.log", "p"},
      {"x.html.AbC123.partial", "p"},
      {"site.ref", "index.html index.html.gz 1 1 index_html.c ih\n"},
      {"index_html.c", "c"},
      {"sub", "", kDirectory},
      {"sub/more.ref", "a.htm a.htm 0 0 a_htm.c a\nb.htm b.htm 0 0 toolongforthefield_c.c b\n"},
      {"sub/a_htm.c", "c"},
      {"a_htm.c", "another list's C file name, elsewhere"},
      // The caller's list is no *.ref, and its C files are left out all the
      // same: a walk used to take the C files of the run over it as pages.
      {"pages.lst", "x.htm x.htm 0 0 x.c x\n"},
      {"x.c", "named by the caller's list"},
      {"stale.c",
       "/******************************************************************************/\n"
       "/* Module Name: stale.c                                                        */\n"},
      {"mine.c", "/* Module Name: a C file of the site's own */\n"},
      {"y.c", "named by no list"}},
     Options(false, true, "pages.lst"),
     {{"a_htm.c", kSitePage},
      {"hp_file.h", kToolsOwnFile},
      {"hp_merge", kToolsOwnFile},
      {"index_html.c", kToolsOwnFile},
      {"mine.c", kSitePage},
      {"pagepak_body.tmp", kToolsOwnFile},
      {"pagepak_head.tmp", kToolsOwnFile},
      {"pagepak_log.log", kToolsOwnFile},
      {"pages.lst", kToolsOwnFile},
      {"site.ref", kToolsOwnFile},
      {"stale.c", kToolsOwnFile},
      {"sub/a_htm.c", kToolsOwnFile},
      {"sub/more.ref", kToolsOwnFile},
      {"tmp_con", kToolsOwnFile},
      {"tmp_head", kToolsOwnFile},
      {"x.c", kToolsOwnFile},
      {"x.html.AbC123.partial", kToolsOwnFile},
      {"y.c", kSitePage}},
     {}},
    {{"TheCallersListOutsideTheTreeLeavesItsCFilesInsideOut"},
     {{"../pages.lst", "a.htm site/a.htm 0 0 site/a_htm.c a\nb.htm b.htm 0 0 b_htm.c b\n"},
      {"a.htm", "a"},
      {"a_htm.c", "named by the list outside, in the tree"},
      {"b_htm.c", "another directory's C file of that name"}},
     Options(false, true, "../pages.lst"),
     {{"a.htm", kSitePage}, {"a_htm.c", kToolsOwnFile}, {"b_htm.c", kSitePage}},
     {}},
    {{"LinksInsideTakenAsFilesOthersAreProblems"},
     {{"page.html", "p"},
      {"alias.html", "page.html", kSymbolicLink},
      {"sub", "", kDirectory},
      {"sub/x", "x"},
      {"to_sub", "sub", kSymbolicLink},
      {"to_root", ".", kSymbolicLink},
      {"out", "/etc/hostname", kSymbolicLink},
      {"out_dir", "/etc", kSymbolicLink},
      {"nothing", "gone", kSymbolicLink},
      {"loop", "loop", kSymbolicLink},
      {"fifo", "", kNamedPipe}},
     kDefaults,
     {{"alias.html", kSitePage},
      {"fifo", kNotRegularFile},
      {"page.html", kSitePage},
      {"sub/x", kSitePage},
      {"to_root", kLinkToDirectory},
      {"to_sub", kLinkToDirectory}},
     {"loop: cannot be read: a link that loops",
      "nothing: cannot be read: No such file or directory",
      "out: cannot be read: a link that leaves site",
      "out_dir: cannot be read: a link that leaves site"}},
    // An excluded directory is one entry, never walked: a link that leaves
    // the site below it is no problem.
    {{"ExcludedFilesAndDirectoriesAreOneEntryEach"},
     {{"app.js", "a"},
      {"app.js.map", "m"},
      {"assets", "", kDirectory},
      {"assets/x.js.map", "m"},
      {"assets/x.js", "x"},
      {"node_modules", "", kDirectory},
      {"node_modules/out", "/etc/hostname", kSymbolicLink},
      {"docs", "", kDirectory},
      {"docs/a", "", kDirectory},
      {"docs/a/readme.md", "r"},
      {"Makefile", "all:"}},
     Excluding({"*.map", "node_modules/", "/docs/**", "Makefile"}),
     {{"Makefile", kExcluded},
      {"app.js", kSitePage},
      {"app.js.map", kExcluded},
      {"assets/x.js", kSitePage},
      {"assets/x.js.map", kExcluded},
      {"docs/a/", kExcluded},
      {"node_modules/", kExcluded}},
     {}},
};

// The scratch directory's fixture already brings the test base class, so the row comes from
// WithParamInterface; TestWithParam would bring that base in a second time.
class SiteTreeTest : public ScratchDirTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SiteTreeTest, WalksAndSortsOut) {
  const WalkCase& walk_case = GetParam();
  // Made first, since every entry, even one that climbs out with "..", is placed by a path through
  // it.
  ASSERT_TRUE(MakeEntry(dir_, {"site", "", kDirectory}));
  for (const DirEntry& entry : walk_case.entries)
    ASSERT_TRUE(MakeEntry(Path("site"), entry));
  EnterDir();
  SiteTreeOptions options = walk_case.options;
  // "../pages.lst" becomes "site/../pages.lst", which the walk opens from the current directory.
  // An empty list has to stay empty: as "site/" it would name the site's directory as the caller's
  // list.
  if (!options.list.empty())
    options.list = "site/" + options.list;
  const SiteTree tree = WalkSiteTree("site", options);
  std::vector<std::string> files;
  for (const SiteFile& file : tree.files) {
    // NULL for a page, which then stands as its bare path; others read like "x.html.gz (a copy
    // beside its page)". Each kind has a reason of its own, so comparing text tells all kinds
    // apart and a failure prints readably.
    const char* reason = LeftOutReason(file.kind);
    files.push_back(file.path + (reason != NULL ? std::string(" (") + reason + ")" : ""));
  }
  // Built through the same LeftOutReason, so this test pins the kinds and not the wording of the
  // reasons.
  std::vector<std::string> expected;
  for (const Expected& file : walk_case.files) {
    const char* reason = LeftOutReason(file.kind);
    expected.push_back(file.path + (reason != NULL ? std::string(" (") + reason + ")" : ""));
  }
  EXPECT_EQ(files, expected);
  std::vector<std::string> problems;
  for (const SiteProblem& problem : tree.problems)
    problems.push_back(problem.path + ": " + problem.message);
  EXPECT_EQ(problems, walk_case.problems);
}

INSTANTIATE_TEST_SUITE_P(Trees, SiteTreeTest, ::testing::ValuesIn(kWalkCases), CaseTitle<WalkCase>);

// A file the walk took, read after names below the site were taken by others
// (each new entry made beside its name, then moved over it, the old one kept
// aside, as a program swaps a file in at once): only the very file the walk
// saw is read, never through a link, and a pipe is never waited on: one that
// took a list's name once stopped ref and compress for ever.
struct ReadCase : TableCase {
  std::vector<DirEntry> entries;   // below site/, before the walk
  std::string file;                // the walked file read, by its path
  // The name is the one to take over; a directory on the way to the file may be swapped as well as
  // the file itself.
  std::vector<DirEntry> replaced;  // below site/, after the walk
  std::string bytes;               // read, or "" with problem
  std::string problem;
};

// The walker keeps its own text private, so it is repeated here and has to change with it. Two
// paths lead to it: the open stops at a link (ELOOP), or it succeeds and the opened file's
// identity differs from the walked one.
const char kTookItsName[] = "cannot be read: another file took its name during the run";

// The alias still reads "page" after it is pointed elsewhere because the walk stored "page.html"
// as its end, and OpenSiteFile joins that to the directory without looking at the alias again. The
// pipe is refused by the open itself, with EINVAL, which UnreadableFileText words as "not a
// regular file".
const ReadCase kReadCases[] = {
    {{"ThePageAsTheWalkSawIt"}, {{"page.html", "page"}}, "page.html", {}, "page", ""},
    {{"APageSwappedForALinkOutside"},
     {{"page.html", "page"}},
     "page.html",
     {{"page.html", "../outside/secret", kSymbolicLink}},
     "",
     kTookItsName},
    {{"APageSwappedForAnotherFile"},
     {{"page.html", "page"}},
     "page.html",
     {{"page.html", "another page"}},
     "",
     kTookItsName},
    {{"AListSwappedForAPipe"},
     {{"site.ref", "a.htm a.htm 0 0 a_htm.c a_htm\n"}},
     "site.ref",
     {{"site.ref", "", kNamedPipe}},
     "",
     "cannot be read: not a regular file"},
    {{"ADirectoryOnTheWaySwappedForALinkOutside"},
     {{"sub", "", kDirectory}, {"sub/x.html", "x"}},
     "sub/x.html",
     {{"sub", "../outside", kSymbolicLink}},
     "",
     kTookItsName},
    {{"ALinkPointedOutsideStillReadsWhereItEnded"},
     {{"page.html", "page"}, {"alias.html", "page.html", kSymbolicLink}},
     "alias.html",
     {{"alias.html", "../outside/secret", kSymbolicLink}},
     "page",
     ""},
};

class SiteFileRead : public ScratchDirTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SiteFileRead, ReadsOnlyTheFileTheWalkSaw) {
  const ReadCase& read_case = GetParam();
  // "x.html" exists out here so that "sub/x.html", once "sub" is a link to this directory, leads
  // to a real file: the case then turns on identity, not on a missing name.
  WriteTree(Path("outside"), {{"secret", "outside the site"}, {"x.html", "outside the site"}});
  ASSERT_TRUE(MakeEntry(dir_, {"site", "", kDirectory}));
  for (const DirEntry& entry : read_case.entries)
    ASSERT_TRUE(MakeEntry(Path("site"), entry));
  EnterDir();
  // Has to come before the swaps, as it records the identity that the later open is held to.
  const SiteTree tree = WalkSiteTree("site", kDefaults);
  // Searched by the name walked, not by where the bytes lie, so a link is found under its own
  // name. Files left out are in the list too, which lets the "site.ref" case find its file.
  const auto file = std::find_if(tree.files.begin(), tree.files.end(), [&](const SiteFile& walked) {
    return walked.path == read_case.file;
  });
  ASSERT_NE(file, tree.files.end()) << read_case.file;
  // A copy, because its name is changed below. For "page.html", "page.html.new" is made, the old
  // file moves to "page.html.old" and the new one takes its name. Old and new exist together
  // throughout, so the file system cannot give the new file the old one's inode and make them look
  // the same.
  for (DirEntry entry : read_case.replaced) {
    const std::string name = Path("site/" + entry.name);
    entry.name += ".new";
    ASSERT_TRUE(MakeEntry(Path("site"), entry));
    ASSERT_EQ(rename(name.c_str(), (name + ".old").c_str()), 0) << name;
    ASSERT_EQ(rename((name + ".new").c_str(), name.c_str()), 0) << name;
  }
  uint64_t length = 0;
  std::string problem;
  FILE* stream = OpenSiteFile("site", *file, &length, &problem);
  // Started empty and compared in both outcomes, so a successful open must leave it empty.
  EXPECT_EQ(problem, read_case.problem);
  if (read_case.problem.empty()) {
    ASSERT_NE(stream, nullptr);
    // Sized by the length OpenSiteFile reported, so a wrong length fails the comparison of the
    // bytes even if the read itself goes well.
    std::string bytes(length, '\0');
    EXPECT_EQ(fread(&bytes[0], 1, bytes.size(), stream), read_case.bytes.size());
    EXPECT_EQ(bytes, read_case.bytes);
    fclose(stream);
  } else {
    // A refused open must hand back no stream, which also leaves nothing to close here.
    EXPECT_EQ(stream, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, SiteFileRead, ::testing::ValuesIn(kReadCases), CaseTitle<ReadCase>);

}  // namespace
