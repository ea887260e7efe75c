// Builds example/firmware as a firmware team would: against an install of this
// project in a scratch prefix with Ninja and with Make, once through
// add_subdirectory of this source tree, and for DOS with bcc through its
// Makefile, run in DOSBox; and adds this tree to a project of its own build
// type and warnings, which keeps them.  Every build runs the real programs; the firmware
// itself reports and serves the pages it was built with, which are compared
// with the page files.
#include <ctype.h>
#include <ftw.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test.h"

namespace {

using Tree = std::map<std::string, std::string>;

const char kExampleDir[] = PROJECT_SOURCE "/example/firmware";
const char kWebUiDir[] = PROJECT_SOURCE "/example/webui";
// A script minified already: minified again, its gzip copy grows.
const char kMinifiedScript[] = "/usr/share/javascript/jquery/jquery.min.js";
const char kToolBanner[] = "Page translator: web files to C arrays and a page image";
// What a build prints for each kind of command it runs, with both generators.
const char* const kCommandMarks[] = {"Translating the pages of", "Building C object",
                                     "Linking C executable", "Generating hp_merge",
                                     "Configuring done"};
// Longer than a build or a DOSBox run takes even on a slow machine: one that
// runs past it is stuck, and fails its case saying so before the case's own
// timeout would end it unexplained.
const double kBuildTimeLimitSeconds = 240;
const double kDosboxTimeLimitSeconds = 120;

// A record of a reference list: the page name and the file read for it.
struct Page {
  std::string name;
  std::string file;
};

std::vector<Page> ListedPages(const std::string& list) {
  std::istringstream words(list);
  std::vector<Page> pages;
  std::string name, file, compress_flag, decompress_flag, c_file, array;
  while (words >> name >> file >> compress_flag >> decompress_flag >> c_file >> array) {
    pages.push_back({name, file});
  }
  return pages;
}

// A page the firmware holds, by its name, and the bytes it must serve.
struct PageBytes {
  std::string name;
  std::string bytes;
};

// The pages of the example tree example, as its list names them.
std::vector<PageBytes> ListedPageBytes(const Tree& example) {
  std::vector<PageBytes> pages;
  for (const Page& page : ListedPages(example.at("pages/pages.ref")))
    pages.push_back({page.name, example.at("pages/" + page.file)});
  return pages;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The pages of a site's tree as ref lists them, each by its path, in the byte
// order of the paths: a page's gzip copy X.gz where it is smaller than the
// page X, or where X is not there, the page otherwise.  Hidden files, which
// ref leaves out, are none.
std::vector<PageBytes> SitePageBytes(const Tree& site) {
  std::vector<PageBytes> pages;
  for (const auto& file : site) {
    if (file.first[0] == '.' || file.first.find("/.") != std::string::npos)
      continue;
    if (EndsWith(file.first, ".gz")) {
      const std::string page = file.first.substr(0, file.first.size() - 3);
      if (site.count(page) == 0)
        pages.push_back({page, file.second});
      continue;
    }
    auto copy = site.find(file.first + ".gz");
    const bool smaller = copy != site.end() && copy->second.size() < file.second.size();
    pages.push_back({file.first, smaller ? copy->second : file.second});
  }
  std::sort(pages.begin(), pages.end(),
            [](const PageBytes& a, const PageBytes& b) { return a.name < b.name; });
  return pages;
}

// A site laid out as a bundler lays one out, its hashed names too long for
// the image: what SHORT_NAMES, EXCLUDE and IMAGE_ONLY_FILES take in (the map
// and the README left out, the font of the image only).
Tree BundlersSite() {
  return {{"index.html", "<script type=module src=\"/assets/index-4f3c2a1b.js\"></script>\n"},
          {"assets/index-4f3c2a1b.js", "import \"./chunk-abcdef12.js\";\n"},
          {"assets/index-4f3c2a1b.js.map", "{\"version\": 3}"},
          {"assets/chunk-abcdef12.js", "export const a = 1;\n"},
          {"fonts/inter.woff2", Incompressible(70000)},
          {"README.md", "# the site\n"}};
}

// The options the builds take the bundler's site with, as CMake's -D and
// Make's variables.
const char kBundlersExclude[] = "*.map;README.md";
const char kBundlersImageOnly[] = "fonts/**";
const char kBundlersFont[] = "fonts/inter.woff2";

// The compiled pages of the bundler's site as the firmware must serve them:
// each long path under its short name (pinned by the site room's unit
// test), every reference following it.
std::vector<PageBytes> BundlersCompiledPages() {
  return {{"!4khjvl25ot0pi4j.js", "export const a = 1;\n"},
          {"!o4p0499kcjeathh.js", "import \"./!4khjvl25ot0pi4j.js\";\n"},
          {"index.html", "<script type=module src=\"/!o4p0499kcjeathh.js\"></script>\n"}};
}

// The files of tree but its gzip copies.
Tree WithoutCopies(const Tree& tree) {
  Tree plain;
  for (const auto& file : tree) {
    if (!EndsWith(file.first, ".gz"))
      plain.insert(file);
  }
  return plain;
}

// The firmware's report for pages: every page's name, then its length and
// CRC-32 in the index (the length as the 16-bit LEN macro holds it) and in
// the image.
std::string ExpectedReport(const std::vector<PageBytes>& pages) {
  std::string report;
  for (const PageBytes& page : pages) {
    char line[200];
    snprintf(line, sizeof line, "%s index %u %08x image %u %08x\n", page.name.c_str(),
             static_cast<unsigned int>(page.bytes.size() & 0xFFFF), Crc32(page.bytes),
             static_cast<unsigned int>(page.bytes.size()), Crc32(page.bytes));
    report += line;
  }
  return report;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

bool RanACommand(const std::string& build_output) {
  for (const char* mark : kCommandMarks) {
    if (build_output.find(mark) != std::string::npos)
      return true;
  }
  return false;
}

// CMake's output with its messages, which it wraps at blanks, unwrapped.
std::string Unwrapped(std::string output) {
  for (size_t at = output.find("\n  "); at != std::string::npos; at = output.find("\n  "))
    output.replace(at, 3, " ");
  return output;
}

// Gives every directory below dir, and dir, the mode dir_mode, and every other
// file file_mode.
void SetModes(const std::string& dir, mode_t dir_mode, mode_t file_mode) {
  static mode_t modes[2];
  modes[0] = dir_mode;
  modes[1] = file_mode;
  ASSERT_EQ(nftw(
                dir.c_str(),
                [](const char* path, const struct stat* st, int, struct FTW*) {
                  return chmod(path, S_ISDIR(st->st_mode) ? modes[0] : modes[1]);
                },
                16, FTW_PHYS),
            0);
}

// The paths whose files differ from before to after, a line each: "appeared
// PATH", "changed PATH" or "vanished PATH".
std::string ChangedPaths(const Tree& before, const Tree& after) {
  std::string changes;
  for (const auto& file : after) {
    const auto was = before.find(file.first);
    if (was == before.end())
      changes += "appeared " + file.first + "\n";
    else if (was->second != file.second)
      changes += "changed " + file.first + "\n";
  }
  for (const auto& file : before) {
    if (after.count(file.first) == 0)
      changes += "vanished " + file.first + "\n";
  }
  return changes;
}

// Every file of the project's source tree, without reading the build
// directories, git's, or the files a benchmark leaves in bench/out: none of
// them is the source tree's, and they may hold gigabytes.
Tree SourceTree() {
  return ReadTreeSkipping(PROJECT_SOURCE, [](const std::string& dir) {
    return dir.compare(0, 5, "build") == 0 || dir == ".git" || dir == "bench/out";
  });
}

// A scratch directory with this project installed in prefix/ in it.
class FirmwareBuildTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    prefix_ = Path("prefix");
    RunResult install = Cmake({"--install", PROJECT_BUILD, "--prefix", prefix_});
    ASSERT_EQ(install.exit_status, 0) << install.output;
  }

  RunResult Cmake(const std::vector<std::string>& args) {
    return RunProgram(CMAKE_PATH, args, dir_);
  }

  // Configures the firmware in source_dir into build/ with generator.
  void Configure(const std::string& source_dir, const std::string& generator,
                 const std::vector<std::string>& extra_args) {
    std::vector<std::string> args = {"-S", source_dir, "-B", Path("build"), "-G", generator};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    RunResult configure = Cmake(args);
    ASSERT_EQ(configure.exit_status, 0) << configure.output;
  }

  // Runs a build as a developer does, with a terminal as standard input, and
  // bounded in time: a program that waits there for a key (or is stopped,
  // since the build runs outside the terminal's foreground) fails the case
  // instead of hanging it.
  RunResult RunBuild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir) {
    RunOptions on_a_terminal;
    on_a_terminal.use_terminal = true;
    on_a_terminal.time_limit_seconds = kBuildTimeLimitSeconds;
    RunResult build = RunProgram(program, args, dir, on_a_terminal);
    EXPECT_FALSE(build.timed_out) << "the build did not end in " << kBuildTimeLimitSeconds << " s\n"
                                  << build.output;
    return build;
  }

  RunResult Build() {
    return RunBuild(CMAKE_PATH, {"--build", Path("build"), "-j", "2"}, dir_);
  }

  // Builds, which runs tool once, and checks that the firmware holds pages;
  // what names the build.
  void ExpectBuildRunsToolOnce(const std::string& what, const std::vector<PageBytes>& pages) {
    SCOPED_TRACE(what);
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_EQ(Count(build.output, kToolBanner), 1) << build.output;
    ExpectPages(pages);
  }

  // Builds again after no change, which runs nothing.
  void ExpectNothingToBuild() {
    SCOPED_TRACE("nothing changed");
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_FALSE(RanACommand(build.output)) << build.output;
  }

  // Checks that the firmware in build/ holds pages: its report, and every page
  // served byte for byte from the index and from the image beside the
  // program.
  void ExpectPages(const std::vector<PageBytes>& pages) {
    const std::string firmware = Path("build/firmware");
    RunResult report = RunProgram(firmware, {"report", "hp_merge", "report.txt"}, Path("build"));
    ASSERT_EQ(report.exit_status, 0) << report.output;
    EXPECT_EQ(Read("build/report.txt"), ExpectedReport(pages));
    for (const PageBytes& page : pages) {
      SCOPED_TRACE(page.name);
      RunResult index = RunProgram(firmware, {"page", page.name, "page.bin"}, Path("build"));
      ASSERT_EQ(index.exit_status, 0) << index.output;
      EXPECT_EQ(Read("build/page.bin"), page.bytes);
      RunResult image =
          RunProgram(firmware, {"page", page.name, "page.bin", "hp_merge"}, Path("build"));
      ASSERT_EQ(image.exit_status, 0) << image.output;
      EXPECT_EQ(Read("build/page.bin"), page.bytes);
    }
  }

  // The pages of the example tree example, as its list names them.
  void ExpectPages(const Tree& example) {
    ExpectPages(ListedPageBytes(example));
  }

  // Writes the example into src/ and into site/ the pages of example/webui
  // without their copies, with a script named *.min.*, which MINIFY leaves
  // as written, and the files of more; returns the site.
  Tree WritePlainSite(const Tree& more) {
    WriteTree(Path("src"), ReadTree(kExampleDir));
    Tree site = WithoutCopies(ReadTree(kWebUiDir));
    site["js/spaced.min.js"] = "var  spaced  =  1 ;\n";
    site.insert(more.begin(), more.end());
    WriteTree(Path("site"), site);
    return site;
  }

  // The pages of site, a tree of plain pages, as MINIFY and COMPRESS with
  // BEST make them, made here with minify and pageimg in expect/: each text
  // page minified, but those named *.min.* and those whose path begins with
  // excluded, where its gzip copy is smaller so; then its copy where that is
  // smaller than the page.  Below expect/, written/ and minified/ hold each
  // page with its copy.
  std::vector<PageBytes> MinifiedPageBytes(const Tree& site, const std::string& excluded) {
    static const char* const kTextTypes[] = {".html", ".htm",  ".css", ".js",
                                             ".svg",  ".json", ".xml"};
    WriteTree(Path("expect"), {});
    WriteTree(Path("expect/written"), site);
    WriteTree(Path("expect/minified"), {});
    std::vector<std::string> minified;
    for (const auto& file : site) {
      const bool text = std::any_of(std::begin(kTextTypes), std::end(kTextTypes),
                                    [&](const char* type) { return EndsWith(file.first, type); });
      if (!text || file.first.find(".min.") != std::string::npos ||
          file.first.compare(0, excluded.size(), excluded) == 0)
        continue;
      const std::string out = Path("expect/minified/" + file.first);
      WriteTree(Path("expect/minified"), {{file.first, ""}});
      RunResult minify =
          RunProgram(MINIFY_PATH, {"-o", out, Path("expect/written/" + file.first)}, dir_);
      EXPECT_EQ(minify.exit_status, 0) << minify.output;
      minified.push_back(file.first);
    }
    RunResult compress = RunProgram(prefix_ + "/bin/pageimg",
                                    {"compress", "--best", "written", "minified"}, Path("expect"));
    EXPECT_EQ(compress.exit_status, 0) << compress.output;
    std::vector<PageBytes> pages;
    for (const auto& file : site) {
      std::string page = file.second;
      std::string copy = Read("expect/written/" + file.first + ".gz");
      if (std::find(minified.begin(), minified.end(), file.first) != minified.end()) {
        const std::string minified_copy = Read("expect/minified/" + file.first + ".gz");
        if (minified_copy.size() < copy.size()) {
          page = Read("expect/minified/" + file.first);
          copy = minified_copy;
        }
      }
      pages.push_back({file.first, copy.size() < page.size() ? copy : page});
    }
    return pages;
  }

