// pageimg stage -o OUT [--prefix P] [--short-names] [--exclude GLOB]...
// [--image-only-files GLOB]... [--keep GLOB]... [--minify] [--compress]
// [--best] [--iterations N] [--hidden] [-v] DIR: everything tool needs, made
// from a site's tree in OUT: the pages as the firmware serves them (renamed,
// minified and compressed as asked), the list pages.ref for tool run in OUT,
// judged by tool's run plan first, and names.json, each renamed path's page
// name.  DIR is only read; OUT is changed whole or not at all.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "http/record_fields.h"
#include "http/run_lock.h"
#include "io/depfile_word.h"
#include "io/path.h"
#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/json_output.h"
#include "pageimg/command/output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/command/status_line.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/site/list_verdicts.h"
#include "pageimg/site/minify_page.h"
#include "pageimg/site/path_names.h"
#include "pageimg/site/record_names.h"
#include "pageimg/site/site_deps.h"
#include "pageimg/site/site_globs.h"
#include "pageimg/site/site_tree.h"
#include "pageimg/site/stage_links.h"
#include "pageimg/site/stage_names.h"
#include "pageimg/site/stage_output.h"
#include "pageimg/site/stage_pages.h"

namespace fs = std::filesystem;

namespace {

// Why this build lacks what needs the link finders (and their rewriter) and
// the gzip copies, "" where it has them: the Windows build, which has
// neither.
#ifdef PAGEIMG_LINKS
const char kNoRewriter[] = "";
const char kNoLinkFinders[] = "";
#else
const char kNoRewriter[] =
    "it renames, and the Windows build has no rewriter to follow the references (gumbo has no "
    "MinGW-w64 package)";
const char kNoLinkFinders[] =
    "the Windows build has no link finders (gumbo has no MinGW-w64 package)";
#endif
#ifdef PAGEIMG_GZIP
const char kNoGzipMaker[] = "";
#else
const char kNoGzipMaker[] =
    "the Windows build has no gzip maker (libdeflate and Zopfli have no MinGW-w64 package)";
#endif

struct StageOptions {
  std::string dir;
  std::string out;
  std::string prefix;
  bool short_names = false;
  std::vector<std::string> exclude;
  std::vector<std::string> image_only_files;
  std::vector<std::string> keep;
  bool minify = false;
  std::vector<std::string> minify_exclude;
  std::string minifier = kMinifyProgram;
  bool compress = false;
  bool best = false;
  int iterations = kDefaultZopfliIterations;
  bool hidden = false;
  bool verbose = false;
  bool build_keywords = false;
  bool links = false;
  std::vector<std::string> allow;  // globs of names the firmware serves itself, with --links
  std::string deps;                // the dependency file to write, or ""
  std::string deps_target;         // its target; OUT/pages.ref when ""
};

// A line of the report about one file of the site, in the byte order of the
// paths.
struct Note {
  std::string path;  // below DIR; "" for the run as a whole
  std::string text;  // the whole line
};

struct Run {
  const StageOptions* options;
  StageNaming naming;
  SiteTree tree;
  std::vector<StagedPage> pages;
  PageStaging staging;
  StagedPages staged;  // by page, the file it gives OUT
  std::vector<Note> notes;
  unsigned long errors = 0;
  unsigned long unnamed_renames = 0;
  unsigned long left_out[kExcluded + 1] = {};
  std::string links_summary;  // the link check's, with --links
};

std::string SitePath(const Run& run, const std::string& path) {
  return PrintableText(JoinPath(run.options->dir, path));
}

void NoteError(Run* run, const std::string& path, const std::string& text) {
  run->notes.push_back({path, SitePath(*run, path) + ": " + PrintableText(text)});
  ++run->errors;
}

void NoteRunError(Run* run, const std::string& text) {
  run->notes.push_back({"", text});
  ++run->errors;
}

// Refuses, with a usage message saying why, an option given that this build
// lacks (lacking: why, "" where it has it).
bool InThisBuild(bool given, const char* option, const char* lacking) {
  if (!given || lacking[0] == '\0')
    return true;
  fprintf(stderr, "pageimg stage: %s: not part of this build: %s\n", option, lacking);
  return false;
}

// An option's help, with why this build lacks it (lacking: "" where it has
// it).
std::string HelpInThisBuild(const std::string& help, const char* lacking) {
  return lacking[0] == '\0' ? help : help + " (not part of this build: " + lacking + ")";
}

// Reads each glob of texts into globs; returns false after a usage message
// naming option when one is no glob.
bool ReadGlobs(const std::vector<std::string>& texts, const char* option,
               std::vector<SiteGlob>* globs) {
  for (const std::string& text : texts) {
    SiteGlob glob;
    const std::string why = ReadSiteGlob(text, &glob);
    if (!why.empty()) {
      fprintf(stderr, "pageimg stage: %s '%s': %s\n", option, PrintableText(text).c_str(),
              why.c_str());
      return false;
    }
    globs->push_back(glob);
  }
  return true;
}

// The path of dir with its links followed; a directory not made yet is
// taken where it would be.
fs::path RealPath(const std::string& dir) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(fs::absolute(dir, error), error);
  return real;
}

