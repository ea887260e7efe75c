// pageimg ref, run as built: the list of a tree compared whole, byte for byte,
// and then run through lint and tool in its directory, whose image must hold
// every page's source; every file left out or refused named; the paths from
// the list's directory however DIR and LIST are given; names that stay when
// other files come and go; and real third-party files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

class PageimgRefTest : public PageimgTest {};

std::string Summary(int pages, int copies = 0, int hidden = 0, int own = 0) {
  return "ref: " + Counted(pages, "page", "pages") +
         "; left out: " + Counted(copies, "copy beside its page", "copies beside their page") +
         ", " + std::to_string(hidden) + " hidden, " + std::to_string(own) +
         " the tools' own files\n";
}

// A run of ref over a laid-out scratch directory, the list it must write and
// all it must say.
struct RefCase : TableCase {
  std::vector<DirEntry> files;
  std::string run_in;  // below the scratch directory, "" for itself
  std::vector<std::string> args;
  int exit_status;
  std::string messages;  // all of standard error, after standard output
  // Where the list lies, below the scratch directory; "" where the run writes
  // none, every laid-out entry then left as it was.
  std::string list;
  std::string listed;  // what it holds; with exit status 1, what it held before
  bool unprivileged;
  Builds builds = kEveryBuild;
  std::string temp_dir = "";  // TMPDIR for the run, below the scratch directory
};

const std::string kTempName = "tmp/pageimg-ref.list";

// ref of a one-page site to standard output, with TMPDIR holding planted at
// the name ref once wrote its temporary under.  Windows takes its temporary
// directory from elsewhere.
RefCase PastTheTemporaryDirectory(const std::string& what, const DirEntry& planted,
                                  bool unprivileged) {
  return {{"ToStandardOutputPast" + what + "InTheTemporaryDirectory"},
          {{"site", "", kDirectory}, {"site/a.htm", "a"}, {"tmp", "", kDirectory}, planted},
          "",
          {"ref", "site"},
          0,
          "a.htm site/a.htm 0 0 a_htm.c a_htm\n" + Summary(1),
          "",
          "",
          unprivileged,
          kPosixBuild,
          "tmp"};
}

// ref of "\xc3\xa9" into "\xe2\x82\xac/list.ref", names beyond ASCII given
// in UTF-8 as a terminal gives them: the page's source as the list has it,
// in their bytes, and on Windows in the ANSI code page's (1252).
RefCase DirAndListBeyondAscii(const char* title, const std::string& source, Builds builds) {
  return {{title},
          {{"\xc3\xa9", "", kDirectory}, {"\xc3\xa9/a.htm", "a"}, {"\xe2\x82\xac", "", kDirectory}},
          "",
          {"ref", "-o", "\xe2\x82\xac/list.ref", "\xc3\xa9"},
          0,
          Summary(1),
          "\xe2\x82\xac/list.ref",
          "a.htm " + source + " 0 0 a_htm.c a_htm\n",
          false,
          builds};
}

const std::string kLongDir(90, 'd');

// What ref says of a file of the tree at path whose name the ANSI code page
// cannot hold.
std::string NameBeyondTheCodePage(const std::string& path) {
  return path +
         ": the name holds a character the ANSI code page lacks (shown as '?'), so tool cannot "
         "open it\n";
}