  // Checks that pageimg serve, run from the pageimg at path, starts the
  // server beside it and serves an image's page.
  void ExpectServes(const std::string& pageimg) {
    Write("served.img", Image({{"page.txt", "a page\n", 0, 0}}));
    ServerProcess server;
    RunResult ended;
    ASSERT_TRUE(StartServer({pageimg}, {"serve", "--port", "0", "served.img"}, dir_,
                            Path("serve.log"), 20, &server, &ended))
        << ended.output;
    const std::string reply =
        ExchangeRaw(UrlPort(server.first_line),
                    "GET /page.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 20);
    EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK") << reply;
    EXPECT_EQ(reply.substr(reply.size() - 7), "a page\n") << reply;
    EXPECT_EQ(StopServer(&server, SIGTERM, 20).exit_status, 0);
  }

  // Edits one page of the site in site/ (whose pages are pages, the plain
  // pages of example/webui, img/ of the image only) and runs build, which
  // must stage that page alone: stage takes every other page as staged
  // before, and below staged_dir only the page's staged file is written anew.
  // Of the include directory include_dir's files, only those whose bytes
  // changed take a new time (hp_file.h too where a C file changed), and a
  // source of the firmware is compiled (compile_mark in the output) only
  // when a compiled page changed.
  void ExpectEditIsOnePagesWork(Tree* site, const std::string& page,
                                const std::function<RunResult()>& build,
                                const std::string& staged_dir, const std::string& include_dir,
                                const std::string& compile_mark) {
    SCOPED_TRACE(page);
    const std::map<std::string, FileStamp> staged = StampsBelow(Path(staged_dir));
    const Tree included = ReadTree(Path(include_dir));
    const std::map<std::string, FileStamp> included_stamps = StampsBelow(Path(include_dir));
    (*site)[page] += "<!-- edited -->\n";
    WriteTree(Path("site"), {{page, (*site)[page]}});
    const RunResult built = build();
    ASSERT_EQ(built.exit_status, 0) << built.output;
    EXPECT_EQ(Count(built.output, kToolBanner), 1) << built.output;
    EXPECT_EQ(Count(built.output, std::to_string(site->size() - 1) + " taken as staged before"), 1)
        << built.output;
    const std::map<std::string, FileStamp> restaged = StampsBelow(Path(staged_dir));
    for (const auto& file : staged) {
      // stage's record, which names every staged file's bytes, changes too.
      if (file.first[0] == '.')
        continue;
      const bool of_page = file.first.compare(0, page.size(), page) == 0;
      EXPECT_EQ(restaged.at(file.first) != file.second, of_page) << file.first;
    }
    const bool compiled = page.compare(0, 4, "img/") != 0;
    bool c_file_changed = false;
    for (const auto& file : ReadTree(Path(include_dir))) {
      const bool changed = included.at(file.first) != file.second;
      c_file_changed = c_file_changed || (changed && EndsWith(file.first, ".c"));
      const bool new_time = changed || (file.first == "hp_file.h" && compiled);
      EXPECT_EQ(StampOf(Path(include_dir + "/" + file.first)) != included_stamps.at(file.first),
                new_time)
          << file.first;
    }
    EXPECT_EQ(c_file_changed, compiled);
    EXPECT_EQ(Count(built.output, compile_mark), compiled ? 1 : 0) << built.output;
  }

  // Copies the project's source tree into page_tools_source/; returns its
  // path.  A build that takes the copy in reads nothing of the working tree,
  // which whoever edits, rebases or lands in it may change while it runs.
  std::string CopyOfSourceTree() {
    WriteTree(Path("page_tools_source"), SourceTree());
    return Path("page_tools_source");
  }

  std::string prefix_;
};

TEST_F(FirmwareBuildTest, InstallsTheProgramsAndThePackage) {
  RunResult version = RunProgram(prefix_ + "/bin/tool", {"--version"}, dir_);
  EXPECT_EQ(version.exit_status, 0) << version.output;
  EXPECT_EQ(version.output, std::string("tool ") + PAGE_TOOLS_VERSION + "\n");
  EXPECT_TRUE(PathExists(prefix_ + "/bin/pagepak"));
  std::vector<std::string> man_pages = {"tool", "pagepak"};
  if (PAGEIMG_BUILT)
    man_pages.push_back("pageimg");
  for (const std::string& page : man_pages) {
    EXPECT_EQ(ReadFileOrAddFailure(prefix_ + "/share/man/man1/" + page + ".1"),
              ReadFileOrAddFailure(PROJECT_BUILD "/docs/man/" + page + ".1"));
  }

  // A project that finds the package sees the programs where they were installed.
  WriteTree(Path("probe"), {{"CMakeLists.txt",
                             "cmake_minimum_required(VERSION 3.20)\n"
                             "project(probe NONE)\n"
                             "find_package(PageTools 1 REQUIRED)\n"
                             "foreach(program tool pagepak pageimg)\n"
                             "  if(TARGET PageTools::${program})\n"
                             "    get_target_property(location PageTools::${program} LOCATION)\n"
                             "    message(STATUS \"${program} at ${location}\")\n"
                             "  endif()\n"
                             "endforeach()\n"
                             "message(STATUS \"version ${PageTools_VERSION}\")\n"
                             "if(NOT COMMAND page_tools_add_pages)\n"
                             "  message(FATAL_ERROR \"no page_tools_add_pages\")\n"
                             "endif()\n"}});
  RunResult configure =
      Cmake({"-S", Path("probe"), "-B", Path("probe/build"), "-DCMAKE_PREFIX_PATH=" + prefix_});
  ASSERT_EQ(configure.exit_status, 0) << configure.output;
  std::vector<std::string> lines = {"tool at " + prefix_ + "/bin/tool",
                                    "pagepak at " + prefix_ + "/bin/pagepak",
                                    std::string("version ") + PAGE_TOOLS_VERSION};
  if (PAGEIMG_BUILT)
    lines.push_back("pageimg at " + prefix_ + "/bin/pageimg");
  for (const std::string& line : lines)
    EXPECT_NE(configure.output.find("-- " + line + "\n"), std::string::npos) << configure.output;
  // serve runs as pageimg-serve, installed beside pageimg though not exported.
  if (PAGEIMG_BUILT)
    ExpectServes(prefix_ + "/bin/pageimg");
}

// The build type Sanitize builds the programs with the sanitizers, and no other
// build type does: the installed tool prints AddressSanitizer's flags, when
// its environment asks, exactly when this is a Sanitize build.
TEST_F(FirmwareBuildTest, ProgramsCarryTheSanitizersInASanitizeBuildAlone) {
  RunResult run =
      RunProgram(ENV_PATH, {"ASAN_OPTIONS=help=1", prefix_ + "/bin/tool", "--version"}, dir_);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const bool sanitized = std::string(PROJECT_BUILD_TYPE) == "Sanitize";
  EXPECT_EQ(run.output.find("Available flags for AddressSanitizer") != std::string::npos, sanitized)
      << run.output;
}

class GeneratorTest : public FirmwareBuildTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Ninja's line of a failed step names what the step declares: its stamp
  // and what the firmware takes from the include directory, each once (and
  // once more by its absolute path, which CMake adds to every output of a
  // custom command in the build tree), none of the copies the step makes in
  // its own directory.  It once named every output twice and each copy.
  void ExpectFailedLineNamesTheStepsOutputs(const std::string& output,
                                            const std::vector<std::string>& outputs) {
    if (GetParam()[0] != 'N')
      return;
    const size_t at = output.find("FAILED: ");
    ASSERT_NE(at, std::string::npos) << output;
    std::istringstream line(output.substr(at + 8, output.find('\n', at) - at - 8));
    std::vector<std::string> named;
    const std::string build_dir = Path("build") + "/";
    for (std::string word; line >> word;) {
      if (word.compare(0, build_dir.size(), build_dir) != 0)
        named.push_back(word);
    }
    EXPECT_EQ(named, outputs) << output;
  }

  // Configures the example firmware in src/ into build/ with the generator
  // of the case and options.
  void ConfigureExample(std::vector<std::string> options) {
    const bool ninja = GetParam()[0] == 'N';
    options.push_back("-DCMAKE_PREFIX_PATH=" + prefix_);
    options.push_back(std::string("-DCMAKE_MAKE_PROGRAM=") + (ninja ? NINJA_PATH : MAKE_PATH));
    Configure(Path("src"), GetParam(), options);
  }

  // Expects the build to fail with message, twice: the failed run leaves no
  // output that the next build would take as up to date.
  void ExpectBuildFailsTwice(const std::string& message) {
    for (const char* attempt : {"fails", "fails again"}) {
      SCOPED_TRACE(attempt);
      RunResult build = Build();
      EXPECT_NE(build.exit_status, 0) << build.output;
      EXPECT_NE(Unwrapped(build.output).find(message), std::string::npos) << build.output;
      EXPECT_FALSE(PathExists(Path("build/web/hp_file.h")));
      EXPECT_FALSE(PathExists(Path("build/web/hp_merge")));
    }
  }
};

// One firmware tree through its life: built, built again with nothing
// changed, a page changed, a record added, a record whose source is missing,
// and the list mended.
TEST_P(GeneratorTest, BuildsTheFirmwareAndFollowsItsPages) {
  Tree example = ReadTree(kExampleDir);
  WriteTree(Path("src"), example);
  Configure(
      Path("src"), GetParam(),
      {"-DCMAKE_PREFIX_PATH=" + prefix_,
       std::string("-DCMAKE_MAKE_PROGRAM=") + (GetParam()[0] == 'N' ? NINJA_PATH : MAKE_PATH)});
  ExpectBuildRunsToolOnce("first build", ListedPageBytes(example));
  ExpectNothingToBuild();
  {
    SCOPED_TRACE("one page changed");
    example["pages/img/logo.png"] += "more bytes";
    WriteTree(Path("src"), {{"pages/img/logo.png", example["pages/img/logo.png"]}});
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_EQ(Count(build.output, kToolBanner), 1) << build.output;
    ExpectPages(example);
  }
  {
    SCOPED_TRACE("a record added");
    example["pages/pages.ref"] += "news.htm news.htm 0 0 news_htm.c news_htm\n";
    example["pages/news.htm"] = "<p>News</p>\n";
    WriteTree(Path("src"), {{"pages/pages.ref", example["pages/pages.ref"]},
                            {"pages/news.htm", example["pages/news.htm"]}});
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    ExpectPages(example);
  }
  const std::string good_list = example["pages/pages.ref"];
  const struct {
    const char* what;
    std::string record;
    std::string message;
  } failures[] = {
      {"a missing source", "gone.htm gone.htm 0 0 gone_htm.c gone_htm\n",
       "<ERROR> source gone.htm not exist!!!"},
      {"a C file name too long", "long.htm news.htm 0 0 a_c_file_name_too_long.c long_htm\n",
       "<ERROR> reference record 5 (long.htm) skipped: its C file name is longer than 19 "
       "characters!!!"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    WriteTree(Path("src"), {{"pages/pages.ref", good_list + failure.record}});
    for (const char* attempt : {"fails", "fails again"}) {
      SCOPED_TRACE(attempt);
      RunResult build = Build();
      EXPECT_NE(build.exit_status, 0) << build.output;
      EXPECT_NE(build.output.find(failure.message), std::string::npos) << build.output;
      EXPECT_FALSE(PathExists(Path("build/web/hp_file.h")));
      EXPECT_FALSE(PathExists(Path("build/web/hp_merge")));
      // A record whose C file name is too long converts to none.
      std::vector<std::string> outputs = {"web.run/web.stamp", "web/hp_file.h",   "web/hp_merge",
                                          "web/index_htm.c",   "web/style_css.c", "web/logo_png.c",
                                          "web/news_htm.c"};
      if (failure.record.compare(0, 4, "gone") == 0)
        outputs.push_back("web/gone_htm.c");
      ExpectFailedLineNamesTheStepsOutputs(build.output, outputs);
    }
  }
  {
    SCOPED_TRACE("the list mended");
    WriteTree(Path("src"), {{"pages/pages.ref", good_list}});
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    ExpectPages(example);
  }
  EXPECT_EQ(ReadTree(Path("src")), example) << "a file appeared in the source tree";
}

// With COMPRESS, a source tree of plain pages: the build makes the gzip copies
// the example keeps (those pageimg compress makes), lints and verifies the
// list with them, follows the plain pages, and leaves the source tree as it
// was.
TEST_P(GeneratorTest, BuildsTheFirmwareFromPlainPagesWithCompress) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  Tree example = ReadTree(kExampleDir);
  Tree plain = WithoutCopies(example);
  ASSERT_EQ(plain.size() + 2, example.size()) << "the example keeps two gzip copies";
  WriteTree(Path("src"), plain);
  Configure(
      Path("src"), GetParam(),
      {"-DCMAKE_PREFIX_PATH=" + prefix_, "-DCOMPRESS_PAGES=ON", "-DCHECK_PAGES=ON",
       std::string("-DCMAKE_MAKE_PROGRAM=") + (GetParam()[0] == 'N' ? NINJA_PATH : MAKE_PATH)});
  {
    SCOPED_TRACE("first build");
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_EQ(Count(build.output, kToolBanner), 1) << build.output;
    EXPECT_NE(build.output.find("pages.ref: 3 records, 0 errors, 0 warnings"), std::string::npos)
        << build.output;
    EXPECT_NE(build.output.find("hp_merge: 3 entries, 0 errors, 0 warnings"), std::string::npos)
        << build.output;
    ExpectPages(example);
  }
  ExpectNothingToBuild();
  {
    SCOPED_TRACE("a plain page changed");
    plain["pages/index.htm"] += "<p>More</p>\n";
    WriteTree(Path("src"), {{"pages/index.htm", plain["pages/index.htm"]}});
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_EQ(Count(build.output, kToolBanner), 1) << build.output;
    // The copy the firmware must hold now: what pageimg makes of the page.
    WriteTree(Path("page"), {{"index.htm", plain["pages/index.htm"]}});
    RunResult compress =
        RunProgram(prefix_ + "/bin/pageimg", {"compress", "index.htm"}, Path("page"));
    ASSERT_EQ(compress.exit_status, 0) << compress.output;
    example["pages/index.htm.gz"] = Read("page/index.htm.gz");
    ExpectPages(example);
  }
  EXPECT_EQ(ReadTree(Path("src")), plain) << "a file appeared in the source tree";
}

