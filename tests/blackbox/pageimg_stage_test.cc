// pageimg stage, run as built: OUT compared whole, byte for byte, and then
// run through lint and tool, whose image must hold every staged page; a
// second run that writes nothing; the names a site's files get, what is
// left out and what is of the image only; every refusal named by the site's
// own file, with OUT left as it was; and only stage's own files in OUT ever
// replaced or removed.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// The short names of the paths the rows rename, after "/" and after no
// prefix: what the hash of each path gives, on every run and machine.
const char kIndexJs[] = "!o4p0499kcjeath.js";   // assets/index-4f3c2a1b.js after "/"
const char kChunkJs[] = "!4khjvl25ot0pi4.js";   // assets/chunk-abcdef12.js after "/"
const char kStyleCss[] = "!s93noue5dqnop.css";  // assets/style-0a1b2c3d.css after "/"
const char kLogoSvg[] = "!r8kt83qdlfp3g.svg";   // assets/logo-12345678.svg after "/"

// Why the Windows build's stage cannot run with args, which ask for what it
// lacks; "" where it can (and outside the Windows pass).
std::string WhyWindowsStageLacks(const std::vector<std::string>& args) {
  if (!RunsWindowsBuilds())
    return "";
  for (const std::string& arg : args) {
    if (arg == "--short-names")
      return "the Windows build's stage has no --short-names: it renames, and gumbo, which the "
             "rewriter that follows the references needs, has no MinGW-w64 package";
    if (arg == "--compress")
      return "the Windows build's stage has no --compress: libdeflate and Zopfli have no "
             "MinGW-w64 package";
    if (arg == "--links")
      return "the Windows build's stage has no --links: gumbo, which the link finders need, has "
             "no MinGW-w64 package";
  }
  return "";
}

// Why the Windows build's stage is not run with Debian's minify.
const char kWineRunsNoPosixMinify[] =
    "Wine starts a POSIX program such as Debian's minify apart from the pipes a Windows program "
    "gives it, and gives back no exit status";

std::string Summary(const std::string& pages, const std::string& out,
                    const std::string& left_out =
                        "0 excluded, 0 copies beside their page, 0 "
                        "hidden, 0 the tools' own files") {
  return "stage: " + pages + (out.empty() ? "" : "; in OUT " + out) + "; left out: " + left_out;
}

// A run of `pageimg stage ARGS -o out site` in the scratch directory, over
// the entries laid out there (the site's below site/), what it prints and
// what OUT holds after it.
struct StageCase : TableCase {
  std::vector<DirEntry> files;
  std::vector<std::string> args;
  int exit_status;
  std::string output;
  // Every file OUT holds after a run that exits 0, but stage's record, each
  // gzip copy X.gz as the page it holds; after any other, nothing: every
  // entry laid out stays as it was, and the run leaves no file behind.
  std::map<std::string, std::string> out;
  bool needs_node = false;  // the JavaScript parser rewrites a module
  Builds builds = kEveryBuild;
};

const std::string kNoNames = "{}\n";

// A site with a directory beyond ASCII, "\xc3\xa9" on the disk, which stage
// takes by its name's bytes, UTF-8 here, and on Windows by the ANSI code
// page's (1252): listed, the list's record of its page.
StageCase ADirectoryBeyondAscii(const char* title, const std::string& listed, Builds builds) {
  return {{title},
          {{"site", "", kDirectory},
           {"site/\xc3\xa9", "", kDirectory},
           {"site/\xc3\xa9/index.html", "e acute"},
           {"site/b.html", "b"}},
          {},
          0,
          Summary("2 pages, 0 renamed, 0 of the image only", "4 written, 0 unchanged, 0 removed") +
              "\n",
          {{"\xc3\xa9/index.html", "e acute"},
           {"b.html", "b"},
           {"pages.ref", "b.html b.html 0 0 b_html.c b_html\n" + listed},
           {"names.json", kNoNames}},
          false,
          builds};
}