bool IsInside(const fs::path& inner, const fs::path& outer) {
  const fs::path relative = inner.lexically_relative(outer);
  return !relative.empty() && *relative.begin() != "..";
}

// Refuses, with a usage message, an OUT that is DIR, lies inside it or holds
// it: the next run would take what stage wrote as pages, or stage would
// write into the pages.
bool PlacesApart(const StageOptions& options) {
  const fs::path dir = RealPath(options.dir);
  const fs::path out = RealPath(options.out);
  const char* why = NULL;
  if (IsInside(out, dir)) {
    why = "lies inside DIR";
  } else if (IsInside(dir, out)) {
    why = "holds DIR";
  }
  if (why != NULL) {
    fprintf(stderr, "pageimg stage: OUT %s %s %s: what stage writes would be the site's pages\n",
            PrintableText(options.out).c_str(), why, PrintableText(options.dir).c_str());
    return false;
  }
  if (!options.deps.empty() && IsInside(RealPath(options.deps), dir)) {
    fprintf(stderr, "pageimg stage: --deps %s lies inside DIR %s, which stage only reads\n",
            PrintableText(options.deps).c_str(), PrintableText(options.dir).c_str());
    return false;
  }
  return true;
}

// Sorts out the walk: problems are errors, pages named, what is left out
// counted and, with -v, named.
void SortOutTree(Run* run) {
  for (const SiteProblem& problem : run->tree.problems)
    NoteError(run, problem.path, problem.message);
  for (const SiteFile& file : run->tree.files) {
    if (file.kind == kSitePage)
      continue;
    ++run->left_out[file.kind];
    if (run->options->verbose) {
      run->notes.push_back({file.path, "left out: " + SitePath(*run, file.path) + " (" +
                                           LeftOutReason(file.kind) + ")"});
    }
  }
  std::vector<StageProblem> problems;
  run->pages = NameStagedPages(run->tree, run->naming, &problems);
  for (const StageProblem& problem : problems)
    NoteError(run, problem.path, problem.text);
  for (const StagedPage& page : run->pages) {
    if (page.renamed)
      run->staging.renames.page_names[page.path] = page.page_name;
  }
  run->staging.renames.prefix = run->options->prefix;
}

// Takes what staging the pages said into the report.
void NoteStaging(Run* run) {
  if (!run->staged.no_modules.empty()) {
    run->notes.push_back({"", "stage: JavaScript references are not rewritten: " +
                                  PrintableText(run->staged.no_modules)});
  }
  for (const PageNote& note : run->staged.notes) {
    run->notes.push_back(
        {note.path, std::string(note.check != NULL ? note.check : "") +
                        (note.check != NULL ? ": " : "") + SitePath(*run, note.path) + note.place +
                        ": " + (note.error ? "" : "warning: ") + PrintableText(note.text)});
    run->errors += note.error ? 1 : 0;
  }
}