const RefCase kRefCases[] = {
    // The smaller of page and copy: logo.png's copy is larger and
    // same.htm's as large, so each page goes in itself; a page without a
    // copy, or a lone copy, as it is.
    {{"TheSmallerOfPageAndCopyAndALoneCopy"},
     {{"site", "", kDirectory},
      {"site/index.html", "<p>index</p><p>index</p><p>index</p><p>index</p>"},
      {"site/index.html.gz", StoredGzip("<p>i</p>")},
      {"site/logo.png", "png"},
      {"site/logo.png.gz", "a larger copy, and no gzip stream: never read"},
      {"site/plain.htm", "no copy"},
      {"site/same.htm", std::string(23, 's')},
      {"site/same.htm.gz", StoredGzip("")},
      {"site/old.html.gz", StoredGzip("a copy without its page")}},
     "site",
     {"ref", "-o", "site.ref", "."},
     0,
     Summary(5, 3, 0, 0),
     "site/site.ref",
     "index.html index.html.gz 1 1 index_html.c index_html\n"
     "logo.png logo.png 0 0 logo_png.c logo_png\n"
     "old.html old.html.gz 1 1 old_html.c old_html\n"
     "plain.htm plain.htm 0 0 plain_htm.c plain_htm\n"
     "same.htm same.htm 0 0 same_htm.c same_htm\n",
     false},
    {{"GzipNamesEveryCopyForTheBuildToMake"},
     {{"site", "", kDirectory},
      {"site/logo.png", "png"},
      {"site/logo.png.gz", "a larger copy"},
      {"site/plain.htm", "no copy yet"}},
     "site",
     {"ref", "--gzip", "-o", "site.ref", "."},
     0,
     Summary(2, 1, 0, 0),
     "site/site.ref",
     "logo.png logo.png.gz 1 1 logo_png.c logo_png\n"
     "plain.htm plain.htm.gz 1 1 plain_htm.c plain_htm\n",
     false},
    {{"PrefixBeforeEveryPageNameNotTheNames"},
     {{"site", "", kDirectory}, {"site/css", "", kDirectory}, {"site/css/site.css", "p {}"}},
     "site",
     {"ref", "--prefix", "/", "-o", "site.ref", "."},
     0,
     Summary(1),
     "site/site.ref",
     "/css/site.css css/site.css 0 0 css_site_css.c css_site_css\n",
     false},
    {{"ImageOnlyTakesPagesOfAnySize"},
     {{"site", "", kDirectory}, {"site/big.js", std::string(70000, 'x')}, {"site/a.htm", "a"}},
     "site",
     {"ref", "--image-only", "-o", "site.ref", "."},
     0,
     Summary(2),
     "site/site.ref",
     "a.htm a.htm 0 0 - -\nbig.js big.js 0 0 - -\n",
     false},
    // Whole relative names in byte order; names the plain form of another
    // path could take get a hash.
    {{"ByteOrderOfWholeNamesAndHashedNames"},
     {{"site", "", kDirectory},
      {"site/a", "", kDirectory},
      {"site/a/b.htm", "b"},
      {"site/a.html", "a"},
      {"site/a-z.htm", "z"},
      {"site/B.HTM", "B"},
      {"site/404.html", "missing"}},
     "site",
     {"ref", "-o", "site.ref", "."},
     0,
     Summary(5),
     "site/site.ref",
     "404.html 404.html 0 0 p404_ht__sp64a3p8.c p404_html__sp64a3p8\n"
     "B.HTM B.HTM 0 0 B_HTM__1egio34t.c B_HTM__1egio34t\n"
     "a-z.htm a-z.htm 0 0 a_z_htm__1fiiduqg.c a_z_htm__1fiiduqg\n"
     "a.html a.html 0 0 a_html.c a_html\n"
     "a/b.htm a/b.htm 0 0 a_b_htm.c a_b_htm\n",
     false},
    // Paths from the list's directory, where tool runs, however DIR and
    // LIST are given.
    {{"ListInASubdirectory"},
     {{"site", "", kDirectory}, {"site/a.htm", "a"}, {"sub", "", kDirectory}},
     "",
     {"ref", "-o", "sub/list.ref", "site"},
     0,
     Summary(1),
     "sub/list.ref",
     "a.htm ../site/a.htm 0 0 a_htm.c a_htm\n",
     false},
    {{"DirGivenWithDotDot"},
     {{"site", "", kDirectory}, {"site/a.htm", "a"}, {"build", "", kDirectory}},
     "build",
     {"ref", "-o", "list.ref", "../site"},
     0,
     Summary(1),
     "build/list.ref",
     "a.htm ../site/a.htm 0 0 a_htm.c a_htm\n",
     false},
    DirAndListBeyondAscii("DirAndListBeyondAscii", "../\xc3\xa9/a.htm", kPosixBuild),
    DirAndListBeyondAscii("DirAndListInTheAnsiCodePage", "../\xe9/a.htm", kWindowsBuild),
    {{"ListInsideTheTreeIsLeftOutWithItsCFiles"},
     {{"site", "", kDirectory},
      {"site/a.htm", "a"},
      {"site/out", "", kDirectory},
      {"site/out/pages.ref", "a.htm ../a.htm 0 0 a_htm.c a_htm\n"},
      {"site/out/a_htm.c", "the C file of the last run"}},
     "site",
     {"ref", "-o", "out/pages.ref", "."},
     0,
     Summary(1, 0, 0, 2),
     "site/out/pages.ref",
     "a.htm ../a.htm 0 0 a_htm.c a_htm\n",
     false},
    // ref once wrote its list over the page, and counted the page among the
    // tools' own files: only a *.ref list of the tree may be replaced.
    {{"AListOverAPageOfTheTreeIsRefused"},
     {{"site", "", kDirectory}, {"site/index.html", "the user's page"}, {"site/a.htm", "a"}},
     "site",
     {"ref", "-o", "index.html", "."},
     2,
     "pageimg: -o index.html names a file of the tree of . that is no *.ref list; nothing "
     "written\n",
     "",
     "",
     false},
    {{"AListThroughALinkIntoTheTreeIsRefused"},
     {{"site", "", kDirectory},
      {"site/css", "", kDirectory},
      {"site/css/.notes", "the user's hidden file"},
      {"styles", "site/css", kSymbolicLink}},
     "",
     {"ref", "-o", "styles/.notes", "site"},
     2,
     "pageimg: -o styles/.notes names a file of the tree of site that is no *.ref list; nothing "
     "written\n",
     "",
     "",
     false,
     kPosixBuild},
    // A copy that is no gzip stream was listed 1 1, for browsers to take as
    // garbage; one that is not taken is never read.
    {{"ACopyThatIsNoGzipStreamIsNamed"},
     {{"site", "", kDirectory},
      {"site/index.html", "<p>index</p><p>index</p>"},
      {"site/index.html.gz", "notgzip"},
      {"site/old.html.gz", "a lone copy, no gzip stream"},
      {"site/logo.png", "png"},
      {"site/logo.png.gz", "a larger copy, no gzip stream"},
      {"list.ref", "the list of before\n"}},
     "",
     {"ref", "-o", "list.ref", "site"},
     1,
     "site/index.html.gz: not a gzip stream, which the copy of index.html must be\n"
     "site/old.html.gz: not a gzip stream, which the copy of old.html must be\n"
     "ref: 3 pages; left out: 2 copies beside their page, 0 hidden, 0 the tools' own files; "
     "2 errors, no list written\n",
     "list.ref",
     "the list of before\n",
     false},
    // The list's directory is a link into another branch of the tree: on
    // POSIX ".." from there is not where the link lies.  Windows takes ".."
    // off a path before it follows a link, and keeps the link's path as the
    // working directory where Wine gives a program the real one: the Windows
    // pass cannot show what tool run there on Windows reads.
    {{"ListDirectoryThroughALink"},
     {{"site", "", kDirectory},
      {"site/a.htm", "a"},
      {"deep", "", kDirectory},
      {"deep/er", "", kDirectory},
      {"linked", "deep/er", kSymbolicLink}},
     "",
     {"ref", "-o", "linked/list.ref", "site"},
     0,
     Summary(1),
     "linked/list.ref",
     "a.htm ../../site/a.htm 0 0 a_htm.c a_htm\n",
     false,
     kPosixBuild},
    {{"HiddenNamesTakenWithHidden"},
     {{"site", "", kDirectory}, {"site/.htaccess", "deny"}, {"site/a.htm", "a"}},
     "site",
     {"ref", "--hidden", "-o", "site.ref", "."},
     0,
     Summary(2),
     "site/site.ref",
     ".htaccess .htaccess 0 0 p_htacc__683rvp21.c p_htaccess__683rvp21\n"
     "a.htm a.htm 0 0 a_htm.c a_htm\n",
     false},
    // Left out and named with -v: copies beside their pages, hidden names,
    // the tools' own files and temporaries, lists and their C files, and the
    // kinds a site seldom holds, counted only where they are.
    {{"WhatIsLeftOutIsNamed"},
     {{"site", "", kDirectory},
      {"site/index.html", "<html>index index index index</html>"},
      {"site/index.html.gz", StoredGzip("copy")},
      {"site/site.ref", "index.html index.html.gz 1 1 index_html.c index_html\n"},
      {"site/index_html.c", "a C file the list names"},
      {"site/hp_merge", "m"},
      {"site/hp_file.h", "h"},
      {"site/tmp_head", "t"},
      {"site/tmp_con", "t"},
      {"site/pagepak_head.tmp", "p"},
      {"site/pagepak_body.tmp", "p"},
      {"site/pagepak_log.log", "p"},
      {"site/x.htm.Ab12Cd.partial", "a temporary"},
      {"site/.hidden", "h"},
      {"site/.git", "", kDirectory},
      {"site/.git/config", "c"},
      {"site/sub", "", kDirectory},
      {"site/sub/x.htm", "x"}},
     "",
     {"ref", "-v", "-o", "list.ref", "site"},
     0,
     "left out: site/.git/ (hidden)\n"
     "left out: site/.hidden (hidden)\n"
     "left out: site/hp_file.h (one of the tools' own files)\n"
     "left out: site/hp_merge (one of the tools' own files)\n"
     "left out: site/index.html.gz (a copy beside its page)\n"
     "left out: site/index_html.c (one of the tools' own files)\n"
     "left out: site/pagepak_body.tmp (one of the tools' own files)\n"
     "left out: site/pagepak_head.tmp (one of the tools' own files)\n"
     "left out: site/pagepak_log.log (one of the tools' own files)\n"
     "left out: site/site.ref (one of the tools' own files)\n"
     "left out: site/tmp_con (one of the tools' own files)\n"
     "left out: site/tmp_head (one of the tools' own files)\n"
     "left out: site/x.htm.Ab12Cd.partial (one of the tools' own files)\n"
     "ref: 2 pages; left out: 1 copy beside its page, 2 hidden, 10 the tools' own files\n",
     "list.ref",
     "index.html site/index.html.gz 1 1 index_html.c index_html\n"
     "sub/x.htm site/sub/x.htm 0 0 sub_x_htm.c sub_x_htm\n",
     false},
    // The kinds a site seldom holds, counted only where they are.
    {{"APipeAndALinkToADirectory"},
     {{"site", "", kDirectory},
      {"site/fifo", "", kNamedPipe},
      {"site/sub", "", kDirectory},
      {"site/sub/x.htm", "x"},
      {"site/to_sub", "sub", kSymbolicLink}},
     "",
     {"ref", "-v", "-o", "list.ref", "site"},
     0,
     "left out: site/fifo (not a regular file)\n"
     "left out: site/to_sub (a link to a directory, whose files are walked where it ends)\n"
     "ref: 1 page; left out: 0 copies beside their page, 0 hidden, 0 the tools' own files, "
     "1 not a regular file, 1 link to a directory\n",
     "list.ref",
     "sub/x.htm site/sub/x.htm 0 0 sub_x_htm.c sub_x_htm\n",
     false,
     kPosixBuild},
    // Every file refused is named, and no list is written: the one there
    // stays as it was.
    {{"EveryRefusedFileIsNamedAndNoListWritten"},
     {{"site", "", kDirectory},
      {"site/css", "", kDirectory},
      {"site/css/bootstrap.min.css", "p {}"},
      {"site/my page.html", "white space"},
      {"site/big.js", std::string(65536, 'x')},
      {"site/fits.js", std::string(65535, 'x')},
      {"list.ref", "the list of before\n"}},
     "",
     {"ref", "-o", "list.ref", "site"},
     1,
     "site/big.js: page big.js (source site/big.js) is 65536 bytes; a far array holds at most "
     "65535 (--image-only lists pages of any size)\n"
     "site/css/bootstrap.min.css: page name is 21 characters; an image entry holds 19\n"
     "site/my page.html: the name holds white space, which ends a word of a reference list\n"
     "ref: 4 pages; left out: 0 copies beside their page, 0 hidden, 0 the tools' own files; "
     "3 errors, no list written\n",
     "list.ref",
     "the list of before\n",
     false},
    // Names no Windows file has, and links that lead nowhere a page could be.
    {{"LinksOutOrRoundOrToNothingAndNamesToolRefuses"},
     {{"site", "", kDirectory},
      {"site/ctrl\x1az.htm", "a Ctrl-Z"},
      {"site/out", "/etc/hostname", kSymbolicLink},
      {"site/loop", "loop", kSymbolicLink},
      {"site/gone", "nothing", kSymbolicLink},
      {"site/q\"uote.htm", "a page name tool refuses"},
      {"site/a.htm", "a"},
      {"list.ref", "the list of before\n"}},
     "",
     {"ref", "-o", "list.ref", "site"},
     1,
     "site/ctrl\\x1Az.htm: the name holds a Ctrl-Z, which ends a reference list\n"
     "site/gone: cannot be read: No such file or directory\n"
     "site/loop: cannot be read: a link that loops\n"
     "site/out: cannot be read: a link that leaves site\n"
     "site/q\"uote.htm: page q\"uote.htm: the page name holds '\"', which would end its "
     "string in hp_file.h\n"
     "ref: 3 pages; left out: 0 copies beside their page, 0 hidden, 0 the tools' own files; "
     "5 errors, no list written\n",
     "list.ref",
     "the list of before\n",
     false,
     kPosixBuild},
    // Names beyond ASCII are taken as their bytes: UTF-8 here.
    {{"NamesBeyondAsciiAsTheirBytes"},
     {{"site", "", kDirectory},
      {"site/\xc3\xa9.html", "e acute"},
      {"site/b.html", "b"},
      {"site/\xe2\x82\xac", "", kDirectory},
      {"site/\xe2\x82\xac/index.html", "euro"},
      {"site/\xe4\xb8\xad.js", "zhong"}},
     "",
     {"ref", "-o", "list.ref", "site"},
     0,
     Summary(4),
     "list.ref",
     "b.html site/b.html 0 0 b_html.c b_html\n"
     "\xc3\xa9.html site/\xc3\xa9.html 0 0 p___htm__cikjeuti.c p___html__cikjeuti\n"
     "\xe2\x82\xac/index.html site/\xe2\x82\xac/index.html 0 0 p____in__e0prnuhq.c "
     "p____index_html__e0prnuhq\n"
     "\xe4\xb8\xad.js site/\xe4\xb8\xad.js 0 0 p____js__jmnlcfjl.c p____js__jmnlcfjl\n",
     false,
     kPosixBuild},
    // Windows names files in its ANSI code page (1252 here), as tool opens
    // them: a UTF-8 name on the disk is walked as that code page's bytes.
    {{"NamesInTheAnsiCodePage"},
     {{"site", "", kDirectory},
      {"site/\xc3\xa9.html", "e acute"},
      {"site/b.html", "b"},
      {"site/\xe2\x82\xac", "", kDirectory},
      {"site/\xe2\x82\xac/index.html", "euro"}},
     "",
     {"ref", "-v", "-o", "list.ref", "site"},
     0,
     Summary(3),
     "list.ref",
     "b.html site/b.html 0 0 b_html.c b_html\n"
     "\x80/index.html site/\x80/index.html 0 0 p__inde__ss63msbp.c p__index_html__ss63msbp\n"
     "\xe9.html site/\xe9.html 0 0 p__html__fom458k1.c p__html__fom458k1\n",
     false,
     kWindowsBuild},
    // A name the code page cannot hold opens no file by the name Windows
    // lists it under ('?'), or another: "\xc4\x81.css" (a macron) is listed
    // as "a.css", which is a file of its own.  Each such that would be taken
    // is an error; a hidden one is left out as any other.
    {{"NamesTheAnsiCodePageCannotHold"},
     {{"site", "", kDirectory},
      {"site/\xe4\xb8\xad.js", "zhong"},
      {"site/\xc4\x81.css", "a macron"},
      {"site/a.css", "a"},
      {"site/\xe4\xb8\xad", "", kDirectory},
      {"site/\xe4\xb8\xad/x.htm", "x"},
      {"site/.\xe4\xb8\xad", "hidden"},
      {"list.ref", "the list of before\n"}},
     "",
     {"ref", "-v", "-o", "list.ref", "site"},
     1,
     "left out: site/.? (hidden)\n" + NameBeyondTheCodePage("site/?.css") +
         NameBeyondTheCodePage("site/?.js") + NameBeyondTheCodePage("site/?/") +
         Summary(1, 0, 1).substr(0, Summary(1, 0, 1).size() - 1) + "; 3 errors, no list written\n",
     "list.ref",
     "the list of before\n",
     false,
     kWindowsBuild},
    {{"ASourcePathOver99Characters"},
     {{"site", "", kDirectory},
      {"site/" + kLongDir, "", kDirectory},
      {"site/" + kLongDir + "/a.htm", "a"}},
     "",
     {"ref", "-o", "list.ref", "site/" + kLongDir},
     1,
     "site/" + kLongDir + "/a.htm: source site/" + kLongDir +
         "/a.htm is 101 characters; a record's source holds 99\n" +
         Summary(1).substr(0, Summary(1).size() - 1) + "; 1 error, no list written\n",
     "list.ref",
     "",
     false},
    // What tool's run plan refuses is refused here, in tool's words, before
    // the list is written.
    {{"ACFileThatWouldOverwriteAPage"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"site/index_html.c", "a page of the tree that index.html's C file would overwrite"}},
     "site",
     {"ref", "-o", "site.ref", "."},
     1,
     "index.html: destination index_html.c would overwrite an input of this run\n"
     "ref: 2 pages; left out: 0 copies beside their page, 0 hidden, 0 the tools' own files; "
     "1 error, no list written\n",
     "site/site.ref",
     "",
     false},
    {{"OneOfToolsOwnFilesIsAPage"},
     {{"site", "", kDirectory},
      {"site/a.htm", "a"},
      {"build", "", kDirectory},
      {"build/hp_merge", "site/a.htm", kHardLink}},
     "build",
     {"ref", "-o", "list.ref", "../site"},
     1,
     "pageimg: hp_merge is the same file as the input ../site/a.htm; nothing written\n"
     "../site/a.htm: source ../site/a.htm is one of the tool's own files\n" +
         Summary(1).substr(0, Summary(1).size() - 1) + "; 2 errors, no list written\n",
     "build/list.ref",
     "",
     false},
    // Once left out as files that are not regular, and the list written.
    // Windows has no search permission apart from the listing.
    {{"AFileUnderADirectoryWithoutSearchPermission"},
     {{"site", "", kDirectory},
      {"site/a.htm", "a"},
      {"site/locked", "", kDirectory},
      {"site/locked/b.htm", "b"},
      {"site/locked", "", kDirectory, 0600}},
     "",
     {"ref", "-o", "list.ref", "site"},
     1,
     "site/locked/b.htm: cannot be read: Permission denied\n" +
         Summary(1).substr(0, Summary(1).size() - 1) + "; 1 error, no list written\n",
     "list.ref",
     "",
     true,
     kPosixBuild},
    {{"AFileThatCannotBeRead"},
     {{"site", "", kDirectory}, {"site/a.htm", "a", kRegularFile, 0}, {"site/b.htm", "b"}},
     "",
     {"ref", "-o", "list.ref", "site"},
     1,
     "site/a.htm: cannot be read: Permission denied\n" +
         Summary(2).substr(0, Summary(2).size() - 1) + "; 1 error, no list written\n",
     "list.ref",
     "",
     true},
    // Problems of the caller's list are named as the caller gave it, and a
    // list that is no regular file is never read.
    {{"AListThatCannotBeReadIsNamedAsGiven"},
     {{"site", "", kDirectory},
      {"site/a.htm", "a"},
      {"list.ref", "the list of before\n", kRegularFile, 0}},
     "",
     {"ref", "site", "-o", "list.ref"},
     1,
     "list.ref: cannot be read: Permission denied\n" + Summary(1).substr(0, Summary(1).size() - 1) +
         "; 1 error, no list written\n",
     "list.ref",
     "the list of before\n",
     true},
    {{"AListThatIsADirectoryIsNamedAsGiven"},
     {{"site", "", kDirectory}, {"site/a.htm", "a"}, {"outd", "", kDirectory}},
     "",
     {"ref", "site", "-o", "outd"},
     1,
     "outd: cannot be written: Is a directory\n" + Summary(1).substr(0, Summary(1).size() - 1) +
         "; 1 error, no list written\n",
     "",
     "",
     false},
    // Standard output's list is held where no name reaches it: whatever
    // lies in the temporary directory decides nothing and is left alone.
    PastTheTemporaryDirectory("ADirectory", {kTempName, "", kDirectory}, false),
    PastTheTemporaryDirectory("APipe", {kTempName, "", kNamedPipe}, false),
    PastTheTemporaryDirectory("AFileAnyoneMayWrite", {kTempName, "planted", kRegularFile, 0666},
                              false),
    PastTheTemporaryDirectory("AFileNoOneMayWrite", {kTempName, "planted", kRegularFile, 0444},
                              true),
};