const StageCase kStageCases[] = {
    {{"NamesThatFitAreKeptAndNamesJsonIsEmpty"},
     {{"site", "", kDirectory},
      {"site/index.html", "<a href=\"css/site.css\">x</a>"},
      {"site/css", "", kDirectory},
      {"site/css/site.css", "p {}"}},
     {},
     0,
     Summary("2 pages, 0 renamed, 0 of the image only", "4 written, 0 unchanged, 0 removed") + "\n",
     {{"index.html", "<a href=\"css/site.css\">x</a>"},
      {"css/site.css", "p {}"},
      {"pages.ref",
       "css/site.css css/site.css 0 0 css_site_css.c css_site_css\n"
       "index.html index.html 0 0 index_html.c index_html\n"},
      {"names.json", kNoNames}}},
    // P before every page name, the files and C names at their paths, and
    // with --hidden a hidden directory's files too.
    {{"APrefixAndHiddenFiles"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"site/.h", "", kDirectory},
      {"site/.h/s.txt", "s"}},
     {"--prefix", "/", "--hidden"},
     0,
     Summary("2 pages, 0 renamed, 0 of the image only", "4 written, 0 unchanged, 0 removed") + "\n",
     {{"index.html", "i"},
      {".h/s.txt", "s"},
      {"pages.ref",
       "/.h/s.txt .h/s.txt 0 0 p_h_s_t__lp6rp25b.c p_h_s_txt__lp6rp25b\n"
       "/index.html index.html 0 0 index_html.c index_html\n"},
      {"names.json", kNoNames}}},
    // Names that are no UTF-8 (Latin-1 here, and every name with a byte
    // from 0x80 up that a Windows program is given) are staged byte for
    // byte, and stage's record takes them back so: the second run finds
    // each of its files where it wrote it.
    {{"NamesThatAreNoUtf8"},
     {{"site", "", kDirectory},
      {"site/index.html", "<a href=\"caf%E9.html\">"},
      {NameOnDisk("site/caf\xE9.html"), "c"},
      {NameOnDisk("site/d\xE9"), "", kDirectory},
      {NameOnDisk("site/d\xE9/s.css"), "p {}"}},
     {},
     0,
     Summary("3 pages, 0 renamed, 0 of the image only", "5 written, 0 unchanged, 0 removed") + "\n",
     {{"index.html", "<a href=\"caf%E9.html\">"},
      {NameOnDisk("caf\xE9.html"), "c"},
      {NameOnDisk("d\xE9/s.css"), "p {}"},
      {"pages.ref",
       "caf\xE9.html caf\xE9.html 0 0 caf__ht__4plt64nm.c caf__html__4plt64nm\n"
       "d\xE9/s.css d\xE9/s.css 0 0 d__s_cs__ufueqamb.c d__s_css__ufueqamb\n"
       "index.html index.html 0 0 index_html.c index_html\n"},
      {"names.json", kNoNames}}},
    // names.json stays JSON: a path that is no UTF-8 is written as pageimg's
    // JSON output writes such bytes, each from 0x80 up as \u00XX, where one in
    // UTF-8 is written as it is, so that the two never meet.
    {{"ARenamedPathThatIsNoUtf8"},
     {{"site", "", kDirectory},
      {"site/index.html",
       "<script src=\"assets/%E9t%E9-0123456789ab.js\"></script>"
       "<script src=\"assets/%C3%A9t%C3%A9-0123456789ab.js\"></script>"},
      {"site/assets", "", kDirectory},
      {"site/assets/\xE9t\xE9-0123456789ab.js", "var a;"},
      {"site/assets/\xC3\xA9t\xC3\xA9-0123456789ab.js", "var b;"}},
     {"--short-names"},
     0,
     Summary("3 pages, 2 renamed, 0 of the image only", "5 written, 0 unchanged, 0 removed") + "\n",
     {{"index.html",
       "<script src=\"!bmqa4ta6oot2orl.js\"></script><script "
       "src=\"!9vnie1spoblqt34.js\"></script>"},
      {"!bmqa4ta6oot2orl.js", "var a;"},
      {"!9vnie1spoblqt34.js", "var b;"},
      {"pages.ref",
       "!9vnie1spoblqt34.js !9vnie1spoblqt34.js 0 0 p_9vnie__9rhqna8f.c "
       "p_9vnie1spoblqt34_js__9rhqna8f\n"
       "!bmqa4ta6oot2orl.js !bmqa4ta6oot2orl.js 0 0 p_bmqa4__oavp4s4l.c "
       "p_bmqa4ta6oot2orl_js__oavp4s4l\n"
       "index.html index.html 0 0 index_html.c index_html\n"},
      {"names.json",
       "{\n  \"assets/\xC3\xA9t\xC3\xA9-0123456789ab.js\": \"!9vnie1spoblqt34.js\",\n"
       "  \"assets/\\u00e9t\\u00e9-0123456789ab.js\": \"!bmqa4ta6oot2orl.js\"\n}\n"}}},
    // Each long path gets its short name at OUT's top, and every reference
    // to it follows: HTML, CSS, an SVG, and the module's own import from its
    // new place.
    {{"ShortNamesAndTheReferencesThatFollowThem"},
     {{"site", "", kDirectory},
      {"site/index.html",
       "<link rel=stylesheet href=\"assets/style-0a1b2c3d.css\">"
       "<script type=module src=\"/assets/index-4f3c2a1b.js?v=1\"></script>"},
      {"site/assets", "", kDirectory},
      {"site/assets/index-4f3c2a1b.js", "import \"./chunk-abcdef12.js\";\n"},
      {"site/assets/chunk-abcdef12.js", "export const a = 1;\n"},
      {"site/assets/style-0a1b2c3d.css", "body { background: url(logo-12345678.svg) }"},
      {"site/assets/logo-12345678.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}},
     {"--short-names", "--prefix", "/", "-v"},
     0,
     std::string("renamed: site/assets/chunk-abcdef12.js as /") + kChunkJs +
         "\nrenamed: site/assets/index-4f3c2a1b.js as /" + kIndexJs +
         "\nrenamed: site/assets/logo-12345678.svg as /" + kLogoSvg +
         "\nrenamed: site/assets/style-0a1b2c3d.css as /" + kStyleCss + "\n" +
         Summary("5 pages, 4 renamed, 0 of the image only", "7 written, 0 unchanged, 0 removed") +
         "\n",
     {{"index.html", std::string("<link rel=stylesheet href=\"") + kStyleCss +
                         "\"><script type=module src=\"/" + kIndexJs + "?v=1\"></script>"},
      {kIndexJs, std::string("import \"./") + kChunkJs + "\";\n"},
      {kChunkJs, "export const a = 1;\n"},
      {kStyleCss, std::string("body { background: url(") + kLogoSvg + ") }"},
      {kLogoSvg, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"pages.ref",
       std::string("/") + kChunkJs + " " + kChunkJs +
           " 0 0 p_4khjv__omn7uk07.c p_4khjvl25ot0pi4_js__omn7uk07\n/" + kIndexJs + " " + kIndexJs +
           " 0 0 p_o4p04__v0vhhk5c.c p_o4p0499kcjeath_js__v0vhhk5c\n/" + kLogoSvg + " " + kLogoSvg +
           " 0 0 p_r8kt8__at8b5tqt.c p_r8kt83qdlfp3g_svg__at8b5tqt\n/" + kStyleCss + " " +
           kStyleCss +
           " 0 0 p_s93no__qikou0ft.c p_s93noue5dqnop_css__qikou0ft\n"
           "/index.html index.html 0 0 index_html.c index_html\n"},
      {"names.json", std::string("{\n  \"assets/chunk-abcdef12.js\": \"/") + kChunkJs +
                         "\",\n  \"assets/index-4f3c2a1b.js\": \"/" + kIndexJs +
                         "\",\n  \"assets/logo-12345678.svg\": \"/" + kLogoSvg +
                         "\",\n  \"assets/style-0a1b2c3d.css\": \"/" + kStyleCss + "\"\n}\n"}},
     true},
    // What a bundler leaves beside its output never goes in, and is named.
    {{"ExcludedFilesAndDirectoriesAreCountedAndNamed"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"site/app.js", "a"},
      {"site/app.js.map", "{}"},
      {"site/Makefile", "all:"},
      {"site/docs", "", kDirectory},
      {"site/docs/README.md", "r"},
      {"site/docs/api", "", kDirectory},
      {"site/docs/api/x.html", "x"},
      {"site/sub", "", kDirectory},
      {"site/sub/README.md", "r"}},
     {"--exclude", "*.map", "--exclude", "/Makefile", "--exclude", "docs/", "--exclude",
      "**/README.md", "-v"},
     0,
     "left out: site/Makefile (excluded)\n"
     "left out: site/app.js.map (excluded)\n"
     "left out: site/docs/ (excluded)\n"
     "left out: site/sub/README.md (excluded)\n" +
         Summary("2 pages, 0 renamed, 0 of the image only", "4 written, 0 unchanged, 0 removed",
                 "4 excluded, 0 copies beside their page, 0 hidden, 0 the tools' own files") +
         "\n",
     {{"index.html", "i"},
      {"app.js", "a"},
      {"pages.ref",
       "app.js app.js 0 0 app_js.c app_js\nindex.html index.html 0 0 index_html.c index_html\n"},
      {"names.json", kNoNames}}},
    {{"ImageOnlyFilesOfAnySize"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"site/fonts", "", kDirectory},
      {"site/fonts/big.woff2", std::string(70000, 'f')}},
     {"--image-only-files", "fonts/**"},
     0,
     Summary("2 pages, 0 renamed, 1 of the image only", "4 written, 0 unchanged, 0 removed") + "\n",
     {{"index.html", "i"},
      {"fonts/big.woff2", std::string(70000, 'f')},
      {"pages.ref",
       "fonts/big.woff2 fonts/big.woff2 0 0 - -\nindex.html index.html 0 0 index_html.c "
       "index_html\n"},
      {"names.json", kNoNames}}},
    {{"EveryPageOfTheImageOnly"},
     {{"site", "", kDirectory}, {"site/index.html", "i"}, {"site/a.css", "a"}},
     {"--image-only-files", "**"},
     0,
     Summary("2 pages, 0 renamed, 2 of the image only", "4 written, 0 unchanged, 0 removed") + "\n",
     {{"index.html", "i"},
      {"a.css", "a"},
      {"pages.ref", "a.css a.css 0 0 - -\nindex.html index.html 0 0 - -\n"},
      {"names.json", kNoNames}}},
    // Every copy made where it is smaller than its page; a page that does
    // not shrink goes in as it is.
    {{"CompressStagesTheSmallerOfPageAndCopy"},
     {{"site", "", kDirectory}, {"site/index.html", std::string(1000, 'i')}, {"site/a.png", "png"}},
     {"--compress"},
     0,
     Summary("2 pages, 0 renamed, 0 of the image only", "4 written, 0 unchanged, 0 removed") + "\n",
     {{"index.html.gz", std::string(1000, 'i')},
      {"a.png", "png"},
      {"pages.ref",
       "a.png a.png 0 0 a_png.c a_png\nindex.html index.html.gz 1 1 index_html.c index_html\n"},
      {"names.json", kNoNames}}},
    ADirectoryBeyondAscii("ADirectoryBeyondAscii",
                          "\xc3\xa9/index.html \xc3\xa9/index.html 0 0 p___ind__gu515ua2.c "
                          "p___index_html__gu515ua2\n",
                          kPosixBuild),
    ADirectoryBeyondAscii("ADirectoryInTheAnsiCodePage",
                          "\xe9/index.html \xe9/index.html 0 0 p__inde__l8pj5u0m.c "
                          "p__index_html__l8pj5u0m\n",
                          kWindowsBuild),
    // Refusals, each naming the site's file and what would mend it; OUT is
    // not made.
    {{"ALongNameWithoutShortNamesNamesTheFlag"},
     {{"site", "", kDirectory},
      {"site/assets", "", kDirectory},
      {"site/assets/index-4f3c2a1b.js", "i"}},
     {},
     1,
     "site/assets/index-4f3c2a1b.js: page name is 24 characters; an image entry holds 19 "
     "(--short-names gives it a short name)\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"KeepKeepsALongNameWhichDoesNotFit"},
     {{"site", "", kDirectory},
      {"site/assets", "", kDirectory},
      {"site/assets/index-4f3c2a1b.js", "i"}},
     {"--short-names", "--keep", "assets/index-*.js"},
     1,
     "site/assets/index-4f3c2a1b.js: page name is 24 characters; an image entry holds 19, and "
     "--keep keeps its name\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"KeepKeepsALongNameWithoutShortNames"},
     {{"site", "", kDirectory},
      {"site/assets", "", kDirectory},
      {"site/assets/index-4f3c2a1b.js", "i"}},
     {"--keep", "assets/index-*.js"},
     1,
     "site/assets/index-4f3c2a1b.js: page name is 24 characters; an image entry holds 19, and "
     "--keep keeps its name\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"AKeptNameOfTheShortNamesForm"},
     {{"site", "", kDirectory}, {"site/!x.js", "x"}},
     {"--short-names"},
     1,
     "site/!x.js: a page name kept as it is may not begin with '!', which begins every short "
     "name (--short-names)\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"APrefixAndAnExtensionThatLeaveTooLittleForTheHash"},
     {{"site", "", kDirectory}, {"site/site.webmanifest", "{}"}},
     {"--short-names", "--prefix", "/firmware/"},
     1,
     "site/site.webmanifest: no short name fits: the prefix '/firmware/' and the extension "
     "'.webmanifest' leave 0 of the 19 characters of an image entry's name, and a short name's "
     "hash takes 8\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"ACompiledPageTooLargeNamesImageOnlyFiles"},
     {{"site", "", kDirectory}, {"site/big.js", std::string(65536, 'x')}},
     {},
     1,
     "site/big.js: page big.js (source site/big.js) is 65536 bytes; a far array holds at most "
     "65535 "
     "(--image-only-files lists pages of any size)\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"TheBuildsKeywordsInHints"},
     {{"site", "", kDirectory},
      {"site/big.js", std::string(65536, 'x')},
      {"site/assets", "", kDirectory},
      {"site/assets/index-4f3c2a1b.js", "i"}},
     {"--build-keywords"},
     1,
     "site/assets/index-4f3c2a1b.js: page name is 24 characters; an image entry holds 19 "
     "(SHORT_NAMES gives it a short name)\n"
     "site/big.js: page big.js (source site/big.js) is 65536 bytes; a far array holds at most "
     "65535 "
     "(IMAGE_ONLY_FILES lists pages of any size)\n" +
         Summary("2 pages, 0 renamed, 0 of the image only", "") + "; 2 errors, nothing written\n",
     {}},
    // A copy the site holds is taken as it is, and must be one.
    {{"ASiteCopyThatIsNoGzipStream"},
     {{"site", "", kDirectory},
      {"site/index.html", "<p>a page longer than what its copy holds</p>"},
      {"site/index.html.gz", "notgzip"},
      {"site/old.css.gz", "notgzip"}},
     {},
     1,
     "site/index.html.gz: not a gzip stream, which the copy of index.html must be\n"
     "site/old.css.gz: not a gzip stream, which the copy of old.css must be\n" +
         Summary("2 pages, 0 renamed, 0 of the image only", "",
                 "0 excluded, 1 copy beside its page, 0 hidden, 0 the tools' own files") +
         "; 2 errors, nothing written\n",
     {}},
    // tool's run plan judges the list over the staged pages, and its
    // refusal undoes all the run did.
    {{"ACFileThatWouldOverwriteAPage"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"site/index_html.c", "a page of the site that index.html's C file would overwrite"}},
     {},
     1,
     "site/index.html: destination index_html.c would overwrite an input of this run\n" +
         Summary("2 pages, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    // In OUT, only stage's own files are replaced.
    {{"AFileOfTheUsersWhereAPageGoes"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"out", "", kDirectory},
      {"out/index.html", "the user's own"}},
     {},
     1,
     "out/index.html: a file stage did not write is where it writes index.html; stage replaces "
     "only its own files\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"ALinkOnTheWayToAPage"},
     {{"site", "", kDirectory},
      {"site/css", "", kDirectory},
      {"site/css/a.css", "a"},
      {"elsewhere", "", kDirectory},
      {"out", "", kDirectory},
      {"out/css", "../elsewhere", kSymbolicLink}},
     {},
     1,
     "out/css: a symbolic link on the way to css/a.css, which stage never writes through\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"ARecordStageDidNotWrite"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"out", "", kDirectory},
      {"out/.pageimg-stage.json", "{\"files\": [{\"path\": \"../victim\"}], \"directories\": []}"},
      {"victim", "the user's own"}},
     {},
     1,
     "out/.pageimg-stage.json: not a record stage wrote; stage writes in OUT only beside its "
     "own record, or where no file is in its way\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    // The same path in the form the record gives a name that is no UTF-8.
    {{"ARecordStageDidNotWriteNamingBytes"},
     {{"site", "", kDirectory},
      {"site/index.html", "i"},
      {"out", "", kDirectory},
      {"out/.pageimg-stage.json",
       "{\"files\": [{\"path\": {\"bytes\": \"2e2e2f76696374696d\"}}], \"directories\": []}"},
      {"victim", "the user's own"}},
     {},
     1,
     "out/.pageimg-stage.json: not a record stage wrote; stage writes in OUT only beside its "
     "own record, or where no file is in its way\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    // Links are checked in the site's own files as written, before any is
    // renamed, rewritten or minified: at their own lines and columns, by the
    // site's own paths, a renamed file by its path, an excluded one named by
    // no link, what the firmware serves itself allowed.
    {{"LinksStandAtTheirPlaceInTheSitesOwnFile"},
     {{"site", "", kDirectory},
      {"site/index.html",
       "<html>\n<head>\n  <link href=\"assets/style-0a1b2c3d.css\" rel=stylesheet>\n"
       "  <link href=\"css/missing.css\" rel=stylesheet>\n</head>\n"
       "<body><a href=\"/cgi/setup\">setup</a> <a href=\"notes.txt\">notes</a></body>\n"
       "</html>\n"},
      {"site/notes.txt", "excluded"},
      {"site/assets", "", kDirectory},
      {"site/assets/style-0a1b2c3d.css", "p {}\nbody { background: url(../img/gone.png) }\n"}},
     {"--links", "--allow", "cgi/*", "--short-names", "--exclude", "*.txt"},
     1,
     "LINKS: site/assets/style-0a1b2c3d.css:2:24: link to '../img/gone.png' names no file\n"
     "LINKS: site/index.html:4:15: link to 'css/missing.css' names no file\n"
     "LINKS: site/index.html:6:47: link to 'notes.txt' names no file\n"
     "LINKS: 2 pages, 3 errors, 0 warnings\n" +
         Summary("2 pages, 1 renamed, 0 of the image only", "",
                 "1 excluded, 0 copies beside their page, 0 hidden, 0 the tools' own files") +
         "; 3 errors, nothing written\n",
     {}},
    {{"ALoneCopyWhoseGzipDataIsBroken"},
     {{"site", "", kDirectory},
      // A gzip header, then a DEFLATE block of the reserved type.
      {"site/index.html.gz",
       std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff", 12) + std::string(8, '\0')}},
     {"--links"},
     1,
     "LINKS: site/index.html.gz: links not checked: its gzip data cannot be decompressed\n"
     "LINKS: 1 page, 1 error, 0 warnings\n" +
         Summary("1 page, 0 renamed, 0 of the image only", "") + "; 1 error, nothing written\n",
     {}},
    {{"LinksThatAllNameAFileOfALoneCopysPage"},
     {{"site", "", kDirectory},
      {"site/index.html", "<a href=\"about.html\">about</a>"},
      {"site/about.html.gz", StoredGzip("<a href=\"index.html\">home</a>")}},
     {"--links"},
     0,
     "LINKS: 2 pages, 0 errors, 0 warnings\n" +
         Summary("2 pages, 0 renamed, 0 of the image only", "4 written, 0 unchanged, 0 removed") +
         "\n",
     {{"index.html", "<a href=\"about.html\">about</a>"},
      {"about.html.gz", "<a href=\"index.html\">home</a>"},
      {"pages.ref",
       "about.html about.html.gz 1 1 about_html.c about_html\n"
       "index.html index.html 0 0 index_html.c index_html\n"},
      {"names.json", kNoNames}}},
};

class PageimgStageTest : public PageimgTest {
 protected:
  RunResult Stage(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"stage"};
    words.insert(words.end(), args.begin(), args.end());
    words.insert(words.end(), {"-o", "out", "site"});
    return Pageimg(words);
  }

  // What OUT holds but stage's record, each gzip copy read back as its page.
  std::map<std::string, std::string> OutFiles() {
    std::map<std::string, std::string> files;
    for (const auto& file : ReadTree(Path("out"))) {
      const std::string& name = file.first;
      if (name == ".pageimg-stage.json")
        continue;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
        RunOptions options;
        options.standard_input = file.second;
        const RunResult gunzip = RunProgram("/bin/gzip", {"-dc"}, dir_, options);
        EXPECT_EQ(gunzip.exit_status, 0) << name;
        files[name] = gunzip.output;
      } else {
        files[name] = file.second;
      }
    }
    return files;
  }
};