// Counts the renamed files that no reference of a rewritten page names,
// which code building URLs at run time may still ask for by their old
// names, and with -v names them and every renamed file.
void NoteUnnamedRenames(Run* run) {
  for (const StagedPage& page : run->pages) {
    if (!page.renamed)
      continue;
    const bool unnamed = run->staged.named.count(page.path) == 0;
    run->unnamed_renames += unnamed ? 1 : 0;
    if (!run->options->verbose)
      continue;
    run->notes.push_back({page.walked.path, "renamed: " + SitePath(*run, page.walked.path) +
                                                " as " + PrintableText(page.page_name)});
    if (unnamed) {
      run->notes.push_back({page.walked.path, "renamed, and no page was found naming it: " +
                                                  SitePath(*run, page.walked.path)});
    }
  }
}

std::string ListText(const Run& run) {
  std::string text;
  for (size_t i = 0; i < run.pages.size(); ++i) {
    const StagedPage& page = run.pages[i];
    const RecordNames names = RecordNamesOf(page.out_path);
    const StagedPageBytes& staged = run.staged.pages[i];
    text += page.page_name + " " + staged.file.path + (staged.compressed ? " 1 1 " : " 0 0 ");
    if (page.image_only) {
      text += std::string(kImageOnlyWord) + " " + kImageOnlyWord + "\n";
    } else {
      text += names.c_file + " " + names.array + "\n";
    }
  }
  return text;
}

// names.json: one member a line, each name in UTF-8 as pageimg's JSON output
// writes it, so that a name that is no UTF-8 still comes back byte for byte.
std::string NamesText(const Run& run) {
  std::string text = "{";
  const char* separator = "\n  ";
  for (const StagedPage& page : run.pages) {
    if (!page.renamed)
      continue;
    text += separator + JsonString(Utf8OfName(page.path)) + ": " +
            JsonString(Utf8OfName(page.page_name));
    separator = ",\n  ";
  }
  return text + (text.size() > 1 ? "\n}\n" : "}\n");
}

void PrintReport(Run* run, const OutChanges* changes) {
  std::stable_sort(run->notes.begin(), run->notes.end(),
                   [](const Note& a, const Note& b) { return a.path < b.path; });
  for (const Note& note : run->notes)
    printf("%s\n", note.text.c_str());
  if (!run->links_summary.empty())
    printf("%s\n", run->links_summary.c_str());
  unsigned long renamed = 0;
  unsigned long image_only = 0;
  for (const StagedPage& page : run->pages) {
    renamed += page.renamed ? 1 : 0;
    image_only += page.image_only ? 1 : 0;
  }
  unsigned long taken = 0;
  for (const StagedPageBytes& page : run->staged.pages)
    taken += page.taken ? 1 : 0;
  unsigned long pages = 0;
  for (const SiteFile& file : run->tree.files)
    pages += file.kind == kSitePage ? 1 : 0;
  std::string summary = "stage: " + Counted(pages, "page", "pages") + ", " +
                        std::to_string(renamed) + " renamed, " + std::to_string(image_only) +
                        " of the image only";
  // What the edit loop saves: the pages minified or compressed before, taken
  // as they were staged.
  if (taken > 0)
    summary += ", " + std::to_string(taken) + " taken as staged before";
  if (changes != NULL) {
    const unsigned long files = static_cast<unsigned long>(changes->files.size());
    summary += "; in OUT " + std::to_string(changes->written) + " written, " +
               std::to_string(files - changes->written) + " unchanged, " +
               std::to_string(changes->removed) + " removed";
  }
  summary += "; left out: " + std::to_string(run->left_out[kExcluded]) + " excluded, " +
             LeftOutCounts(run->left_out);
  if (run->unnamed_renames > 0)
    summary += "; " + Counted(run->unnamed_renames, "renamed file", "renamed files") +
               " no page was found naming";
  // A run that wrote OUT and then failed, on a removal or the dependency
  // file, says what it wrote above, not that it wrote nothing.
  if (run->errors > 0)
    summary += "; " + Counted(run->errors, "error", "errors") +
               (changes == NULL ? ", nothing written" : "");
  printf("%s\n", summary.c_str());
}