// A page of the image only (C file and array name "-"): in hp_merge, served
// from there, no C file of its own and no "-" among the outputs, so that the
// build neither fails for want of it nor runs again.
TEST_P(GeneratorTest, BuildsAPageOfTheImageOnly) {
  Tree example = ReadTree(kExampleDir);
  example["pages/pages.ref"] += "only.htm only.htm 0 0 - -\n";
  example["pages/only.htm"] = "<p>Image only</p>\n";
  WriteTree(Path("src"), example);
  Configure(
      Path("src"), GetParam(),
      {"-DCMAKE_PREFIX_PATH=" + prefix_,
       std::string("-DCMAKE_MAKE_PROGRAM=") + (GetParam()[0] == 'N' ? NINJA_PATH : MAKE_PATH)});
  RunResult build = Build();
  ASSERT_EQ(build.exit_status, 0) << build.output;
  RunResult page = RunProgram(Path("build/firmware"), {"page", "only.htm", "page.bin", "hp_merge"},
                              Path("build"));
  ASSERT_EQ(page.exit_status, 0) << page.output;
  EXPECT_EQ(Read("build/page.bin"), example["pages/only.htm"]);
  EXPECT_FALSE(PathExists(Path("build/web/-")));
  RunResult again = Build();
  ASSERT_EQ(again.exit_status, 0) << again.output;
  EXPECT_FALSE(RanACommand(again.output)) << again.output;
}

// The example firmware over the whole tree of a site, example/webui, through
// DIRECTORY: built, built again with nothing changed, a page added and
// removed, files that ref or the build tools refuse, failing each build until
// they are gone, and the site mended; the site's files are never written.
TEST_P(GeneratorTest, BuildsASiteDirectoryAndFollowsItsTree) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("src"), ReadTree(kExampleDir));
  Tree site = ReadTree(kWebUiDir);
  WriteTree(Path("site"), site);
  ConfigureExample({"-DWEB_DIRECTORY=" + Path("site"), "-DCHECK_PAGES=ON"});
  {
    SCOPED_TRACE("first build");
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_EQ(Count(build.output, kToolBanner), 1) << build.output;
    // Each check's summary once, beginning with the check; the links are
    // stage's, checked in the site's files as written.
    for (const std::string& summary :
         {"LINT: " + Path("build/web.run/web.ref") + ": 8 records, 0 errors, 0 warnings\n",
          std::string("VERIFY: hp_merge: 8 entries, 0 errors, 0 warnings\n"),
          std::string("LINKS: 8 pages, 0 errors, 0 warnings\n")})
      EXPECT_EQ(Count(build.output, summary), 1) << build.output;
    EXPECT_EQ(Count(build.output, "8 entries"), 1) << build.output;
    ExpectPages(SitePageBytes(site));
  }
  ExpectNothingToBuild();
  {
    SCOPED_TRACE("a page added");
    site["news/today.html"] = "<p>Today</p>\n";
    WriteTree(Path("site"), {{"news/today.html", site["news/today.html"]}});
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    ExpectPages(SitePageBytes(site));
  }
  {
    // The step removes the C files it wrote for pages that are gone, and no
    // other file of its directory: it once removed every *.c its list did
    // not name.
    SCOPED_TRACE("a page removed");
    ASSERT_TRUE(PathExists(Path("build/web/news_today_html.c")));
    WriteTree(Path("build/web"), {{"main.c", "int main(void) { return 0; }\n"}});
    site.erase("news/today.html");
    ASSERT_EQ(remove(Path("site/news/today.html").c_str()), 0);
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    ExpectPages(SitePageBytes(site));
    EXPECT_FALSE(PathExists(Path("build/web/news_today_html.c")));
    EXPECT_EQ(Read("build/web/main.c"), "int main(void) { return 0; }\n");
    RunResult index =
        RunProgram(Path("build/firmware"), {"page", "news/today.html", "page.bin"}, Path("build"));
    EXPECT_NE(index.exit_status, 0) << index.output;
    RunResult image = RunProgram(
        Path("build/firmware"), {"page", "news/today.html", "page.bin", "hp_merge"}, Path("build"));
    EXPECT_NE(image.exit_status, 0) << image.output;
  }
  const struct {
    const char* what;
    const char* file;
    std::string message;
  } refusals[] = {
      {"a page name too long for the image", "css/a-very-long-name.css",
       Path("site/css/a-very-long-name.css") +
           ": page name is 24 characters; an image entry holds 19"},
      {"a name the build tools cannot carry", "co:lon.htm",
       "page_tools_add_pages: " + Path("site") +
           ": the page 'co:lon.htm': the build tools cannot carry ':' in a file name"},
      {"a name no dependency file carries", "semi;colon.htm",
       Path("site/semi;colon.htm") +
           ": cannot be named in the dependency file: a dependency file cannot carry ';'"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    WriteTree(Path("site"), {{refusal.file, "<p>Refused</p>\n"}});
    ExpectBuildFailsTwice(refusal.message);
    ASSERT_EQ(remove(Path(std::string("site/") + refusal.file).c_str()), 0);
  }
  {
    // The step's listing followed it, through the whole file system, for
    // minutes: the walk follows no link, and names one that leaves the site.
    SCOPED_TRACE("a link to the root");
    ASSERT_EQ(symlink("/", Path("site/rootlink").c_str()), 0);
    ExpectBuildFailsTwice(Path("site/rootlink") + ": cannot be read: a link that leaves " +
                          Path("site"));
    ASSERT_EQ(remove(Path("site/rootlink").c_str()), 0);
  }
  {
    SCOPED_TRACE("the site mended");
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    ExpectPages(SitePageBytes(site));
  }
  EXPECT_EQ(ReadTree(Path("site")), site) << "the build wrote into the site";
}

// A bundler's site through DIRECTORY with SHORT_NAMES, EXCLUDE and
// IMAGE_ONLY_FILES: the long names shortened and every reference following,
// the font in the image alone; a page too large for a far array fails the
// build naming the site's file and the keyword that mends it.
TEST_P(GeneratorTest, BuildsABundlersSiteWithShortNames) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("src"), ReadTree(kExampleDir));
  const Tree site = BundlersSite();
  WriteTree(Path("site"), site);
  ConfigureExample({"-DWEB_DIRECTORY=" + Path("site"), "-DSHORT_NAMES=ON",
                    std::string("-DWEB_EXCLUDE=") + kBundlersExclude,
                    std::string("-DWEB_IMAGE_ONLY_FILES=") + kBundlersImageOnly});
  ExpectBuildRunsToolOnce("first build", BundlersCompiledPages());
  RunResult font = RunProgram(Path("build/firmware"),
                              {"page", kBundlersFont, "page.bin", "hp_merge"}, Path("build"));
  ASSERT_EQ(font.exit_status, 0) << font.output;
  EXPECT_EQ(Read("build/page.bin"), site.at(kBundlersFont));
  ExpectNothingToBuild();
  WriteTree(Path("site"), {{"big.bin", Incompressible(70000)}});
  ExpectBuildFailsTwice(Path("site/big.bin") + ": page big.bin (source " + Path("site/big.bin") +
                        ") is 70000 bytes; a far array holds at most 65535 (IMAGE_ONLY_FILES lists "
                        "pages of any size)");
  ASSERT_EQ(remove(Path("site/big.bin").c_str()), 0);
  ExpectBuildRunsToolOnce("the site mended", BundlersCompiledPages());
  EXPECT_EQ(ReadTree(Path("site")), site) << "the build wrote into the site";
}

// A site of plain pages through DIRECTORY with MINIFY, COMPRESS and BEST: each
// text page minified where that makes its copy smaller, and as written where
// its copy grows minified (a script minified already), is named *.min.* or
// matches MINIFY_EXCLUDE; a page minify fails on, that stage refuses, or with
// a link that names no page (at its place in the site's file), fails the
// build.
TEST_P(GeneratorTest, MinifiesAndCompressesPlainPagesWithBest) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const Tree site = WritePlainSite({{"js/again.js", ReadFileOrAddFailure(kMinifiedScript)}});
  ConfigureExample({"-DWEB_DIRECTORY=" + Path("site"), "-DMINIFY_PAGES=ON", "-DCOMPRESS_PAGES=ON",
                    "-DBEST_PAGES=ON", "-DMINIFY_EXCLUDE=img/*", "-DCHECK_PAGES=ON"});
  const std::vector<PageBytes> expected = MinifiedPageBytes(site, "img/");
  // What the case stands on: one page's copy grows minified, another's shrinks.
  ASSERT_GT(Read("expect/minified/js/again.js.gz").size(),
            Read("expect/written/js/again.js.gz").size());
  ASSERT_LT(Read("expect/minified/index.html.gz").size(),
            Read("expect/written/index.html.gz").size());
  ExpectBuildRunsToolOnce("first build", expected);
  ExpectNothingToBuild();
  // ref, run on the copies, names the site's file.
  const struct {
    const char* what;
    const char* file;
    std::string content;
    std::string message;
  } failures[] = {
      {"a page minify fails on", "js/broken.js", "function( {\n",
       Path("site/js/broken.js") + ": cannot be minified: expected Identifier"},
      {"a page whose copy does not shrink, too large for a far array", "img/noise.bin",
       Incompressible(70000),
       Path("site/img/noise.bin") + ": page img/noise.bin (source " + Path("site/img/noise.bin") +
           ") is 70000 bytes; a far array holds at most 65535"},
      // LINKS named the place in the minified page (line 1, far along it),
      // and the page by its name in the image.
      {"a broken link, at its line and column in the user's file", "broken.html",
       "<html>\n<body>\n  <p>A page   with   blanks</p>\n  <a href=\"gone.html\">gone</a>\n"
       "</body>\n</html>\n",
       "LINKS: " + Path("site/broken.html") + ":4:12: link to 'gone.html' names no file"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    WriteTree(Path("site"), {{failure.file, failure.content}});
    ExpectBuildFailsTwice(failure.message);
    ASSERT_EQ(remove(Path(std::string("site/") + failure.file).c_str()), 0);
  }
  {
    SCOPED_TRACE("the site mended");
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    ExpectPages(expected);
  }
  EXPECT_EQ(ReadTree(Path("site")), site) << "the build wrote into the site";
}

// The example firmware's list with LINKS and MINIFY: a broken link fails the
// build at its line and column in the user's own page, named by its path,
// never at its place in the minified copy the image holds; the page mended
// builds again.
TEST_P(GeneratorTest, ChecksTheListsLinksInThePagesAsWritten) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const Tree example = ReadTree(kExampleDir);
  WriteTree(Path("src"), example);
  ConfigureExample({"-DCHECK_PAGES=ON", "-DMINIFY_PAGES=ON"});
  {
    SCOPED_TRACE("first build");
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_EQ(Count(build.output,
                    "LINKS: " + Path("src/pages/pages.ref") + ": 3 pages, 0 errors, 0 warnings\n"),
              1)
        << build.output;
  }
  std::string broken = example.at("pages/index.htm");
  const std::string heading_end = "Controller</h1>\n";
  broken.insert(broken.find(heading_end) + heading_end.size(),
                "  <p>See   <a href=\"gone.htm\">more</a></p>\n");
  WriteTree(Path("src"), {{"pages/index.htm", broken}});
  ExpectBuildFailsTwice("LINKS: " + Path("src/pages/index.htm") +
                        ":9:21: link to 'gone.htm' names no page");
  WriteTree(Path("src"), {{"pages/index.htm", example.at("pages/index.htm")}});
  RunResult build = Build();
  ASSERT_EQ(build.exit_status, 0) << build.output;
  EXPECT_EQ(ReadTree(Path("src")), example) << "the build wrote into the source tree";
}

// The edit loop through DIRECTORY with COMPRESS: an edit of one page is that
// page's work, the copies of the others taken as stage made them; an edit of
// a page of the image only compiles no source of the firmware, and an edit of
// a compiled page compiles the one that includes hp_file.h.
TEST_P(GeneratorTest, AnEditOfOnePageIsThatPagesWork) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("src"), ReadTree(kExampleDir));
  Tree site = WithoutCopies(ReadTree(kWebUiDir));
  WriteTree(Path("site"), site);
  ConfigureExample(
      {"-DWEB_DIRECTORY=" + Path("site"), "-DCOMPRESS_PAGES=ON", "-DWEB_IMAGE_ONLY_FILES=img/*"});
  RunResult first = Build();
  ASSERT_EQ(first.exit_status, 0) << first.output;
  const auto build = [this] { return Build(); };
  for (const char* page : {"img/logo.svg", "css/site.css"}) {
    ExpectEditIsOnePagesWork(&site, page, build, "build/web.run/staged", "build/web",
                             "Building C object CMakeFiles/firmware.dir/firmware.c.o");
  }
  ExpectNothingToBuild();
}

// The example's glob options through DIRECTORY: a single glob that CMake's
// if() reads as false, a Norwegian site's "no", is a glob all the same.
TEST_P(GeneratorTest, TakesAGlobThatCMakeReadsAsFalse) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("src"), ReadTree(kExampleDir));
  WriteTree(Path("site"), {{"index.htm", "<p>Index</p>\n"}, {"no/index.htm", "<p>Norsk</p>\n"}});
  ConfigureExample({"-DWEB_DIRECTORY=" + Path("site"), "-DWEB_EXCLUDE=no"});
  RunResult build = Build();
  ASSERT_EQ(build.exit_status, 0) << build.output;
  RunResult list = RunProgram(prefix_ + "/bin/pageimg", {"list", "hp_merge"}, Path("build/web"));
  ASSERT_EQ(list.exit_status, 0) << list.output;
  EXPECT_NE(list.output.find(" index.htm "), std::string::npos) << list.output;
  EXPECT_EQ(list.output.find("no/index.htm"), std::string::npos) << list.output;
}

INSTANTIATE_TEST_SUITE_P(Generators, GeneratorTest, ::testing::Values("Ninja", "Unix Makefiles"),
                         [](const ::testing::TestParamInfo<const char*>& generator) {
                           return std::string(generator.param[0] == 'N' ? "Ninja"
                                                                        : "UnixMakefiles");
                         });