class StageRun : public PageimgStageTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageRun, StagesTheSiteOrNamesWhyNot) {
  const StageCase& test_case = GetParam();
  std::string why = WhyWindowsStageLacks(test_case.args);
  if (why.empty())
    why = WhyCannotRun(RunOptions(), test_case.files, 0, test_case.builds);
  if (!why.empty())
    GTEST_SKIP() << why;
  if (test_case.needs_node && access("/usr/bin/node", X_OK) != 0 &&
      access("/usr/bin/nodejs", X_OK) != 0)
    GTEST_SKIP() << "no node to read JavaScript (scripts/deps example installs nodejs)";
  LayOut(test_case.files);
  std::vector<std::string> laid_out;
  for (const DirEntry& entry : test_case.files)
    laid_out.push_back(EntryState(Path(entry.name)));
  const std::map<std::string, std::string> tree_before = ReadTree(dir_);
  RunResult run = Stage(test_case.args);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  EXPECT_EQ(run.output, ConsoleText(test_case.output));
  if (test_case.exit_status != 0) {
    for (size_t i = 0; i < test_case.files.size(); ++i)
      EXPECT_EQ(EntryState(Path(test_case.files[i].name)), laid_out[i]) << test_case.files[i].name;
    EXPECT_EQ(ReadTree(dir_), tree_before) << "the run left a file behind";
    bool out_laid_out = false;
    for (const DirEntry& entry : test_case.files)
      out_laid_out = out_laid_out || entry.name == "out";
    EXPECT_EQ(PathExists(Path("out")), out_laid_out);
    return;
  }
  EXPECT_EQ(OutFiles(), test_case.out);
  ExpectToolTakes("out/pages.ref");