class RefRun : public PageimgRefTest, public ::testing::WithParamInterface<RefCase> {};

TEST_P(RefRun, WritesTheListOrNamesWhyNot) {
  const RefCase& test_case = GetParam();
  RunOptions options;
  options.unprivileged = test_case.unprivileged;
  const std::string why = WhyCannotRun(options, test_case.files, 0, test_case.builds);
  if (!why.empty())
    GTEST_SKIP() << why;
  if (!test_case.temp_dir.empty())
    options.environment.push_back({"TMPDIR", Path(test_case.temp_dir)});
  LayOut(test_case.files);
  std::vector<std::string> laid_out;
  for (const DirEntry& entry : test_case.files)
    laid_out.push_back(EntryState(Path(entry.name)));
  RunResult run = Pageimg(test_case.args, test_case.run_in, options);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  EXPECT_EQ(run.output, ConsoleText(test_case.messages));
  if (test_case.list.empty()) {
    for (size_t i = 0; i < test_case.files.size(); ++i)
      EXPECT_EQ(EntryState(Path(test_case.files[i].name)), laid_out[i]) << test_case.files[i].name;
    const size_t regular_files =
        std::count_if(test_case.files.begin(), test_case.files.end(),
                      [](const DirEntry& entry) { return entry.kind == kRegularFile; });
    EXPECT_EQ(ReadTree(dir_).size(), regular_files) << "the run left a file behind";
    return;
  }
  if (test_case.listed.empty()) {
    EXPECT_FALSE(PathExists(Path(test_case.list))) << test_case.list;
  } else {
    EXPECT_EQ(Read(test_case.list), test_case.listed);
  }
  // No temporary is left beside the list.
  for (const auto& file : ReadTree(dir_)) {
    EXPECT_FALSE(file.first.compare(0, test_case.list.size() + 1, test_case.list + ".") == 0 &&
                 file.first.find(".partial") != std::string::npos)
        << file.first;
  }
  if (test_case.exit_status != 0)
    return;
  // What the build makes from a list --gzip writes: the copies it names.
  const std::string list_dir = test_case.list.substr(0, test_case.list.rfind('/') + 1);
  const bool gzip =
      std::find(test_case.args.begin(), test_case.args.end(), "--gzip") != test_case.args.end();
  for (const ListedRecord& record : Records(Read(test_case.list))) {
    const std::string source = list_dir + record.source;
    if (gzip && !PathExists(Path(source)))
      Write(source, "a copy the build made");
  }
  ExpectToolTakes(test_case.list);
}