// Asks tool's run plan, in OUT where tool runs, for its verdict on the list:
// each refusal an error about its page's file.
void JudgeTheList(Run* run, const std::string& list) {
  const ListVerdicts verdicts = JudgeList(list, ".", kStageListName);
  for (const std::string& problem : {verdicts.unjudged, verdicts.own_file_is_input}) {
    if (!problem.empty())
      NoteRunError(run, PrintableText(run->options->out) + ": " + PrintableText(problem));
  }
  for (const RecordRefused& refused : verdicts.refused)
    NoteError(run, run->pages[refused.record].walked.path, refused.text);
}

// Names each problem in OUT by OUT as given.
void NoteOutProblem(Run* run, const std::string& problem) {
  NoteRunError(run, PrintableText(JoinPath(run->options->out, problem)));
}

// Writes the staged pages and the lists into OUT, the working directory, as
// one change: the pages first, then, once tool's run plan has judged the
// list over them, the lists.  Returns false on errors: OUT as it was, unless
// *placed says the new files stayed, the last run's not all removed.
bool WriteOut(Run* run, OutChanges* changes, bool* placed) {
  const std::string list = ListText(*run);
  std::vector<OutFile> files;
  for (StagedPageBytes& staged : run->staged.pages)
    files.push_back(std::move(staged.file));
  const size_t page_count = files.size();
  files.push_back({kStageListName, list, ""});
  files.push_back({kStageNamesName, NamesText(*run), ""});
  const std::string unreadable = ReadStageRecord(changes);
  if (!unreadable.empty()) {
    NoteOutProblem(run, unreadable);
    return false;
  }
  changes->made_from = run->staged.made_from;
  for (const std::string& problem : LookAtOut(files, changes))
    NoteOutProblem(run, problem);
  if (run->errors > 0)
    return false;
  const char* record_name[] = {kStageRecordName};
  RemoveLeftoverReplacements(record_name, 1, NULL, NULL);
  std::vector<const char*> paths;
  for (const OutFile& file : files)
    paths.push_back(file.path.c_str());
  RemoveLeftoverReplacements(paths.data(), paths.size(), NULL, NULL);
  std::string why = PlaceFiles(changes, 0, page_count);
  if (why.empty()) {
    JudgeTheList(run, list);
    if (run->errors == 0)
      why = PlaceFiles(changes, page_count, files.size());
  }
  if (!why.empty())
    NoteOutProblem(run, why);
  if (run->errors > 0) {
    RollBack(changes);
    return false;
  }
  *placed = true;
  why = FinishChanges(changes);
  if (!why.empty())
    NoteOutProblem(run, why);
  return run->errors == 0;
}

// Makes OUT when it is missing, enters it and takes its run lock.  Returns
// false after noting why not; *made says whether this run made it.
bool EnterOut(Run* run, bool* made) {
  const std::string& out = run->options->out;
  struct stat info;
  *made = false;
  if (stat(out.c_str(), &info) != 0) {
    if (errno != ENOENT || !MakeDirectory(out)) {
      NoteRunError(run, PrintableText(out) + ": cannot be made: " + strerror(errno));
      return false;
    }
    *made = true;
  }
  if (chdir(out.c_str()) != 0) {
    NoteRunError(run, PrintableText(out) + ": cannot be entered: " + strerror(errno));
    return false;
  }
  if (!LockWorkingDirectory()) {
    ++run->errors;
    return false;
  }
  return true;
}