  // A second run over the unchanged site writes nothing, and says so; what
  // tool wrote in OUT stays as it is too.
  const std::map<std::string, FileStamp> stamps = StampsBelow(Path("out"));
  RunResult again = Stage(test_case.args);
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_NE(again.output.find("in OUT 0 written, " + std::to_string(test_case.out.size()) +
                              " unchanged, 0 removed"),
            std::string::npos)
      << again.output;
  EXPECT_TRUE(StampsBelow(Path("out")) == stamps) << "a file was written again";
}

INSTANTIATE_TEST_SUITE_P(PageimgStage, StageRun, ::testing::ValuesIn(kStageCases),
                         CaseTitle<StageCase>);

// What the Windows build's stage lacks is a usage error that says why, and
// OUT is not made.
struct LackedOptionCase : TableCase {
  std::vector<std::string> args;
  std::string message;
};

class StageLacking : public PageimgStageTest,
                     public ::testing::WithParamInterface<LackedOptionCase> {};

TEST_P(StageLacking, IsAUsageErrorSayingWhy) {
  if (!RunsWindowsBuilds())
    GTEST_SKIP() << "only the Windows build lacks the rewriter and the gzip copies";
  LayOut({{"site", "", kDirectory}, {"site/index.html", "i"}});
  RunResult run = Stage(GetParam().args);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, ConsoleText("pageimg stage: " + GetParam().message + "\n"));
  EXPECT_FALSE(PathExists(Path("out")));
}

const char kNoGzipMaker[] =
    "not part of this build: the Windows build has no gzip maker (libdeflate and Zopfli have no "
    "MinGW-w64 package)";

INSTANTIATE_TEST_SUITE_P(
    PageimgStage, StageLacking,
    ::testing::Values(
        LackedOptionCase{{"ShortNames"},
                         {"--short-names", "--prefix", "/"},
                         "--short-names: not part of this build: it renames, and the Windows "
                         "build has no rewriter to follow the references (gumbo has no "
                         "MinGW-w64 package)"},
        LackedOptionCase{{"Compress"}, {"--compress"}, std::string("--compress: ") + kNoGzipMaker},
        LackedOptionCase{{"CompressBest"},
                         {"--compress", "--best"},
                         std::string("--compress and --best: ") + kNoGzipMaker},
        LackedOptionCase{{"Links"},
                         {"--links", "--allow", "cgi/*"},
                         "--links: not part of this build: the Windows build has no link finders "
                         "(gumbo has no MinGW-w64 package)"}),
    CaseTitle<LackedOptionCase>);