INSTANTIATE_TEST_SUITE_P(PageimgRef, RefRun, ::testing::ValuesIn(kRefCases), CaseTitle<RefCase>);

// The example site's list, but for the logo, whose copy is not smaller than
// it: example/site's site.ref, written by hand, names the copy.
TEST_F(PageimgRefTest, TheExampleSiteToStandardOutput) {
  CopySite("site");
  RunResult run = PageimgStdout({"ref", "."}, "site");
  EXPECT_EQ(run.exit_status, 0);
  std::string expected = Read("site/site.ref");
  const std::string logo = "logo.png     logo.png.gz     1   1   logo_png.c     logo_png\n";
  ASSERT_NE(expected.find(logo), std::string::npos) << expected;
  expected.replace(expected.find(logo), logo.size(), "logo.png logo.png 0 0 logo_png.c logo_png\n");
  std::string records;
  for (const ListedRecord& record : Records(expected)) {
    records += record.page + " " + record.source + " " + std::to_string(record.flag) + " " +
               std::to_string(record.flag) + " " + record.c_file + " " + record.array + "\n";
  }
  EXPECT_EQ(run.output, ConsoleText(records));
  EXPECT_EQ(Pageimg({"ref", "."}, "site").output, ConsoleText(records + Summary(5, 5, 0, 1)));
}