// With LINT, a bad list stops the build at pageimg's diagnostic, on every
// build until it is mended; with VERIFY, the image is read back.
TEST_F(FirmwareBuildTest, ChecksTheListAndTheImageWithPageimg) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  Tree example = ReadTree(kExampleDir);
  WriteTree(Path("src"), example);
  Configure(Path("src"), "Ninja",
            {"-DCMAKE_PREFIX_PATH=" + prefix_, std::string("-DCMAKE_MAKE_PROGRAM=") + NINJA_PATH,
             "-DCHECK_PAGES=ON"});
  RunResult build = Build();
  ASSERT_EQ(build.exit_status, 0) << build.output;
  EXPECT_NE(build.output.find("hp_merge: 3 entries, 0 errors, 0 warnings"), std::string::npos)
      << build.output;
  ExpectPages(example);

  WriteTree(Path("src"), {{"pages/pages.ref", example["pages/pages.ref"] +
                                                  "again.htm index.htm 0 0 logo_png.c again\n"}});
  for (const char* attempt : {"fails", "fails again"}) {
    SCOPED_TRACE(attempt);
    build = Build();
    EXPECT_NE(build.exit_status, 0) << build.output;
    // lint gives tool's own verdict, in tool's words.
    EXPECT_NE(build.output.find("pages/pages.ref:4:25: error: page again.htm: C file logo_png.c is "
                                "the same file as the C file logo_png.c of record 3"),
              std::string::npos)
        << build.output;
    EXPECT_EQ(Count(build.output, kToolBanner), 0) << build.output;
  }
}

// A check's words in the DIRECTORY step name the site's own files: each
// file stage staged as the file it was made from, by stage's record, never a
// copy stage made (a.htm.gz, where the site holds a.htm alone) nor a short
// name; a name is never taken for the start of a longer one.  It once put
// the site's directory before the staged name, a copy the site lacks.
TEST_F(FirmwareBuildTest, ChecksInTheDirectoryStepNameTheSitesFiles) {
  WriteTree(Path("build"),
            {{"web.run/staged/.pageimg-stage.json",
              "{\n  \"files\": [\n    {\n      \"path\": \"a.htm.gz\",\n      \"from\": "
              "\"a.htm\"\n    },\n    {\n      \"path\": \"a.htm.gzz\",\n      \"from\": "
              "\"b.htm\"\n    },\n    {\n      \"path\": \"!o4p0499kcjeathh.js\",\n      "
              "\"from\": \"assets/index-4f3c2a1b.js\"\n    },\n    {\n      \"path\": "
              "\"pages.ref\"\n    }\n  ],\n  \"directories\": []\n}\n"}});
  Write("check.cmake",
        "include(\"" + prefix_ +
            "/share/cmake/PageTools/PageToolsSteps.cmake\")\n"
            "set(run_dir \"" +
            Path("build/web.run") +
            "\")\n"
            "set(site_dir \"" +
            Path("site") +
            "\")\n"
            "set(staged staged)\n"
            "set(output \"web.ref:1:10: error: record 1 (a.htm): source 'staged/a.htm.gz'\\n"
            "staged/a.htm.gzz: 3 bytes\\nstaged/!o4p0499kcjeathh.js differs\\n\")\n"
            "name_site_files(output)\n"
            "message(\"${output}\")\n");
  RunResult named = Cmake({"-P", Path("check.cmake")});
  ASSERT_EQ(named.exit_status, 0) << named.output;
  EXPECT_EQ(named.output, "web.ref:1:10: error: record 1 (a.htm): source '" + Path("site/a.htm") +
                              "'\n" + Path("site/b.htm") + ": 3 bytes\n" +
                              Path("site/assets/index-4f3c2a1b.js") + " differs\n\n");
}

// Lists whose files tool would read or write outside its directory in the
// build tree, or that CMake cannot name, fail the configuration.
TEST_F(FirmwareBuildTest, RefusesAtConfigureTimeWhatCannotBeBuiltInTheBuildTree) {
  const struct {
    const char* what;
    const char* record;
    const char* message;
  } cases[] = {
      {"a source outside the list's directory", "up.htm ../up.htm 0 0 up_htm.c up_htm\n",
       "names the source '../up.htm', which is not a file inside the list's directory"},
      {"an absolute C file name", "abs.htm index.htm 0 0 /tmp/abs.c abs_htm\n",
       "names the C file '/tmp/abs.c', which is not a file inside the list's directory"},
      // Once named as "';', '[' or ']'", whichever the list held.
      {"a semicolon", "a;b.htm index.htm 0 0 ab_htm.c ab_htm\n",
       "holds ';', which CMake cannot take in a file name"},
      {"a bracket", "a[b.htm index.htm 0 0 ab_htm.c ab_htm\n",
       "holds '[', which CMake cannot take in a file name"},
  };
  Tree example = ReadTree(kExampleDir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTree(Path("src"), example);
    WriteTree(Path("src"), {{"pages/pages.ref", example["pages/pages.ref"] + c.record}});
    RunResult configure = Cmake(
        {"-S", Path("src"), "-B", Path("build"), "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix_});
    EXPECT_NE(configure.exit_status, 0) << configure.output;
    EXPECT_NE(Unwrapped(configure.output).find(c.message), std::string::npos) << configure.output;
  }
}

// The variable CMake sets on a Windows host, where pageimg is the Windows
// build.
const char kWindowsHost[] = "-DCMAKE_HOST_WIN32=ON";

// Options that do not go together, a directory that is none, MINIFY without
// the minify program and what the Windows build lacks fail the
// configuration, saying so.
TEST_F(FirmwareBuildTest, RefusesOptionsAtConfigureTime) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("probe"), {{"CMakeLists.txt",
                             "cmake_minimum_required(VERSION 3.20)\n"
                             "project(probe NONE)\n"
                             "find_package(PageTools 1 REQUIRED)\n"
                             "page_tools_add_pages(web ${PAGE_ARGUMENTS})\n"},
                            {"pages.ref", "index.htm index.htm 0 0 index_htm.c index_htm\n"},
                            {"index.htm", "<p>Index</p>\n"},
                            {"site/index.htm", "<p>Index</p>\n"}});
  const struct {
    const char* what;
    std::string arguments;
    std::vector<std::string> options;
    std::string message;
    // Below probe/, made with a main.c of the user's before the run, which
    // it must leave as it was.
    std::string site = "";
  } cases[] = {
      {"BEST without COMPRESS", "LIST;pages.ref;BEST", {}, "BEST is valid only with COMPRESS"},
      {"PREFIX with LIST", "LIST;pages.ref;PREFIX;/", {}, "PREFIX is valid only with DIRECTORY"},
      {"IMAGE_ONLY with LIST",
       "LIST;pages.ref;IMAGE_ONLY",
       {},
       "IMAGE_ONLY is valid only with DIRECTORY"},
      {"MINIFY_EXCLUDE without MINIFY",
       "DIRECTORY;site;MINIFY_EXCLUDE;*.js",
       {},
       "MINIFY_EXCLUDE is valid only with MINIFY"},
      {"LINKS_ALLOW without LINKS",
       "DIRECTORY;site;LINKS_ALLOW;cgi/*",
       {},
       "LINKS_ALLOW is valid only with LINKS"},
      {"LIST and DIRECTORY",
       "LIST;pages.ref;DIRECTORY;site",
       {},
       "LIST and DIRECTORY exclude each other"},
      {"neither LIST nor DIRECTORY",
       "COMPRESS",
       {},
       "LIST <reference list> or DIRECTORY <dir> is required"},
      {"a directory that is none",
       "DIRECTORY;index.htm",
       {},
       Path("probe/index.htm") + " is no directory"},
      {"MINIFY without the minify program",
       "DIRECTORY;site;MINIFY",
       {"-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF", "-DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF"},
       "MINIFY needs the program minify, of Debian's package minify (apt-get install minify), "
       "which is not installed"},
      // A site where the step writes lost its main.c, got the step's C files,
      // image and list, and its copies in tree/ became pages of the next build.
      {"a site that is the step's directory",
       "DIRECTORY;" + Path("probe/build/web"),
       {},
       Path("probe/build/web") + " is a directory the build writes in: the site's files would be "
                                 "taken for the build's and the build's for the site's",
       "build/web"},
      {"a site that holds the step's directory",
       "DIRECTORY;" + Path("probe/build"),
       {},
       Path("probe/build") + " holds " + Path("probe/build/web") + ", a directory the build"},
      {"a site inside the step's directory",
       "DIRECTORY;" + Path("probe/build/web/tree"),
       {},
       Path("probe/build/web/tree") + " lies inside " + Path("probe/build/web") + ", a directory",
       "build/web/tree"},
      // What the Windows build's stage lacks, on a host that says it is
      // Windows as CMake says so there.
      {"SHORT_NAMES on a Windows host",
       "DIRECTORY;site;SHORT_NAMES",
       {kWindowsHost},
       "SHORT_NAMES needs pageimg stage --short-names, which the Windows build of pageimg "
       "lacks: it renames, and that build has no rewriter to follow the references (gumbo has "
       "no MinGW-w64 package)"},
      {"COMPRESS with DIRECTORY on a Windows host",
       "DIRECTORY;site;COMPRESS",
       {kWindowsHost},
       "COMPRESS with DIRECTORY needs pageimg stage --compress, which the Windows build of "
       "pageimg lacks: that build has no gzip maker (libdeflate and Zopfli have no MinGW-w64 "
       "package); a copy X.gz that the site holds beside its page X is taken as it is"},
      {"LINKS with DIRECTORY on a Windows host",
       "DIRECTORY;site;LINKS",
       {kWindowsHost},
       "LINKS with DIRECTORY needs pageimg stage --links, which the Windows build of pageimg "
       "lacks: its link finders need gumbo, which has no MinGW-w64 package"},
      // What the Windows build's pageimg lacks that the LIST form's step runs.
      {"LINKS with LIST on a Windows host",
       "LIST;pages.ref;LINKS",
       {kWindowsHost},
       "LINKS with LIST needs pageimg links, which the Windows build of pageimg lacks: it needs "
       "gumbo and libdeflate, which have no MinGW-w64 package"},
      {"COMPRESS with LIST on a Windows host",
       "LIST;pages.ref;COMPRESS",
       {kWindowsHost},
       "COMPRESS with LIST needs pageimg compress, which the Windows build of pageimg lacks: "
       "that build has no gzip maker (libdeflate and Zopfli have no MinGW-w64 package); the "
       "copies X.gz the list names are taken as they are"},
      {"MINIFY with LIST on a Windows host",
       "LIST;pages.ref;MINIFY",
       {kWindowsHost},
       "MINIFY with LIST needs pageimg compress, which the Windows build of pageimg lacks, to "
       "weigh each minified page by its gzip copy: that build has no gzip maker (libdeflate and "
       "Zopfli have no MinGW-w64 package); DIRECTORY takes MINIFY there"},
  };
  auto configure_probe = [&](const std::string& arguments,
                             const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-S",
                                     Path("probe"),
                                     "-B",
                                     Path("probe/build"),
                                     "-G",
                                     "Ninja",
                                     std::string("-DCMAKE_MAKE_PROGRAM=") + NINJA_PATH,
                                     "-DCMAKE_PREFIX_PATH=" + prefix_,
                                     "-DPAGE_ARGUMENTS=" + arguments};
    args.insert(args.end(), options.begin(), options.end());
    return Cmake(args);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(Path("probe/build"));
    if (!c.site.empty())
      WriteTree(Path("probe"), {{c.site + "/main.c", "int main(void) { return 0; }\n"}});
    RunResult configure = configure_probe(c.arguments, c.options);
    EXPECT_NE(configure.exit_status, 0) << configure.output;
    EXPECT_NE(Unwrapped(configure.output).find("page_tools_add_pages: " + c.message),
              std::string::npos)
        << configure.output;
    if (!c.site.empty()) {
      EXPECT_EQ(ReadTree(Path("probe/" + c.site)),
                (Tree{{"main.c", "int main(void) { return 0; }\n"}}));
    }
  }
  // A Windows host takes DIRECTORY with what its stage has, MINIFY too, and
  // LIST with the checks its pageimg has.
  for (const char* arguments :
       {"DIRECTORY;site;EXCLUDE;*.map;IMAGE_ONLY;MINIFY", "LIST;pages.ref;LINT;VERIFY"}) {
    SCOPED_TRACE(arguments);
    RemoveTree(Path("probe/build"));
    RunResult windows = configure_probe(arguments, {kWindowsHost});
    EXPECT_EQ(windows.exit_status, 0) << windows.output;
  }
}

// The cases of rows, each row once with each generator, titled by the row's
// title and the generator: case_of(row, generator) makes the case, its title
// set here.
template <class Case, class Row, size_t count, class CaseOf>
std::vector<Case> CasesWithEachGenerator(const Row (&rows)[count], CaseOf case_of) {
  std::vector<Case> cases;
  for (const char* generator : {"Ninja", "Unix Makefiles"}) {
    for (const Row& row : rows) {
      cases.push_back(case_of(row, generator));
      cases.back().title =
          std::string(row.title) + (generator[0] == 'N' ? "WithNinja" : "WithUnixMakefiles");
    }
  }
  return cases;
}

// A name in a record, as its source and its C file, through both generators:
// refused at configure time, naming the record and the byte, or built, and
// then built again without running tool.
struct CMakeNameCase : TableCase {
  const char* generator;
  std::string source;  // a file of the page, in pages/
  std::string c_file;
  std::string refusal;  // what the configuration fails with; "" when it builds
};

class CMakeName : public FirmwareBuildTest, public ::testing::WithParamInterface<CMakeNameCase> {};