bool HasNode() {
  return access("/usr/bin/node", X_OK) == 0 || access("/usr/bin/nodejs", X_OK) == 0;
}

// A run that fails after a sound one leaves OUT as the sound one left it,
// whether the run stops before it writes or tool's run plan refuses what it
// placed: every file, its bytes and its time.
TEST_F(PageimgStageTest, ErrorsLeaveOutAsItWas) {
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "<img src=\"img/logo.png\">"},
          {"site/img", "", kDirectory},
          {"site/img/logo.png", "png"}});
  ASSERT_EQ(Stage({}).exit_status, 0);
  const std::map<std::string, std::string> files = ReadTree(Path("out"));
  const std::map<std::string, FileStamp> stamps = StampsBelow(Path("out"));

  Write("site/index.html", "<img src=\"img/logo.png\"> changed");
  Write("site/img/logo-with-a-long-name.png", "too long");
  RunResult named = Stage({});
  EXPECT_EQ(named.exit_status, 1);
  EXPECT_NE(named.output.find("site/img/logo-with-a-long-name.png: page name is 29 characters"),
            std::string::npos)
      << named.output;
  EXPECT_EQ(ReadTree(Path("out")), files);
  EXPECT_TRUE(StampsBelow(Path("out")) == stamps);

  ASSERT_EQ(unlink(Path("site/img/logo-with-a-long-name.png").c_str()), 0);
  Write("site/new.html", "a new page");
  Write("site/index_html.c", "a page the C file of index.html would overwrite");
  RunResult refused = Stage({});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.output.find("site/index.html: destination index_html.c would overwrite an "
                                "input of this run"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadTree(Path("out")), files);
  EXPECT_TRUE(StampsBelow(Path("out")) == stamps);
}

// What stage wrote and no longer writes goes, and the directory it made for
// it; nothing else in OUT is touched: the user's own file, tool's outputs.
TEST_F(PageimgStageTest, WhatIsNoLongerStagedIsRemovedAndNothingElse) {
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "i"},
          {"site/old", "", kDirectory},
          {"site/old/page.html", "o"}});
  ASSERT_EQ(Stage({}).exit_status, 0);
  ASSERT_EQ(Tool({"pages.ref"}, "out").exit_status, 0);
  Write("out/notes.txt", "the user's own");
  Write("out/old/mine.txt", "the user's own, in a directory stage made");
  LayOut({{"site/gone", "", kDirectory}, {"site/gone/x.html", "x"}});
  ASSERT_EQ(Stage({}).exit_status, 0);
  ASSERT_TRUE(PathExists(Path("out/gone/x.html")));
  std::map<std::string, std::string> before = ReadTree(Path("out"));

  ASSERT_EQ(unlink(Path("site/old/page.html").c_str()), 0);
  ASSERT_EQ(unlink(Path("site/gone/x.html").c_str()), 0);
  RunResult run = Stage({});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("in OUT 1 written, 2 unchanged, 2 removed"), std::string::npos)
      << run.output;
  before.erase("old/page.html");
  before.erase("gone/x.html");
  before["pages.ref"] = "index.html index.html 0 0 index_html.c index_html\n";
  before.erase(".pageimg-stage.json");
  std::map<std::string, std::string> after = ReadTree(Path("out"));
  after.erase(".pageimg-stage.json");
  EXPECT_EQ(after, before);
  EXPECT_FALSE(PathExists(Path("out/gone")));
  EXPECT_TRUE(PathExists(Path("out/old/mine.txt")));
}

// A run whose new files are in place and that then cannot remove one of the
// last run's fails, and its summary says what it wrote, not that it wrote
// nothing.
TEST_F(PageimgStageTest, ARemovalThatFailsAfterTheFilesArePlacedIsAnError) {
  if (RunsWindowsBuilds())
    GTEST_SKIP() << "a directory's mode bits keep no file in it from being removed on Windows";
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "i"},
          {"site/old", "", kDirectory},
          {"site/old/page.html", "o"}});
  ASSERT_EQ(Stage({}).exit_status, 0);
  ASSERT_EQ(unlink(Path("site/old/page.html").c_str()), 0);
  ASSERT_EQ(chmod(Path("out/old").c_str(), 0555), 0);
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  RunResult run = Pageimg({"stage", "-o", "out", "site"}, "", unprivileged);
  ASSERT_EQ(chmod(Path("out/old").c_str(), 0755), 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("old/page.html: cannot be removed"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("in OUT 1 written, 2 unchanged, 0 removed"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("nothing written"), std::string::npos) << run.output;
  EXPECT_EQ(Read("out/pages.ref"), "index.html index.html 0 0 index_html.c index_html\n");
}

// What stage removes by its record is the file of the name it wrote, byte
// for byte, even where the name is no UTF-8: never the user's file of the
// name a JSON reader would make of it (U+00E9 for the byte 0xE9, written in
// UTF-8), nor the user's directory of such a name.
TEST_F(PageimgStageTest, ARemovalOfANameThatIsNoUtf8TakesThatNameAlone) {
  const std::string as_read = "caf\xC3\xA9";
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "i"},
          {NameOnDisk("site/caf\xE9.html"), "c"},
          {NameOnDisk("site/d\xE9"), "", kDirectory},
          {NameOnDisk("site/d\xE9/s.css"), "p {}"}});
  ASSERT_EQ(Stage({}).exit_status, 0);
  LayOut({{NameOnDisk("out/" + as_read + ".html"), "the user's own"},
          {NameOnDisk("out/d\xC3\xA9"), "", kDirectory}});
  ASSERT_EQ(unlink(Path(NameOnDisk("site/caf\xE9.html")).c_str()), 0);
  ASSERT_EQ(unlink(Path(NameOnDisk("site/d\xE9/s.css")).c_str()), 0);
  ASSERT_EQ(rmdir(Path(NameOnDisk("site/d\xE9")).c_str()), 0);
  RunResult run = Stage({});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("in OUT 1 written, 2 unchanged, 2 removed"), std::string::npos)
      << run.output;
  EXPECT_FALSE(PathExists(Path(NameOnDisk("out/caf\xE9.html"))));
  EXPECT_FALSE(PathExists(Path(NameOnDisk("out/d\xE9"))));
  EXPECT_EQ(Read(NameOnDisk("out/" + as_read + ".html")), "the user's own");
  EXPECT_TRUE(IsOfKind(Path(NameOnDisk("out/d\xC3\xA9")), kDirectory));
}