// Writes text as the dependency file, by its name and only when it does not
// hold text already.  Returns false after noting why not.
bool WriteDeps(Run* run, const std::string& text) {
  const std::string& deps = run->options->deps;
  uint64_t length = 0;
  FILE* stream = OpenRegularFile(deps.c_str(), false, &length);
  if (stream != NULL) {
    std::string held(length == text.size() ? text.size() : 0, '\0');
    const bool same = length == text.size() &&
                      fread(&held[0], 1, held.size(), stream) == held.size() && held == text;
    fclose(stream);
    if (same)
      return true;
  }
  if (WriteWholeReplacementOfName(deps.c_str(), text.data(), text.size()))
    return true;
  NoteRunError(run, PrintableText(deps) + ": cannot be written: " + LastErrorText());
  return false;
}

int RunStage(const StageOptions& options) {
  Run run;
  run.options = &options;
  run.naming.prefix = options.prefix;
  run.naming.short_names = options.short_names;
  run.naming.build_keywords = options.build_keywords;
  if (!InThisBuild(options.short_names, "--short-names", kNoRewriter) ||
      !InThisBuild(options.compress, options.best ? "--compress and --best" : "--compress",
                   kNoGzipMaker) ||
      !InThisBuild(options.links, "--links", kNoLinkFinders))
    return kExitUsage;
  SiteTreeOptions walk_options;
  walk_options.hidden = options.hidden;
  walk_options.copies_are_pages = true;
  if (!ReadGlobs(options.exclude, "--exclude", &walk_options.exclude) ||
      !ReadGlobs(options.image_only_files, "--image-only-files", &run.naming.image_only) ||
      !ReadGlobs(options.keep, "--keep", &run.naming.keep) ||
      !ReadGlobs(options.minify_exclude, "--minify-exclude", &run.staging.minify_exclude))
    return kExitUsage;
  struct stat info;
  const int dir_status = CheckInputDirectory(options.dir);
  if (dir_status != kExitClean)
    return dir_status;
  if (stat(options.out.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    fprintf(stderr, "pageimg stage: OUT %s is no directory\n", PrintableText(options.out).c_str());
    return kExitUsage;
  }
  if (!PlacesApart(options))
    return kExitUsage;
  const std::string target =
      options.deps_target.empty() ? JoinPath(options.out, kStageListName) : options.deps_target;
  if (!options.deps.empty() && !DepfileRefusal(target).empty()) {
    fprintf(stderr, "pageimg stage: the dependency file's target %s: %s\n",
            PrintableText(target).c_str(), DepfileRefusal(target).c_str());
    return kExitUsage;
  }

  run.tree = WalkSiteTree(options.dir, walk_options);
  SortOutTree(&run);
  std::string deps;
  if (!options.deps.empty()) {
    std::vector<DepsRefusal> refused;
    deps = SiteDepsText(target, options.dir, run.tree, &refused);
    for (const DepsRefusal& refusal : refused)
      NoteError(&run, refusal.path, "cannot be named in the dependency file: " + refusal.why);
  }
  run.staging.dir = options.dir;
  run.staging.out = options.out;
  run.staging.minify = options.minify;
  run.staging.minifier = options.minifier;
  run.staging.compress = options.compress;
  run.staging.level = CopyLevel{options.best, kGzipSmallestLevel, options.iterations};
  run.staging.image_only_hint = OptionHint(run.naming, "--image-only-files");
  StatusLine status;
  StartStatusLine("stage", static_cast<unsigned long>(run.pages.size()), &status);
  StagePages(run.staging, run.pages, &run.staged, &status);
  EndStatusLine(&status);
#ifdef PAGEIMG_LINKS
  if (options.links) {
    LinkOptions link_options;
    link_options.prefix = options.prefix;
    link_options.allow = options.allow;
    run.links_summary = CheckStagedLinks(options.dir, run.pages, link_options, &run.staged.notes);
  }
#endif
  NoteStaging(&run);
  NoteUnnamedRenames(&run);
  if (run.errors > 0) {
    PrintReport(&run, NULL);
    return kExitProblems;
  }

  std::error_code error;
  const fs::path here = fs::current_path(error);
  bool made_out = false;
  OutChanges changes;
  const bool entered = EnterOut(&run, &made_out);
  bool placed = false;
  const bool written = entered && WriteOut(&run, &changes, &placed);
  UnlockWorkingDirectory();
  fs::current_path(here, error);
  if (made_out && !placed)
    RemoveEmptyDirectory(options.out);
  const bool deps_written = !written || options.deps.empty() || WriteDeps(&run, deps);
  PrintReport(&run, placed ? &changes : NULL);
  return written && deps_written ? kExitClean : kExitProblems;
}

}  // namespace