TEST_P(CMakeName, IsCarriedThroughTheGeneratorOrRefusedAtConfigureTime) {
  const CMakeNameCase& name_case = GetParam();
  Tree example = ReadTree(kExampleDir);
  example["pages/pages.ref"] +=
      "x.htm " + name_case.source + " 0 0 " + name_case.c_file + " x_htm\n";
  example["pages/" + name_case.source] = "<p>X</p>\n";
  WriteTree(Path("src"), example);
  const bool ninja = std::string(name_case.generator) == "Ninja";
  RunResult configure =
      Cmake({"-S", Path("src"), "-B", Path("build"), "-G", name_case.generator,
             "-DCMAKE_PREFIX_PATH=" + prefix_,
             std::string("-DCMAKE_MAKE_PROGRAM=") + (ninja ? NINJA_PATH : MAKE_PATH)});
  if (!name_case.refusal.empty()) {
    EXPECT_NE(configure.exit_status, 0) << configure.output;
    EXPECT_NE(Unwrapped(configure.output)
                  .find("page_tools_add_pages: " + Path("src/pages/pages.ref") +
                        ": record 4 (x.htm): " + name_case.refusal),
              std::string::npos)
        << configure.output;
    return;
  }
  ASSERT_EQ(configure.exit_status, 0) << configure.output;
  RunResult build = Build();
  ASSERT_EQ(build.exit_status, 0) << build.output;
  EXPECT_EQ(Count(build.output, kToolBanner), 1) << build.output;
  ExpectPages(example);
  RunResult again = Build();
  ASSERT_EQ(again.exit_status, 0) << again.output;
  EXPECT_FALSE(RanACommand(again.output)) << again.output;
}

std::vector<CMakeNameCase> CMakeNameCases() {
  const struct {
    const char* title;
    std::string source;
    std::string c_file;
    std::string refusal;
  } names[] = {
      {"PunctuationWithoutMeaning", "a+b,c@d!e{f}~.htm", "a+b,c@d!e{f}~.c", ""},
      {"ParenthesesBeforeTheEnd", "logo(1).htm", "logo(1).c", ""},
      {"ALeadingTilde", "x.htm", "~x.c",
       "the C file '~x.c': CMake reads a leading '~' as a home directory"},
      {"NonAscii", "caf\xC3\xA9.htm", "caf\xC3\xA9.c", ""},
      {"AColon", "co:lon.htm", "x.c",
       "the source 'co:lon.htm': the build tools cannot carry ':' in a file name"},
      {"APipe", "x.htm", "pi|pe.c",
       "the C file 'pi|pe.c': the build tools cannot carry '|' in a file name"},
      {"AGeneratorExpression", "ge$<1:x>n", "x.c",
       "the source 'ge$<1:x>n': the build tools cannot carry '$' in a file name"},
      {"AHash", "ha#sh.htm", "x.c",
       "the source 'ha#sh.htm': the build tools cannot carry '#' in a file name"},
      {"AngleBrackets", "x.htm", "sp<>x.c",
       "the C file 'sp<>x.c': the build tools cannot carry '<' in a file name"},
      {"ABackslash", "back\\sl", "x.c",
       "the source 'back\\sl': the build tools cannot carry '\\' in a file name"},
      {"ADoubleQuote", "a\"b.htm", "x.c",
       "the source 'a\"b.htm': the build tools cannot carry '\"' in a file name"},
      {"ASingleQuote", "a'b.htm", "x.c",
       "the source 'a'b.htm': the build tools cannot carry ''' in a file name"},
      {"AVariableReference", "${x}.htm", "x.c",
       "the source '${x}.htm': the build tools cannot carry '$' in a file name"},
      {"AnAmpersand", "a&b.htm", "x.c",
       "the source 'a&b.htm': the build tools cannot carry '&' in a file name"},
      {"AStar", "a*.htm", "x.c",
       "the source 'a*.htm': the build tools cannot carry '*' in a file name"},
      {"AQuestionMark", "a?.htm", "x.c",
       "the source 'a?.htm': the build tools cannot carry '?' in a file name"},
      {"AControlByte", "a\x01.htm", "x.c",
       "the source 'a\x01.htm': the build tools cannot carry byte 0x01 in a file name"},
      {"AnArchiveMember", "lib(a.o)", "x.c",
       "the source 'lib(a.o)': Make reads a name ending in ')' after a '(' as an archive "
       "member"},
  };
  return CasesWithEachGenerator<CMakeNameCase>(names, [](const auto& name, const char* generator) {
    return CMakeNameCase{{""}, generator, name.source, name.c_file, name.refusal};
  });
}

INSTANTIATE_TEST_SUITE_P(Names, CMakeName, ::testing::ValuesIn(CMakeNameCases()),
                         CaseTitle<CMakeNameCase>);

// A project of one site whose option OPTION takes the value its file value
// holds, as a cache variable gives one: unquoted, so that a ';' splits it into
// items, as CMake splits it; PREFIX, one word, quoted.
const char kOptionProject[] =
    "cmake_minimum_required(VERSION 3.20)\n"
    "project(probe NONE)\n"
    "find_package(PageTools 1 REQUIRED)\n"
    "file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/value\" value)\n"
    "if(OPTION STREQUAL \"PREFIX\")\n"
    "  page_tools_add_pages(web DIRECTORY site PREFIX \"${value}\")\n"
    "elseif(OPTION STREQUAL \"LINKS_ALLOW\")\n"
    "  page_tools_add_pages(web DIRECTORY site LINKS LINKS_ALLOW ${value})\n"
    "elseif(OPTION STREQUAL \"MINIFY_EXCLUDE\")\n"
    "  page_tools_add_pages(web DIRECTORY site MINIFY MINIFY_EXCLUDE ${value})\n"
    "else()\n"
    "  page_tools_add_pages(web DIRECTORY site ${OPTION} ${value})\n"
    "endif()\n";

// The site's pages as written: white space minify takes out.
const char kSpacedPage[] = "<p>   a   </p>\n<p>   b   </p>\n";
const char kSpacedImage[] = "<svg>   <g>   </g>   </svg>\n";

// A value that CMake's syntax, the run file the step includes, or a shell
// could take for more than data, for one option, through one generator: taken
// as the option's items, each literally, and nothing of it run, or refused at
// configure time.
struct OptionValueCase : TableCase {
  const char* generator;
  const char* option;
  std::string value;
  std::string refusal;                // what the configuration fails with; "" when it builds
  std::vector<std::string> excluded;  // MINIFY_EXCLUDE: the pages left as written
};

class OptionValue : public FirmwareBuildTest,
                    public ::testing::WithParamInterface<OptionValueCase> {
 protected:
  // The option's items as CMake splits the value (none of the values here
  // holds a '[' before a ';').
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    std::istringstream parts(GetParam().value);
    for (std::string item; std::getline(parts, item, ';');)
      items.push_back(item);
    return items;
  }
};

// A name that glob matches, and a link's URL that resolves to it: each byte
// but letters, digits and "/._-" %-escaped.
std::string LinkTo(const std::string& glob, std::string* name) {
  std::string url;
  name->clear();
  for (char c : glob) {
    const char named = c == '*' ? 'x' : c == '?' ? 'y' : c;
    *name += named;
    if (isalnum(static_cast<unsigned char>(named)) || strchr("/._-", named) != NULL) {
      url += named;
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(named));
      url += escaped;
    }
  }
  return url;
}

TEST_P(OptionValue, IsTakenAsItsItemsOrRefusedAndRunsNothing) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const OptionValueCase& c = GetParam();
  const std::string option = c.option;
  // With LINKS_ALLOW, a link to a name of each item, which no page is: the
  // build passes only when verify --links allows every one.
  std::string page = kSpacedPage;
  for (const std::string& item : Items()) {
    std::string name;
    page += "<a href=\"" + LinkTo(item, &name) + "\">x</a>\n";
  }
  WriteTree(Path("src"), {{"CMakeLists.txt", kOptionProject},
                          {"value", c.value},
                          {"site/a.htm", page},
                          {"site/img/b.svg", kSpacedImage}});
  const bool ninja = c.generator[0] == 'N';
  RunResult configure =
      Cmake({"-S", Path("src"), "-B", Path("build"), "-G", c.generator,
             "-DCMAKE_PREFIX_PATH=" + prefix_, "-DOPTION=" + option,
             std::string("-DCMAKE_MAKE_PROGRAM=") + (ninja ? NINJA_PATH : MAKE_PATH)});
  if (!c.refusal.empty()) {
    EXPECT_NE(configure.exit_status, 0) << configure.output;
    EXPECT_NE(Unwrapped(configure.output).find("page_tools_add_pages: " + c.refusal),
              std::string::npos)
        << configure.output;
  } else {
    ASSERT_EQ(configure.exit_status, 0) << configure.output;
    RunResult build =
        RunBuild(CMAKE_PATH, {"--build", Path("build"), "--target", "web_pages"}, dir_);
    ASSERT_EQ(build.exit_status, 0) << build.output;
    if (option == "PREFIX") {
      RunResult list =
          RunProgram(prefix_ + "/bin/pageimg", {"list", "hp_merge"}, Path("build/web"));
      EXPECT_NE(list.output.find("  " + c.value + "a.htm "), std::string::npos) << list.output;
    }
    if (option == "MINIFY_EXCLUDE") {
      for (const char* tree_page : {"a.htm", "img/b.svg"}) {
        const bool excluded =
            std::find(c.excluded.begin(), c.excluded.end(), tree_page) != c.excluded.end();
        EXPECT_EQ(Read(std::string("build/web.run/staged/") + tree_page) ==
                      Read(std::string("src/site/") + tree_page),
                  excluded)
            << tree_page;
      }
    }
  }
  for (const auto& file : ReadTree(dir_))
    EXPECT_EQ(file.first.find("PWNED"), std::string::npos) << file.first;
}

// Once, a value holding "]==]" ended its bracket in the run file, and the
// rest of it ran as CMake code.
const char kEndsTheBracket[] = "x]==])\nexecute_process(COMMAND touch PWNED)\nset(zz [==[";
const char kShorterBrackets[] = "a]=]b]]c";
const char kQuotes[] = "q\"u'o";
// Short enough to begin the name of img/b.svg in an image entry.
const char kReferences[] = "$<x>${y}@";
const char kNewlines[] = "\nimg/*\n";
const char kItems[] = "img/*;q$x";
// A ']' no '[' opens: a CMake list runs every item after it into one.
std::string BracketsApart(const std::string& keyword) {
  return keyword +
         " holds a '[' or ']' without its pair, or a ';' between them, which CMake's lists "
         "cannot carry: the globs after it would run together";
}

std::vector<OptionValueCase> OptionValueCases() {
  const struct {
    const char* title;
    const char* option;
    const char* value;
    std::string refusal;
    std::vector<std::string> excluded;
  } rows[] = {
      {"PrefixEndingTheBracket",
       "PREFIX",
       kEndsTheBracket,
       "PREFIX holds ']', which no page name can carry through the build",
       {}},
      {"PrefixOfShorterBrackets",
       "PREFIX",
       kShorterBrackets,
       "PREFIX holds ']', which no page name can carry through the build",
       {}},
      {"PrefixOfQuotes",
       "PREFIX",
       kQuotes,
       "PREFIX holds '\"', which no page name can carry through the build",
       {}},
      {"PrefixOfReferences", "PREFIX", kReferences, "", {}},
      {"PrefixOfNewlines",
       "PREFIX",
       kNewlines,
       "PREFIX holds byte 0x0A, which no page name can carry through the build",
       {}},
      {"PrefixOfTwoItems",
       "PREFIX",
       kItems,
       "PREFIX holds ';', which no page name can carry through the build",
       {}},
      {"LinksAllowEndingTheBracket", "LINKS_ALLOW", kEndsTheBracket, "", {}},
      {"LinksAllowOfShorterBrackets",
       "LINKS_ALLOW",
       kShorterBrackets,
       BracketsApart("LINKS_ALLOW"),
       {}},
      {"LinksAllowOfQuotes", "LINKS_ALLOW", kQuotes, "", {}},
      {"LinksAllowOfReferences", "LINKS_ALLOW", kReferences, "", {}},
      {"LinksAllowOfNewlines", "LINKS_ALLOW", kNewlines, "", {}},
      {"LinksAllowOfTwoItems", "LINKS_ALLOW", kItems, "", {}},
      {"MinifyExcludeEndingTheBracket", "MINIFY_EXCLUDE", kEndsTheBracket, "", {}},
      {"MinifyExcludeOfShorterBrackets",
       "MINIFY_EXCLUDE",
       kShorterBrackets,
       BracketsApart("MINIFY_EXCLUDE"),
       {}},
      {"MinifyExcludeOfQuotes", "MINIFY_EXCLUDE", kQuotes, "", {}},
      {"MinifyExcludeOfReferences", "MINIFY_EXCLUDE", kReferences, "", {}},
      {"MinifyExcludeOfNewlines", "MINIFY_EXCLUDE", kNewlines, "", {}},
      {"MinifyExcludeOfTwoItems", "MINIFY_EXCLUDE", kItems, "", {"img/b.svg"}},
      {"ExcludeEndingTheBracket", "EXCLUDE", kEndsTheBracket, "", {}},
      {"ExcludeOfNewlines", "EXCLUDE", kNewlines, "", {}},
      {"ImageOnlyFilesEndingTheBracket", "IMAGE_ONLY_FILES", kEndsTheBracket, "", {}},
      {"ImageOnlyFilesOfQuotes", "IMAGE_ONLY_FILES", kQuotes, "", {}},
      {"KeepEndingTheBracket", "KEEP", kEndsTheBracket, "", {}},
      {"KeepOfReferences", "KEEP", kReferences, "", {}},
      {"KeepOfShorterBrackets", "KEEP", kShorterBrackets, BracketsApart("KEEP"), {}},
  };
  return CasesWithEachGenerator<OptionValueCase>(rows, [](const auto& row, const char* generator) {
    return OptionValueCase{{""}, generator, row.option, row.value, row.refusal, row.excluded};
  });
}

INSTANTIATE_TEST_SUITE_P(HostileValues, OptionValue, ::testing::ValuesIn(OptionValueCases()),
                         CaseTitle<OptionValueCase>);

// A change to the pages after a first build through page_tools_add_pages,
// with both generators: the next build takes it into the firmware (tool runs
// once), or, for no change, runs nothing; a build after it runs nothing.  The
// pages are the example's list (site "") or, through DIRECTORY, a copy of
// example/webui at site, a path below the scratch directory.
struct RebuildCase : TableCase {
  const char* generator;
  std::string site;
  std::vector<std::string> options;
  Tree before;                 // written below the site (or src/) before the first build
  const char* removed_before;  // a file removed there before it, or ""
  Tree after;                  // written after it; none is no change
};