// A file added takes a name of its own and renames nothing else, nor moves
// another's record.
TEST_F(PageimgStageTest, AFileAddedRenamesNothingElse) {
  if (!WhyWindowsStageLacks({"--short-names"}).empty())
    GTEST_SKIP() << WhyWindowsStageLacks({"--short-names"});
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "<script src=\"assets/index-4f3c2a1b.js\"></script>"},
          {"site/assets", "", kDirectory},
          {"site/assets/index-4f3c2a1b.js", "var a;"}});
  ASSERT_EQ(Stage({"--short-names"}).exit_status, 0);
  const std::string list = Read("out/pages.ref");
  const std::string names = Read("out/names.json");
  Write("site/assets/aaaa-0000000000.js", "var b;");
  ASSERT_EQ(Stage({"--short-names"}).exit_status, 0);
  const std::string added_list = Read("out/pages.ref");
  const std::string added_line = added_list.substr(0, added_list.find('\n') + 1);
  EXPECT_EQ(added_line.compare(0, 1, "!"), 0) << added_list;
  EXPECT_EQ(added_list.substr(added_line.size()), list) << added_list;
  const nlohmann::json before = nlohmann::json::parse(names);
  nlohmann::json after = nlohmann::json::parse(Read("out/names.json"));
  ASSERT_EQ(after.size(), 2u);
  after.erase("assets/aaaa-0000000000.js");
  EXPECT_EQ(after, before);
  ExpectToolTakes("out/pages.ref");
}

// The page and the site's copy of it that the next two cases stage.
const std::string kPageWithACopy =
    "<p>" + std::string(400, 'a') + "</p><a href=\"assets/app-0123456789.js\">";

// The site's own copy beside its page goes in byte for byte while the page
// stays as it is.
TEST_F(PageimgStageTest, TheSitesCopyOfAPageAsItIs) {
  LayOut({{"site", "", kDirectory}, {"site/index.html", kPageWithACopy}});
  ASSERT_EQ(RunProgram("/bin/gzip", {"-9", "-n", "-k", "site/index.html"}, dir_).exit_status, 0);
  const std::string copy = Read("site/index.html.gz");
  ASSERT_EQ(Stage({}).exit_status, 0);
  EXPECT_EQ(Read("out/index.html.gz"), copy);
  EXPECT_FALSE(PathExists(Path("out/index.html")));
  EXPECT_EQ(Read("out/pages.ref"), "index.html index.html.gz 1 1 index_html.c index_html\n");
  ExpectToolTakes("out/pages.ref");
}

// Once staging changes the page, the copy is made again.
TEST_F(PageimgStageTest, TheSitesCopyIsMadeAgainOfAPageStagingChanges) {
  if (!WhyWindowsStageLacks({"--short-names"}).empty())
    GTEST_SKIP() << WhyWindowsStageLacks({"--short-names"});
  const std::string& page = kPageWithACopy;
  LayOut({{"site", "", kDirectory}, {"site/index.html", page}});
  ASSERT_EQ(RunProgram("/bin/gzip", {"-9", "-n", "-k", "site/index.html"}, dir_).exit_status, 0);
  const std::string copy = Read("site/index.html.gz");
  LayOut({{"site/assets", "", kDirectory}, {"site/assets/app-0123456789.js", "var a;"}});
  ASSERT_EQ(Stage({"--short-names"}).exit_status, 0);
  const std::string staged = OutFiles()["index.html.gz"];
  EXPECT_NE(Read("out/index.html.gz"), copy);
  EXPECT_EQ(staged.find("assets/"), std::string::npos) << staged;
  EXPECT_EQ(staged.substr(0, 407), page.substr(0, 407));
  ExpectToolTakes("out/pages.ref");
}

// A link at the name of one of stage's outputs is replaced by the output,
// the file it pointed to left as it was.
TEST_F(PageimgStageTest, ALinkAtAnOutputsNameIsReplacedNeverWrittenThrough) {
  if (!WhyCannotSeeFileLinks().empty())
    GTEST_SKIP() << WhyCannotSeeFileLinks();
  LayOut({{"site", "", kDirectory}, {"site/index.html", "first"}});
  ASSERT_EQ(Stage({}).exit_status, 0);
  LayOut({{"victim", "the user's own"}});
  ASSERT_EQ(unlink(Path("out/index.html").c_str()), 0);
  ASSERT_TRUE(MakeEntry(dir_, {"out/index.html", "../victim", kSymbolicLink}));
  Write("site/index.html", "second");
  ASSERT_EQ(Stage({}).exit_status, 0);
  EXPECT_EQ(Read("victim"), "the user's own");
  EXPECT_TRUE(IsOfKind(Path("out/index.html"), kRegularFile));
  EXPECT_EQ(Read("out/index.html"), "second");
}