void SetUpStageCommand(CLI::App* subcommand, CommandOptions* given) {
  StageOptions& options = given->emplace<StageOptions>();
  subcommand->add_option("DIR", options.dir, "The site's directory, whose tree is staged")
      ->required();
  subcommand
      ->add_option("-o", options.out,
                   "The directory to stage into, made when missing; never DIR, inside it or "
                   "holding it")
      ->type_name("OUT")
      ->required();
  subcommand
      ->add_option("--prefix", options.prefix,
                   "Put P before every page name (--prefix / for a firmware that looks up "
                   "/css/site.css)")
      ->type_name("P");
  subcommand->add_flag("--short-names", options.short_names,
                       HelpInThisBuild("Give a path whose page name does not fit the image's 19 "
                                       "characters a short name made from its hash (P, '!', "
                                       "the hash, its extension)",
                                       kNoRewriter));
  subcommand
      ->add_option("--exclude", options.exclude,
                   "Leave out the files and directories a gitignore-style glob matches (** "
                   "included), by their path below DIR; repeatable")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  subcommand
      ->add_option("--image-only-files", options.image_only_files,
                   "Make the pages a glob matches pages of the image only (- -), of any size; "
                   "'**' for every page; repeatable")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  subcommand
      ->add_option("--keep", options.keep,
                   "Keep the page names of the paths a glob matches, which code building URLs "
                   "at run time asks for; one that does not fit is an error; repeatable")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  CLI::Option* minify = subcommand->add_flag(
      "--minify", options.minify,
      "Minify the text pages (html, htm, css, js, svg, json, xml; not *.min.*) with Debian's "
#ifdef PAGEIMG_GZIP
      "minify, each taken where its gzip copy is smaller so"
#else
      "minify, each taken where it is smaller than the file it would replace (the page, or the "
      "site's copy beside it, which then goes)"
#endif
  );
  subcommand
      ->add_option("--minify-exclude", options.minify_exclude,
                   "Leave the pages a glob matches as they are with --minify; repeatable")
      ->type_name("GLOB")
      ->allow_extra_args(false)
      ->needs(minify);
  subcommand
      ->add_option("--minifier", options.minifier,
#ifdef _WIN32
                   "The minify program, found on PATH unless it holds a '/', '\\' or ':', "
                   "with .exe where its name has no extension")
#else
                   "The minify program, found on PATH unless it holds a '/'")