class Rebuild : public FirmwareBuildTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(Rebuild, TakesTheChangeAndThenRunsNothing) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const RebuildCase& rebuild = GetParam();
  const bool directory = !rebuild.site.empty();
  Tree example = ReadTree(kExampleDir);
  Tree site = ReadTree(kWebUiDir);
  Tree& pages = directory ? site : example;
  const std::string pages_dir = Path(directory ? rebuild.site : "src");
  pages.erase(rebuild.removed_before);
  for (const auto& file : rebuild.before)
    pages[file.first] = file.second;
  WriteTree(Path("src"), example);
  if (directory) {
    Tree placed;  // the site below the scratch directory, its path's directories made
    for (const auto& file : site)
      placed[rebuild.site + "/" + file.first] = file.second;
    WriteTree(dir_, placed);
  }
  std::vector<std::string> options = rebuild.options;
  options.push_back("-DCMAKE_PREFIX_PATH=" + prefix_);
  options.push_back(std::string("-DCMAKE_MAKE_PROGRAM=") +
                    (rebuild.generator[0] == 'N' ? NINJA_PATH : MAKE_PATH));
  if (directory)
    options.push_back("-DWEB_DIRECTORY=" + Path(rebuild.site));
  Configure(Path("src"), rebuild.generator, options);
  {
    SCOPED_TRACE("first build");
    RunResult build = Build();
    ASSERT_EQ(build.exit_status, 0) << build.output;
    EXPECT_EQ(Count(build.output, kToolBanner), 1) << build.output;
  }
  if (rebuild.after.empty()) {
    ExpectNothingToBuild();
  } else {
    for (const auto& file : rebuild.after)
      pages[file.first] = file.second;
    WriteTree(pages_dir, rebuild.after);
    ExpectBuildRunsToolOnce("the change",
                            directory ? SitePageBytes(site) : ListedPageBytes(example));
  }
  ExpectNothingToBuild();
  EXPECT_EQ(ReadTree(pages_dir), pages) << "the build wrote into the pages";
}

std::vector<RebuildCase> RebuildCases() {
  const Tree new_status = {{"status.html", "<p>Status</p>\n"}};
  const struct {
    const char* title;
    std::string site;
    std::vector<std::string> options;
    Tree before;
    const char* removed_before;
    Tree after;
  } changes[] = {
      // Read as a CMake list, the site's files after the '[' were one hidden
      // name, left out of the dependencies.
      {"APageAfterAHiddenNameWithABracket", "site", {}, {{".notes[", "notes\n"}}, "", new_status},
      // The ';' made a dependency site/zz, which is missing: every build ran.
      {"NothingAfterAHiddenNameWithASemicolon", "site", {}, {{".a;zz", "notes\n"}}, "", {}},
      // ref's sources led from the build tree, through the blank.
      {"APageOfASitePathWithABlank", "a site", {}, {}, "", new_status},
      // ref's sources led from the build tree, longer than a record holds.
      {"APageOfASiteDeepBelowALongPath",
       "far/" + std::string(90, 'd') + "/site",
       {},
       {},
       "",
       new_status},
      // The copy made in the build tree hid the list's directory, where a
      // hand-made copy appears.
      {"AHandMadeCopyOfAPageCompressed",
       "",
       {"-DCOMPRESS_PAGES=ON"},
       {},
       "pages/style.css.gz",
       {{"pages/style.css.gz", "a copy made by hand"}}},
  };
  return CasesWithEachGenerator<RebuildCase>(
      changes, [](const auto& change, const char* generator) {
        return RebuildCase{{""},           generator,     change.site,
                           change.options, change.before, change.removed_before,
                           change.after};
      });
}

INSTANTIATE_TEST_SUITE_P(Changes, Rebuild, ::testing::ValuesIn(RebuildCases()),
                         CaseTitle<RebuildCase>);

// With LINT, a read-only source tree: lint reads the copies the run uses, in
// the build tree, and names the list in the source tree; tool reads the
// copies, read-only as their sources, which the next copies replace.
TEST_F(FirmwareBuildTest, LintsTheCopiesOfAReadOnlySourceTree) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  Tree example = ReadTree(kExampleDir);
  WriteTree(Path("src"), example);
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  as_nobody.time_limit_seconds = kBuildTimeLimitSeconds;
  RunResult configure = RunProgram(
      CMAKE_PATH,
      {"-S", Path("src"), "-B", Path("build"), "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix_,
       std::string("-DCMAKE_MAKE_PROGRAM=") + NINJA_PATH, "-DCHECK_PAGES=ON"},
      dir_, as_nobody);
  ASSERT_EQ(configure.exit_status, 0) << configure.output;
  SetModes(Path("src"), 0555, 0444);
  RunResult build = RunProgram(CMAKE_PATH, {"--build", Path("build")}, dir_, as_nobody);
  ASSERT_EQ(build.exit_status, 0) << build.output;
  EXPECT_NE(build.output.find(Path("src/pages/pages.ref") + ": 3 records, 0 errors, 0 warnings"),
            std::string::npos)
      << build.output;
  ExpectPages(example);
  // The read-only copies are replaced when their sources change.
  example["pages/style.css.gz"] += "more bytes";
  SetModes(Path("src"), 0755, 0644);
  WriteTree(Path("src"), {{"pages/style.css.gz", example["pages/style.css.gz"]}});
  SetModes(Path("src"), 0555, 0444);
  build = RunProgram(CMAKE_PATH, {"--build", Path("build")}, dir_, as_nobody);
  SetModes(Path("src"), 0755, 0644);
  ASSERT_EQ(build.exit_status, 0) << build.output;
  ExpectPages(example);
}

// The example built with this project taken in by add_subdirectory writes
// nothing in the project's source tree.
TEST_F(FirmwareBuildTest, BuildsWithThePageToolsAsASubdirectory) {
  const std::string source = CopyOfSourceTree();
  const Tree before = ReadTree(source);
  Configure(
      source + "/example/firmware", "Ninja",
      {"-DPAGE_TOOLS_SOURCE_DIR=" + source, std::string("-DCMAKE_MAKE_PROGRAM=") + NINJA_PATH});
  RunResult build = Build();
  ASSERT_EQ(build.exit_status, 0) << build.output;
  ExpectPages(ReadTree(source + "/example/firmware"));
  EXPECT_EQ(ChangedPaths(before, ReadTree(source)), "")
      << "the build wrote in the source tree it took in";
}

// The words of the line of text that holds part, or none.
std::vector<std::string> WordsOfLineWith(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  std::vector<std::string> words;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(part) == std::string::npos)
      continue;
    std::istringstream line_words(line);
    for (std::string word; line_words >> word;)
      words.push_back(word);
    break;
  }
  return words;
}

// The entries NAME:TYPE=VALUE of a CMake cache that a project may set, by
// name; CMake's own INTERNAL and STATIC entries change at every configure.
std::map<std::string, std::string> CacheEntries(const std::string& cache) {
  std::istringstream lines(cache);
  std::map<std::string, std::string> entries;
  for (std::string line; std::getline(lines, line);) {
    size_t colon = line.find(':');
    size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || line[0] == '/' || colon == std::string::npos ||
        equals == std::string::npos || colon > equals)
      continue;
    const std::string type = line.substr(colon + 1, equals - colon - 1);
    if (type != "INTERNAL" && type != "STATIC")
      entries[line.substr(0, colon)] = line.substr(equals + 1);
  }
  return entries;
}

// A project that adds this tree with add_subdirectory after setting its own
// build type, warnings and flags of a build type Sanitize: every entry of its
// cache keeps the value it had without the page tools, its own target compiles
// with its options alone (and the pages' include directory), this project's
// own code with this project's warnings, and none of this project's tests is
// built or registered.
TEST_F(FirmwareBuildTest, AddsNothingToAParentProject) {
  Tree parent;
  for (const auto& file : ReadTree(kExampleDir)) {
    if (file.first.compare(0, 6, "pages/") == 0)
      parent.insert(file);
  }
  parent["parent.c"] = "int main(void) { return 0; }\n";
  parent["CMakeLists.txt"] =
      "cmake_minimum_required(VERSION 3.20)\n"
      "project(parent C CXX)\n"
      "foreach(flags C_FLAGS CXX_FLAGS EXE_LINKER_FLAGS)\n"
      "  set(CMAKE_${flags}_SANITIZE \"-DPARENT_${flags}\" CACHE STRING \"The parent's own\")\n"
      "endforeach()\n"
      "add_compile_options(-Wall -DPARENT_WARNINGS)\n"
      "enable_testing()\n"
      "if(WITH_PAGE_TOOLS)\n"
      "  add_subdirectory(\"" +
      CopyOfSourceTree() +
      "\" page_tools)\n"
      "  page_tools_add_pages(web LIST pages/pages.ref)\n"
      "endif()\n"
      "add_executable(parent parent.c)\n"
      "if(WITH_PAGE_TOOLS)\n"
      "  target_link_libraries(parent PRIVATE web)\n"
      "endif()\n"
      "add_test(NAME parent_runs COMMAND parent)\n";
  WriteTree(Path("src"), parent);
  const std::vector<std::string> options = {"-DCMAKE_BUILD_TYPE=Debug",
                                            std::string("-DCMAKE_MAKE_PROGRAM=") + NINJA_PATH};
  const auto commands_of = [this](const std::string& target) {
    RunResult commands =
        RunProgram(NINJA_PATH, {"-C", Path("build"), "-t", "commands", target}, dir_);
    EXPECT_EQ(commands.exit_status, 0) << commands.output;
    return commands.output;
  };

  std::vector<std::string> alone_options = options;
  alone_options.push_back("-DWITH_PAGE_TOOLS=OFF");
  Configure(Path("src"), "Ninja", alone_options);
  const std::map<std::string, std::string> alone_cache = CacheEntries(Read("build/CMakeCache.txt"));
  const std::vector<std::string> alone_compile = WordsOfLineWith(commands_of("parent"), "parent.c");
  ASSERT_FALSE(alone_compile.empty());

  std::vector<std::string> with_options = options;
  with_options.push_back("-DWITH_PAGE_TOOLS=ON");
  Configure(Path("src"), "Ninja", with_options);
  std::map<std::string, std::string> with_cache = CacheEntries(Read("build/CMakeCache.txt"));
  EXPECT_EQ(with_cache["CMAKE_BUILD_TYPE"], "Debug");
  EXPECT_EQ(with_cache["CMAKE_CXX_FLAGS_SANITIZE"], "-DPARENT_CXX_FLAGS");
  for (const auto& entry : alone_cache) {
    if (entry.first != "WITH_PAGE_TOOLS") {
      EXPECT_EQ(with_cache[entry.first], entry.second) << entry.first;
    }
  }

  const std::string commands = commands_of("parent");
  std::vector<std::string> added;
  for (const std::string& word : WordsOfLineWith(commands, "parent.c")) {
    if (std::find(alone_compile.begin(), alone_compile.end(), word) == alone_compile.end())
      added.push_back(word);
  }
  EXPECT_EQ(added, std::vector<std::string>{"-I" + Path("build/web")}) << commands;
  const std::vector<std::string> own_compile = WordsOfLineWith(commands, "tool_driver.cc");
  for (const char* warning : {"-Wall", "-Wshadow", "-Wconversion", "-DPARENT_WARNINGS"}) {
    EXPECT_NE(std::find(own_compile.begin(), own_compile.end(), warning), own_compile.end())
        << warning << "\n"
        << commands;
  }

  RunResult build = Build();
  ASSERT_EQ(build.exit_status, 0) << build.output;
  RunResult targets = RunProgram(NINJA_PATH, {"-C", Path("build"), "-t", "targets", "all"}, dir_);
  ASSERT_EQ(targets.exit_status, 0) << targets.output;
  EXPECT_EQ(targets.output.find("_test: "), std::string::npos) << targets.output;
  RunResult tests = RunProgram(CTEST_PATH, {"--test-dir", Path("build"), "-N"}, dir_);
  EXPECT_EQ(tests.exit_status, 0) << tests.output;
  EXPECT_NE(tests.output.find("  Test #1: parent_runs\n\nTotal Tests: 1\n"), std::string::npos)
      << tests.output;
  // The parent's pageimg serves, with the pageimg-serve built beside it.
  if (PAGEIMG_BUILT)
    ExpectServes(Path("build/page_tools/network/tool/pageimg/pageimg"));
}

// This project configured alone with -DPAGE_TOOLS_TESTS=OFF, as a build that
// only installs the programs is: building it compiles the programs and no
// test, no fuzz replay and no part of the test-support layer, and registers
// no test.
TEST_F(FirmwareBuildTest, BuildsNoTestWithoutTests) {
  Configure(PROJECT_SOURCE, "Ninja",
            {"-DPAGE_TOOLS_TESTS=OFF", std::string("-DCMAKE_MAKE_PROGRAM=") + NINJA_PATH});
  RunResult commands = RunProgram(NINJA_PATH, {"-C", Path("build"), "-t", "commands", "all"}, dir_);
  ASSERT_EQ(commands.exit_status, 0) << commands.output;
  EXPECT_NE(commands.output.find("tool_driver.cc"), std::string::npos) << commands.output;
  for (const char* test_code : {PROJECT_SOURCE "/tests/", PROJECT_SOURCE "/fuzz/", "_test.cc"})
    EXPECT_EQ(commands.output.find(test_code), std::string::npos) << test_code;
  RunResult tests = RunProgram(CTEST_PATH, {"--test-dir", Path("build"), "-N"}, dir_);
  EXPECT_EQ(tests.exit_status, 0) << tests.output;
  EXPECT_NE(tests.output.find("Total Tests: 0\n"), std::string::npos) << tests.output;
}