// A module the parser cannot read is staged as it is, named at its place;
// without node no module is read, which the run says once, naming each
// page whose JavaScript it left.
TEST_F(PageimgStageTest, JavaScriptThatIsNotReadIsNamed) {
  if (!WhyWindowsStageLacks({"--short-names"}).empty())
    GTEST_SKIP() << WhyWindowsStageLacks({"--short-names"});
  if (!HasNode())
    GTEST_SKIP() << "no node to read JavaScript (scripts/deps example installs nodejs)";
  const std::string broken = "import x from './chunk-abcdef12.js';\nlet = = 1;\n";
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "<script type=module src=\"assets/index-4f3c2a1b.js\"></script>"},
          {"site/assets", "", kDirectory},
          {"site/assets/index-4f3c2a1b.js", broken},
          {"site/assets/chunk-abcdef12.js", "export default 1;"}});
  RunResult run = Stage({"--short-names", "--prefix", "/"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("site/assets/index-4f3c2a1b.js:2:1: warning: references left as they "
                            "were: cannot be parsed as JavaScript: "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("; 1 renamed file no page was found naming"), std::string::npos)
      << run.output;
  EXPECT_EQ(Read(std::string("out/") + kIndexJs), broken);

  RunOptions without_node;
  without_node.environment.push_back({"PATH", Path("nothing")});
  RunResult unread =
      Pageimg({"stage", "--short-names", "--prefix", "/", "-o", "out2", "site"}, "", without_node);
  EXPECT_EQ(unread.exit_status, 0);
  EXPECT_NE(unread.output.find("stage: JavaScript references are not rewritten: "),
            std::string::npos)
      << unread.output;
  EXPECT_NE(unread.output.find("site/assets/index-4f3c2a1b.js: warning: its JavaScript left as "
                               "it was\n"),
            std::string::npos)
      << unread.output;
  EXPECT_EQ(Read("out2/index.html"),
            std::string("<script type=module src=\"") + kIndexJs + "\"></script>");
}

// Each text page minified where its copy shrinks so, by Debian's minify.
TEST_F(PageimgStageTest, MinifyTakesAMinifiedPageWhereItsCopyIsSmaller) {
  if (RunsWindowsBuilds())
    GTEST_SKIP() << kWineRunsNoPosixMinify;
  if (access("/usr/bin/minify", X_OK) != 0)
    GTEST_SKIP() << "no minify (scripts/deps test installs it)";
  std::string page;
  for (int i = 0; i < 40; ++i)
    page += "<p>\n    line " + std::to_string(i) + "   <!-- a comment " + std::to_string(i) +
            " -->\n</p>\n";
  LayOut({{"site", "", kDirectory},
          {"site/index.html", page},
          {"site/kept.html", page},
          {"site/bad.js", "var a = ;"}});
  RunResult bad = Stage({"--minify"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_NE(bad.output.find("site/bad.js: cannot be minified: unexpected ; in expression on line "
                            "1 and column 9\n"),
            std::string::npos)
      << bad.output;
  EXPECT_FALSE(PathExists(Path("out")));
  ASSERT_EQ(unlink(Path("site/bad.js").c_str()), 0);
  RunResult run = Stage({"--minify", "--minify-exclude", "kept.html"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Read("out/kept.html"), page);
  const std::string minified = Read("out/index.html");
  EXPECT_LT(minified.size(), page.size() / 2);
  EXPECT_EQ(minified.find("comment"), std::string::npos) << minified;
  EXPECT_EQ(minified.substr(0, 10), "<p>line 0<");
}

// text without its blanks, tabs and line ends: what the Windows pass's
// stand-in minifier makes of it.
std::string WithoutWhiteSpace(const std::string& text) {
  std::string kept;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
      kept += c;
  }
  return kept;
}

// The Windows build runs its minifier over pipes, here the Windows pass's
// stand-in found on PATH, and with no copy to judge by takes a minified page
// where it is smaller than the file it would replace: the page, or the
// site's copy beside it, which then goes.  A rerun writes nothing.
TEST_F(PageimgStageTest, TheWindowsBuildTakesAMinifiedPageSmallerThanWhatItReplaces) {
  if (!RunsWindowsBuilds())
    GTEST_SKIP() << "only the Windows build judges a minified page by its size, with no copy made";
  // Past any pipe's buffer both ways.
  std::string big;
  for (int i = 0; big.size() < 300000; ++i)
    big += "<p>  word " + std::to_string(i) + "  </p>\n";
  // A copy far smaller than the page minified, and a page whose minified
  // form, its bytes drawn at random, is smaller than its copy.
  std::string kept;
  for (int i = 0; i < 60; ++i)
    kept += "<p>  a paragraph   </p>\n";
  std::string dropped;
  unsigned long seed = 1;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245 + 12345;
    dropped += static_cast<char>('!' + (seed >> 16) % 94);
    dropped += "        ";
  }
  LayOut({{"site", "", kDirectory},
          {"site/big.html", big},
          {"site/kept.html", kept},
          {"site/dropped.html", dropped},
          {"site/bad.js", "var a = ;"}});
  for (const char* page : {"site/kept.html", "site/dropped.html"})
    ASSERT_EQ(RunProgram("/bin/gzip", {"-9", "-n", "-k", page}, dir_).exit_status, 0);
  const std::string kept_copy = Read("site/kept.html.gz");
  ASSERT_LT(kept_copy.size(), WithoutWhiteSpace(kept).size());
  ASSERT_LT(WithoutWhiteSpace(dropped).size(), Read("site/dropped.html.gz").size());
  const std::vector<std::string> options = {"--minify", "--minifier", "minify_stand_in",
                                            "--image-only-files", "big.html"};

  RunResult bad = Stage(options);
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_NE(
      bad.output.find(ConsoleText("site/bad.js: cannot be minified: unexpected ; in expression\n")),
      std::string::npos)
      << bad.output;
  EXPECT_FALSE(PathExists(Path("out")));
  ASSERT_EQ(unlink(Path("site/bad.js").c_str()), 0);
  RunResult run = Stage(options);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Read("out/big.html"), WithoutWhiteSpace(big));
  EXPECT_EQ(Read("out/kept.html.gz"), kept_copy);
  EXPECT_EQ(Read("out/dropped.html"), WithoutWhiteSpace(dropped));
  EXPECT_FALSE(PathExists(Path("out/kept.html")));
  EXPECT_FALSE(PathExists(Path("out/dropped.html.gz")));
  EXPECT_EQ(Read("out/pages.ref"),
            "big.html big.html 0 0 - -\n"
            "dropped.html dropped.html 0 0 dropped_html.c dropped_html\n"
            "kept.html kept.html.gz 1 1 kept_html.c kept_html\n");
  ExpectToolTakes("out/pages.ref");
  RunResult again = Stage(options);
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_NE(again.output.find("in OUT 0 written, 5 unchanged, 0 removed"), std::string::npos)
      << again.output;
}

// A rerun over a site that a first run staged with --compress: each page's
// staged copy in OUT is then swapped for another sound copy of what it holds,
// its bytes stored (StoredGzip), and stage's record made to describe it, so
// that a copy that still holds those bytes after the second run was taken
// from OUT on the record's word, not made again.  Between the runs, the case
// changes the site, OUT or the record.
struct StageRerunCase : TableCase {
  std::vector<std::string> first_options;
  std::vector<std::string> second_options;
  std::map<std::string, std::string> written;  // files written once the copies are swapped
  bool entries_removed;                        // the record's made_from taken out
  std::set<std::string> made_again;            // the pages whose copies the second run makes
  bool needs_minify;
};

std::string LinesOf(const std::string& line) {
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += line + " " + std::to_string(i) + "\n";
  return text;
}

const std::map<std::string, std::string> kRerunSite = {
    {"index.html", LinesOf("<p>  a paragraph   </p>")},
    {"css/site.css", LinesOf("p   {  margin :  0  }")},
    {"notes.txt", LinesOf("a line of notes")}};

class StageRerun : public PageimgStageTest, public ::testing::WithParamInterface<StageRerunCase> {};

TEST_P(StageRerun, MakesAgainOnlyTheFilesTheRecordDoesNotShowCurrent) {
  const StageRerunCase& test_case = GetParam();
  if (!WhyWindowsStageLacks(test_case.first_options).empty())
    GTEST_SKIP() << WhyWindowsStageLacks(test_case.first_options);
  if (test_case.needs_minify && access("/usr/bin/minify", X_OK) != 0)
    GTEST_SKIP() << "no minify (scripts/deps test installs it)";
  LayOut({{"site", "", kDirectory}, {"site/css", "", kDirectory}});
  for (const auto& page : kRerunSite)
    Write("site/" + page.first, page.second);
  ASSERT_EQ(Stage(test_case.first_options).exit_status, 0);
  nlohmann::json record = nlohmann::json::parse(Read("out/.pageimg-stage.json"));
  ASSERT_EQ(record["made_from"].size(), kRerunSite.size()) << record.dump();
  std::map<std::string, std::string> swapped;
  for (const auto& page : kRerunSite) {
    ASSERT_EQ(record["made_from"][page.first]["by"], "gzip") << page.first;
    const std::string staged = "out/" + page.first + ".gz";
    swapped[page.first] = StoredGzip(OutFiles()[page.first + ".gz"]);
    Write(staged, swapped[page.first]);
    record["made_from"][page.first]["made"] = RecordDigest(swapped[page.first]);
  }
  if (test_case.entries_removed)
    record.erase("made_from");
  Write("out/.pageimg-stage.json", record.dump(2));
  for (const auto& file : test_case.written)
    Write(file.first, file.second);

  RunResult second = Stage(test_case.second_options);
  EXPECT_EQ(second.exit_status, 0) << second.output;
  for (const auto& page : kRerunSite) {
    const std::string staged = Read("out/" + page.first + ".gz");
    if (test_case.made_again.count(page.first) > 0) {
      EXPECT_NE(staged, swapped[page.first]) << page.first;
    } else {
      EXPECT_EQ(staged, swapped[page.first]) << page.first;
    }
  }
  // The summary counts the pages taken as staged before.
  const size_t taken = kRerunSite.size() - test_case.made_again.size();
  EXPECT_EQ(second.output.find(", " + std::to_string(taken) + " taken as staged before;") !=
                std::string::npos,
            taken > 0)
      << second.output;
  EXPECT_EQ(second.output.find("taken as staged before") != std::string::npos, taken > 0)
      << second.output;
  // The lists are as they were: no page's staged name changed.
  EXPECT_NE(
      second.output.find("in OUT " + std::to_string(test_case.made_again.size()) + " written, " +
                         std::to_string(kRerunSite.size() + 2 - test_case.made_again.size()) +
                         " unchanged, 0 removed"),
      std::string::npos)
      << second.output;
  ExpectToolTakes("out/pages.ref");
}

const std::set<std::string> kEveryRerunPage = {"index.html", "css/site.css", "notes.txt"};

INSTANTIATE_TEST_SUITE_P(
    PageimgStage, StageRerun,
    ::testing::ValuesIn(std::vector<StageRerunCase>{
        {{"NothingChanged"}, {"--compress"}, {"--compress"}, {}, false, {}, false},
        {{"OnePageEdited"},
         {"--compress"},
         {"--compress"},
         {{"site/css/site.css", LinesOf("p { margin: 1px }")}},
         false,
         {"css/site.css"},
         false},
        {{"TheBestCopies"},
         {"--compress"},
         {"--compress", "--best", "--iterations", "1"},
         {},
         false,
         kEveryRerunPage,
         false},
        {{"MinifiedNoMore"},
         {"--compress", "--minify"},
         {"--compress"},
         {},
         false,
         {"index.html", "css/site.css"},
         true},
        {{"MinifiedStill"},
         {"--compress", "--minify"},
         {"--compress", "--minify"},
         {},
         false,
         {},
         true},
        {{"ACopyChangedBehindTheRecord"},
         {"--compress"},
         {"--compress"},
         {{"out/notes.txt.gz", StoredGzip("another page")}},
         false,
         {"notes.txt"},
         false},
        {{"TheRecordWithoutEntries"},
         {"--compress"},
         {"--compress"},
         {},
         true,
         kEveryRerunPage,
         false},
    }),
    CaseTitle<StageRerunCase>);

// The dependency file names every directory and every page of the site,
// each with a rule of its own, so that a real make and a real ninja run the
// step again when a page changes, comes or goes, and only then.
struct BuildToolCase : TableCase {
  std::string file;  // the build file that runs stage
  std::string text;  // its text, '@' standing for the step's command
  std::vector<std::string> command;
};

class StageDeps : public PageimgStageTest, public ::testing::WithParamInterface<BuildToolCase> {
 protected:
  // Puts every entry of the site 20 seconds back and the step's stamp 10,
  // so that what a case changes next is newer than the stamp and nothing
  // else is, however coarse the file system's clock.
  void SettleTimes() {
    struct timeval now;
    gettimeofday(&now, NULL);
    auto Back = [&](const std::string& path, int seconds) {
      struct timeval times[2] = {now, now};
      times[0].tv_sec -= seconds;
      times[1].tv_sec -= seconds;
      ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
    };
    Back(Path("site"), 20);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("site")))
      Back(entry.path().string(), 20);
    Back(Path("stamp"), 10);
  }

  // Builds, and returns how many times the step has run.
  long Runs() {
    RunResult build = Build(GetParam().command);
    EXPECT_EQ(build.exit_status, 0) << build.output;
    SettleTimes();
    const std::string runs = Read("runs");
    return std::count(runs.begin(), runs.end(), '\n');
  }
};