#endif
      ->type_name("PROGRAM")
      ->capture_default_str()
      ->needs(minify);
  CLI::Option* compress =
      subcommand->add_flag("--compress", options.compress,
                           HelpInThisBuild("Make every page's gzip copy, as pageimg compress "
                                           "makes it, and stage it where it is smaller than the "
                                           "page",
                                           kNoGzipMaker));
  CLI::Option* best =
      subcommand
          ->add_flag("--best", options.best,
                     HelpInThisBuild("Make the copies as pageimg compress --best does: Zopfli "
                                     "and level 12, the smaller kept; slow",
                                     kNoGzipMaker))
          ->needs(compress);
  subcommand->add_option("--iterations", options.iterations, "Zopfli's iterations with --best")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str()
      ->needs(best);
  subcommand->add_flag("--hidden", options.hidden,
                       "Take hidden files and directories (a name beginning with \".\") too");
  subcommand->add_flag("-v", options.verbose,
                       "Name every file left out and every file renamed, and why");
  CLI::Option* deps =
      subcommand
          ->add_option("--deps", options.deps,
                       "Write FILE, a dependency file for Make and Ninja: its target depends on "
                       "every directory and every page and copy of DIR's tree")
          ->type_name("FILE");
  subcommand
      ->add_option("--deps-target", options.deps_target,
                   "The target the dependency file names (OUT/pages.ref by default)")
      ->type_name("TARGET")
      ->needs(deps);
  CLI::Option* links = subcommand->add_flag(
      "--links", options.links,
      HelpInThisBuild("Check that every link of the site's pages, as their files are written, "
                      "names a file staged (by its path, after P), as verify --links checks an "
                      "image's; each line of the check begins with LINKS:",
                      kNoLinkFinders));
  subcommand
      ->add_option("--allow", options.allow,
                   "With --links, leave a name the glob matches unchecked (fnmatch, '*' "
                   "matching '/' too): what the firmware serves itself; repeatable")
      ->type_name("GLOB")
      ->allow_extra_args(false)
      ->needs(links);
  subcommand->add_flag("--build-keywords", options.build_keywords,
                       "Name the build's keywords in hints (SHORT_NAMES, KEEP, "
                       "IMAGE_ONLY_FILES), not the flags: for the CMake and Make builds");
  subcommand->footer(
      "OUT gets the pages as the firmware serves them, OUT/pages.ref, the list tool takes\n"
      "when run in OUT (asked of tool's run plan first), and OUT/names.json, each renamed\n"
      "path's page name ({} when none is).  A page goes to OUT under its path, or under\n"
      "its short name at OUT's top; it is its gzip copy X.gz (flags 1 1) where that is\n"
      "smaller: made with --compress, or the site's own copy beside it (a lone X.gz is\n"
      "page X's, as it is), made again where minify changed the page.  C file and array\n"
      "names come from the page's path in OUT, as pageimg ref makes them.\n"
      "Left out, counted on the summary line and named with -v: what --exclude matches,\n"
      "and what pageimg ref leaves out.  Errors, each naming the site's file: a page name\n"
      "over 19 characters without --short-names or kept by --keep, a kept path beginning\n"
      "with '!' with --short-names, a prefix and an extension that leave a short name's\n"
      "hash fewer than 8 characters, two paths with one short name, a name holding white\n"
      "space or a Ctrl-Z, a file that cannot be read, a link that leaves DIR, loops or\n"
      "ends at nothing, a page minify fails on, a compiled page over 65,535 bytes, and\n"
      "every refusal of tool's run plan.\n"
      "DIR is only read.  In OUT, stage writes only what its record there\n"
      "(.pageimg-stage.json) says it wrote, and files that do not exist; each output is\n"
      "written only when its bytes change, so a rerun over an unchanged site writes\n"
      "nothing; what it wrote before and no longer writes is removed; a link at an\n"
      "output's name is replaced, never written through.  After an error OUT is as it was.\n"
      "The record keeps what each page minified or compressed was staged from, so that a\n"
      "rerun minifies and compresses only the pages that changed.  On a terminal,\n"
      "standard error shows how far the run is, on one line.\n"
#ifndef PAGEIMG_LINKS
      "This Windows build renames nothing, makes no gzip copy and checks no link: it has\n"
      "neither the link finders, with the rewriter that follows renamed files, nor a gzip\n"
      "maker, and --short-names, --compress, --best and --links are usage errors.  A page\n"
      "keeps its place, and no reference changes.\n"
#endif
      "Exit status: 0 staged, 1 errors, 2 usage error, DIR is no directory, or OUT is\n"
      "DIR, inside it or holding it.");
}

int RunStageCommand(const CommandOptions& options) {
  return RunStage(std::any_cast<const StageOptions&>(options));
}