// An absolute DIR still gives paths from the list's directory.
TEST_F(PageimgRefTest, AnAbsoluteDirGivesPathsFromTheListsDirectory) {
  LayOut({{"site", "", kDirectory}, {"site/a.htm", "a"}, {"build", "", kDirectory}});
  RunResult run = Pageimg({"ref", "-o", "list.ref", NameForPrograms(Path("site"))}, "build");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(Summary(1)));
  EXPECT_EQ(Read("build/list.ref"), "a.htm ../site/a.htm 0 0 a_htm.c a_htm\n");
  ExpectToolTakes("build/list.ref");
}

// A DIR whose full path the ANSI code page cannot hold, below a working
// directory named "\xc4\x81", leaves tool, run in LIST's directory beside
// it, no path to DIR's pages: an error naming that path, and no list.
TEST_F(PageimgRefTest, ADirWhosePathTheAnsiCodePageCannotHoldIsAnError) {
  const std::vector<DirEntry> files = {{"\xc4\x81", "", kDirectory},
                                       {"\xc4\x81/site", "", kDirectory},
                                       {"\xc4\x81/site/a.htm", "a"},
                                       {"out", "", kDirectory}};
  const std::string why = WhyCannotRun(RunOptions(), files, 0, kWindowsBuild);
  if (!why.empty())
    GTEST_SKIP() << why;
  LayOut(files);
  RunResult run = Pageimg({"ref", "-o", "../out/list.ref", "site"}, "\xc4\x81");
  EXPECT_EQ(run.exit_status, 1);
  const std::string summary = Summary(1);
  EXPECT_EQ(run.output,
            ConsoleText(NameBeyondTheCodePage(NameForPrograms(Path("?/site"))) +
                        summary.substr(0, summary.size() - 1) + "; 1 error, no list written\n"));
  EXPECT_FALSE(PathExists(Path("out/list.ref")));
}