TEST_P(StageDeps, RunTheStepAgainWhenAPageChangesComesOrGoesAndOnlyThen) {
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "i"},
          {"site/css", "", kDirectory},
          {"site/css/site.css", "p {}"},
          {"site/.git", "", kDirectory},
          {"site/.git/HEAD", "hidden"}});
  const std::string step = ShellCommand(PageimgCommand()) +
                           " stage --deps site.d --deps-target stamp -o out site && touch stamp "
                           "&& echo run >>runs";
  const std::string text = GetParam().text;
  Write(GetParam().file, text.substr(0, text.find('@')) + step + text.substr(text.find('@') + 1));
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(Runs(), 1);
  Write("site/css/site.css", "p { color: red }");
  EXPECT_EQ(Runs(), 2);
  Write("site/css/more.css", "a page added");
  EXPECT_EQ(Runs(), 3);
  EXPECT_TRUE(PathExists(Path("out/css/more.css")));
  ASSERT_EQ(unlink(Path("site/css/site.css").c_str()), 0);
  ASSERT_EQ(unlink(Path("site/css/more.css").c_str()), 0);
  ASSERT_EQ(rmdir(Path("site/css").c_str()), 0);
  EXPECT_EQ(Runs(), 4);
  EXPECT_FALSE(PathExists(Path("out/css")));
  Write("site/.git/HEAD", "hidden, and changed");
  EXPECT_EQ(Runs(), 4);
}

// What the dependency file holds: the site's directories, then its pages
// and the copies beside them, each also a target of its own.
TEST_F(PageimgStageTest, TheDependencyFileNamesTheSitesDirectoriesAndPages) {
  LayOut({{"site", "", kDirectory},
          {"site/index.html", "i"},
          {"site/index.html.gz", "\x1f\x8b\x08\x00 not smaller, so not read"},
          {"site/c#s", "", kDirectory},
          {"site/c#s/site.css", "p {}"},
          {"site/x.map", "{}"},
          {"site/.git", "", kDirectory},
          {"site/.git/HEAD", "hidden"}});
  RunResult run = Pageimg({"stage", "--exclude", "*.map", "--deps", "site.d", "-o", "out", "site"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Read("site.d"),
            "out/pages.ref: \\\n  site \\\n  site/c\\#s \\\n  site/c\\#s/site.css \\\n"
            "  site/index.html \\\n  site/index.html.gz\n"
            "\nsite:\n\nsite/c\\#s:\n\nsite/c\\#s/site.css:\n\nsite/index.html:\n"
            "\nsite/index.html.gz:\n");
  Write("site/a;b.htm", "a name no dependency file carries");
  RunResult refused =
      Pageimg({"stage", "--exclude", "*.map", "--deps", "site.d", "-o", "out", "site"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.output.find(ConsoleText("site/a;b.htm: cannot be named in the dependency "
                                            "file: a dependency file cannot carry ';'\n")),
            std::string::npos)
      << refused.output;
  // A dependency file that cannot be written fails the run, whose OUT is
  // written all the same, and the summary says so.
  ASSERT_EQ(remove(Path("site/a;b.htm").c_str()), 0);
  Write("site/c#s/site.css", "b {}");
  LayOut({{"unwritable.d", "", kDirectory}});
  RunResult unwritten =
      Pageimg({"stage", "--exclude", "*.map", "--deps", "unwritable.d", "-o", "out", "site"});
  EXPECT_EQ(unwritten.exit_status, 1);
  EXPECT_NE(
      unwritten.output.find(ConsoleText(
          Summary("2 pages, 0 renamed, 0 of the image only", "1 written, 3 unchanged, 0 removed",
                  "1 excluded, 1 copy beside its page, 1 hidden, 0 the tools' own files") +
          "; 1 error\n")),
      std::string::npos)
      << unwritten.output;
}

INSTANTIATE_TEST_SUITE_P(
    PageimgStage, StageDeps,
    ::testing::Values(
        BuildToolCase{{"Make"}, "Makefile", "stamp:\n\t@\n-include site.d\n", {"make"}},
        BuildToolCase{{"Ninja"},
                      "build.ninja",
                      "rule stage\n  command = @\n  depfile = site.d\n  deps = gcc\n"
                      "build stamp: stage\n",
                      {"ninja"}}),
    CaseTitle<BuildToolCase>);

}  // namespace