// The Make recipe: the example built for DOS with bcc in a build directory of
// its own, with make -j, and run in DOSBox.
class MakeRecipeTest : public FirmwareBuildTest {
 protected:
  // Runs make for goal, with the variables (NAME=VALUE) given.
  RunResult Make(const std::string& goal = "all", const std::vector<std::string>& variables = {}) {
    std::vector<std::string> args = {"-j",
                                     "4",
                                     "-f",
                                     Path("src/Makefile"),
                                     "TOOL=" + prefix_ + "/bin/tool",
                                     "PAGEIMG=" + prefix_ + "/bin/pageimg",
                                     goal};
    args.insert(args.end(), variables.begin(), variables.end());
    return RunBuild(MAKE_PATH, args, Path("dos"));
  }

  // Runs the program in DOSBox, headless and bounded in time, and returns its
  // report; DOSBox's own exit status says nothing of the program's.
  std::string DosReport() {
    const std::string report = Path("dos/REPORT.TXT");
    remove(report.c_str());
    RunOptions bounded;
    bounded.time_limit_seconds = kDosboxTimeLimitSeconds;
    RunResult run =
        RunProgram(ENV_PATH,
                   {"HOME=" + dir_, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", DOSBOX_PATH,
                    "-c", "mount c \"" + Path("dos") + "\"", "-c", "c:", "-c",
                    "firmware.com report web\\hp_merge report.txt", "-c", "exit"},
                   dir_, bounded);
    EXPECT_FALSE(run.timed_out) << "DOSBox did not end in " << kDosboxTimeLimitSeconds << " s\n"
                                << run.output;
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(PathExists(report)) << run.output;
    return PathExists(report) ? Read("dos/REPORT.TXT") : "";
  }
};

TEST_F(MakeRecipeTest, BuildsTheDosFirmwareAndRebuildsAfterAPageChanges) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  Tree example = ReadTree(kExampleDir);
  WriteTree(Path("src"), example);
  WriteTree(Path("dos"), {});
  {
    SCOPED_TRACE("first build");
    RunResult make = Make();
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(Count(make.output, kToolBanner), 1) << make.output;
    EXPECT_EQ(DosReport(), ExpectedReport(ListedPageBytes(example)));
  }
  {
    SCOPED_TRACE("nothing changed");
    RunResult make = Make();
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(make.output, "make: Nothing to be done for 'all'.\n");
  }
  {
    SCOPED_TRACE("one page changed");
    example["pages/style.css.gz"] += "more bytes";
    WriteTree(Path("src"), {{"pages/style.css.gz", example["pages/style.css.gz"]}});
    RunResult make = Make();
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(Count(make.output, kToolBanner), 1) << make.output;
    EXPECT_EQ(DosReport(), ExpectedReport(ListedPageBytes(example)));
  }
  {
    // The recipe's shell takes the names as they are: quoted, they expand to
    // nothing else.
    SCOPED_TRACE("a page whose name holds '$' and '#'");
    example["pages/pages.ref"] += "d$1#.htm d$1#.htm 0 0 d_htm.c d_htm\n";
    example["pages/d$1#.htm"] = "<p>Dollar</p>\n";
    WriteTree(Path("src"), {{"pages/pages.ref", example["pages/pages.ref"]},
                            {"pages/d$1#.htm", example["pages/d$1#.htm"]}});
    RunResult make = Make();
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(DosReport(), ExpectedReport(ListedPageBytes(example)));
  }
  const std::string good_list = example["pages/pages.ref"];
  {
    // deps refuses the name, and the build stops there: tool never runs, and
    // the command the name holds neither.
    SCOPED_TRACE("a name that Make cannot read back");
    WriteTree(Path("src"), {{"pages/pages.ref", good_list + "evil.htm a;touch${IFS}PW 0 0 "
                                                            "evil.c evil\n"}});
    for (const char* attempt : {"fails", "fails again"}) {
      SCOPED_TRACE(attempt);
      RunResult make = Make();
      EXPECT_NE(make.exit_status, 0) << make.output;
      EXPECT_NE(make.output.find("pages.ref:5:10: error: record 5 (evil.htm): source "
                                 "'web.run/a;touch${IFS}PW': a dependency file cannot carry ';'"),
                std::string::npos)
          << make.output;
      EXPECT_EQ(Count(make.output, kToolBanner), 0) << make.output;
      EXPECT_FALSE(PathExists(Path("dos/PW")));
      EXPECT_FALSE(PathExists(Path("dos/web/PW")));
    }
  }
  {
    SCOPED_TRACE("a record that tool fails, from a clean build directory");
    ASSERT_EQ(Make("clean").exit_status, 0);
    WriteTree(Path("src"),
              {{"pages/pages.ref", good_list + "long.htm index.htm.gz 0 0 "
                                               "a_c_file_name_too_long.c long_htm\n"}});
    for (const char* attempt : {"fails", "fails again"}) {
      SCOPED_TRACE(attempt);
      RunResult make = Make();
      EXPECT_NE(make.exit_status, 0) << make.output;
      // That record alone: every good record's source was there for tool.
      EXPECT_NE(make.output.find("<ERROR> reference record 5 (long.htm) skipped"),
                std::string::npos)
          << make.output;
      EXPECT_EQ(make.output.find("not exist"), std::string::npos) << make.output;
      EXPECT_FALSE(PathExists(Path("dos/web/hp_file.h")));
    }
    WriteTree(Path("src"), {{"pages/pages.ref", good_list}});
    RunResult make = Make();
    EXPECT_EQ(make.exit_status, 0) << make.output;
  }
  EXPECT_EQ(ReadTree(Path("src")), example) << "a file appeared in the source tree";
}

// The recipe with SITE: the whole tree of example/webui, its list written by
// ref at every make and replaced only when it changes, so that a page added
// and a page deleted both reach the image (and nothing is remade when nothing
// changed); a file ref refuses stops every make, in ref's words, until it is
// gone.
TEST_F(MakeRecipeTest, BuildsASiteDirectoryAndFollowsItsTree) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("src"), ReadTree(kExampleDir));
  Tree site = ReadTree(kWebUiDir);
  WriteTree(Path("site"), site);
  WriteTree(Path("dos"), {});
  const std::vector<std::string> variables = {"SITE=" + Path("site")};
  {
    SCOPED_TRACE("first build");
    RunResult make = Make("all", variables);
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(Count(make.output, kToolBanner), 1) << make.output;
    // web/ holds no page X whose copy X.gz ref named: its size is never read.
    EXPECT_EQ(make.output.find("cannot open"), std::string::npos) << make.output;
    EXPECT_EQ(DosReport(), ExpectedReport(SitePageBytes(site)));
  }
  {
    SCOPED_TRACE("nothing changed");
    RunResult make = Make("all", variables);
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(Count(make.output, kToolBanner), 0) << make.output;
    EXPECT_NE(make.output.find("make: Nothing to be done for 'all'.\n"), std::string::npos)
        << make.output;
  }
  {
    SCOPED_TRACE("a page added");
    site["news/today.html"] = "<p>Today</p>\n";
    WriteTree(Path("site"), {{"news/today.html", site["news/today.html"]}});
    RunResult make = Make("all", variables);
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(DosReport(), ExpectedReport(SitePageBytes(site)));
  }
  {
    SCOPED_TRACE("a page deleted");
    site.erase("index.html");
    site.erase("index.html.gz");
    ASSERT_EQ(remove(Path("site/index.html").c_str()), 0);
    ASSERT_EQ(remove(Path("site/index.html.gz").c_str()), 0);
    RunResult make = Make("all", variables);
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(Count(make.output, kToolBanner), 1) << make.output;
    EXPECT_EQ(DosReport(), ExpectedReport(SitePageBytes(site)));
  }
  {
    SCOPED_TRACE("a page name too long for the image");
    WriteTree(Path("site"), {{"css/a-very-long-name.css", "p{}\n"}});
    for (const char* attempt : {"fails", "fails again"}) {
      SCOPED_TRACE(attempt);
      RunResult make = Make("all", variables);
      EXPECT_NE(make.exit_status, 0) << make.output;
      EXPECT_NE(make.output.find(Path("site/css/a-very-long-name.css") +
                                 ": page name is 24 characters; an image entry holds 19"),
                std::string::npos)
          << make.output;
      EXPECT_EQ(Count(make.output, kToolBanner), 0) << make.output;
    }
    ASSERT_EQ(remove(Path("site/css/a-very-long-name.css").c_str()), 0);
    RunResult make = Make("all", variables);
    ASSERT_EQ(make.exit_status, 0) << make.output;
    EXPECT_EQ(DosReport(), ExpectedReport(SitePageBytes(site)));
  }
  EXPECT_EQ(ReadTree(Path("site")), site) << "the build wrote into the site";
}

// The recipe with SITE, COMPRESS, BEST and MINIFY over a site of plain pages:
// the DOS firmware serves each page as MINIFY, COMPRESS and BEST make it, in
// web/ and web.min/, never in the site.
TEST_F(MakeRecipeTest, MinifiesAndCompressesPlainPagesWithBest) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const Tree site = WritePlainSite({});
  WriteTree(Path("dos"), {});
  const std::vector<std::string> variables = {"SITE=" + Path("site"), "COMPRESS=1", "BEST=1",
                                              std::string("MINIFY=") + MINIFY_PATH,
                                              "MINIFY_EXCLUDE=img/*"};
  RunResult make = Make("all", variables);
  ASSERT_EQ(make.exit_status, 0) << make.output;
  EXPECT_EQ(DosReport(), ExpectedReport(MinifiedPageBytes(site, "img/")));
  RunResult again = Make("all", variables);
  ASSERT_EQ(again.exit_status, 0) << again.output;
  EXPECT_EQ(Count(again.output, kToolBanner), 0) << again.output;
  EXPECT_EQ(ReadTree(Path("site")), site) << "the build wrote into the site";
}

// The recipe with SITE over a bundler's site, with SHORT_NAMES, EXCLUDE and
// IMAGE_ONLY_FILES, built for the host with its compiler: the same firmware
// as the CMake form's, and a make after no change runs nothing.
TEST_F(MakeRecipeTest, BuildsABundlersSiteWithShortNames) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("src"), ReadTree(kExampleDir));
  const Tree site = BundlersSite();
  WriteTree(Path("site"), site);
  WriteTree(Path("dos"), {});
  std::string exclude = kBundlersExclude;
  std::replace(exclude.begin(), exclude.end(), ';', ' ');
  const std::vector<std::string> variables = {"SITE=" + Path("site"),
                                              "SHORT_NAMES=1",
                                              "EXCLUDE=" + exclude,
                                              std::string("IMAGE_ONLY_FILES=") + kBundlersImageOnly,
                                              "CC=cc",
                                              "CFLAGS=-D__far= -funsigned-char"};
  RunResult make = Make("all", variables);
  ASSERT_EQ(make.exit_status, 0) << make.output;
  RunResult report =
      RunProgram(Path("dos/firmware.com"), {"report", "web/hp_merge", "report.txt"}, Path("dos"));
  ASSERT_EQ(report.exit_status, 0) << report.output;
  EXPECT_EQ(Read("dos/report.txt"), ExpectedReport(BundlersCompiledPages()));
  RunResult font = RunProgram(Path("dos/firmware.com"),
                              {"page", kBundlersFont, "page.bin", "web/hp_merge"}, Path("dos"));
  ASSERT_EQ(font.exit_status, 0) << font.output;
  EXPECT_EQ(Read("dos/page.bin"), site.at(kBundlersFont));
  RunResult again = Make("all", variables);
  ASSERT_EQ(again.exit_status, 0) << again.output;
  EXPECT_EQ(Count(again.output, kToolBanner), 0) << again.output;
  EXPECT_EQ(Count(again.output, "pageimg stage"), 0) << again.output;
  EXPECT_EQ(ReadTree(Path("site")), site) << "the build wrote into the site";
}

// MINIFY_EXCLUDE through the recipe over the example's list, which matches its
// patterns as data, never as shell code: each a word of the value (blanks,
// newlines and '|' between them), a shell pattern of the pages left as
// written.  Once pasted into a shell case, it ran what it held, or stopped
// the make at a quote.  (With SITE, stage takes them, as data too.)
struct MakeExcludeCase : TableCase {
  std::string value;                  // as make takes it from its command line
  std::vector<std::string> excluded;  // the pages left as written
};

class MakeExclude : public MakeRecipeTest, public ::testing::WithParamInterface<MakeExcludeCase> {};

TEST_P(MakeExclude, MatchesItsPatternsAsDataAndRunsNothing) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const MakeExcludeCase& c = GetParam();
  const Tree example = ReadTree(kExampleDir);
  WriteTree(Path("src"), example);
  WriteTree(Path("dos"), {});
  RunResult make =
      Make("all", {"COMPRESS=1", std::string("MINIFY=") + MINIFY_PATH, "MINIFY_EXCLUDE=" + c.value,
                   "CC=cc", "CFLAGS=-D__far= -funsigned-char"});
  ASSERT_EQ(make.exit_status, 0) << make.output;
  for (const char* page : {"index.htm", "style.css"}) {
    const bool excluded = std::find(c.excluded.begin(), c.excluded.end(), page) != c.excluded.end();
    EXPECT_EQ(PathExists(Path(std::string("dos/web.min/") + page)), !excluded) << page;
  }
  for (const auto& file : ReadTree(dir_))
    EXPECT_EQ(file.first.find("PW"), std::string::npos) << file.first;
  EXPECT_EQ(ReadTree(Path("src")), example) << "a file appeared in the source tree";
}

INSTANTIATE_TEST_SUITE_P(
    HostileValues, MakeExclude,
    ::testing::Values(
        MakeExcludeCase{{"ACaseThatWouldRunACommand"}, "*) id >PWNM;; y", {}},
        MakeExcludeCase{{"AQuoteThatWouldEndTheShellsString"}, "it's/*", {}},
        // make gives the shell "$(touch PWNED)".
        MakeExcludeCase{{"ACommandSubstitution"}, "$$(touch PWNED)", {}},
        MakeExcludeCase{{"AlternativesOfACase"}, "index.*|*.css", {"index.htm", "style.css"}},
        MakeExcludeCase{{"PatternsOnLinesOfTheirOwn"}, "index.*\nimg/*", {"index.htm"}},
        MakeExcludeCase{{"ABracketExpression"}, "[is]*", {"index.htm", "style.css"}}),
    CaseTitle<MakeExcludeCase>);

