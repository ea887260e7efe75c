// pageimg ref [-o LIST] [--prefix P] [--gzip] [--image-only] [--hidden] [-v]
// DIR: the reference list of every file of DIR's tree, for tool run in LIST's
// directory.  Each record is made from the file alone and the whole list is
// asked of tool's own run plan before it is written, so that the list ref
// writes is one tool accepts.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "http/record_fields.h"
#include "http/run_plan.h"
#include "io/file_identity.h"
#include "io/path.h"
#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/page_bytes/gzip_header.h"
#include "pageimg/site/list_verdicts.h"
#include "pageimg/site/page_names.h"
#include "pageimg/site/path_names.h"
#include "pageimg/site/record_names.h"
#include "pageimg/site/site_tree.h"

namespace fs = std::filesystem;

namespace {

struct RefOptions {
  std::string dir;
  std::string list;  // -o; empty or "-": standard output
  std::string prefix;
  bool gzip = false;
  bool image_only = false;
  bool hidden = false;
  bool verbose = false;
};

const size_t kCopySuffixLength = strlen(kCopySuffix);

// A line for standard error about one file, in the byte order of the paths.
struct Note {
  std::string path;  // below DIR; empty for the run as a whole
  std::string text;  // the whole line
};

struct Record {
  std::string file;    // below DIR, as walked: the page, or its lone copy
  std::string path;    // the page's path below DIR, which its names are made from
  std::string page;    // the page name: the prefix, then path
  std::string source;  // as tool, run in the list's directory, opens it
  bool compressed;     // flags 1 1
};

bool WritesToStandardOutput(const RefOptions& options) {
  return options.list.empty() || options.list == "-";
}

// The directory tool runs in: the list's, or the working directory.
std::string ListDirectory(const RefOptions& options) {
  if (WritesToStandardOutput(options))
    return ".";
  std::string dir;
  std::string last;
  SplitPath(options.list.c_str(), &dir, &last);
  return dir;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  FileIdentity first;
  FileIdentity second;
  return IdentifyFile(a.c_str(), &first) && IdentifyFile(b.c_str(), &second) &&
         SameFile(first, second);
}

// True when *name, path as the programs name it ('/'-joined), is one by
// which tool, run in list_dir, reaches dir.
bool ReachesDirectory(const fs::path& path, const std::string& list_dir, const std::string& dir,
                      std::string* name) {
  return GenericNameOfPath(path, name) && !name->empty() &&
         SameDirectory(JoinPath(list_dir, *name), dir);
}

// Sets *path to the path by which tool, run in list_dir, reaches dir: dir
// seen from there lexically, when that path from there is dir, else the same
// from both directories' real paths (a link on the way makes ".." lead
// elsewhere), else dir's whole real path (on another drive).  Returns false
// when the ANSI code page cannot hold that whole path, each character it
// lacks a '?' in *path: then none reaches dir.
bool PathFromListDirectory(const std::string& dir, const std::string& list_dir, std::string* path) {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  const fs::path lexical =
      (here / PathOfName(dir))
          .lexically_normal()
          .lexically_relative((here / PathOfName(list_dir)).lexically_normal());
  if (ReachesDirectory(lexical, list_dir, dir, path))
    return true;
  const fs::path real_dir = fs::canonical(PathOfName(dir), error);
  const fs::path real = real_dir.lexically_relative(fs::canonical(PathOfName(list_dir), error));
  if (ReachesDirectory(real, list_dir, dir, path))
    return true;
  return GenericNameOfPath(real_dir, path);
}

uint64_t SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// The file at path of the walk's files, when it is a copy beside its page;
// else NULL.
const SiteFile* CopyBeside(const std::vector<SiteFile>& files, const std::string& path) {
  const auto at = std::lower_bound(
      files.begin(), files.end(), path,
      [](const SiteFile& file, const std::string& wanted) { return file.path < wanted; });
  return at != files.end() && at->path == path && at->kind == kCopyBesideItsPage ? &*at : NULL;
}

struct Run {
  const RefOptions* options;
  std::string source_dir;  // DIR as tool, run in the list's directory, reaches it
  SiteTree tree;
  std::vector<Record> records;
  std::vector<Note> notes;
  unsigned long errors;
  unsigned long left_out[kExcluded + 1];
};

void NoteError(Run* run, const std::string& path, const std::string& text) {
  run->notes.push_back({path, PrintableText(JoinPath(run->options->dir, path)) + ": " + text});
  ++run->errors;
}

// Sets *size to the length of the walked file that tool reads, and, when
// take_as_copy, checks that it is a gzip stream, as the page's copy that it
// is taken for must be.  Returns false after an error naming the file.
bool MeasureSource(Run* run, const SiteFile& file, bool take_as_copy, const std::string& page,
                   uint64_t* size) {
  std::string problem;
  FILE* stream = OpenSiteFile(run->options->dir, file, size, &problem);
  if (stream == NULL) {
    NoteError(run, file.path, problem);
    return false;
  }
  unsigned char head[kGzipHeaderSize + kGzipTrailerSize];
  const bool gzip = !take_as_copy || BeginsAsGzip(head, fread(head, 1, sizeof head, stream));
  fclose(stream);
  if (!gzip)
    NoteError(run, file.path, NotGzipCopyText(PrintableText(page)));
  return gzip;
}

// The record of the page whose file is file, or an error about it.
void AddPage(Run* run, const SiteFile& file) {
  const RefOptions& options = *run->options;
  // A lone X.gz is page X's copy.
  const bool lone_copy = EndsWithSuffix(file.path, kCopySuffix);
  const std::string path =
      lone_copy ? file.path.substr(0, file.path.size() - kCopySuffixLength) : file.path;
  const std::string copy = path + kCopySuffix;
  const SiteFile* copy_file = lone_copy ? &file : CopyBeside(run->tree.files, copy);
  // The copy, unless it is not smaller than its page; with --gzip the build
  // makes it, and lists the page instead where it does not shrink.
  const bool compressed = lone_copy || options.gzip ||
                          (copy_file != NULL && SizeOf(JoinPath(options.dir, copy)) <
                                                    SizeOf(JoinPath(options.dir, path)));
  Record record = {file.path, path, options.prefix + path,
                   JoinPath(run->source_dir, compressed ? copy : path), compressed};
  const char* problem = ListWordProblem(record.page);
  if (problem == NULL)
    problem = ListWordProblem(record.source);
  if (problem != NULL) {
    NoteError(run, file.path, std::string("the name holds ") + problem);
    return;
  }
  if (record.page.size() > kPageNameLongest) {
    NoteError(run, file.path, PageNameTooLongText(record.page.size()));
    return;
  }
  if (record.source.size() > kSourceNameLongest) {
    NoteError(run, file.path,
              "source " + PrintableText(record.source) + " is " +
                  std::to_string(record.source.size()) + " characters; a record's source holds " +
                  std::to_string(kSourceNameLongest));
    return;
  }
  // What tool reads; with --gzip, before the build makes the copy, what the
  // copy is made from, whose size tells nothing of the copy's.  A copy the
  // build does not make is taken as it is, and must be a gzip stream.
  const bool reads_copy = compressed && copy_file != NULL;
  const bool reads_now = reads_copy || !options.gzip;
  uint64_t size = 0;
  if (!MeasureSource(run, reads_copy ? *copy_file : file,
                     reads_copy && (lone_copy || !options.gzip), path, &size))
    return;
  char refusal[kRefusalTextSize];
  if (!options.image_only && reads_now &&
      FarArrayRefusal(record.page.c_str(), record.source.c_str(), size, refusal)) {
    NoteError(run, file.path, std::string(refusal) + " (--image-only lists pages of any size)");
    return;
  }
  run->records.push_back(record);
}

// Sorts out every file of the tree: a page gets its record, the rest is
// counted and, with -v, named.
void SortOutTree(Run* run) {
  for (const SiteProblem& problem : run->tree.problems)
    NoteError(run, problem.path, problem.message);
  // The caller's list, named as the caller gave it.
  if (!run->tree.list_problem.empty()) {
    run->notes.push_back({"", PrintableText(run->options->list) + ": " + run->tree.list_problem});
    ++run->errors;
  }
  for (const SiteFile& file : run->tree.files) {
    if (file.kind == kSitePage) {
      AddPage(run, file);
      continue;
    }
    ++run->left_out[file.kind];
    if (run->options->verbose) {
      run->notes.push_back(
          {file.path, "left out: " + PrintableText(JoinPath(run->options->dir, file.path)) + " (" +
                          LeftOutReason(file.kind) + ")"});
    }
  }
}

std::string ListText(const Run& run) {
  std::string text;
  for (const Record& record : run.records) {
    const RecordNames names = RecordNamesOf(record.path);
    text += record.page + " " + record.source + (record.compressed ? " 1 1 " : " 0 0 ");
    if (run.options->image_only) {
      text += std::string(kImageOnlyWord) + " " + kImageOnlyWord + "\n";
    } else {
      text += names.c_file + " " + names.array + "\n";
    }
  }
  return text;
}

// Keeps no leftover of a killed run: no page is named like one.
bool KeepsNoLeftover(const char*, const void*) {
  return false;
}

// Asks tool's run plan, made in the directory tool runs in as tool makes it,
// for its verdict on text: each refusal is an error about its page's file,
// one about the run as a whole an error of the list.  Only when neither the
// plan nor anything before it found an error does the text go to standard
// output, or become the list, written whole.
void WriteList(Run* run, const std::string& text) {
  const RefOptions& options = *run->options;
  const ListVerdicts verdicts = JudgeList(text, ListDirectory(options), options.list);
  for (const std::string& problem : {verdicts.unjudged, verdicts.own_file_is_input}) {
    if (!problem.empty()) {
      run->notes.push_back({"", "pageimg: " + PrintableText(problem)});
      ++run->errors;
    }
  }
  for (const RecordRefused& refused : verdicts.refused)
    NoteError(run, run->records[refused.record].file, PrintableText(refused.text));
  if (run->errors > 0)
    return;
  if (WritesToStandardOutput(options)) {
    fwrite(text.data(), 1, text.size(), stdout);
    // Before the summary on standard error, where both go to one place.
    fflush(stdout);
    return;
  }
  const char* lists[] = {options.list.c_str()};
  RemoveLeftoverReplacements(lists, 1, KeepsNoLeftover, NULL);
  if (!WriteWholeReplacementOfName(options.list.c_str(), text.data(), text.size())) {
    run->notes.push_back(
        {"", PrintableText(options.list) + ": cannot be written: " + LastErrorText()});
    ++run->errors;
  }
}

void PrintNotes(Run* run, unsigned long pages) {
  std::stable_sort(run->notes.begin(), run->notes.end(),
                   [](const Note& a, const Note& b) { return a.path < b.path; });
  for (const Note& note : run->notes)
    fprintf(stderr, "%s\n", note.text.c_str());
  std::string summary =
      "ref: " + Counted(pages, "page", "pages") + "; left out: " + LeftOutCounts(run->left_out);
  if (run->errors > 0)
    summary += "; " + Counted(run->errors, "error", "errors") + ", no list written";
  fputs(summary.c_str(), stderr);
  fprintf(stderr, "\n");
}

// True when LIST names an entry of DIR's tree (its directory DIR or one
// below it, links followed) that is there and neither a directory nor a *.ref
// list: a file of the user's, which the list would replace.
bool ListReplacesAFileOfTheTree(const RefOptions& options) {
  PathKind kind = kPathMissing;
  FileIdentity identity;
  if (WritesToStandardOutput(options) || !LookAtName(options.list.c_str(), &kind, &identity) ||
      kind == kPathMissing || kind == kPathDirectory || EndsWithSuffix(options.list, kListSuffix))
    return false;
  std::error_code root_error;
  std::error_code list_error;
  const fs::path root = fs::canonical(PathOfName(options.dir), root_error);
  const fs::path list_dir =
      fs::canonical(fs::absolute(PathOfName(options.list), list_error).parent_path(), list_error);
  const fs::path below = list_dir.lexically_relative(root);
  return !root_error && !list_error && !below.empty() && *below.begin() != "..";
}

int RunRef(const RefOptions& options) {
  const int dir_status = CheckInputDirectory(options.dir);
  if (dir_status != kExitClean)
    return dir_status;
  if (ListReplacesAFileOfTheTree(options)) {
    fprintf(stderr,
            "pageimg: -o %s names a file of the tree of %s that is no *%s list; nothing "
            "written\n",
            PrintableText(options.list).c_str(), PrintableText(options.dir).c_str(), kListSuffix);
    return kExitUsage;
  }
  Run run;
  run.options = &options;
  run.errors = 0;
  memset(run.left_out, 0, sizeof run.left_out);
  // The walk goes on, so that one run names every error.
  if (!PathFromListDirectory(options.dir, ListDirectory(options), &run.source_dir)) {
    run.notes.push_back({"", PrintableText(run.source_dir) + ": " + kNameBeyondCodePageText});
    ++run.errors;
  }
  SiteTreeOptions walk_options;
  walk_options.hidden = options.hidden;
  walk_options.copies_are_pages = true;
  if (!WritesToStandardOutput(options))
    walk_options.list = options.list;
  run.tree = WalkSiteTree(options.dir, walk_options);
  unsigned long pages = 0;
  for (const SiteFile& file : run.tree.files)
    pages += file.kind == kSitePage ? 1 : 0;
  SortOutTree(&run);
  // The plan judges the records ref found sound even when others were not,
  // so that one run names every error.
  WriteList(&run, ListText(run));
  PrintNotes(&run, pages);
  return run.errors > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpRefCommand(CLI::App* subcommand, CommandOptions* given) {
  RefOptions& options = given->emplace<RefOptions>();
  subcommand->add_option("DIR", options.dir, "The directory whose tree the list names")->required();
  subcommand
      ->add_option("-o", options.list,
                   "The list to write, whole or not at all; standard output when missing "
                   "or -")
      ->type_name("LIST");
  subcommand
      ->add_option("--prefix", options.prefix,
                   "Put P before every page name (--prefix / for a firmware that looks up "
                   "/css/site.css)")
      ->type_name("P");
  subcommand->add_flag("--gzip", options.gzip,
                       "Name every page's gzip copy X.gz (flags 1 1), for a build that makes the "
                       "copies");
  subcommand->add_flag("--image-only", options.image_only,
                       "Write - - as every record's C file and array name: pages of the image "
                       "only, of any size");
  subcommand->add_flag("--hidden", options.hidden,
                       "Take hidden files and directories (a name beginning with \".\") too");
  subcommand->add_flag("-v", options.verbose, "Name every file left out, and why");
  subcommand->footer(
      "One record a file of DIR's tree, in byte order of the paths below it (a.html before\n"
      "a/b): the page name (P and the path), the source, both flags, the C file and the\n"
      "array.  The source is X.gz with 1 1 when that copy exists and is smaller than X (a\n"
      "lone X.gz is page X's copy), else X with 0 0; its path leads from LIST's directory\n"
      "(without -o, the working directory), where tool runs.  A copy taken as it is must be\n"
      "a gzip stream by its header, or it is an error.  C file and array names come\n"
      "from the path alone, so adding or removing a file changes no other record: a path\n"
      "of lower-case letters and digits, '/' between its parts and one '.' in the last\n"
      "(css/site.css) gives css_site_css.c and css_site_css; any other path, or a name\n"
      "too long or a keyword, gives its plain form cut to fit, \"__\" and a hash of the path\n"
      "(Logo.PNG: Logo_PN__a0566tb3.c, Logo_PNG__a0566tb3).\n"
      "Left out, counted on the summary line on standard error and named with -v: X.gz\n"
      "beside its X, hidden names, the tools' own files and temporaries (hp_merge,\n"
      "hp_file.h, tmp_head, tmp_con, pagepak's three, *.partial), every *.ref list, the C\n"
      "files a list in DIR or LIST names or that begin with the banner tool writes, LIST\n"
      "itself, and, counted only where there are any, files that are not regular and\n"
      "links to directories.  Errors, one a line on standard error: a page name over 19\n"
      "characters, a name holding white space or a Ctrl-Z, a source path over 99\n"
      "characters, a file that cannot be read or whose type cannot be, a link that leaves\n"
      "DIR, loops or ends at nothing, a page over 65,535 bytes without --image-only (with\n"
      "--gzip a copy's size is judged when tool runs), and every refusal of tool's own run\n"
      "plan.  The list is one tool, run in its directory, accepts: it is asked of tool's\n"
      "run plan first.  A LIST that is a file of DIR's tree, other than a *.ref list, is\n"
      "refused.\n"
      "Exit status: 0 the list written, 1 errors (no list written, not even to standard\n"
      "output), 2 usage error, DIR is no directory or LIST a file of its tree.");
}

int RunRefCommand(const CommandOptions& options) {
  return RunRef(std::any_cast<const RefOptions&>(options));
}