// example/webui through ref and tool: every file of the tree is a page of
// the image, in the order of the tree, each from the copy beside it.
TEST_F(PageimgRefTest, TheWebUIThroughTool) {
  WriteTree(Path("webui"), ReadTree(EXAMPLE_WEBUI_DIR));
  RunResult run = Pageimg({"ref", "-o", "webui.ref", "."}, "webui");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(Summary(8, 8, 0, 0)));
  ExpectToolTakes("webui/webui.ref");
  std::vector<std::string> names;
  for (const ListedRecord& record : Records(Read("webui/webui.ref"))) {
    names.push_back(record.page);
    EXPECT_EQ(record.source, record.page + ".gz");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"api/status.json", "css/site.css", "img/favicon.ico",
                                             "img/logo.svg", "index.html", "js/app.js",
                                             "setup.html", "status.html"}));
}

// A scratch copy of the web UI with a page whose name is too long, named
// by ref, and once that page is renamed, a link to a page the tree lacks,
// which verify --links names in the image tool makes of ref's list.
TEST_F(PageimgRefTest, TheWebUIWithANameTooLongAndALinkToAMissingPage) {
  WriteTree(Path("webui"), ReadTree(EXAMPLE_WEBUI_DIR));
  const std::string help = "<p>See <a href=\"network/missing.html\">the missing page</a>.</p>\n";
  LayOut({{"webui/network", "", kDirectory}});
  Write("webui/network/interfaces-help.html", help);
  RunResult too_long = Pageimg({"ref", "-o", "webui.ref", "."}, "webui");
  EXPECT_EQ(too_long.exit_status, 1);
  EXPECT_EQ(too_long.output,
            ConsoleText("network/interfaces-help.html: page name is 28 characters; an image "
                        "entry holds 19\nref: 9 pages; left out: 8 copies beside their page, 0 "
                        "hidden, 0 the tools' own files; 1 error, no list written\n"));
  EXPECT_FALSE(PathExists(Path("webui/webui.ref")));

  ASSERT_EQ(
      rename(Path("webui/network/interfaces-help.html").c_str(), Path("webui/help.html").c_str()),
      0);
  RunResult run = Pageimg({"ref", "-o", "webui.ref", "."}, "webui");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  ExpectToolTakes("webui/webui.ref");
  if (RunsWindowsBuilds())
    return;  // its verify has no --links: gumbo has no MinGW-w64 package
  RunResult links = Pageimg({"verify", "hp_merge", "--links", "--allow", "cgi/*"}, "webui");
  EXPECT_EQ(links.exit_status, 1);
  EXPECT_EQ(links.output,
            "help.html:1:17: link to 'network/missing.html' names no entry\n"
            "hp_merge: 9 entries, 1 error, 0 warnings\n");
}