// SITE through the recipe, whose path goes to pageimg stage as data, never
// pasted into shell code: each hostile path is built, or refused with a
// message naming its character, and nothing it holds is run.  Once pasted
// into a shell's single quotes, a quote stopped the make, and a path made to
// could run a command.  A budget, which the shell reads as a word, is a
// number or refused.
struct MakeSiteCase : TableCase {
  std::string name;     // the site's directory, below sites/
  std::string refusal;  // what the make that refuses it says; "" for a site built
  std::string budget;   // IMAGE_BUDGET, or "" for none
};

class MakeSitePath : public MakeRecipeTest, public ::testing::WithParamInterface<MakeSiteCase> {};

TEST_P(MakeSitePath, IsBuiltOrRefusedNamingItsCharacterAndRunsNothing) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const MakeSiteCase& c = GetParam();
  WriteTree(Path("src"), ReadTree(kExampleDir));
  const Tree site = {{"index.html", "<p>hi</p>\n"}, {"logo.png", "PNG"}};
  const std::string site_dir = Path("sites/" + c.name);
  WriteTree(Path("sites"), {});
  WriteTree(site_dir, site);
  WriteTree(Path("dos"), {});
  std::vector<std::string> variables = {"SITE=" + site_dir, "CC=cc",
                                        "CFLAGS=-D__far= -funsigned-char"};
  if (!c.budget.empty())
    variables.push_back("IMAGE_BUDGET=" + c.budget);
  RunResult make = Make("all", variables);
  if (c.refusal.empty()) {
    ASSERT_EQ(make.exit_status, 0) << make.output;
    RunResult report =
        RunProgram(Path("dos/firmware.com"), {"report", "web/hp_merge", "report.txt"}, Path("dos"));
    ASSERT_EQ(report.exit_status, 0) << report.output;
    EXPECT_EQ(Read("dos/report.txt"),
              ExpectedReport({{"index.html", site.at("index.html")}, {"logo.png", "PNG"}}));
    RunResult again = Make("all", variables);
    EXPECT_EQ(again.exit_status, 0) << again.output;
    EXPECT_EQ(Count(again.output, kToolBanner), 0) << again.output;
  } else {
    EXPECT_NE(make.exit_status, 0) << make.output;
    EXPECT_NE(make.output.find(c.refusal), std::string::npos) << make.output;
    EXPECT_FALSE(PathExists(Path("dos/web/hp_merge")));
  }
  // The site's own name holds the commands: the file they would make is
  // looked for by its name alone.
  for (const auto& file : ReadTree(dir_))
    EXPECT_NE(file.first.substr(file.first.rfind('/') + 1), "PWNED") << file.first;
  EXPECT_EQ(ReadTree(site_dir), site) << "the build wrote into the site";
}

INSTANTIATE_TEST_SUITE_P(
    HostileValues, MakeSitePath,
    ::testing::Values(
        MakeSiteCase{{"AQuote"}, "it's", "a dependency file cannot carry '''", ""},
        MakeSiteCase{{"ADollar"}, "a$b", "", ""}, MakeSiteCase{{"ABlank"}, "a b", "", ""},
        MakeSiteCase{{"ABackslash"}, "a\\b", "", ""},
        MakeSiteCase{{"ANewline"},
                     "a\nb",
                     "SITE holds a newline, which the recipe cannot hand to pageimg stage",
                     ""},
        MakeSiteCase{{"ASemicolon"}, "a;b", "a dependency file cannot carry ';'", ""},
        MakeSiteCase{{"ACommandAfterAQuote"}, "x';touch PWNED;'", "cannot carry", ""},
        MakeSiteCase{{"ACommandSubstitution"}, "x$(touch PWNED)", "archive member", ""},
        MakeSiteCase{{"BackQuotes"}, "x`touch PWNED`y", "cannot carry", ""},
        MakeSiteCase{{"ABudgetOfShellCode"},
                     "site",
                     "IMAGE_BUDGET takes a number of bytes, not '1;touch PWNED'",
                     "1;touch PWNED"},
        MakeSiteCase{{"ABudgetOfAMakeFunction"},
                     "site",
                     "IMAGE_BUDGET takes a number of bytes, not '$(shell touch PWNED)'",
                     "$(shell touch PWNED)"}),
    CaseTitle<MakeSiteCase>);

// The recipe with SITE and COMPRESS and BEST, built for the host with its
// compiler, then made again after a change: the firmware holds the pages as
// the second make's options make them.  The options of each make are MINIFY
// with the MINIFY_EXCLUDE of its excluded prefix, or no MINIFY for "".
// The edit loop through SITE with COMPRESS, as through DIRECTORY: bcc
// compiles the firmware again only after an edit of a compiled page.
TEST_F(MakeRecipeTest, AnEditOfOnePageIsThatPagesWork) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  WriteTree(Path("src"), ReadTree(kExampleDir));
  Tree site = WithoutCopies(ReadTree(kWebUiDir));
  WriteTree(Path("site"), site);
  WriteTree(Path("dos"), {});
  const std::vector<std::string> variables = {"SITE=" + Path("site"), "COMPRESS=1",
                                              "IMAGE_ONLY_FILES=img/*"};
  RunResult first = Make("all", variables);
  ASSERT_EQ(first.exit_status, 0) << first.output;
  const auto build = [&] { return Make("all", variables); };
  for (const char* page : {"img/logo.svg", "css/site.css"})
    ExpectEditIsOnePagesWork(&site, page, build, "dos/web.run/site", "dos/web", "bcc ");
  // SITE's options are written at every make; nothing else runs.
  RunResult again = Make("all", variables);
  ASSERT_EQ(again.exit_status, 0) << again.output;
  EXPECT_EQ(Count(again.output, " stage "), 0) << again.output;
  EXPECT_EQ(Count(again.output, "sed "), 0) << again.output;
  EXPECT_EQ(Count(again.output, "bcc "), 0) << again.output;
  EXPECT_EQ(Count(again.output, kToolBanner), 0) << again.output;
}

struct MakeRebuildCase : TableCase {
  const char* first_excluded;
  const char* second_excluded;
  const char* deleted;  // a page deleted from the site after the first make, its
                        // copy made there left in its place, or ""
};

class MakeRebuild : public MakeRecipeTest, public ::testing::WithParamInterface<MakeRebuildCase> {
 protected:
  // Makes the firmware for the host with options of excluded and returns its report.
  std::string MakeAndReport(const std::string& excluded) {
    std::vector<std::string> variables = {"SITE=" + Path("site"), "COMPRESS=1", "BEST=1", "CC=cc",
                                          "CFLAGS=-D__far= -funsigned-char"};
    if (!excluded.empty()) {
      variables.push_back(std::string("MINIFY=") + MINIFY_PATH);
      variables.push_back("MINIFY_EXCLUDE=" + excluded + "*");
    }
    RunResult make = Make("all", variables);
    EXPECT_EQ(make.exit_status, 0) << make.output;
    RunResult report =
        RunProgram(Path("dos/firmware.com"), {"report", "web/hp_merge", "report.txt"}, Path("dos"));
    EXPECT_EQ(report.exit_status, 0) << report.output;
    return PathExists(Path("dos/report.txt")) ? Read("dos/report.txt") : "";
  }
};

TEST_P(MakeRebuild, TakesTheChange) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg, which the recipe needs, is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const MakeRebuildCase& rebuild = GetParam();
  const Tree site = WritePlainSite({{"note.txt", "note\n"}});
  WriteTree(Path("dos"), {});
  {
    SCOPED_TRACE("first make");
    EXPECT_EQ(MakeAndReport(rebuild.first_excluded),
              ExpectedReport(MinifiedPageBytes(site, rebuild.first_excluded)));
  }
  std::vector<PageBytes> expected = MinifiedPageBytes(site, rebuild.second_excluded);
  if (*rebuild.deleted != '\0') {
    const std::string copy = StoredGzip(Read(std::string("site/") + rebuild.deleted));
    WriteTree(Path("site"), {{std::string(rebuild.deleted) + ".gz", copy}});
    ASSERT_EQ(remove(Path(std::string("site/") + rebuild.deleted).c_str()), 0);
    for (PageBytes& page : expected) {
      if (page.name == rebuild.deleted)
        page.bytes = copy;
    }
  }
  SCOPED_TRACE("second make");
  EXPECT_EQ(MakeAndReport(rebuild.second_excluded), ExpectedReport(expected));
}

// The web/ copy of a deleted page once stood in for it; a switch of MINIFY
// left every copy as the first make made it.
INSTANTIATE_TEST_SUITE_P(
    Changes, MakeRebuild,
    ::testing::Values(MakeRebuildCase{{"ADeletedPageLeavesItsLoneCopy"}, "", "", "note.txt"},
                      MakeRebuildCase{{"MinifyTurnedOn"}, "", "img/", ""},
                      MakeRebuildCase{{"MinifyTurnedOff"}, "img/", "", ""}),
    CaseTitle<MakeRebuildCase>);

// A budget passed, through page_tools_add_pages with each generator and
// through the Make recipe with bcc: the build fails with pageimg size's line,
// and again at the next build, no output left; at the budget it builds.
struct BudgetBuildCase : TableCase {
  const char* generator;  // NULL for the Make recipe
  const char* budget;     // IMAGE_BUDGET or DATA_BUDGET
  bool over_by_one;       // the budget one byte under the figure, else the
                          // recipe's own DATA_BUDGET under a page too large
};

class BudgetBuild : public MakeRecipeTest, public ::testing::WithParamInterface<BudgetBuildCase> {
 protected:
  // Builds with the budget at bytes ("" for the recipe's own), or with the
  // recipe, whose outputs are in dos/web.
  RunResult BuildWithin(const std::string& bytes) {
    const BudgetBuildCase& budget = GetParam();
    if (budget.generator == NULL) {
      std::vector<std::string> variables;
      if (!bytes.empty())
        variables.push_back(std::string(budget.budget) + "=" + bytes);
      return Make("all", variables);
    }
    Configure(Path("src"), budget.generator,
              {"-DCMAKE_PREFIX_PATH=" + prefix_,
               std::string("-DCMAKE_MAKE_PROGRAM=") +
                   (budget.generator[0] == 'N' ? NINJA_PATH : MAKE_PATH),
               std::string("-D") + budget.budget + "=" + bytes, "-DSIZE_REPORT=ON"});
    return Build();
  }
};

TEST_P(BudgetBuild, FailsTheBuildWithTheLineOfSize) {
  if (!PAGEIMG_BUILT)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const BudgetBuildCase& budget = GetParam();
  Tree example = ReadTree(kExampleDir);
  if (!budget.over_by_one) {
    // Compiled in, a page that the 16-bit firmware links with, but has then
    // no room left to run.
    example["pages/pages.ref"] += "big.htm big.htm 0 0 big_htm.c big_htm\n";
    example["pages/big.htm"] = std::string(57000, 'b');
  }
  WriteTree(Path("src"), example);
  WriteTree(Path("dos"), {});
  const std::vector<PageBytes> pages = ListedPageBytes(example);
  size_t image = 41, arrays = 0;
  for (const PageBytes& page : pages) {
    image += 32 + page.bytes.size() + 1;
    arrays += page.bytes.size() + 1;
  }
  const bool data = budget.budget[0] == 'D';
  const size_t taken = data ? arrays : image;
  const size_t limit = budget.over_by_one ? taken - 1 : 56990;
  const std::string line =
      std::string("hp_merge: over the ") + (data ? "data" : "image") + " budget of " +
      std::to_string(limit) +
      " bytes: " + (data ? "the compiled-in arrays take " : "the image takes ") +
      std::to_string(taken) + ", " + std::to_string(taken - limit) + " over; the largest:";
  const std::string web = budget.generator == NULL ? "dos/web/" : "build/web/";
  for (const char* attempt : {"fails", "fails again"}) {
    SCOPED_TRACE(attempt);
    const RunResult build = BuildWithin(budget.over_by_one ? std::to_string(limit) : "");
    EXPECT_NE(build.exit_status, 0) << build.output;
    EXPECT_NE(build.output.find(line), std::string::npos) << line << "\n" << build.output;
    EXPECT_EQ(build.output.find("ld86"), std::string::npos) << build.output;
    EXPECT_FALSE(PathExists(Path(web + "hp_file.h")));
    EXPECT_FALSE(PathExists(Path(web + "hp_merge")));
  }
  if (budget.generator != NULL) {
    // The page shows what takes the image, over budget too.
    const std::string page = Read("build/web/web.size.html");
    EXPECT_NE(page.find("<svg id=\"treemap\""), std::string::npos) << page;
  }
  // At the budget it builds; the recipe's own, once the page is gone.
  SCOPED_TRACE("within the budget");
  if (!budget.over_by_one)
    WriteTree(Path("src"), {{"pages/pages.ref", ReadTree(kExampleDir).at("pages/pages.ref")}});
  const RunResult build = BuildWithin(budget.over_by_one ? std::to_string(taken) : "");
  ASSERT_EQ(build.exit_status, 0) << build.output;
  if (budget.generator == NULL) {
    EXPECT_EQ(DosReport(), ExpectedReport(ListedPageBytes(ReadTree(Path("src")))));
  } else {
    ExpectPages(pages);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, BudgetBuild,
    ::testing::Values(
        BudgetBuildCase{{"ImageBudgetWithNinja"}, "Ninja", "IMAGE_BUDGET", true},
        BudgetBuildCase{{"DataBudgetWithUnixMakefiles"}, "Unix Makefiles", "DATA_BUDGET", true},
        BudgetBuildCase{{"ImageBudgetOfTheMakeRecipe"}, NULL, "IMAGE_BUDGET", true},
        BudgetBuildCase{{"TheMakeRecipesOwnDataBudgetForBcc"}, NULL, "DATA_BUDGET", false}),
    CaseTitle<BudgetBuildCase>);

}  // namespace