// Names come from each file alone: a file added, even one whose plain form
// another path's is, adds only its own record; a file removed takes only
// its own.
TEST_F(PageimgRefTest, AFileAddedOrRemovedChangesOnlyItsOwnRecord) {
  LayOut({{"site", "", kDirectory},
          {"site/css", "", kDirectory},
          {"site/css/site.css", "p {}"},
          {"site/index.html", "i"},
          {"site/js", "", kDirectory},
          {"site/js/app.js", "var a;"}});
  auto ListOf = [this]() {
    EXPECT_EQ(Pageimg({"ref", "-o", "site.ref", "."}, "site").exit_status, 0);
    std::set<std::string> lines;
    std::istringstream text(Read("site/site.ref"));
    for (std::string line; std::getline(text, line);)
      lines.insert(line);
    return lines;
  };
  const std::set<std::string> before = ListOf();
  for (const std::string added :
       {"css_site.css", "CSS/site.css", "css.site.css", "index.HTML", "js/app/js", "a.htm"}) {
    SCOPED_TRACE(added);
    if (added.find('/') != std::string::npos)
      mkdir(Path("site/" + added.substr(0, added.rfind('/'))).c_str(), 0777);
    Write("site/" + added, "added");
    std::set<std::string> after = ListOf();
    ASSERT_EQ(after.size(), before.size() + 1);
    std::set<std::string> kept;
    for (const std::string& line : after) {
      if (line.compare(0, added.size() + 1, added + " ") != 0)
        kept.insert(line);
    }
    EXPECT_EQ(kept, before);
    ExpectToolTakes("site/site.ref");
    ASSERT_EQ(unlink(Path("site/" + added).c_str()), 0);
    EXPECT_EQ(ListOf(), before);
  }
}

// Tests that take real third-party files from the Debian packages scripts/deps
// test installs, never kept in the repository: a minified library and a
// woff2 font, both over what a far array holds.
TEST_F(PageimgRefTest, AMinifiedLibraryAndAFont) {
  const std::string jquery = "/usr/share/javascript/jquery/jquery.min.js";
  const std::string font = "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.woff2";
  std::string jquery_bytes;
  std::string font_bytes;
  if (!ReadWholeFile(jquery, &jquery_bytes) || !ReadWholeFile(font, &font_bytes))
    GTEST_SKIP() << "libjs-jquery's or fonts-font-awesome's file is missing (scripts/deps test)";
  ASSERT_GT(jquery_bytes.size(), 65535u);
  ASSERT_GT(font_bytes.size(), 65535u);
  ASSERT_EQ(mkdir(Path("site").c_str(), 0777), 0);
  WriteIn("site/js", "jquery.min.js", jquery_bytes);
  WriteIn("site/fonts", "fa.woff2", font_bytes);
  const std::string too_large =
      " bytes; a far array holds at most 65535 (--image-only lists pages of any size)\n";
  RunResult plain = Pageimg({"ref", "-o", "site.ref", "."}, "site");
  EXPECT_EQ(plain.exit_status, 1);
  EXPECT_EQ(plain.output,
            ConsoleText("fonts/fa.woff2: page fonts/fa.woff2 (source fonts/fa.woff2) is " +
                        std::to_string(font_bytes.size()) + too_large +
                        "js/jquery.min.js: page js/jquery.min.js (source js/jquery.min.js) is " +
                        std::to_string(jquery_bytes.size()) + too_large +
                        "ref: 2 pages; left out: 0 copies beside their page, 0 hidden, 0 the "
                        "tools' own files; 2 errors, no list written\n"));
  // The library's gzip copy fits; the font does not shrink, and stays too
  // large.
  ASSERT_EQ(
      RunProgram("/bin/sh", {"-c", "gzip -9 -n -k site/js/jquery.min.js site/fonts/fa.woff2"}, dir_)
          .exit_status,
      0);
  RunResult copies = Pageimg({"ref", "-o", "site.ref", "."}, "site");
  EXPECT_EQ(copies.exit_status, 1);
  EXPECT_NE(copies.output.find("fonts/fa.woff2: page fonts/fa.woff2 (source fonts/fa.woff2) is"),
            std::string::npos)
      << copies.output;
  EXPECT_EQ(copies.output.find("jquery"), std::string::npos) << copies.output;

  RunResult image_only = Pageimg({"ref", "--image-only", "-o", "site.ref", "."}, "site");
  EXPECT_EQ(image_only.exit_status, 0) << image_only.output;
  EXPECT_EQ(
      Read("site/site.ref"),
      "fonts/fa.woff2 fonts/fa.woff2 0 0 - -\njs/jquery.min.js js/jquery.min.js.gz 1 1 - -\n");
  ExpectToolTakes("site/site.ref");
}

}  // namespace
